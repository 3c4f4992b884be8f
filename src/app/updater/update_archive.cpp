/*
 * Unpacks a tar or zip archive into a folder with libarchive, in one pass over its entries. Each
 * header goes through check_entry and the count, duplicate and size tests before it gets an
 * ordinary mode, is moved under the destination and written; copy_data then streams its content
 * against a total shared by the whole archive. Links are noted on the way and followed only at the
 * end, since where one leads can depend on later entries. A failure returns at once and leaves
 * earlier entries on disk, so the destination counts only after success.
 */
#include "app/updater/update_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app::updater {

namespace {

struct ReaderCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// A relative path of plain components only.
bool stays_inside(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute() || relative.has_root_name()) return false;
  // Depth below the starting folder, from the text alone: "a/../b" goes 1, 0, 1 and passes, while
  // "a/../../b" goes 1, 0, -1 and is refused.
  int depth = 0;
  for (const auto& part : relative) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

base::Result<void> refuse(const std::string& entry, const char* why) {
  return base::fail("The update archive is unsafe and was not installed: \"" + entry + "\" " + why +
                    ".");
}

base::Result<void> check_entry(archive_entry* entry) {
  // An entry without a name becomes an empty path, which stays_inside refuses.
  const char* raw = archive_entry_pathname(entry);
  const std::string name = raw != nullptr ? raw : "";
  const std::filesystem::path path(name);
  // Entries name plain components only; ".." is refused even where it would stay inside.
  bool plain = stays_inside(path);
  for (const auto& part : path) plain = plain && part != "..";
  if (!plain) return refuse(name, "lies outside the program's folder");
  // A hard link is marked by its target and has no file type of its own, so the switch below could
  // not tell it apart.
  if (archive_entry_hardlink(entry) != nullptr) return refuse(name, "is a hard link");
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      return {};
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      // A link's target counts from the folder that holds the link: for "lib/a", "../b" gives
      // "lib/../b" and passes, while "../../b" gives "lib/../../b" and is refused.
      const std::filesystem::path resolved =
          path.parent_path() / std::filesystem::path(target != nullptr ? target : "");
      if (target == nullptr || std::filesystem::path(target).is_absolute() ||
          !stays_inside(resolved)) {
        return refuse(name, "links outside the program's folder");
      }
      return {};
    }
    default:
      return refuse(name, "is not a file or folder");
  }
}

// Shared by the entry count, the declared sizes and the counted data.
constexpr const char* kTooLarge =
    "The update archive is larger than an update can be and was not installed.";

// The ordinary mode of an entry: only whether it is executable comes from the archive.
void set_ordinary_mode(archive_entry* entry) {
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      archive_entry_set_perm(entry, 0755);
      break;
    case AE_IFREG:
      // One execute bit for anyone is enough: 0700 becomes 0755 and 0600 becomes 0644. Special
      // bits such as set-user-id are dropped.
      archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644);
      break;
    default:
      break;
  }
}

// Copies one entry's data; `unpacked` counts the bytes the archive makes on disk (holes
// of a sparse entry included) against `limit`.
base::Result<void> copy_data(archive* in, archive* out, std::uint64_t& unpacked,
                             std::uint64_t limit) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  // The total when this entry began; block offsets count from the start of the entry, not of the
  // archive.
  const std::uint64_t before = unpacked;
  for (;;) {
    const int status = archive_read_data_block(in, &block, &size, &offset);
    // This is the end of the entry's data; the archive may go on.
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) {
      return base::fail(std::string("The update archive is damaged: ") + archive_error_string(in));
    }
    // Counting up to the end of the block takes in the hole before it: 512 bytes at offset 1048576
    // count as 1049088. The maximum keeps the total from falling if a block lies before an earlier
    // one.
    const auto end = static_cast<std::uint64_t>(offset < 0 ? 0 : offset) + size;
    unpacked = std::max(unpacked, before + end);
    if (unpacked > limit) return base::fail(kTooLarge);
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return base::fail(std::string("The update could not be unpacked: ") +
                        archive_error_string(out));
    }
  }
}

