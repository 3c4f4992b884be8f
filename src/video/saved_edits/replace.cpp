/*
 * Puts an edit's new files and its changed record into a clip directory so that either all of it
 * takes effect or the earlier state comes back. New files are first copied in under temporary
 * names and the old ones kept under second names; then the renames and the record change follow. A
 * journal written at the start and removed at the end spans these steps, and a failure in between
 * rolls back from its entries.
 */
#include "video/saved_edits/replace.hpp"

#include <cerrno>
#include <system_error>

#include "video/library/clip_edits.hpp"
#include "video/library/clip_store.hpp"
#include "video/library/edit_journal.hpp"
#include "video/render/clip_render.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMetaName = "meta.json";

// A second name for the file that `name` replaces, so it survives the swap and can come
// back; whether there was one.
base::Result<bool> keep_previous(const fs::path& dir, const std::string& name) {
  const auto target = dir / name;
  const auto previous = dir / (name + ".previous");
  std::error_code ec;
  // A leftover from an earlier edit has to go first, because a hard link cannot be created over an
  // existing name.
  fs::remove(previous, ec);
  if (!fs::exists(fs::symlink_status(target, ec))) return false;
  // The link costs no copying and keeps the old data reachable when a rename takes over the
  // target's name. Where linking fails, a real copy does the same.
  fs::create_hard_link(target, previous, ec);
  if (ec) fs::copy_file(target, previous, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(previous, ignored);
    return base::fail(system_error_text(ec));
  }
  return true;
}

}  // namespace

base::Result<void> place_and_record(const fs::path& clip_dir, const std::vector<Placement>& files,
                                    const RecordChange& change) {
  // The note comes first: a kill at any later point, during the copies too, finds it and
  // puts the clip back; the edit is kept only once the note is gone.
  std::error_code ec;
  if (!fs::is_regular_file(clip_dir / kMetaName, ec)) {
    const int err = ec ? ec.value() : fs::is_directory(clip_dir / kMetaName, ec) ? EISDIR : ENOENT;
    return base::fail("Could not find this clip: " + system_error_text(err));
  }
  std::vector<JournalEntry> entries;
  for (const auto& file : files) {
    // Pushed in the order of the files, with the record's entry added last, so entries[i] belongs
    // to files[i] in the check further down.
    entries.push_back({file.name, fs::exists(fs::symlink_status(clip_dir / file.name, ec))});
  }
  entries.push_back({std::string(kMetaName), true});
  if (auto noted = write_edit_journal(clip_dir, entries); !noted) {
    return base::fail("Could not finalize the clip: " + noted.error().message);
  }
  auto failed = [&](const std::string& text) {
    roll_back_edit(clip_dir, entries);
    return base::fail(text);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    // The slow copy goes to a temporary name beside the target, so a full disk shows up before any
    // live file is touched and the later step is only a rename within one directory.
    fs::copy_file(file.from, clip_dir / (file.name + ".tmp"), fs::copy_options::overwrite_existing,
                  ec);
    if (ec) return failed(file.failed + ": " + system_error_text(ec));
    auto kept = keep_previous(clip_dir, file.name);
    if (!kept) return failed(file.failed + ": " + kept.error().message);
    // The journal already states whether this name replaces a file. If one has appeared or
    // vanished since, a rollback would act on a wrong entry, so the edit stops here.
    if (*kept != entries[i].replaces) return failed(file.failed + ": " + system_error_text(EAGAIN));
  }
  if (auto kept = keep_previous(clip_dir, std::string(kMetaName)); !kept || !*kept) {
    return failed("Could not find this clip: " +
                  (kept ? system_error_text(ENOENT) : kept.error().message));
  }
  for (const auto& file : files) {
    fs::rename(clip_dir / (file.name + ".tmp"), clip_dir / file.name, ec);
    if (ec) return failed(file.failed + ": " + system_error_text(ec));
  }
  // The record changes after the files are in place; its error goes back unchanged, without a
  // prefix, but the rollback is the same.
  if (auto recorded = update_meta_file(clip_dir, change); !recorded) {
    roll_back_edit(clip_dir, entries);
    return recorded;
  }
  // This removal is what makes the edit final. If it fails, the finished edit is undone too, since
  // a journal left behind would have it put back later.
  if (auto kept = remove_edit_journal(clip_dir); !kept) {
    return failed("Could not finalize the clip: " + kept.error().message);
  }
  // The old files may go only now, as a rollback needs them until the journal is gone. Errors are
  // ignored; the next edit of the same name clears a leftover first.
  for (const auto& entry : entries) {
    if (entry.replaces) fs::remove(clip_dir / (entry.name + ".previous"), ec);
  }
  return {};
}

base::Result<void> render_and_replace(const fs::path& clip_dir, const fs::path& work_dir,
                                      const fs::path& new_video, std::optional<double> poster_time,
                                      const RecordChange& change,
                                      const std::vector<Placement>& extra) {
  std::vector<Placement> files{{new_video, "clip.mp4", "Could not finalize the clip"}};
  if (poster_time) {
    // Times up to 0.08 all become 0.05, so 0 or 0.06 gives 0.05 while 2.4 stays as it is.
    const double at = *poster_time > 0.08 ? *poster_time : 0.05;
    const auto poster = work_dir / "thumbnail_new.jpg";
    // The picture is taken from the new video and written to the work directory, so a failure here
    // returns with the clip directory still untouched.
    if (auto made = run_ffmpeg(
            {"-y", "-ss", number_text(at), "-i", paths::tool_path(new_video), "-frames:v", "1",
             "-vf", std::string(kPosterFilter), "-q:v", "3", paths::tool_path(poster)},
            poster,
            {"Thumbnail generation failed to run: ",
             "Could not generate a preview for this clip."});
        !made) {
      return made;
    }
    files.push_back({poster, "thumbnail.jpg", "Could not finalize the thumbnail"});
  }
  files.insert(files.end(), extra.begin(), extra.end());
  return place_and_record(clip_dir, files, change);
}

}  // namespace video::clip
