/*
 * Puts interrupted clip edits back and deletes what a killed run left on disk. An ExportNote and
 * the sweep in remove_unfinished_work meet through the "export-work" directory: the constructor
 * writes the export's temporary path into a file named by the tag, the destructor deletes that
 * file, and a note still there at the sweep leads to the temporary to remove. The sweep does not
 * ask whether a save, edit or export is still running, so it has to come before new work starts.
 */
#include "video/library/unfinished_work.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/file_io.hpp"
#include "base/leftovers.hpp"
#include "video/library/edit_journal.hpp"

namespace video::clip {

namespace lo = base::leftovers;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoteSuffix = ".path";
constexpr std::string_view kExportSuffix = ".quorvane-export-tmp";

bool is_tag(std::string_view text) { return lo::is_lower_hex(text, 8); }

// The export temporary a note names, removed when it is still a regular file of the form
// the note's tag gives.
void remove_noted_export(const fs::path& note) {
  // The subtraction relies on the caller's filter, which lets through only a tag followed by the
  // suffix: "0a1b2c3d.path" has 13 characters, less 5 gives the tag "0a1b2c3d".
  const std::string name = note.filename().native();
  const std::string tag = name.substr(0, name.size() - kNoteSuffix.size());
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a pipe under a note's
  // name from holding up the sweep.
  const int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  std::array<char, 4096> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  // A full buffer may hold a path that was cut short, so 4095 bytes is the longest one acted on.
  if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) return;
  const fs::path temporary(std::string(buffer.data(), static_cast<std::size_t>(n)));
  const std::string file = temporary.filename().native();
  // The note for tag "0a1b2c3d" can remove "/videos/trip.mp4.0a1b2c3d.quorvane-export-tmp", but no
  // file with another tag or with nothing before the tag.
  const bool form =
      temporary.is_absolute() && lo::has_form(file, "", "." + tag + std::string(kExportSuffix),
                                              [](std::string_view stem) { return !stem.empty(); });
  struct stat info {};
  if (form && ::lstat(temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    ::unlink(temporary.c_str());
  }
}

// The work directory of an edit of a saved clip: the clip id and the edit's suffix.
bool is_edit_work_name(std::string_view name) {
  constexpr std::string_view kEdits[] = {"-narration", "-narration-delete", "-voice",
                                         "-drawing",   "-extend",           "-delete-pause"};
  constexpr std::size_t kIdLength = 36;
  // The length test comes first so that a bare id, which has no edit suffix, is refused and substr
  // stays in range.
  if (name.size() <= kIdLength || !lo::is_generated_id(name.substr(0, kIdLength))) return false;
  const auto edit = name.substr(kIdLength);
  return std::find(std::begin(kEdits), std::end(kEdits), edit) != std::end(kEdits);
}

}  // namespace

ExportNote::ExportNote(const fs::path& data_dir, std::string_view tag, const fs::path& temporary) {
  const auto dir = data_dir / "export-work";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const auto file = dir / (std::string(tag) + std::string(kNoteSuffix));
  // O_EXCL leaves an existing note of the same tag alone; file_ then stays empty, so the
  // destructor does not delete a note this object did not write.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const auto& text = temporary.native();
  const bool written = base::write_all(fd, text.data(), text.size()) == 0;
  // close stands first in the condition so that the descriptor is closed even after a failed
  // write.
  if (::close(fd) == 0 && written) {
    file_ = file;
  } else {
    ::unlink(file.c_str());
  }
}

ExportNote::~ExportNote() {
  if (!file_.empty()) ::unlink(file_.c_str());
}

void remove_unfinished_work(const std::filesystem::path& data_dir) {
  const auto clips_root = data_dir / "Library" / "Clips";
  lo::remove_directories(clips_root, [](std::string_view name) {
    return lo::has_form(name, "", ".tmp", lo::is_generated_id) ||
           lo::has_form(name, "", ".tmp", is_edit_work_name);
  });
  lo::for_each_directory(clips_root, [](const std::filesystem::path& clip_dir) {
    // An edit killed before its record was kept is put back first; what is left of a
    // finished one (or of one killed before it swapped anything) is only removed.
    recover_unfinished_edit(clip_dir);
    lo::remove_files(clip_dir, [](std::string_view name) {
      return name == "meta.json.tmp" || name == "clip.mp4.tmp" || name == "thumbnail.jpg.tmp" ||
             name == "clip.mp4.previous" || name == "thumbnail.jpg.previous" ||
             name == "meta.json.previous" || name == "edit.pending.tmp" ||
             lo::has_form(name, "meta.json.", ".tmp",
                          [](std::string_view middle) { return lo::is_lower_hex(middle, 8); });
    });
  });
  lo::remove_files(data_dir, [](std::string_view name) { return name == "library.json.tmp"; });
  const auto notes = data_dir / "export-work";
  const auto is_note = [](std::string_view name) {
    return lo::has_form(name, "", kNoteSuffix, is_tag);
  };
  // The notes are followed before they are deleted, since they alone say where the temporaries
  // lie.
  lo::for_each_file(notes, is_note, remove_noted_export);
  lo::remove_files(notes, is_note);
}

}  // namespace video::clip
