# Extra settings of tarnowick_core, included right after it is defined.

# GCC 12 warns about every member left out of a designated initializer even
# when it has a default; engine requests are written that way
# (`{.path = "/containers/json", .query = {{"all", "1"}}}`).
target_compile_options(tarnowick_core PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)

# libcurl: HTTP to web services (registries and downloads) from core commands.
pkg_check_modules(CORE_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(tarnowick_core PUBLIC PkgConfig::CORE_CURL)

# libarchive: build context archives and container file transfers (tar).
pkg_check_modules(CORE_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
target_link_libraries(tarnowick_core PUBLIC PkgConfig::CORE_ARCHIVE)

# RE2: log filters, in linear time on text that comes from containers.
pkg_check_modules(CORE_RE2 REQUIRED IMPORTED_TARGET re2)
target_link_libraries(tarnowick_core PUBLIC PkgConfig::CORE_RE2)
