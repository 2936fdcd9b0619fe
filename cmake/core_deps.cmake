# Extra settings of tarnowick_core, included right after it is defined.

# GCC 12 warns about every member left out of a designated initializer even
# when it has a default; engine requests are written that way
# (`{.path = "/containers/json", .query = {{"all", "1"}}}`).
target_compile_options(tarnowick_core PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
