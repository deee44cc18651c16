// What a command says about the formulas it evaluated: circular references, and chains of
// formulas too long to follow, each once, after its work.
#pragma once

#include "workbook/workbook.h"

// Prints on stderr, once, the places the workbook's formula engine noted while the command
// evaluated formulas (whose values are then empty); nothing when it noted none.
void warn_about_formulas(TXLSWorkbook& book, const char* command);
