fuzz_target(formula_eval LIBS formula)
