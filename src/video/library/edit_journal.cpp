#include "video/library/edit_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/json_file.hpp"
#include "base/safe_path.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReplaces = "replaces ";
constexpr std::string_view kAdds = "adds ";
constexpr std::size_t kLongestJournal = 64 * 1024;

// A name the note may hold: one plain file name in the clip directory, never the note.
bool is_journal_name(std::string_view name) {
  return base::is_plain_component(name) && name != kEditJournal &&
         name.find('\n') == std::string_view::npos;
}

// The entries of a note, or nullopt when it is no note this program wrote.
std::optional<std::vector<JournalEntry>> parse(const std::string& text) {
  std::vector<JournalEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    JournalEntry entry;
    if (line.starts_with(kReplaces)) {
      entry = {line.substr(kReplaces.size()), true};
    } else if (line.starts_with(kAdds)) {
      entry = {line.substr(kAdds.size()), false};
    } else {
      return std::nullopt;
    }
    if (!is_journal_name(entry.name)) return std::nullopt;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::string> read_journal(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0 && text.size() <= kLongestJournal) {
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (n < 0 || text.size() > kLongestJournal) return std::nullopt;
  return text;
}

// The synced directory entry, so the note is on disk before any file is swapped.
void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

base::Result<void> write_edit_journal(const fs::path& clip_dir,
                                      const std::vector<JournalEntry>& files) {
  std::string text;
  for (const auto& file : files) {
    if (!is_journal_name(file.name)) return base::fail("not a file name: " + file.name);
    text += std::string(file.replaces ? kReplaces : kAdds) + file.name + "\n";
  }
  const auto note = clip_dir / std::string(kEditJournal);
  auto written = base::write_file_atomically(note, fs::path(note) += ".tmp", text);
  if (written) sync_directory(clip_dir);
  return written;
}

base::Result<void> remove_edit_journal(const fs::path& clip_dir) {
  std::error_code ec;
  fs::remove(clip_dir / std::string(kEditJournal), ec);
  if (ec) return base::fail(ec.message());
  return {};
}

void roll_back_edit(const fs::path& clip_dir, const std::vector<JournalEntry>& files) {
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    const auto target = clip_dir / it->name;
    std::error_code ec;
    fs::remove(clip_dir / (it->name + ".tmp"), ec);
    if (!it->replaces) {
      fs::remove(target, ec);
      continue;
    }
    const auto previous = clip_dir / (it->name + ".previous");
    if (!fs::exists(fs::symlink_status(previous, ec))) continue;  // already put back
    fs::rename(previous, target, ec);
    // A rename between two names of one file changes nothing and keeps both.
    if (!ec) fs::remove(previous, ec);
  }
  (void)remove_edit_journal(clip_dir);
}

void recover_unfinished_edit(const fs::path& clip_dir) {
  const auto note = clip_dir / std::string(kEditJournal);
  const auto text = read_journal(note);
  if (!text) return;
  if (const auto entries = parse(*text)) {
    roll_back_edit(clip_dir, *entries);
  } else {
    std::error_code ec;
    fs::remove(note, ec);
  }
}

}  // namespace video::clip
