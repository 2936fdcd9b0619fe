# What keeps the build fast on a small machine (figures in bench/README.md).

# ccache. The precompiled headers below are cached too, which needs these
# sloppiness settings (ccache cannot see a #define or __TIME__ through a
# precompiled header; the sources use neither across one). The Makefile sets
# CCACHE_BASEDIR, so a fresh clone in another folder hits the same entries.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Debug information of RelWithDebInfo. "lines" (-g1: functions and line
# tables) is enough for a backtrace with file and line in gdb or a crash
# report, and makes objects a third of the size, so compiling and above all
# linking are much faster; "full" (-g) has local variables too; "split" is
# full debug information kept out of the objects (-gsplit-dwarf), so links
# stay fast while gdb still reads everything from the .dwo files.
set(TARNOWICK_DEBUG_INFO lines CACHE STRING "debug information of RelWithDebInfo: lines, full or split")
set_property(CACHE TARNOWICK_DEBUG_INFO PROPERTY STRINGS lines full split)
if(TARNOWICK_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
elseif(TARNOWICK_DEBUG_INFO STREQUAL "split")
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-gsplit-dwarf>)
elseif(NOT TARNOWICK_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TARNOWICK_DEBUG_INFO is lines, full or split, not `${TARNOWICK_DEBUG_INFO}`")
endif()

# GCC collects its own garbage once its heap passes ggc-min-heapsize, and again
# each time the heap has grown by ggc-min-expand. Both are already at the top of
# their automatic range (128 MB, 100 %) on any machine with 1 GB or more, yet most
# files here peak at 0.6-1.2 GB and so pay several collections (7 % of
# kube/feed_views.cpp's compile). A first collection at 1 GB leaves them one at
# most: 7 % less processor time over the files measured, for 10-17 % more peak
# memory per compiler (bench/README.md, "Build"). 0 keeps GCC's own setting.
set(TARNOWICK_GCC_GC_HEAP_KB 1048576 CACHE STRING "GCC's ggc-min-heapsize in KB (0: GCC's default)")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARNOWICK_GCC_GC_HEAP_KB)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:--param=ggc-min-heapsize=${TARNOWICK_GCC_GC_HEAP_KB}>)
endif()

# lld links the test and benchmark programs several times faster than the
# default linker; used when the compiler can drive it.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TARNOWICK_HAVE_LLD)
if(TARNOWICK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
  if(TARNOWICK_DEBUG_INFO STREQUAL "split")
    # gdb finds the .dwo files of a function through this index instead of opening them all.
    add_link_options(-Wl,--gdb-index)
  endif()
endif()

# Precompiled headers: the heavy outside headers nearly every file includes
# (the Asio coroutine runtime, JSON, fmt, the standard containers). One is
# built per set of targets that compile with the same flags, and the others of
# the set reuse it: each costs a core some ten seconds and 170-200 MB of disk,
# and a build that made one per library ran a small machine's disk full.
# Off by default: GCC spends most of a file's time generating its code, so they
# save it about 9 % (bench/README.md, "Build"), and without them the build checks
# that every file includes what it uses, which CI's clang build, compiled in
# batches, cannot.
option(TARNOWICK_PCH "precompile the heavy outside headers" OFF)
set(TARNOWICK_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/post.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/thread_pool.hpp> <boost/asio/use_awaitable.hpp>)

# Builds the shared precompiled headers and <extra...> (those only its set uses
# often) for <target>, the first of its set.
function(tarnowick_precompile target)
  if(TARNOWICK_PCH)
    target_precompile_headers(${target} PRIVATE ${TARNOWICK_PCH_HEADERS} ${ARGN})
    # clang stamps its precompiled headers with the time they were built, which ccache refuses.
    target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

# Gives <target> the precompiled headers of <owner>, built with the same flags
# (-Winvalid-pch says so where they are not).
function(tarnowick_precompile_from target owner)
  if(TARNOWICK_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# Test programs are compiled at -O0 in the optimised configurations: their
# files are large tables of cases whose code nobody times. A batch of them
# compiles in 0.75-0.82 of its time at -O1, which itself took 0.8-0.85 of -O2's
# (bench/README.md, "Build"). The code they test is the application's own,
# built as it ships; benchmarks stay at the configuration's level.
set(TARNOWICK_TEST_OPTIMIZE -O0 CACHE STRING "optimisation flag of the test programs' own files in RelWithDebInfo and Release")
# The test programs are also linked without their debug sections (see
# tarnowick_link_debug_info): a change in any layer relinks each of them.
option(TARNOWICK_TEST_DEBUG_INFO "link the test programs and command_contract with their debug sections" OFF)
function(tarnowick_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${TARNOWICK_TEST_OPTIMIZE}>)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    tarnowick_link_debug_info(${target} ${TARNOWICK_TEST_DEBUG_INFO})
    tarnowick_unity_tests(${target})
  endif()
endfunction()

# Links <target> without debug sections unless <keep> is true. Most of a link
# is decompressing the objects' debug sections and compressing the program's
# (a 2-3 s link of the unit tests becomes 0.7 s), and programs that a change in
# any layer relinks (tests, benchmarks, command_contract) pay that on every
# rebuild. Their objects keep their line tables, so turning <keep> on is a
# relink, not a rebuild; symbols stay, so gdb and perf still name every function.
# The clang sanitizer build (scripts/clang-build) keeps them: its reports name
# file and line.
function(tarnowick_link_debug_info target keep)
  if(NOT keep)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# Static libraries as thin archives: they name their objects rather than hold a
# second copy of them (some 350 MB a build, twice that with the sanitizers).
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Debug sections compressed, in objects and programs: they are most of a
# program's size (150 of the unit tests' 180 MB), and gdb, valgrind, perf and
# the sanitizers' symbolizer read them as they are.
add_compile_options(-gz)
add_link_options(-gz)
