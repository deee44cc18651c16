fuzz_target(zip LIBS xlsx)
