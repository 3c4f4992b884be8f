/*
 * Turns a save request into a finished clip directory holding the video, its poster and its
 * record. Overlay arguments are first read from JSON and uploads are claimed; the save then checks
 * the source, limits the pause to the last picture, and does all rendering in a work directory
 * named after a fresh clip id. Only when the three files are complete and the leftovers are
 * removed is that directory renamed into the library. Until that rename every failure path either
 * removes the work directory or finds it already deleted, which gets a message of its own.
 */
#include "video/render/save_clip.hpp"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <system_error>

#include "app/dispatcher.hpp"
#include "base/uuid.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/clip_render.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/overlays.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

using nlohmann::json;

namespace {

// Reads the five fields by name from an object or by position from an array.
template <class Args>
base::Result<Args> read_overlay_args(json& value, const char* point_key, const char* struct_name) {
  // The first slot is empty because that field's name depends on the caller and comes in as
  // point_key. The order here is also the order of the array form.
  static const char* const keys[] = {nullptr, "overlayFramesPngBase64", "overlayFps",
                                     "overlayWidth", "overlayHeight"};
  const std::string expected = std::string("struct ") + struct_name;
  json* fields[5] = {};
  const json* upload = nullptr;
  if (value.is_object()) {
    for (int i = 0; i < 5; ++i) {
      const char* key = i == 0 ? point_key : keys[i];
      const auto it = value.find(key);
      if (it != value.end()) fields[i] = &*it;
    }
    // Frames sent inline win over an upload when both are present. The array form has no place for
    // an upload.
    if (const auto it = value.find("overlayUpload"); it != value.end() && fields[1] == nullptr) {
      upload = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() != 5) {
      return base::fail("invalid length " + std::to_string(value.size()) + ", expected " +
                        expected + " with 5 elements");
    }
    for (int i = 0; i < 5; ++i) fields[i] = &value[i];
  } else {
    return base::fail(app::invalid_type(value, expected));
  }
  // Only the point, the frames and the rate are required, and an upload stands in for the frames.
  // Width and height may be missing.
  for (int i = 0; i < 3; ++i) {
    if (fields[i] == nullptr && !(i == 1 && upload != nullptr)) {
      return base::fail(std::string("missing field `") + (i == 0 ? point_key : keys[i]) + "`");
    }
  }
  Args args;
  auto number = [](const json& v, double& out) -> base::Result<void> {
    if (!v.is_number()) return base::fail(app::invalid_type(v, "f64"));
    out = v.get<double>();
    return {};
  };
  if (auto r = number(*fields[0], args.point_sec); !r) return r.error();
  if (upload != nullptr) {
    auto uploaded = read_uploaded_overlay(*upload);
    if (!uploaded) return uploaded.error();
    args.upload = std::move(*uploaded);
  }
  // Gives the reference below something to bind to when an upload replaced the inline frames; the
  // loops then run zero times.
  json empty = json::array();
  json& frames = fields[1] != nullptr ? *fields[1] : empty;
  if (!frames.is_array()) return base::fail(app::invalid_type(frames, "a sequence"));
  // All entries are checked before the first one is moved, because get_ref throws on a value that
  // is not a string.
  for (const auto& frame : frames) {
    if (!frame.is_string()) return base::fail(app::invalid_type(frame, "a string"));
  }
  args.overlay_frames_png_base64.reserve(frames.size());
  for (auto& frame : frames) {
    // Moves each text out of the JSON, so the large payload is not held twice.
    args.overlay_frames_png_base64.push_back(std::move(frame.get_ref<std::string&>()));
  }
  // The emptied texts go too: left between the frames' blocks they would keep the freed
  // memory from going back to the system.
  frames = json::array();
  if (auto r = number(*fields[2], args.overlay_fps); !r) return r.error();
  for (int i = 3; i < 5; ++i) {
    const json* v = fields[i];
    // A missing or null size keeps the default of the Args field.
    if (v == nullptr || v->is_null()) continue;
    // Above INT64_MAX the conversion would wrap to a negative size: 9223372036854775808 is refused
    // here instead. A float such as 1920.0 fails the integer check that follows.
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return base::fail("invalid value: " + app::describe_json_value(*v) + ", expected i64");
    }
    if (!v->is_number_integer()) return base::fail(app::invalid_type(*v, "i64"));
    (i == 3 ? args.overlay_width : args.overlay_height) = v->get<std::int64_t>();
  }
  return args;
}

