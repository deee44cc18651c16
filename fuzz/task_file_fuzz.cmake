fuzz_target(task_file LIBS batch)
