fuzz_target(dbf LIBS dbf platform)
