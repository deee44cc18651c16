fuzz_target(formula_chains LIBS formula)
