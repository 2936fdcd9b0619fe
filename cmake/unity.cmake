# Unity builds: a target's sources compiled in batches, one compiler run per
# batch, so the headers they all read (JSON, Asio, Beast's HTTP, GoogleTest)
# and the inline functions and templates every file instantiates are compiled
# once a batch instead of once a file. A batch of eight compiles in 0.21-0.34 of
# its files' time alone under clang at -O0, and test files in about a third of
# it under GCC (bench/README.md, "Build"). A new file joins its target's
# batches with no line here; the sources of a target are in the order of their
# paths, so a batch holds neighbours of one folder.
#
# Where each file is compiled on its own, a file that includes too little for
# itself fails:
# - the libraries: on their own in a developer's GCC build (the default), so a
#   one-file change recompiles that file alone; in batches under clang
#   (TARNOWICK_UNITY, which scripts/clang-build turns on) and in CI's GCC build
#   (.ci/run turns it on too). The libraries are most of the GCC build, and a
#   batch of eight command modules compiles at -O2 in some 0.4 of their time
#   alone: the headers, the records' moves and destructors and the coroutine
#   machinery every file of a layer instantiates are compiled once a batch.
#   Checking each file alone in CI as well would cost about what the batches
#   save (clang's front end alone takes some 0.6 of GCC's time for a file),
#   so that check is left to the developer's build;
# - the test programs: in batches in every build (TARNOWICK_UNITY_TESTS, on
#   by default). A test file is mostly the headers it reads and the templates
#   it instantiates: clang compiles eight unit test files in full in 0.35-0.42
#   of their time alone and checks eight integration test files with its front
#   end in 0.2-0.26. Configure with it off to compile each test file alone.
#
# Files of one batch share a translation unit: two files of one target must not
# define the same name in an unnamed namespace or as `static`, and a file's
# `using namespace` or macro reaches the files after it in its batch. So a test
# file keeps its cases in a namespace named after the file (`pod_views_cases`
# in pod_views_test.cpp), where its usings stay too; configuring fails on a
# test file with an unnamed one at its top level. A library file that cannot
# keep to that is listed in TARNOWICK_UNITY_ALONE below and compiles on its
# own. CMake leaves files with options of their own (the ones the fuzz
# harnesses link, at -O1 with the fuzzer's coverage) out of its batches:
# tarnowick_unity_with_options batches them apart from the rest.
option(TARNOWICK_UNITY "compile the layer libraries and the stand-in's library in batches of files" OFF)
option(TARNOWICK_UNITY_TESTS "compile the test programs in batches of files" ON)

# Files compiled on their own, as paths below the source folder: each defines a
# file-private name that another file of its library defines too.
set(TARNOWICK_UNITY_ALONE
  tests/peers/kube/kinds/registry.cpp
)
# Xlib's macros and its `Window` type meet the shell's own names in a batch.
list(APPEND TARNOWICK_UNITY_ALONE src/shell/global_shortcut.cpp)
# Eight keeps a developer's change to a test file to a short rebuild; CI's builds, which rebuild
# nothing file by file, take 32 (.ci/run, scripts/clang-build): some 0.78 of the time at eight, with
# a GCC compiler at 4.6 GB at most.
set(TARNOWICK_UNITY_BATCH 8 CACHE STRING "files per unity batch")

foreach(path IN LISTS TARNOWICK_UNITY_ALONE)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
    message(FATAL_ERROR "cmake/unity.cmake: ${path} is in TARNOWICK_UNITY_ALONE but no longer exists; take it off")
  endif()
endforeach()

# Turns on CMake's batches for <target>.
function(tarnowick_batched target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARNOWICK_UNITY_BATCH})
  # GCC takes the batched files for headers and warns about each coroutine frame
  # that holds a type of the file's unnamed namespace, as it would for a header
  # included in several files; each file is in one batch only.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Compiles <target>'s sources in batches, the files of TARNOWICK_UNITY_ALONE on their own.
function(tarnowick_unity target)
  if(NOT TARNOWICK_UNITY)
    return()
  endif()
  tarnowick_batched(${target})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE full)
    cmake_path(RELATIVE_PATH full BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative IN_LIST TARNOWICK_UNITY_ALONE)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Compiles the test program <target> in batches; its *_test.cpp files keep
# their names in a namespace of their own (see above).
function(tarnowick_unity_tests target)
  if(NOT TARNOWICK_UNITY_TESTS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cpp$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE full)
      file(STRINGS ${full} unnamed REGEX "^namespace {")
      if(unnamed)
        cmake_path(GET full STEM stem)
        string(REGEX REPLACE "_test$" "_cases" name ${stem})
        message(FATAL_ERROR "${full}: the test files are compiled in batches, where an unnamed namespace is "
                            "shared with the other files of the batch; name it after the file (namespace ${name})")
      endif()
    endif()
  endforeach()
  tarnowick_batched(${target})
endfunction()

# Gives <target>'s files <sources> (absolute paths) the compile options
# <options>. CMake leaves files with options of their own out of its batches,
# so with TARNOWICK_UNITY they are compiled in batches of their own, each
# taking the options (the files of TARNOWICK_UNITY_ALONE on their own).
function(tarnowick_unity_with_options target options)
  set(sources ${ARGN})
  if(NOT TARNOWICK_UNITY)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
    return()
  endif()
  list(SORT sources)
  set(batched)
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative IN_LIST TARNOWICK_UNITY_ALONE)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
    else()
      list(APPEND batched ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  set(start 0)
  set(n 0)
  while(start LESS count)
    list(SUBLIST batched ${start} ${TARNOWICK_UNITY_BATCH} files)
    set(content "// Generated by cmake/unity.cmake: files of ${target} compiled with options of their own.\n")
    foreach(file IN LISTS files)
      string(APPEND content "#include \"${file}\"\n")
    endforeach()
    set(unit ${CMAKE_BINARY_DIR}/option_batches/${target}_${n}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${content}")
    target_sources(${target} PRIVATE ${unit})
    set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES
      COMPILE_OPTIONS "${options}" SKIP_UNITY_BUILD_INCLUSION ON)
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR start "${start} + ${TARNOWICK_UNITY_BATCH}")
    math(EXPR n "${n} + 1")
  endwhile()
endfunction()
