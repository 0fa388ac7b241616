/*
 * Checks GPU detection by adding device names one at a time to a temporary directory.
 */
#include "tavo_app/rendering.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tavo_base/testing/temp_dir.hpp"

namespace tavo_app {
namespace {

TEST(Rendering, AGpuIsARenderNodeUnderDri) {
  tavo_base::testing::TempDir dir;
  // A directory that does not exist means no GPU and is not an error.
  EXPECT_FALSE(has_gpu_render_node(dir.path() / "missing"));
  EXPECT_FALSE(has_gpu_render_node(dir.path()));
  // A display controller alone (card0) paints nothing.
  std::ofstream(dir.path() / "card0") << "";
  EXPECT_FALSE(has_gpu_render_node(dir.path()));
  std::ofstream(dir.path() / "renderD128") << "";
  EXPECT_TRUE(has_gpu_render_node(dir.path()));
}

}  // namespace
}  // namespace tavo_app