// Writes the page's frames as PNG files and releases their texts: the payload is gone
// before the first encode starts.
base::Result<OverlayFrames> write_frames(OverlayBakeArgs& args, const std::filesystem::path& dir,
                                         std::string_view prefix, std::string_view what) {
  // Read from the arguments as they stand, whichever way the frames arrived; uploaded frames and
  // inline texts only differ in which function yields the sequence.
  const OverlaySize size{args.overlay_width, args.overlay_height};
  OverlayFrames frames{
      std::nullopt,
      args.upload ? args.upload->frames.size() : args.overlay_frames_png_base64.size(),
      args.overlay_fps, args.overlay_width, args.overlay_height};
  auto written =
      args.upload ? uploaded_overlay_frames(*args.upload, size, what)
                  : write_overlay_frames(args.overlay_frames_png_base64, size, dir, prefix, what);
  if (!written) return written.error();
  // With no frames the sequence stays empty, so the count and the sequence agree.
  if (frames.count > 0) frames.sequence = std::move(*written);
  return frames;
}

long long ms_since(std::chrono::steady_clock::time_point from) {
  return std::llround(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count());
}

base::Result<void> write_poster(const std::filesystem::path& clip, double at,
                                const std::filesystem::path& poster) {
  return run_ffmpeg(
      {"-y", "-ss", number_text(at), "-i", paths::tool_path(clip), "-frames:v", "1", "-vf",
       std::string(kPosterFilter), "-q:v", "3", paths::tool_path(poster)},
      poster,
      {"Thumbnail generation failed to run: ", "Could not generate a preview for this clip."});
}

// Meant for paths that already return an error: a failed cleanup must not replace the message that
// matters.
void remove_quietly(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The clip directory holds what its record names; the render's work files go before it
// is put in place.
base::Result<void> remove_work_files(const std::filesystem::path& dir) {
  std::error_code ec;
  // Names are collected first and deleted afterwards, since removing entries during the iteration
  // leaves it unspecified whether the iterator still sees them.
  std::vector<std::filesystem::path> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto name = entry.path().filename();
    // These names must match the files write_clip_into produces; a new file in the clip has to be
    // added here or it is deleted before the clip is put in place.
    if (name != "clip.mp4" && name != "thumbnail.jpg" && name != "meta.json") {
      leftovers.push_back(entry.path());
    }
  }
  for (const auto& path : leftovers) {
    // The first error, from the listing or from a removal, stops further deletions and is reported
    // below.
    if (!ec) std::filesystem::remove_all(path, ec);
  }
  if (ec) return base::fail("Could not finalize the clip: " + system_error_text(ec));
  return {};
}

