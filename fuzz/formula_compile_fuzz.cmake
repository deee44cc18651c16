fuzz_target(formula_compile LIBS formula)
