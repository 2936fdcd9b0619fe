# Extra settings of tarnowick_core, included right after it is defined.

# GCC 12 warns about every member left out of a designated initializer even
# when it has a default; engine requests are written that way
# (`{.path = "/containers/json", .query = {{"all", "1"}}}`).
target_compile_options(tarnowick_core PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)

# libcurl: HTTP to web services (registries and downloads) from core commands.
pkg_check_modules(CORE_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(tarnowick_core PUBLIC PkgConfig::CORE_CURL)

# libarchive: the tar archives of container file transfers.
# Its headers are in the default
# path; only the libraries are linked, so the compile flags of the core stay
# as they were.
pkg_check_modules(CORE_LOGS_FILES REQUIRED libarchive)
target_link_libraries(tarnowick_core PUBLIC ${CORE_LOGS_FILES_LINK_LIBRARIES})