// One write, so the lines of concurrent saves never interleave.
void write_line(const std::string& line) {
  // The loop covers short writes and interrupted calls. On another error the rest of the line is
  // dropped, which does not affect the save.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

base::Result<DrawingBakeArgs> read_drawing_bake_args(json& value) {
  return read_overlay_args<DrawingBakeArgs>(value, "drawingPointSec", "DrawingBakeArgs");
}

base::Result<TrackingBakeArgs> read_tracking_bake_args(json& value) {
  return read_overlay_args<TrackingBakeArgs>(value, "trackingPointSec", "TrackingBakeArgs");
}

// The key updatedAt is written even without a value, as null, so readers find the same set of keys
// each time.
void to_json(nlohmann::ordered_json& out, const SavedClipResult& r) {
  using json = nlohmann::ordered_json;
  out = json{{"clipId", r.clip_id},
             {"filePath", r.file_path},
             {"thumbnailPath", r.thumbnail_path},
             {"durationSec", r.duration_sec},
             {"createdAt", r.created_at},
             {"drawingEvents", r.drawing_events},
             {"clipPausePointSec", r.clip_pause_point_sec},
             {"updatedAt", r.updated_at ? json(*r.updated_at) : json(nullptr)},
             {"movingVideoNarrations", r.moving_video_narrations}};
}

// Works in the order overlay frames, tracking, render, poster, record, since each step uses
// results of earlier ones. Files are left in the work directory on failure; the caller cleans up.
base::Result<WrittenClip> write_clip_into(SaveClipRequest& q, const std::string& clip_id,
                                          double selection_length, const std::filesystem::path& w) {
  const auto started = std::chrono::steady_clock::now();
  const auto clip_file = w / "clip.mp4";
  const auto poster = w / "thumbnail.jpg";
  // The pause in clip seconds, kept within the selection. With a start of 10 and a length of 15, a
  // pause at 14.5 gives 4.5, one at 8 gives 0 and one at 30 gives 15.
  const double p =
      std::min(std::max(selection_length, 0.0), std::max(q.pause_point_sec - q.start_sec, 0.0));

  OverlayFrames drawing_frames;
  if (q.drawing) {
    auto written = write_frames(*q.drawing, w, "overlay_frame_", "drawing");
    if (!written) return written.error();
    drawing_frames = *written;
  }
  // In source seconds. A drawing's point counts from the selection's start and takes precedence
  // over the pause point: start 10 and point 4 give 14.
  const double pause_at = q.drawing ? q.start_sec + q.drawing->point_sec : q.pause_point_sec;
  std::optional<TrackedRange> tracked;
  if (q.tracking) {
    auto frames = write_frames(*q.tracking, w, "tracking_overlay_frame_", "tracking");
    if (!frames) return frames.error();
    // Cut at the pause where it can be, so the tracked picture is encoded only once and
    // beside the pause (the pause's pieces are then laid at the tracked picture's size).
    const bool same_size = !q.drawing || (q.drawing->overlay_width == q.tracking->overlay_width &&
                                          q.drawing->overlay_height == q.tracking->overlay_height);
    std::optional<double> cut;
    if (q.freeze_duration_sec > 0 && same_size) {
      // std::clamp requires start_sec not to exceed end_sec, so the selection must be validated
      // before this runs.
      cut = std::clamp(pause_at, q.start_sec, q.end_sec);
    }
    auto baked = bake_tracking_overlay(q.source, q.start_sec, q.end_sec, *frames,
                                       q.tracking->point_sec, w, cut);
    if (!baked) return baked.error();
    tracked = *baked;
  }
  // The clock started at the top, so this figure includes writing the drawing's frames too.
  const long long tracking_ms = ms_since(started);

  auto bake_started = std::chrono::steady_clock::now();
  ClipRenderRequest request;
  // Still in source seconds; for a tracked picture without a cut it is shifted below. A pause at
  // 14 with a first frame at 9.96 becomes 4.04.
  request.point = pause_at;
  // Three cases: tracked pieces already cut at the pause, one tracked file without a cut, or the
  // plain source. Only the second needs its sound named separately, as its picture comes from the
  // baked file.
  if (tracked && tracked->cut) {
    request.source = q.source;
    // Spans the first piece's start to the last piece's end, so there must be at least one piece.
    // It has to be read before the cut is moved away on the next line.
    request.window = ClipWindow{tracked->cut->pieces.front().from, tracked->cut->pieces.back().to};
    request.tracked = std::move(tracked->cut);
  } else if (tracked) {
    request.source = tracked->file;
    request.sound = SoundSource{q.source, tracked->source_start};
    request.clip_format_frames = tracked->frames;
    // On the tracked picture, clip seconds count from its first frame.
    request.point -= tracked->source_start;
  } else {
    request.source = q.source;
    request.window = ClipWindow{q.start_sec, q.end_sec};
  }
  request.overlay = drawing_frames;
  request.freeze_sec = q.freeze_duration_sec;
  request.work_dir = w;
  request.poster = poster;
  auto rendered = render_clip(request);
  if (!rendered) return rendered.error();
  const long long bake_ms = ms_since(bake_started);

  std::error_code ec;
  // The record and the later cleanup both rely on this name.
  std::filesystem::rename(rendered->file, clip_file, ec);
  if (ec) return base::fail("Could not finalize the clip: " + system_error_text(ec));

  // With a pause the poster came from the held still while the pieces were encoded.
  const auto poster_started = std::chrono::steady_clock::now();
  if (!rendered->poster_written) {
    // Taken from the finished clip, hence p in clip seconds and not the source's pause point.
    if (auto made = write_poster(clip_file, p, poster); !made) return made.error();
  }
  const long long poster_ms = ms_since(poster_started);

  const auto meta_started = std::chrono::steady_clock::now();
  ClipMetadata meta;
  meta.id = clip_id;
  meta.name = q.clip_name;
  meta.created_at = q.created_at;
  meta.duration_sec = rendered->duration_sec;
  meta.source_display_name = q.source_display_name;
  meta.source_ref = q.source.native();
  meta.source_start_sec = q.start_sec;
  meta.source_end_sec = q.end_sec;
  // This pause is in source seconds, the next one in clip seconds from the clip's start.
  meta.source_pause_point_sec = q.pause_point_sec;
  meta.clip_pause_point_sec = p;
  meta.video_file = "clip.mp4";
  meta.thumbnail_file = "thumbnail.jpg";
  meta.location_type = q.location_type;
  meta.location_id = q.location_id;
  meta.has_drawings = q.drawing.has_value();
  meta.has_tracking = q.tracking.has_value();
  meta.freeze_duration_sec = q.freeze_duration_sec;
  auto text = write_clip_metadata(meta);
  if (!text) return base::fail("Could not write clip metadata: " + text.error().message);
  {
    std::ofstream out(w / "meta.json", std::ios::binary | std::ios::trunc);
    out << *text;
    // Closing flushes the buffer, so a write that fails late, on a full disk for example, shows in
    // the check below.
    out.close();
    if (!out) return base::fail("Could not write clip metadata: could not write meta.json");
  }
  const long long meta_ms = ms_since(meta_started);

  write_line("[ClipSavePerf] tracking bake: " + std::to_string(tracking_ms) +
             "ms | bake(before/frozen/after+concat): " + std::to_string(bake_ms) +
             "ms | thumbnail: " + std::to_string(poster_ms) + "ms | metadata: " +
             std::to_string(meta_ms) + "ms | total: " + std::to_string(ms_since(started)) + "ms\n");
  return WrittenClip{q.created_at, rendered->duration_sec, p};
}

namespace {

constexpr const char* kDeletedWhileSaving = "This clip was deleted while it was being saved.";

base::Result<SavedClipResult> save_clip_into_library(const app::AppHandle& app,
                                                     SaveClipRequest& q) {
  // Only an absolute path of an existing regular file is handed to the tools.
  struct stat st {};
  if (!q.source.is_absolute() || ::stat(q.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return base::fail("The original video could not be found.");
  }
  auto length = validate_clip_selection(q.start_sec, q.end_sec, q.pause_point_sec);
  if (!length) return length.error();
  // A video played to its end is paused at or past its last picture, where a seek finds
  // none: that last picture is the one frozen.
  if (const auto last = probe_last_picture_sec(q.source)) {
    // With a last picture at 59.96 a pause at 60 becomes 59.96. The start is applied last, so the
    // pause never falls before the selection.
    q.pause_point_sec = std::max(q.start_sec, std::min(q.pause_point_sec, *last));
    if (q.drawing) {
      // The drawing's point is in clip seconds, so the limit is too: start 50 and a last picture
      // at 59.96 turn 10 into 9.96.
      q.drawing->point_sec = std::max(0.0, std::min(q.drawing->point_sec, *last - q.start_sec));
    }
  }
  // One id names the work directory, the final directory and the record.
  const std::string clip_id = base::random_uuid();
  auto work_dir = paths::clip_tmp_dir(app, clip_id);
  if (!work_dir) return work_dir.error();
  auto root = paths::clips_root(app);
  if (!root) {
    // The work directory was handed out above, so from here on an early return has to clear it
    // away.
    remove_quietly(*work_dir);
    return root.error();
  }
  const auto clip_dir = *root / clip_id;

  auto written = write_clip_into(q, clip_id, *length, *work_dir);
  if (written) {
    // A failed cleanup is turned into a failed write, so both share the handling below.
    if (auto cleared = remove_work_files(*work_dir); !cleared) written = cleared.error();
  }
  // Deleting every clip removes this work directory too; whichever step then found its
  // files gone, the save failed for that.
  const auto deleted = [&] { return !std::filesystem::exists(*work_dir); };
  if (!written) {
    if (deleted()) return base::fail(kDeletedWhileSaving);
    remove_quietly(*work_dir);
    return written.error();
  }
  std::error_code ec;
  // Moving the whole directory in one rename makes the clip appear in the library with all its
  // files at once, never half filled.
  std::filesystem::rename(*work_dir, clip_dir, ec);
  if (ec) {
    if (deleted()) return base::fail(kDeletedWhileSaving);
    remove_quietly(*work_dir);
    return base::fail("Could not finalize the clip: " + system_error_text(ec));
  }
  // Filled by position. A fresh clip starts with no drawing events, no update time and no
  // narrations.
  return SavedClipResult{clip_id,
                         paths::path_text(clip_dir / "clip.mp4"),
                         paths::path_text(clip_dir / "thumbnail.jpg"),
                         written->duration_sec,
                         written->created_at,
                         written->clip_pause_point_sec,
                         {},
                         std::nullopt,
                         {}};
}

}  // namespace

// Must run before the frames are used. A request without uploads passes unchanged, and a failure
// on the drawing returns before the tracking upload is tried.
base::Result<void> take_overlay_uploads(app::AppHandle& app, SaveClipRequest& q) {
  if (q.drawing && q.drawing->upload) {
    if (auto taken = take_uploaded_overlay(app, *q.drawing->upload, "drawing"); !taken) {
      return taken;
    }
  }
  if (q.tracking && q.tracking->upload) {
    return take_uploaded_overlay(app, *q.tracking->upload, "tracking");
  }
  return {};
}

// Takes the request by value, so callers should move it in: a copy kept by the caller would hold
// on to the memory released here.
base::Result<SavedClipResult> save_clip(const app::AppHandle& app, SaveClipRequest q) {
  auto saved = save_clip_into_library(app, q);
  // The payload's many small blocks are free now; give them back to the system so the
  // program returns to its resting size.
  q = SaveClipRequest{};
  ::malloc_trim(0);
  return saved;
}

}  // namespace video::clip
