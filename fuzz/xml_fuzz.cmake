fuzz_target(xml LIBS xlsx)
