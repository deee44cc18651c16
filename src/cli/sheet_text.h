// The used range of a sheet written as comma- or tab-separated text into a pending output (the
// csv command, and the --csv file of convert), bounded by the room the output may take.
#pragma once

#include <optional>
#include <string>

#include "cli/output_options.h"

class IXLSWorksheet;
class PendingFile;

// Writes the sheet's used range in a text save format into `output`, refusing up front a text
// that cannot fit `room` (every row takes its separators and line end) and stopping where the
// text grows past it. False after printing why ("xls2dbf <command>: ..."); the output is then not
// to be committed.
bool write_sheet_text(IXLSWorksheet& sheet, int format, PendingFile& output,
                      const std::optional<OutputRoom>& room, const char* command,
                      const std::string& name);
