/*
 * Gathers each command's spec once, in the order the overview lists them.
 */
#include "cli/commands.h"

const std::vector<CommandSpec>& all_commands() {
    static const std::vector<CommandSpec> commands = {
        convert_command(), sheets_command(), csv_command(),  resave_command(),
        dump_command(),    eval_command(),   task_command(),
    };
    return commands;
}
