#pragma once
// Whether this machine has a GPU the web view can draw with.
#include <filesystem>

namespace platform {

// True when a DRM render node (/dev/dri/renderD*) is present. Without one, GL
// is a software rasteriser, and accelerated compositing only adds its cost.
bool has_gpu_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace platform
