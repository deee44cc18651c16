fuzz_target(compound_file LIBS platform)
