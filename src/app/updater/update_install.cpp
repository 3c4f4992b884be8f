/*
 * Installs an offered update by doing the work in a hidden staging folder beside the install and
 * touching the install itself only at the end, with one exchange. Download, signature check,
 * unpacking and version query run in that order, and a failure in one of them returns before the
 * exchange. Staging lies in the install's own parent folder because a rename cannot cross file
 * systems. The staging name has a fixed form, so that a later cleanup can recognise folders left
 * by an interrupted run.
 */
#include "app/updater/update_install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include "app/updater/program_version.hpp"
#include "app/updater/update_archive.hpp"
#include "base/leftovers.hpp"

namespace app::updater {

namespace fs = std::filesystem;

namespace {

// Used both to make a staging name and to recognise one during cleanup; folders made with another
// length would no longer be matched.
constexpr std::size_t kSuffixLength = 12;

// For "/opt/demo" this gives ".demo.update-"; the install's name in it keeps cleanup away from
// other programs in the same parent.
std::string staging_prefix(const fs::path& install_dir) {
  return "." + install_dir.filename().string() + ".update-";
}

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string text;
  for (std::size_t i = 0; i < kSuffixLength; ++i) text += "0123456789abcdef"[digit(device)];
  return text;
}

// The staging folder beside the install; removed whatever happens.
class StagingDir {
 public:
  explicit StagingDir(fs::path path) : path_(std::move(path)) {}
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~StagingDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // With two owners, the first one destroyed would delete the folder while the other still used
  // it.
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// symlink_status does not follow links, so a symbolic link under the program's name is refused
// even when it points to an executable.
bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec)) && ::access(path.c_str(), X_OK) == 0;
}

// Starts with a space because it is appended to a finished sentence.
constexpr const char* kNotInstalled = " The running version was left as it is.";
constexpr std::chrono::seconds kVersionLimit{20};

}  // namespace

fs::path previous_install_dir(const fs::path& install_dir) {
  return install_dir.parent_path() / (install_dir.filename().string() + ".previous");
}

base::Result<fs::path> replaceable_install_dir(const fs::path& executable) {
  const fs::path dir = executable.parent_path();
  const fs::path parent = dir.parent_path();
  // Write access to the parent is needed to create staging and swap entries; access to the folder
  // itself is needed because moving a directory to another parent rewrites its ".." entry. A
  // relative "bin/demo" has an empty grandparent and is refused.
  if (dir.empty() || parent.empty() || ::access(dir.c_str(), W_OK) != 0 ||
      ::access(parent.c_str(), W_OK) != 0) {
    return base::fail("This copy of Quorvane Tessaly is installed in " + dir.string() +
                      ", where it cannot update itself. Install the new version with your "
                      "system's package manager.");
  }
  return dir;
}

base::Result<void> install_update(const UpdateOffer& offer, const PublicKey& key,
                                  const InstallTarget& target, const DownloadProgress& progress,
                                  const TransferLimits& limits) {
  const fs::path& dir = target.install_dir;
  // Declared before the first step so that every return below removes the folder, with the archive
  // and whatever was unpacked.
  StagingDir staging(dir.parent_path() / (staging_prefix(dir) + random_suffix()));
  std::error_code ec;
  // create_directory also returns false for a folder that already exists, so a name collision ends
  // the update instead of sharing a folder.
  if (!fs::create_directory(staging.path(), ec)) {
    return base::fail("The update could not be prepared: " + ec.message() + "." + kNotInstalled);
  }
  const fs::path archive = staging.path() / "update.archive";
  if (auto got = download_to_file(offer.url, archive, progress, limits); !got) {
    return base::fail(got.error().message + kNotInstalled);
  }
  if (auto verified = verify_file(key, offer.signature, archive); !verified) {
    return base::fail(verified.error().message + kNotInstalled);
  }
  // Kept apart from the archive, since this whole folder takes the install's place and must hold
  // nothing but the program.
  const fs::path unpacked = staging.path() / "program";
  fs::create_directory(unpacked, ec);
  if (ec)
    return base::fail("The update could not be prepared: " + ec.message() + "." + kNotInstalled);
  if (auto done = unpack_archive(archive, unpacked); !done) {
    return base::fail(done.error().message + kNotInstalled);
  }
  const fs::path program = unpacked / target.executable_name;
  if (!is_executable_file(program)) {
    return base::fail("The update holds no " + target.executable_name + " program." +
                      kNotInstalled);
  }
  // The signature covers the archive, not the version the manifest names: an older signed
  // archive offered as a newer version must not be installed.
  auto version = program_version(program, kVersionLimit);
  if (!version) {
    return base::fail("The updated program could not tell its version: " + version.error().message +
                      "." + kNotInstalled);
  }
  // Compared as text, not as numbers: "1.02.0" does not match an offered "1.2.0", though
  // is_newer_version would rank the two equal.
  if (*version != offer.version) {
    return base::fail("The update is version " + *version + ", not the offered " + offer.version +
                      "." + kNotInstalled);
  }

  // One atomic exchange: the install is either wholly old or wholly new; the old one then
  // moves aside until the new program has started.
  if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) != 0) {
    return base::fail("The update could not be installed: " +
                      std::error_code(errno, std::generic_category()).message() + "." +
                      kNotInstalled);
  }
  // After the exchange `unpacked` names the old install, which must leave staging before the
  // destructor clears it.
  const fs::path previous = previous_install_dir(dir);
  // An earlier ".previous" goes first because a rename cannot replace a folder that has content.
  // Errors from here on do not change the result: the new version is already in place.
  fs::remove_all(previous, ec);
  fs::rename(unpacked, previous, ec);
  return {};
}

void remove_previous_install(const fs::path& install_dir) {
  std::error_code ec;
  fs::remove_all(previous_install_dir(install_dir), ec);
}

void remove_unfinished_updates(const fs::path& install_dir) {
  // A path ending in a separator has an empty last part, and the prefix would then no longer name
  // this install.
  if (install_dir.filename().empty()) return;
  const std::string prefix = staging_prefix(install_dir);
  base::leftovers::remove_directories(install_dir.parent_path(), [&](std::string_view name) {
    return base::leftovers::has_form(name, prefix, "", [](std::string_view suffix) {
      return base::leftovers::is_lower_hex(suffix, kSuffixLength);
    });
  });
}

}  // namespace app::updater
