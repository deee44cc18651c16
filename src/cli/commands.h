// The commands of xls2dbf; each lives in its own command_*.cpp file.
#pragma once

#include <vector>

#include "cli/command_line.h"

// The commands, each defined in its command_*.cpp file.
const CommandSpec& convert_command();
const CommandSpec& sheets_command();
const CommandSpec& csv_command();
const CommandSpec& dump_command();
const CommandSpec& resave_command();
const CommandSpec& eval_command();
const CommandSpec& task_command();

// Every command in the order `xls2dbf --help` lists them.
const std::vector<CommandSpec>& all_commands();
