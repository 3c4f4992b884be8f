/*
 * Checks when an installed package directory gets a new name and which one. Each table row builds
 * a small tree under a temporary root, then asks bundle_rename::migration_target with the
 * executable's path, the product name and the folders from allowed_parent_folders. The answer is
 * either empty or the pair of current and renamed paths. Two further tests cover a folder written
 * with a trailing separator and the order of the allowed folders.
 */
#include "app/bundle_rename.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_app.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* product = "Quorvane Tessaly";

struct Case {
  const char* name;
  const char* executable;  // relative to the test's root ("" = the system cannot tell)
  const char* product_name;
  bool home_set;
  const char* existing;  // made before the decision ("" = nothing; "link:" = dangling link)
  const char* expected;  // the renamed package relative to the root, "" = left alone
};

// The old name comes from the product name with its first "Tessaly" turned into "Studio": "Tessaly
// Tessaly" gives "Studio Tessaly", which is why that package is accepted. In the \xff row the
// names fit by the same rule, so the refusal there comes from the byte that is not UTF-8.
const Case cases[] = {
    {"legacy_in_home_applications", "home/Applications/Quorvane Studio.app/quorvane-studio",
     product, true, "", "home/Applications/Quorvane Tessaly.app"},
    {"home_unset", "home/Applications/Quorvane Studio.app/quorvane-studio", product, false, "", ""},
    {"subfolder_of_applications", "home/Applications/Tools/Quorvane Studio.app/quorvane-studio",
     product, true, "", ""},
    {"both_names_exist", "home/Applications/Quorvane Studio.app/quorvane-studio", product, true,
     "home/Applications/Quorvane Tessaly.app", ""},
    {"dangling_link_at_new_path", "home/Applications/Quorvane Studio.app/quorvane-studio", product,
     true, "link:home/Applications/Quorvane Tessaly.app", ""},
    {"already_expected_name", "home/Applications/Quorvane Tessaly.app/quorvane-studio", product,
     true, "", ""},
    {"differs_in_case", "home/Applications/quorvane studio.app/quorvane-studio", product, true, "",
     ""},
    {"number_before_extension", "home/Applications/Quorvane Studio 2.app/quorvane-studio", product,
     true, "", ""},
    {"third_name", "home/Applications/Other.app/quorvane-studio", product, true, "", ""},
    {"bare_build_directory", "build/quorvane-studio", product, true, "", ""},
    {"legacy_name_without_extension", "home/Applications/Quorvane Studio/quorvane-studio", product,
     true, "", ""},
    {"no_executable_path", "", product, true, "", ""},
    {"product_without_edition_word", "home/Applications/Quorvane Studio.app/quorvane-studio",
     "Quorvane Pro", true, "", ""},
    {"edition_word_is_case_sensitive", "home/Applications/Quorvane Studio.app/quorvane-studio",
     "Quorvane tessaly", true, "", ""},
    {"only_first_edition_word_replaced", "home/Applications/Studio Tessaly.app/quorvane-studio",
     "Tessaly Tessaly", true, "", "home/Applications/Tessaly Tessaly.app"},
    {"non_utf8_package_name", "home/Applications/Quorvane Studio \xff.app/quorvane-studio",
     "Quorvane Tessaly \xff", true, "", ""},
};

class MigrationTargetCases : public ::testing::TestWithParam<Case> {};

TEST_P(MigrationTargetCases, DecidesAsTheRulesSay) {
  const Case& c = GetParam();
  testing_support::TempDir root;
  const std::string home = (root.path() / "home").string();
  std::optional<fs::path> exe;
  if (*c.executable) {
    exe = root.path() / c.executable;
    // Makes the package directory but no executable in it. The link row below also needs this
    // step, as a symlink can't be made in a folder that doesn't exist.
    fs::create_directories(exe->parent_path());
  }
  std::string existing = c.existing;
  if (existing.rfind("link:", 0) == 0) {
    // The link's target is never made, so a check that follows links would report the new path as
    // free; the row expects it to count as taken.
    fs::create_symlink(root.path() / "nowhere", root.path() / existing.substr(5));
  } else if (!existing.empty()) {
    fs::create_directories(root.path() / existing);
  }
  const auto target = bundle_rename::migration_target(
      exe, c.product_name,
      bundle_rename::allowed_parent_folders(c.home_set ? home.c_str() : nullptr));
  if (*c.expected == '\0') {
    EXPECT_FALSE(target) << target->renamed;
    return;
  }
  ASSERT_TRUE(target);
  EXPECT_EQ(target->current, exe->parent_path());
  EXPECT_EQ(target->renamed, root.path() / c.expected);
}

// The row names become test names, so they must be unique and hold nothing but letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MigrationTargetCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MigrationTarget, AllowedFolderMatchesWithTrailingSeparator) {
  testing_support::TempDir root;
  const auto exe = root.path() / "Applications/Quorvane Studio.app/quorvane-studio";
  fs::create_directories(exe.parent_path());
  // Appending "" gives "Applications/", which differs as a path from the package's parent
  // "Applications" although both mean the same folder.
  const auto target =
      bundle_rename::migration_target(exe, product, {root.path() / "Applications" / ""});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->renamed, root.path() / "Applications/Quorvane Tessaly.app");
}

TEST(MigrationTarget, SystemFolderComesFirst) {
  const auto folders = bundle_rename::allowed_parent_folders("/home/u");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], "/opt");
  EXPECT_EQ(folders[1], "/home/u/Applications");
  EXPECT_EQ(bundle_rename::allowed_parent_folders(nullptr).size(), 1u);
}

}  // namespace
