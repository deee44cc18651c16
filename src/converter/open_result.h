// The texts of the result codes a workbook's Open gives: those of the model itself and those the
// registered readers pass up, which the model cannot name because it does not include them.
#pragma once

#include <string>

// A short English description of a result of IXLSWorkBook::Open.
std::string describe_open_result(int code);
