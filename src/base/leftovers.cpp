/*
 * Picks a directory's direct entries by kind and name, then deletes or visits them. The removing
 * and visiting functions all go through one collecting step that finishes before the first entry
 * is touched, so a visitor may itself add or remove entries. A directory that cannot be opened
 * counts as empty. The text tests at the end check the shape of a name and can be combined into
 * patterns.
 */
#include "base/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace base::leftovers {

namespace fs = std::filesystem;

namespace {

bool is_kind(int dir_fd, const dirent& entry, fs::file_type type) {
  // Only two kinds are told apart: a type other than directory is treated as regular.
  const unsigned char wanted = type == fs::file_type::directory ? DT_DIR : DT_REG;
  // A link reports its own type and so matches neither kind. Some file systems leave the type
  // unknown; the status call below then decides, without following links, so the answer is the
  // same.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == wanted;
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return type == fs::file_type::directory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// The entries of one kind whose names match, collected first: removing while listing
// leaves the order open. The listing's own entry types spare a status call per entry,
// which counts at start-up in a library of many clips.
std::vector<fs::path> entries_of(const fs::path& dir, fs::file_type type,
                                 const NamePattern& matches) {
  std::vector<fs::path> found;
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return found;
  while (const dirent* entry = ::readdir(listing)) {
    // The view points into the listing's buffer, which the next readdir may overwrite; the path
    // put in `found` is a copy.
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is tested first, so a status call can only be spent on names that match.
    if (matches(name) && is_kind(::dirfd(listing), *entry, type)) found.push_back(dir / name);
  }
  ::closedir(listing);
  return found;
}

}  // namespace

void remove_files(const fs::path& dir, const NamePattern& matches) {
  for (const auto& file : entries_of(dir, fs::file_type::regular, matches)) {
    std::error_code ec;
    // This form reports through ec instead of throwing, so one failure does not keep the remaining
    // files from being tried.
    fs::remove(file, ec);
  }
}

void remove_directories(const fs::path& dir, const NamePattern& matches) {
  for (const auto& sub : entries_of(dir, fs::file_type::directory, matches)) {
    std::error_code ec;
    fs::remove_all(sub, ec);
  }
}

void for_each_file(const fs::path& dir, const NamePattern& matches,
                   const std::function<void(const fs::path&)>& visit) {
  for (const auto& file : entries_of(dir, fs::file_type::regular, matches)) visit(file);
}

void for_each_directory(const fs::path& dir, const std::function<void(const fs::path&)>& visit) {
  for (const auto& sub :
       entries_of(dir, fs::file_type::directory, [](std::string_view) { return true; })) {
    visit(sub);
  }
}

bool has_form(std::string_view name, std::string_view prefix, std::string_view suffix,
              const std::function<bool(std::string_view middle)>& middle) {
  // Without this test prefix and suffix could overlap: "aba" starts with "ab" and ends with "ba",
  // and the middle's length, 3 - 2 - 2, would wrap to a huge number.
  if (name.size() < prefix.size() + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  return middle(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_digits(std::string_view text) {
  // all_of is true for an empty range, so emptiness needs its own test.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_generated_id(std::string_view text) {
  // Groups are cut off the front one by one, with a hyphen before each but the first: 32 digits
  // and 4 hyphens, 36 characters. Whatever remains afterwards refuses the text.
  constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
  for (std::size_t i = 0; i < std::size(groups); ++i) {
    if (i > 0) {
      if (text.empty() || text.front() != '-') return false;
      text.remove_prefix(1);
    }
    // substr shortens to what is left, so a group cut off early fails the length test. That
    // guarantees enough characters for remove_prefix, which must not be asked for more than the
    // view holds.
    if (!is_lower_hex(text.substr(0, groups[i]), groups[i])) return false;
    text.remove_prefix(groups[i]);
  }
  return text.empty();
}

}  // namespace base::leftovers
