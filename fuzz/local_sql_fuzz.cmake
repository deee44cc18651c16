fuzz_target(local_sql LIBS batch)
