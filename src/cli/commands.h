// The commands of xls2dbf; each lives in its own command_*.cpp file.
#pragma once

#include <vector>

#include "cli/command_line.h"

// Every command in the order `xls2dbf --help` lists them.
const std::vector<CommandSpec>& all_commands();
