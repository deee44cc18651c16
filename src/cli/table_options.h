// The table options of xls2dbf convert: the dialect the table is created in, and the .cpg file
// that names the code page of its texts for readers that cannot tell it from the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dbf/dbf_format.h"

// The names --dialect accepts, in the order the help lists them; the first is the default.
inline constexpr std::string_view kDialectNames[] = {"foxpro", "dbase3", "dbase4", "clipper"};

// The dialect a --dialect name stands for; nothing for an unknown name.
std::optional<TDBFTypes> parse_dialect(std::string_view name);

// The path of the code page file that goes with a table: its extension replaced by ".cpg"
// ("out.dbf" gives "out.cpg", "out" gives "out.cpg").
std::string code_page_file_path(const std::string& table_path);

// The text of a code page file: the code page's number ("936"), or "UTF-8" for 65001.
std::string code_page_file_text(int code_page);
