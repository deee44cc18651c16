fuzz_target(xlsx LIBS xlsx)
