/*
 * Checks the web files and the settings that the program carries inside itself. The asset tests
 * compare app::packed_assets and app::serve_carried_asset with the build directory
 * QUORVANE_WEB_DIST, byte for byte, and pin the fallback page and content types. The config tests
 * read app::carried_config for its fixed values and for the links it lets through.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "app/carried_assets.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk, which the byte comparisons need. A file that
// can't be opened reads as an empty string.
std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CarriedAssets, EveryAssetIsExactlyTheBuiltFile) {
  const fs::path dist = QUORVANE_WEB_DIST;
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Brought to the form of asset.path: dist/assets/a.js becomes "/assets/a.js".
    if (entry.is_regular_file()) built.insert("/" + fs::relative(entry.path(), dist).string());
  }
  std::set<std::string> carried;
  for (const auto& asset : app::packed_assets()) {
    carried.insert(std::string(asset.path));
    const auto served = app::serve_carried_asset(asset.path);
    ASSERT_TRUE(served) << asset.path;
    EXPECT_EQ(served->path, asset.path);
    // relative_path() drops the leading slash; joining dist with an absolute path would discard
    // dist. Comparing inside EXPECT_TRUE keeps whole files out of the failure message.
    EXPECT_TRUE(served->bytes == read_bytes(dist / fs::path(asset.path).relative_path()))
        << asset.path;
  }
  // The loop above starts from the carried assets, so a built file that was not carried shows up
  // here and not there.
  EXPECT_EQ(carried, built);
  EXPECT_TRUE(carried.count("/index.html"));
}

TEST(CarriedAssets, RootAndUnknownPathsServeThePage) {
  const std::string page = read_bytes(fs::path(QUORVANE_WEB_DIST) / "index.html");
  for (const char* path :
       {"/", "", "/nope", "/assets/missing.js", "/library/clip?x=1", "/index.html#top"}) {
    // A missing script gets the page as text/html too, not an error.
    const auto served = app::serve_carried_asset(path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->path, "/index.html") << path;
    EXPECT_EQ(served->content_type, "text/html") << path;
    EXPECT_EQ(served->bytes, page) << path;
  }
}

TEST(CarriedAssets, ContentTypeByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/assets/index-a1.js", "text/javascript"},
      {"/assets/index-a1.css", "text/css"},  {"/assets/logo-a1.svg", "image/svg+xml"},
      {"/assets/de-bl-a1.png", "image/png"}, {"/assets/ref-a1.jpg", "image/jpeg"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(app::content_type_for(path), type) << path;
}

TEST(Config, LinkPatternMatchesTheWholeText) {
  const auto& config = app::carried_config();
  const std::pair<const char*, bool> cases[] = {
      {"https://quorvane.com/support", true},
      {"http://example.org", true},
      {"mailto:support@quorvane.com?subject=Hi", true},
      {"tel:+4912345", true},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", true},
      {"/home/user/clip.mp4", false},
      {"/tmp/x https://quorvane.com", false},
      {"file:///etc/passwd", false},
      {"https://quorvane.com/a b", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& [text, allowed] : cases) {
    EXPECT_EQ(app::link_allowed(config, text), allowed) << text;
  }
}

TEST(Config, CarriedValues) {
  const auto& config = app::carried_config();
  EXPECT_EQ(config.product_name, "Quorvane Tessaly");
  EXPECT_EQ(config.version, "2.3.1");
  EXPECT_EQ(config.identifier, "com.quorvane.studio");
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.title, "Quorvane Studio");
  EXPECT_EQ(config.window.width, 1440);
  EXPECT_EQ(config.window.height, 900);
  EXPECT_EQ(config.window.min_width, 1160);
  EXPECT_EQ(config.window.min_height, 720);
  EXPECT_TRUE(config.permissions.allows("dialog.open"));
  EXPECT_FALSE(config.permissions.allows("process.exit"));
}

}  // namespace
