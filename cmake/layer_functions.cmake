# How the layer table (cmake/layers.cmake) becomes libraries.
#
# Each folder of src/ is one layer and one static library, tarnowick_<layer>.
# A layer's headers are reachable only through an include root of its own,
# <build>/layers/<layer>/, which holds nothing but a link <layer> -> src/<layer>:
# a file sees "engine/client.hpp" only when its layer uses engine, so an
# include that climbs up the table fails to compile where it is written rather
# than somewhere at link time. Headers of a layer include the headers of the
# layers it uses, so what a layer uses, its users see too (the links are PUBLIC).
#
# This file is also read in script mode (cmake -P) by the table's own checks,
# where only the bookkeeping runs and no target is made.

set_property(GLOBAL PROPERTY TARNOWICK_LAYERS "")

# tarnowick_layer(<layer> [<layer it uses> ...])
# Every layer used must have its line above: the table is written bottom-up,
# so it cannot hold a circle.
function(tarnowick_layer name)
  get_property(declared GLOBAL PROPERTY TARNOWICK_LAYERS)
  if(name IN_LIST declared)
    message(FATAL_ERROR "layer table: `${name}` has two lines")
  endif()
  foreach(used IN LISTS ARGN)
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "layer table: `${name}` uses `${used}`, which has no line above it "
                          "(a layer is listed after every layer it uses)")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARNOWICK_LAYERS ${name})
  set_property(GLOBAL PROPERTY TARNOWICK_LAYER_USES_${name} ${ARGN})
endfunction()

# Fails when a folder of <src_dir> has no line in the table.
function(tarnowick_layers_cover src_dir)
  get_property(declared GLOBAL PROPERTY TARNOWICK_LAYERS)
  file(GLOB entries RELATIVE ${src_dir} ${src_dir}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${src_dir}/${entry} AND NOT entry IN_LIST declared)
      message(FATAL_ERROR "src/${entry}/ has no line in the layer table (cmake/layers.cmake). Add "
                          "`tarnowick_layer(${entry} <layers it uses>)` below the layers it uses and above "
                          "those that will use it.")
    endif()
  endforeach()
endfunction()

# Makes tarnowick_<layer> for every layer whose folder exists under <src_dir>
# (a line may come before its folder does). A layer without sources yet is an
# interface library, so its users' lines need not change when it gets some.
function(tarnowick_layer_targets src_dir)
  get_property(declared GLOBAL PROPERTY TARNOWICK_LAYERS)
  foreach(name IN LISTS declared)
    if(NOT IS_DIRECTORY ${src_dir}/${name})
      continue()
    endif()
    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${src_dir}/${name} ${root}/${name} SYMBOLIC)

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${src_dir}/${name}/*.cpp)
    get_property(uses GLOBAL PROPERTY TARNOWICK_LAYER_USES_${name})
    set(linked)
    foreach(used IN LISTS uses)
      if(TARGET tarnowick_${used})
        list(APPEND linked tarnowick_${used})
      endif()
    endforeach()
    if(sources)
      add_library(tarnowick_${name} STATIC ${sources})
      target_include_directories(tarnowick_${name} PUBLIC ${root})
      target_link_libraries(tarnowick_${name} PUBLIC ${linked})
      tarnowick_unity(tarnowick_${name})
    else()
      add_library(tarnowick_${name} INTERFACE)
      target_include_directories(tarnowick_${name} INTERFACE ${root})
      target_link_libraries(tarnowick_${name} INTERFACE ${linked})
    endif()
  endforeach()
endfunction()

# Gives every layer library the precompiled headers (cmake/build_speed.cmake):
# the lowest layer builds them, the others reuse them.
function(tarnowick_precompile_layers)
  get_property(declared GLOBAL PROPERTY TARNOWICK_LAYERS)
  set(owner)
  foreach(name IN LISTS declared)
    if(TARGET tarnowick_${name})
      get_target_property(type tarnowick_${name} TYPE)
      if(NOT type STREQUAL "STATIC_LIBRARY")
        continue()
      endif()
      if(owner)
        tarnowick_precompile_from(tarnowick_${name} ${owner})
      else()
        set(owner tarnowick_${name})
        tarnowick_precompile(${owner})
      endif()
    endif()
  endforeach()
endfunction()
