#include "cli/commands.h"

const std::vector<CommandSpec>& all_commands() {
    static const std::vector<CommandSpec> commands = {
        dump_command(),
    };
    return commands;
}
