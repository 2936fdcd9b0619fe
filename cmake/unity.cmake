# Unity builds: a library whose files are many and small next to the headers
# they all read (the Kubernetes stand-in's: JSON, Beast's HTTP, Asio) compiles
# its sources in batches, one compiler run per batch, so those headers and the
# templates every file instantiates are compiled once a batch instead of once a
# file. A new file joins its target's batches with no line here; the sources of
# a target are in the order of their paths, so a batch holds neighbours of one
# folder.
#
# The layer libraries compile file by file: their cost per file is mostly the
# code of its own coroutines and records, which batches do not share, and a
# one-file change would recompile its whole batch (bench/README.md, "Build").
# So do the test programs: nearly every test file has fixtures of its own
# (TempDir, read_file...) in an unnamed namespace.
#
# Files of one batch share a translation unit: two files of one target must not
# define the same name in an unnamed namespace or as `static`, and a file's
# `using namespace` or macro reaches the files after it in its batch. A file
# that cannot keep to that is listed in TARNOWICK_UNITY_ALONE below and
# compiles on its own. -DTARNOWICK_UNITY=OFF compiles every file on its own:
# the clang build (scripts/clang-build) does, so a file that only compiles after
# its neighbours fails there.
option(TARNOWICK_UNITY "compile the libraries marked with tarnowick_unity in batches of files" ON)

# Files compiled on their own, as paths below the source folder: each defines a
# file-private name that another file of its library defines too.
set(TARNOWICK_UNITY_ALONE
  tests/peers/kube/kinds/registry.cpp
  tests/peers/kube/selectors.cpp
)
set(TARNOWICK_UNITY_BATCH 8 CACHE STRING "files per unity batch")

foreach(path IN LISTS TARNOWICK_UNITY_ALONE)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
    message(FATAL_ERROR "cmake/unity.cmake: ${path} is in TARNOWICK_UNITY_ALONE but no longer exists; take it off")
  endif()
endforeach()

# Compiles <target>'s sources in batches, the files of TARNOWICK_UNITY_ALONE on their own.
function(tarnowick_unity target)
  if(NOT TARNOWICK_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TARNOWICK_UNITY_BATCH})
  # GCC takes the batched files for headers and warns about each coroutine frame
  # that holds a type of the file's unnamed namespace, as it would for a header
  # included in several files; each file is in one batch only.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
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
