# The layer table's own rules, run in script mode by CTest:
#   cmake -DCASE=<case> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -P table_check.cmake
# Each case ends in the message its test expects.
# The policies of the real configure (IN_LIST among them).
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/layer_functions.cmake)

if(CASE STREQUAL "unlisted_folder")
  # The real table over a tree with one folder it does not know.
  include(${SOURCE_DIR}/cmake/layers.cmake)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR}/src/util ${WORK_DIR}/src/engine ${WORK_DIR}/src/telemetry)
  tarnowick_layers_cover(${WORK_DIR}/src)
elseif(CASE STREQUAL "use_before_line")
  tarnowick_layer(util)
  tarnowick_layer(engine util state)
  tarnowick_layer(state util engine)
elseif(CASE STREQUAL "two_lines")
  tarnowick_layer(util)
  tarnowick_layer(util)
else()
  message(FATAL_ERROR "no case `${CASE}`")
endif()
