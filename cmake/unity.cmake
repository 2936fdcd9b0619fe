# Unity builds: a library's sources compiled in batches, one compiler run per
# batch, so the headers they all read (JSON, Asio, Beast's HTTP) and the inline
# functions and templates every file instantiates are compiled once a batch
# instead of once a file. The clang sanitizer build (scripts/clang-build) turns
# this on for the layer libraries and the Kubernetes stand-in's: at -O0 that
# repetition is most of a file's cost, and a batch of eight compiles in 0.21-0.34
# of its files' time alone (bench/README.md, "Build"). The GCC build compiles
# every file on its own, and without precompiled headers, so a file that
# includes too little for itself fails there; batches would also make a
# one-file change recompile its batch. A new file joins its target's batches
# with no line here; the sources of a target are in the order of their paths,
# so a batch holds neighbours of one folder. The test programs compile file by
# file: nearly every test file has fixtures of its own (TempDir, read_file...)
# in an unnamed namespace. Files with options of their own (the ones the fuzz
# harnesses link) compile on their own too: CMake leaves them out of batches.
#
# Files of one batch share a translation unit: two files of one target must not
# define the same name in an unnamed namespace or as `static`, and a file's
# `using namespace` or macro reaches the files after it in its batch. A file
# that cannot keep to that is listed in TARNOWICK_UNITY_ALONE below and
# compiles on its own.
option(TARNOWICK_UNITY "compile the layer libraries and the stand-in's library in batches of files" OFF)

# Files compiled on their own, as paths below the source folder: each defines a
# file-private name that another file of its library defines too.
set(TARNOWICK_UNITY_ALONE
  src/app/stale_helpers.cpp
  src/commands/file_transfers.cpp
  src/commands/files.cpp
  src/commands/forward.cpp
  src/commands/image.cpp
  src/commands/k8s/debug.cpp
  src/commands/k8s/deployment.cpp
  src/commands/k8s/event.cpp
  src/commands/k8s/k3d_tool.cpp
  src/commands/k8s/pod.cpp
  src/commands/k8s/port_forward.cpp
  src/commands/k8s/service.cpp
  src/commands/k8s/terminal.cpp
  src/commands/logs.cpp
  src/commands/registry.cpp
  src/commands/stats.cpp
  src/commands/terminal.cpp
  src/forward/forward_run.cpp
  src/forward/socket_discovery.cpp
  src/forward/ssh_session.cpp
  src/kube/pod_logs.cpp
  src/kube/pod_readiness.cpp
  src/kube/port_forward.cpp
  src/kube/workload_requests.cpp
  src/services/log_batcher.cpp
  src/shell/key_value_store.cpp
  src/shell/shell.cpp
  src/shell/single_instance.cpp
  src/state/tunnel_sweep.cpp
  tests/peers/kube/kinds/registry.cpp
  tests/peers/kube/selectors.cpp
)
# Xlib's macros and its `Window` type meet the shell's own names in a batch.
list(APPEND TARNOWICK_UNITY_ALONE src/shell/global_shortcut.cpp)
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
