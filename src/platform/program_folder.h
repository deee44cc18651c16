// The folder of the running program, as the operating system names its executable.
#pragma once

#include <string>

// The folder holding the running program's executable, ending in "/"; the current folder when
// the system does not tell.
std::string program_folder();
