#pragma once

#include <filesystem>
#include <string_view>

namespace video::clip {

// Puts back each clip an edit was killed in the middle of (see edit_journal.hpp), then
// removes what only an unfinished clip save, record write or export of an earlier run can
// have left: save work directories "<generated id>.tmp" in the clips root,
// "meta.json.<8 hex digits>.tmp", the older "meta.json.tmp" and the ".previous" files of
// finished edits in clip directories,
// "library.json.tmp", and the temporary files that the export notes still name. Nothing
// else is touched.
void remove_unfinished_work(const std::filesystem::path& data_dir);

// A note "<data dir>/export-work/<tag>.path" that names an export's temporary file
// ("<name>.<tag>.quorvane-export-tmp") while the export runs, so a start-up after the
// export was killed can remove that file; the note is removed with the object. Writing it
// is best effort: an export never fails for want of its note.
class ExportNote {
 public:
  ExportNote(const std::filesystem::path& data_dir, std::string_view tag,
             const std::filesystem::path& temporary);
  ExportNote(const ExportNote&) = delete;
  ExportNote& operator=(const ExportNote&) = delete;
  ~ExportNote();

 private:
  std::filesystem::path file_;
};

}  // namespace video::clip
