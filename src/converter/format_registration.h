// Wires the file readers, the BIFF writer and the formula engine into the workbook model. Every
// program calls this once at start-up, before it opens or saves a workbook.
#pragma once

void register_workbook_formats();
