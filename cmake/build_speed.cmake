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
# (the Asio coroutine runtime, JSON, fmt, the standard containers). Each layer
# builds its own (one set of flags per target, which ccache can key on).
# Files still include what they use: a build with TARNOWICK_PCH=OFF finds an
# include that only the precompiled headers made up for.
option(TARNOWICK_PCH "precompile the heavy outside headers of each library" ON)
set(TARNOWICK_PCH_HEADERS
  <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/post.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/thread_pool.hpp> <boost/asio/use_awaitable.hpp>)

# Gives <target> the shared precompiled headers and <extra...> (those only its
# own files use often).
function(tarnowick_precompile target)
  if(TARNOWICK_PCH)
    target_precompile_headers(${target} PRIVATE ${TARNOWICK_PCH_HEADERS} ${ARGN})
    # clang stamps its precompiled headers with the time they were built, which ccache refuses.
    target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()
