// A file of one layer that includes one header (LAYER_PROBE_HEADER); the layer
// checks in tests/CMakeLists.txt build it as part of different layers.
#include LAYER_PROBE_HEADER
