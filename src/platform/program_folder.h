// The folder of the running program, as the operating system names its executable, and the
// folder a program keeps its working files in.
#pragma once

#include <string>
#include <string_view>

// The folder holding the running program's executable, ending in "/"; the current folder when
// the system does not tell.
std::string program_folder();

// The folder a program keeps its working files in, ending in "/": the program's own folder when
// the program may write there; otherwise $XDG_DATA_HOME/<program>/ (~/.local/share/<program>/
// without it), created when missing. Creation failures are not reported here: the first file
// written there reports them.
std::string program_data_folder(std::string_view program);
// The same rule for a given program folder (for tests and for callers that know it).
std::string program_data_folder(const std::string& own_folder, std::string_view program);
