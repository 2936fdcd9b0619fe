// The render-node check that decides whether the web views composite on the GPU.
#include "platform/gpu.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace gpu_cases {

TEST(GpuRenderNode, FoundOnlyWhenTheFolderHoldsARenderNode) {
  auto dir = std::filesystem::temp_directory_path() / ("tarnowick-dri-" + std::to_string(std::random_device{}()));
  EXPECT_FALSE(platform::has_gpu_render_node(dir)) << "no folder at all";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "card0").put('x');
  EXPECT_FALSE(platform::has_gpu_render_node(dir)) << "a display node alone draws nothing off screen";
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(platform::has_gpu_render_node(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace gpu_cases