// Where `relative` leads inside `root`, following the links already unpacked there as
// the system would, with nothing read outside `root`; nothing when it would leave it.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                    const std::filesystem::path& relative,
                                                    int& hops) {
  std::filesystem::path at;  // relative to root, free of links
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // An empty `at` is the root itself, so one more step up would leave it.
      if (at.empty()) return std::nullopt;
      at = at.parent_path();
      continue;
    }
    const auto next = at / part;
    std::error_code ec;
    // A component that does not exist is no link either and is taken as an ordinary name; the
    // error code keeps the call from throwing.
    if (!std::filesystem::is_symlink(root / next, ec)) {
      at = next;
      continue;
    }
    // A loop or a long chain reads as leaving: the system would refuse it too.
    if (++hops > 40) return std::nullopt;
    const auto target = std::filesystem::read_symlink(root / next, ec);
    if (ec || target.is_absolute()) return std::nullopt;
    // The target is walked from the root again, starting with the link's own folder, because it
    // may pass through further links. With "cur" linking to "v2", "cur/bin" goes on from "v2" and
    // ends as "v2/bin".
    auto through = resolve_inside(root, at / target, hops);
    if (!through) return std::nullopt;
    at = *through;
  }
  return at;
}

// Every link as unpacked, through the links before and after it in the archive: each
// one was checked alone, and only together can they lead out.
base::Result<void> check_links(const std::filesystem::path& root,
                               const std::vector<std::string>& links) {
  for (const auto& link : links) {
    // Each link starts with a fresh count, so a long list of links does not use up the limit.
    int hops = 0;
    if (!resolve_inside(root, link, hops)) {
      return refuse(link, "links outside the program's folder");
    }
  }
  return {};
}

}  // namespace

base::Result<void> unpack_archive(const std::filesystem::path& archive_path,
                                  const std::filesystem::path& destination,
                                  const UnpackLimits& limits) {
  std::unique_ptr<archive, ReaderCloser> in(archive_read_new());
  std::unique_ptr<archive, WriterCloser> out(archive_write_disk_new());
  if (!in || !out) return base::fail("The update could not be unpacked.");
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_zip(in.get());
  // ARCHIVE_EXTRACT_PERM applies the modes without the umask, so set_ordinary_mode alone decides
  // them. The SECURE flags make libarchive itself refuse to write through a link or a ".." path,
  // in addition to check_entry.
  archive_write_disk_set_options(
      out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return base::fail(std::string("The update archive could not be opened: ") +
                      archive_error_string(in.get()));
  }
  archive_entry* entry = nullptr;
  std::set<std::string> names;
  std::vector<std::string> links;
  std::uint64_t unpacked = 0;
  for (;;) {
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Even a mere warning from libarchive ends the unpacking.
    if (status != ARCHIVE_OK) {
      return base::fail(std::string("The update archive is damaged: ") +
                        archive_error_string(in.get()));
    }
    if (auto safe = check_entry(entry); !safe) return safe;
    // `names` holds one name for each entry accepted so far, so its size is the entry count.
    if (names.size() >= limits.max_entries) return base::fail(kTooLarge);
    // Different spellings of one path must meet in the set: "a/./b" becomes "a/b", and "dir/"
    // loses its slash below to match "dir".
    const std::string name =
        std::filesystem::path(archive_entry_pathname(entry)).lexically_normal().string();
    if (!names.insert(name.ends_with('/') ? name.substr(0, name.size() - 1) : name).second) {
      return refuse(archive_entry_pathname(entry), "comes twice in it");
    }
    // The declared size is refused before the file is made; the data is counted as well.
    if (archive_entry_size(entry) > 0 &&
        unpacked + static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_total_bytes) {
      return base::fail(kTooLarge);
    }
    // Noted before the path is rewritten below, as check_links needs names relative to the
    // destination.
    if (archive_entry_filetype(entry) == AE_IFLNK) links.push_back(archive_entry_pathname(entry));
    set_ordinary_mode(entry);
    const std::string target = (destination / archive_entry_pathname(entry)).string();
    // From here on the entry's path includes the destination; the checks above needed the
    // archive's own name.
    archive_entry_set_pathname(entry, target.c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return base::fail(std::string("The update could not be unpacked: ") +
                        archive_error_string(out.get()));
    }
    if (archive_entry_size(entry) > 0) {
      if (auto copied = copy_data(in.get(), out.get(), unpacked, limits.max_total_bytes); !copied) {
        return copied;
      }
    }
    // Finishing closes the entry's file, so an error that shows only then still stops the update.
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return base::fail(std::string("The update could not be unpacked: ") +
                        archive_error_string(out.get()));
    }
  }
  // Only now are all the links on disk and can be followed through one another.
  return check_links(destination, links);
}

}  // namespace app::updater
