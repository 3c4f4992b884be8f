/*
 * Parses meta.json text straight into a ClipMetadata in one forward pass. Each struct has a
 * function that gives read_fields its key names, its required flags and a callback; the callback
 * gets the index of the key just met and must consume that key's value from the shared Reader. The
 * case numbers are therefore tied to the order of the key tables. A failure at any depth is thrown
 * as a ReadError and becomes a Result in parse_clip_metadata, so callers get a full record or an
 * error, never a partly filled one.
 */
#include <array>
#include <string>

#include "base/safe_path.hpp"
#include "base/strict_json.hpp"
#include "base/utf8.hpp"
#include "video/library/clip_metadata.hpp"

// The strict reading rules of meta.json: required keys, null only where a value may be
// empty, exact types, duplicates refused, unknown keys skipped.

namespace video::clip {

namespace {

// A take is all or nothing: when the object is present, its three keys are required. syncMode is
// accepted as any text, so code that compares it must cope with unknown values.
VoiceTake read_voice_take(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 3> keys{"assetRef", "durationSec", "syncMode"};
  VoiceTake take;
  base::json::read_fields(in, "struct VoiceTake", keys, {true, true, true}, [&](std::size_t field) {
    switch (field) {
      case 0:
        take.asset_ref = in.text();
        break;
      case 1:
        take.duration_sec = in.number();
        break;
      case 2:
        take.sync_mode = in.text();
        break;
    }
  });
  return take;
}

// Covers an explicit null. A missing key gives the same result by another way: the callback is not
// run and the caller's optional stays empty.
std::optional<VoiceTake> read_optional_voice_take(base::json::Reader& in) {
  if (in.take_null()) return std::nullopt;
  return read_voice_take(in);
}

// The flags run parallel to the keys: id and voice may be left out, the two times may not.
DrawingEvent read_drawing_event(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 4> keys{"id", "timestampSec", "freezeDurationSec",
                                                        "voice"};
  DrawingEvent event;
  // Records that the key was present, instead of testing for an empty id, so an id stored as empty
  // text is kept as it is.
  bool has_id = false;
  base::json::read_fields(in, "struct DrawingEvent", keys, {false, true, true, false},
                          [&](std::size_t field) {
                            switch (field) {
                              case 0:
                                event.id = in.text();
                                has_id = true;
                                break;
                              case 1:
                                event.timestamp_sec = in.number();
                                break;
                              case 2:
                                event.freeze_duration_sec = in.number();
                                break;
                              case 3:
                                event.voice = read_optional_voice_take(in);
                                break;
                            }
                          });
  // The new id is random, so reading the same text twice gives this event two different ids. It
  // becomes stable once the record is written back, since the writer stores it.
  if (!has_id) event.id = generate_drawing_event_id();
  return event;
}

// All four keys are required, id included: a narration without one is refused, whereas a drawing
// event is given a new id.
StandaloneNarration read_narration(base::json::Reader& in) {
  static constexpr std::array<std::string_view, 4> keys{"id", "startSec", "durationSec",
                                                        "assetRef"};
  StandaloneNarration narration;
  base::json::read_fields(in, "struct StandaloneNarration", keys, {true, true, true, true},
                          [&](std::size_t field) {
                            switch (field) {
                              case 0:
                                narration.id = in.text();
                                break;
                              case 1:
                                narration.start_sec = in.number();
                                break;
                              case 2:
                                narration.duration_sec = in.number();
                                break;
                              case 3:
                                narration.asset_ref = in.text();
                                break;
                            }
                          });
  return narration;
}

std::optional<ClipLocationType> read_location(base::json::Reader& in) {
  if (in.take_null()) return std::nullopt;
  // Taken before text() moves past the value, so the error points at where the value starts.
  const std::size_t start = in.pos();
  const std::string value = in.text();
  auto type = parse_location_type(value);
  // fail_at throws, so the dereference below is reached only when a type was parsed.
  if (!type) in.fail_at(start, type.error().message);
  return *type;
}

// videoFile and thumbnailFile become paths inside the clip directory.
std::string read_file_name(base::json::Reader& in) {
  // Remembered for the error position, as in read_location.
  const std::size_t start = in.pos();
  std::string name = in.text();
  // Names such as "../other.mp4" or "a/b.mp4" are refused because derive_clip_record joins the
  // name to the clip directory, and these would lead elsewhere. Quoting the name as JSON escapes
  // control characters, which keeps the message on one line.
  if (!base::is_plain_component(name)) {
    in.fail_at(start, "invalid value: string " + base::json::json_quoted(name) +
                          ", expected a plain file name");
  }
  return name;
}

// Knows 26 keys, two more than the writer emits: folderId and quickFolderIds are still read from
// older files. Keys are matched by name, so their order in the text does not matter. Inserting one
// in the middle of the table shifts the later case numbers and the flags below.
ClipMetadata read_clip_metadata(base::json::Reader& in) {
  // Declaration order; the required keys are reported missing in this order.
  static constexpr std::array<std::string_view, 26> keys{"id",
                                                         "name",
                                                         "createdAt",
                                                         "durationSec",
                                                         "sourceDisplayName",
                                                         "sourceRef",
                                                         "sourceStartSec",
                                                         "sourceEndSec",
                                                         "sourcePausePointSec",
                                                         "clipPausePointSec",
                                                         "videoFile",
                                                         "thumbnailFile",
                                                         "locationType",
                                                         "locationId",
                                                         "folderId",
                                                         "quickFolderIds",
                                                         "deletedAt",
                                                         "hasDrawings",
                                                         "hasTracking",
                                                         "drawingDataRef",
                                                         "freezeDurationSec",
                                                         "athleteIds",
                                                         "drawingEvents",
                                                         "updatedAt",
                                                         "mainPauseVoice",
                                                         "movingVideoNarrations"};
  // Indexes 0 to 11 are required, and after them only 17, hasDrawings. A record without
  // hasTracking, index 18, is accepted.
  static constexpr std::array<bool, 26> required{
      true,  true,  true,  true,  true, true,  true,  true,  true,  true,  true,  true,  false,
      false, false, false, false, true, false, false, false, false, false, false, false, false};
  // An optional key that is absent leaves the member at its default, such as false for
  // has_tracking or an empty list.
  ClipMetadata m;
  base::json::read_fields(in, "struct ClipMetadata", keys, required, [&](std::size_t field) {
    switch (field) {
      case 0:
        m.id = in.text();
        break;
      case 1:
        m.name = in.text();
        break;
      case 2:
        m.created_at = in.text();
        break;
      case 3:
        m.duration_sec = in.number();
        break;
      case 4:
        m.source_display_name = in.text();
        break;
      case 5:
        m.source_ref = in.text();
        break;
      case 6:
        m.source_start_sec = in.number();
        break;
      case 7:
        m.source_end_sec = in.number();
        break;
      case 8:
        m.source_pause_point_sec = in.number();
        break;
      case 9:
        m.clip_pause_point_sec = in.number();
        break;
      case 10:
        m.video_file = read_file_name(in);
        break;
      case 11:
        m.thumbnail_file = read_file_name(in);
        break;
      case 12:
        m.location_type = read_location(in);
        break;
      case 13:
        m.location_id = in.optional_text();
        break;
      case 14:
        // The legacy values are only stored here. Weighing them against locationType has to wait
        // for derive_location, because that key may come later in the text.
        m.folder_id = in.optional_text();
        break;
      case 15:
        m.quick_folder_ids = in.text_list();
        break;
      case 16:
        m.deleted_at = in.optional_text();
        break;
      case 17:
        m.has_drawings = in.boolean();
        break;
      case 18:
        m.has_tracking = in.boolean();
        break;
      case 19:
        m.drawing_data_ref = in.optional_text();
        break;
      case 20:
        // Null and a missing key both leave no value, which later reads as kDefaultFreezeSec. A
        // stored 0 is kept as a real length.
        if (in.take_null()) {
          m.freeze_duration_sec.reset();
        } else {
          m.freeze_duration_sec = in.number();
        }
        break;
      case 21:
        m.athlete_ids = in.text_list();
        break;
      case 22:
        // Runs once for each element and must consume exactly that element. Events keep the order
        // of the text; they are not sorted by time.
        in.read_array("a sequence", [&] { m.drawing_events.push_back(read_drawing_event(in)); });
        break;
      case 23:
        m.updated_at = in.optional_text();
        break;
      case 24:
        m.main_pause_voice = read_optional_voice_take(in);
        break;
      case 25:
        in.read_array("a sequence",
                      [&] { m.moving_video_narrations.push_back(read_narration(in)); });
        break;
    }
  });
  return m;
}

}  // namespace

base::Result<ClipMetadata> parse_clip_metadata(std::string_view text) {
  try {
    // The text is used again in the catch block to describe the error, so the caller's buffer must
    // stay alive for the whole call.
    base::json::Reader in(text);
    // Checks the whole text before any parsing, so a bad byte at offset 40 is reported even when
    // the syntax already breaks at offset 10.
    if (const auto bad = base::first_invalid_utf8(text); bad != std::string_view::npos) {
      in.fail_at(bad, "invalid UTF-8");
    }
    if (in.at_end()) in.fail("EOF while parsing a value");
    ClipMetadata meta = read_clip_metadata(in);
    // Whitespace after the object is allowed, such as a final newline, but a second value as in
    // "{...} {}" is refused.
    in.skip_ws();
    if (!in.at_end()) in.fail("trailing characters");
    return meta;
  } catch (const base::json::ReadError& error) {
    // The error carries a position in the text, and describe_read_error needs the text to express
    // it as line and column. Other exceptions, such as running out of memory, pass through to the
    // caller.
    return base::fail(base::json::describe_read_error(text, error));
  }
}

}  // namespace video::clip
