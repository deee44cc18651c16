fuzz_target(record_stream LIBS biff)
