/*
 * Checks that a GPU render node is reported only when the device folder holds an entry for one.
 * Each row builds a throwaway folder, fills it and asks about that path, so the machine's real
 * devices play no part.
 */
#include "app/page_painting.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/fake_app.hpp"

namespace {

struct Case {
  const char* name;
  bool folder;                       // the device folder exists
  std::vector<std::string> devices;  // what it holds
  bool expected;
};

class RenderNode : public testing::TestWithParam<Case> {};

TEST_P(RenderNode, IsFoundOnlyWhereARenderDeviceIs) {
  const Case& c = GetParam();
  testing_support::TempDir root;
  const auto dri = root.path() / "dri";
  if (c.folder) std::filesystem::create_directories(dri);
  // Empty regular files stand in for devices. A row that lists devices needs its folder, as
  // opening the stream would otherwise fail silently.
  for (const auto& device : c.devices) std::ofstream(dri / device) << "";
  EXPECT_EQ(app::has_gpu_render_node(dri), c.expected);
}

// The last argument names each test after its row, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, RenderNode,
    testing::Values(Case{"no_device_folder", false, {}, false},
                    Case{"empty_folder", true, {}, false},
                    // A display card alone cannot render off screen for the engine.
                    Case{"card_only", true, {"card0"}, false},
                    Case{"render_node", true, {"card0", "renderD128"}, true},
                    Case{"second_render_node", true, {"by-path", "renderD129"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
