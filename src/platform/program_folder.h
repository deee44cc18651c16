// The folder of the running program, as the operating system names its executable, and the one
// data folder (AppDir) that the suite's programs keep their working files and tasks in.
#pragma once

#include <string>
#include <string_view>

// The folder holding the running program's executable, ending in "/"; the current folder when
// the system does not tell.
std::string program_folder();

// The data folder of the whole suite (sheetwell, taskwell and xls2dbf share it), ending in "/":
// $SHEETWELL_DATA_DIR when set; else, for a program running from the build tree it was built in,
// the top folder of that build tree; else $XDG_DATA_HOME/sheetwell/ (~/.local/share/sheetwell/
// without it). Installed programs never write beside themselves. The folder is created when
// missing; creation failures are not reported here: the first file written there reports them.
std::string suite_data_folder();
// The same rule for a given executable folder and build tree (empty: none), for tests.
std::string suite_data_folder(std::string_view executable_folder, std::string_view build_tree);
