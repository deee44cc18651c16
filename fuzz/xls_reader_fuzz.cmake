fuzz_target(xls_reader LIBS biff workbook platform)
