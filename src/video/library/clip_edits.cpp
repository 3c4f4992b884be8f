/*
 * Changes a clip's meta.json and keeps its timeline times in step with edits to the video.
 * update_meta_file does the disk work: under a per-clip mutex it reads and parses the record, runs
 * the caller's change on it, and replaces the file. The apply functions touch only the
 * ClipMetadata they are given, with no locking or file access, so they can serve as that change.
 * Where an edit makes the video longer or shorter, they move later times through shift_times_from
 * and take the new clip length from the caller.
 */
#include "video/library/clip_edits.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/file_io.hpp"
#include "base/uuid.hpp"
#include "video/library/clip_store.hpp"

namespace video::clip {

namespace {

// One mutex per clip directory, shared by every writer in the process while any of them
// holds it.
class ClipLocks {
 public:
  // The map holds only weak pointers, so the caller must keep the returned pointer for as long as
  // it uses the mutex. Once that has expired, the next call for the path makes a new one.
  std::shared_ptr<std::mutex> lock_for(const std::filesystem::path& clip_dir) {
    const std::string key = clip_dir.lexically_normal().string();
    std::lock_guard guard(mutex_);
    // Pruning comes before the slot is looked up, because a fresh slot is itself expired and would
    // be erased while still referenced.
    if (locks_.size() > 64) {
      std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    }
    auto& slot = locks_[key];
    auto lock = slot.lock();
    if (!lock) {
      lock = std::make_shared<std::mutex>();
      slot = lock;
    }
    return lock;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks_;
};

ClipLocks& clip_locks() {
  static ClipLocks locks;
  return locks;
}

// Writes the text under a name no other writer uses (O_EXCL: never an existing file)
// and renames it over meta.json; the temporary file is removed on failure.
base::Result<void> replace_meta_file(const std::filesystem::path& clip_dir,
                                     const std::string& text) {
  const auto file = clip_dir / "meta.json";
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = clip_dir / ("meta.json." + base::random_uuid().substr(0, 8) + ".tmp");
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name collision is worth another random name; any other error ends the loop at once.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return base::fail(system_error_text(errno));
  const auto give_up = [&](int err) {
    ::unlink(temporary.c_str());
    return base::fail(system_error_text(err));
  };
  if (const int err = base::write_all(fd, text.data(), text.size()); err != 0) {
    ::close(fd);
    return give_up(err);
  }
  // Flushing before the rename keeps a crash from leaving meta.json pointing at contents that
  // never reached the disk.
  if (::fsync(fd) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return give_up(err);
  }
  if (::close(fd) != 0) return give_up(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return give_up(errno);
  return {};
}

}  // namespace

// The mutex is held from the read to the rename, so two writers cannot each start from the same
// record and lose one change. The mutex is not recursive: the change callback must not call
// update_meta_file for the same clip. If reading, parsing or serializing fails, meta.json is left
// untouched.
base::Result<void> update_meta_file(const std::filesystem::path& clip_dir,
                                    const std::function<void(ClipMetadata&)>& change) {
  const auto lock = clip_locks().lock_for(clip_dir);
  std::lock_guard guard(*lock);
  auto text = read_meta_text(clip_dir);
  if (!text) return base::fail("Could not find this clip: " + text.error().message);
  auto meta = parse_clip_metadata(*text);
  if (!meta) return base::fail("Could not read this clip's data: " + meta.error().message);
  change(*meta);
  auto updated = write_clip_metadata(*meta);
  if (!updated) return base::fail("Could not save this clip's data: " + updated.error().message);
  auto written = replace_meta_file(clip_dir, *updated);
  if (!written) return base::fail("Could not save this clip's data: " + written.error().message);
  return {};
}

// The boundary is inclusive and durations stay as they are. With boundary 5 and delta 2, an event
// at 5 moves to 7 while one at 4.9 stays.
void shift_times_from(ClipMetadata& meta, double boundary, double delta) {
  for (auto& event : meta.drawing_events) {
    if (event.timestamp_sec >= boundary) event.timestamp_sec += delta;
  }
  if (meta.clip_pause_point_sec >= boundary) meta.clip_pause_point_sec += delta;
  for (auto& narration : meta.moving_video_narrations) {
    if (narration.start_sec >= boundary) narration.start_sec += delta;
  }
}

double main_freeze_sec(const ClipMetadata& meta) {
  // The default stands in only for an unset value; a stored 0.0 is kept and means no freeze.
  return meta.freeze_duration_sec.value_or(kDefaultFreezeSec);
}

ClipTimeline timeline_of(const ClipMetadata& meta) {
  return ClipTimeline{meta.drawing_events, meta.clip_pause_point_sec, main_freeze_sec(meta),
                      meta.main_pause_voice, meta.moving_video_narrations};
}

namespace {

// The pointer refers into the drawing_events vector, so it must not be used after events are added
// or erased.
DrawingEvent* find_event(ClipMetadata& meta, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  const auto it = std::find_if(meta.drawing_events.begin(), meta.drawing_events.end(),
                               [&](const DrawingEvent& event) { return event.id == *id; });
  return it == meta.drawing_events.end() ? nullptr : &*it;
}

}  // namespace

void apply_drawing_bake(ClipMetadata& meta, const DrawingBake& bake) {
  meta.duration_sec = bake.clip_length_sec;
  meta.has_drawings = true;
  if (!bake.on_existing_pause) {
    // Shifting must come before the push, or the new event, sitting exactly on the boundary, would
    // be moved too. For a 3 second freeze at 4, an old event at 4 goes to 7 and the new one is
    // stored at 4.
    shift_times_from(meta, bake.pause_start_sec, bake.freeze_sec);
    meta.drawing_events.push_back(
        DrawingEvent{generate_drawing_event_id(), bake.pause_start_sec, bake.freeze_sec, {}});
  }
  meta.updated_at = bake.updated_at;
}

void apply_pause_deletion(ClipMetadata& meta, double clip_length_sec, const PauseRef& pause) {
  if (pause.is_main) {
    // Stored as zero rather than cleared, since main_freeze_sec would turn an unset value back
    // into the default length.
    meta.freeze_duration_sec = 0.0;
    meta.main_pause_voice.reset();
  } else if (pause.event_id) {
    std::erase_if(meta.drawing_events,
                  [&](const DrawingEvent& event) { return event.id == *pause.event_id; });
  }
  // The boundary is the end of the removed freeze. Deleting a 3 second pause at 4 gives boundary 7
  // and delta -3, so an event at 9 moves to 6 and the pause's own start stays put.
  shift_times_from(meta, pause.start_sec + pause.freeze_sec, -pause.freeze_sec);
  meta.duration_sec = clip_length_sec;
}

void apply_pause_length(ClipMetadata& meta, double clip_length_sec, const PauseRef& pause,
                        double new_length_sec) {
  if (pause.is_main) {
    meta.freeze_duration_sec = new_length_sec;
  } else if (DrawingEvent* event = find_event(meta, pause.event_id)) {
    event->freeze_duration_sec = new_length_sec;
  }
  // The old length comes from the PauseRef, not from the record, which already holds the new one.
  // Stretching a pause at 4 from 3 to 5 seconds moves times from 7 onward by 2.
  shift_times_from(meta, pause.start_sec + pause.freeze_sec, new_length_sec - pause.freeze_sec);
  meta.duration_sec = clip_length_sec;
}

// Attaching an id that is already in the list replaces that entry, so repeating it adds no
// duplicate. No other times shift.
void apply_narration_attach(ClipMetadata& meta, double clip_length_sec,
                            const StandaloneNarration& narration) {
  auto& list = meta.moving_video_narrations;
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const StandaloneNarration& n) { return n.id == narration.id; });
  if (it != list.end()) {
    *it = narration;
  } else {
    list.push_back(narration);
  }
  meta.duration_sec = clip_length_sec;
}

void apply_narration_deletion(ClipMetadata& meta, double clip_length_sec,
                              const std::string& narration_id) {
  std::erase_if(meta.moving_video_narrations,
                [&](const StandaloneNarration& n) { return n.id == narration_id; });
  meta.duration_sec = clip_length_sec;
}

void apply_voice_attach(ClipMetadata& meta, const VoiceAttach& attach) {
  const bool matched = attach.sync_mode == "matched";
  if (attach.pause.is_main) {
    if (matched) meta.freeze_duration_sec = attach.new_pause_sec;
    meta.main_pause_voice = attach.take;
  } else if (DrawingEvent* event = find_event(meta, attach.pause.event_id)) {
    if (matched) event->freeze_duration_sec = attach.new_pause_sec;
    event->voice = attach.take;
  }
  // Only the matched mode resizes the pause to new_pause_sec; any other mode stores the take and
  // moves nothing. A 3 second pause matched to 4.5 shifts everything from the old pause end onward
  // by 1.5.
  const double shift = matched ? attach.new_pause_sec - attach.pause.freeze_sec : 0.0;
  if (shift != 0.0) {
    shift_times_from(meta, attach.pause.start_sec + attach.pause.freeze_sec, shift);
  }
  meta.duration_sec = attach.clip_length_sec;
}

}  // namespace video::clip
