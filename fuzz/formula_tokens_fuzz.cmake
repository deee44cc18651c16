fuzz_target(formula_tokens LIBS formula)
