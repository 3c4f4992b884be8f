/*
 * Pins down the JSON text in which a clip's metadata is stored and the forms derived from it. A
 * record goes through the writer to text, through the reader back to a record, and from there into
 * the form handed to the bridge. The writer is held to an exact text, the reader to a table of
 * accepted and refused inputs with their messages. Older folder keys are still read, but they come
 * out again only as a location type and id, by a rule that the writer and the derived record both
 * follow.
 */
#include "video/library/clip_metadata.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

#include "video/clip_fixtures.hpp"

namespace {

using nlohmann::ordered_json;
using video::clip::ClipLocationType;
using video::clip::ClipMetadata;
using video::clip::parse_clip_metadata;
using video::clip::write_clip_metadata;

// Fills the record with values that are hard to write correctly: quotes, a backslash, a newline,
// non-ASCII text and awkward doubles. Its output is compared with `kGolden`, so a change here
// needs the matching change there.
ClipMetadata full_record() {
  ClipMetadata m;
  m.id = "0b0e4c52-5a8f-4d4e-9f0c-2b7f6d1e3a90";
  m.name = "Corner \"kick\" \\ 2\n";
  m.created_at = "2026-03-01T10:00:00.000Z";
  m.duration_sec = 11;
  // The bytes C3 A9 are é in UTF-8. A hex escape runs on through every following hex digit, so it
  // ends correctly here only because "t" and "." are not hex digits.
  m.source_display_name = "Match \xC3\xA9t\xC3\xA9.mp4";
  m.source_ref = "/videos/match.mp4";
  // These doubles test number formatting: 0.1 must stay short, 1e21 takes an exponent and is
  // written as 1e+21, and negative zero keeps its sign as -0.0.
  m.source_start_sec = 0.1;
  m.source_end_sec = 1e21;
  m.source_pause_point_sec = -0.0;
  m.clip_pause_point_sec = 2.5;
  m.video_file = "clip.mp4";
  m.thumbnail_file = "thumbnail.jpg";
  // An explicit type takes precedence over the older folder fields set below, so the golden text
  // shows pinFolder and pin-1 although `folder_id` also has a value.
  m.location_type = ClipLocationType::PinFolder;
  m.location_id = "pin-1";
  m.has_drawings = true;
  m.freeze_duration_sec = 3;
  m.athlete_ids = {"a1", "a2"};
  m.drawing_events = {{"e1", 4, 3, video::clip::VoiceTake{"voice-1.m4a", 2.25, "kept"}},
                      {"e2", 9.75, 1.5, std::nullopt}};
  m.updated_at = "2026-03-02T08:00:00.000Z";
  // One third is written as 0.3333333333333333, the shortest digits that read back as the same
  // double.
  m.moving_video_narrations = {{"n1", 0.5, 1.0 / 3.0, "voice-n1.m4a"}};
  m.folder_id = "legacy-folder";  // never written
  m.quick_folder_ids = {"qf-defense"};
  return m;
}

// Two-space indent, keys in a fixed order and no newline at the end. Whole doubles keep ".0", so
// 11 becomes 11.0, and unset optionals are written as null instead of being left out. In a raw
// string the backslashes are part of the JSON text. The é stands as itself and not as an escape,
// so this source has to stay saved as UTF-8.
constexpr const char* kGolden = R"({
  "id": "0b0e4c52-5a8f-4d4e-9f0c-2b7f6d1e3a90",
  "name": "Corner \"kick\" \\ 2\n",
  "createdAt": "2026-03-01T10:00:00.000Z",
  "durationSec": 11.0,
  "sourceDisplayName": "Match été.mp4",
  "sourceRef": "/videos/match.mp4",
  "sourceStartSec": 0.1,
  "sourceEndSec": 1e+21,
  "sourcePausePointSec": -0.0,
  "clipPausePointSec": 2.5,
  "videoFile": "clip.mp4",
  "thumbnailFile": "thumbnail.jpg",
  "locationType": "pinFolder",
  "locationId": "pin-1",
  "deletedAt": null,
  "hasDrawings": true,
  "hasTracking": false,
  "drawingDataRef": null,
  "freezeDurationSec": 3.0,
  "athleteIds": [
    "a1",
    "a2"
  ],
  "drawingEvents": [
    {
      "id": "e1",
      "timestampSec": 4.0,
      "freezeDurationSec": 3.0,
      "voice": {
        "assetRef": "voice-1.m4a",
        "durationSec": 2.25,
        "syncMode": "kept"
      }
    },
    {
      "id": "e2",
      "timestampSec": 9.75,
      "freezeDurationSec": 1.5,
      "voice": null
    }
  ],
  "updatedAt": "2026-03-02T08:00:00.000Z",
  "mainPauseVoice": null,
  "movingVideoNarrations": [
    {
      "id": "n1",
      "startSec": 0.5,
      "durationSec": 0.3333333333333333,
      "assetRef": "voice-n1.m4a"
    }
  ]
})";

TEST(ClipMetadataWriter, WritesTheGoldenTextByteForByte) {
  auto text = write_clip_metadata(full_record());
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, kGolden);
}

TEST(ClipMetadataWriter, EmptyValuesAreNullAndEmptyArraysBrackets) {
  ClipMetadata m = full_record();
  m.location_type.reset();
  m.location_id.reset();
  // The older folder fields must be cleared as well, since with no type set they would supply a
  // location and the keys would not be null.
  m.folder_id.reset();
  m.quick_folder_ids.clear();
  // In an optional number NaN counts as no value and is written as null. The required duration is
  // stricter, and a non-finite value there makes the write fail.
  m.freeze_duration_sec = std::numeric_limits<double>::quiet_NaN();
  m.athlete_ids.clear();
  m.drawing_events.clear();
  m.moving_video_narrations.clear();
  m.updated_at.reset();
  auto text = write_clip_metadata(m);
  ASSERT_TRUE(text);
  // Matching neighbouring lines as one piece checks the key order and the indent along with the
  // nulls.
  EXPECT_NE(text->find("\n  \"locationType\": null,\n  \"locationId\": null,\n"),
            std::string::npos);
  EXPECT_NE(text->find("\n  \"freezeDurationSec\": null,\n  \"athleteIds\": [],\n"
                       "  \"drawingEvents\": [],\n  \"updatedAt\": null,\n"),
            std::string::npos);
  // An empty array stays on one line as [], and the text ends at the closing brace.
  EXPECT_TRUE(text->ends_with("\"movingVideoNarrations\": []\n}"));
  EXPECT_TRUE(parse_clip_metadata(*text));
}

TEST(ClipMetadataWriter, RefusesWhatTheReaderWouldReject) {
  ClipMetadata not_finite = full_record();
  // JSON has no way to write infinity, and this field is required, so null is no way out either.
  not_finite.duration_sec = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(write_clip_metadata(not_finite));
  ClipMetadata bad_text = full_record();
  // The byte FF cannot occur in UTF-8, and the reader refuses such text, so the writer must fail
  // before a file that cannot be read back is produced.
  bad_text.name = "bad \xFF";
  EXPECT_FALSE(write_clip_metadata(bad_text));
}

TEST(ClipMetadataWriter, ReadBackGivesTheSameRecordAndText) {
  auto text = write_clip_metadata(full_record());
  ASSERT_TRUE(text);
  auto again = parse_clip_metadata(*text);
  ASSERT_TRUE(again) << again.error().message;
  // Comparing the second text with the first covers each key that is written. It says nothing
  // about fields the writer drops, such as `folder_id`.
  EXPECT_EQ(*write_clip_metadata(*again), *text);
}

// Reading and then writing moves an older record to the location keys. An explicit type wins, then
// `folderId`, then the first entry of `quickFolderIds`; with qf-defense and qf-b stored, the
// second is lost. The type recent comes back as workspace with its id unchanged.
TEST(ClipMetadataWriter, LegacyLocationIsStoredInLocationKeys) {
  struct Case {
    const char* name;
    ordered_json extra;
    // Holds raw JSON, so a text carries its own quotes and null has none.
    const char* type;  // as written
    ordered_json id;
  };
  const Case cases[] = {
      {"folder_wins",
       {{"folderId", "f1"}, {"quickFolderIds", {"qf-defense"}}},
       "\"myFolder\"",
       "f1"},
      {"first_quick_folder",
       {{"quickFolderIds", {"qf-defense", "qf-b"}}},
       "\"pinFolder\"",
       "qf-defense"},
      {"nothing", {{"quickFolderIds", ordered_json::array()}}, "null", nullptr},
      {"explicit_type_wins",
       {{"locationType", "recent"}, {"locationId", "x"}, {"folderId", "f1"}},
       "\"workspace\"",
       "x"},
  };
  for (const Case& c : cases) {
    auto meta = parse_clip_metadata(clip_fixtures::meta_text("c", c.extra));
    ASSERT_TRUE(meta) << c.name;
    auto text = write_clip_metadata(*meta);
    ASSERT_TRUE(text) << c.name;
    // The id is dumped to JSON, which yields a quoted text or null, and must directly follow the
    // type.
    EXPECT_NE(text->find(std::string("\"locationType\": ") + c.type +
                         ",\n  \"locationId\": " + c.id.dump() + ","),
              std::string::npos)
        << c.name << "\n"
        << *text;
    EXPECT_EQ(text->find("folderId"), std::string::npos) << c.name;
    // A separate search is needed: the capital F in this key means that the search for folderId
    // does not find it.
    EXPECT_EQ(text->find("quickFolderIds"), std::string::npos) << c.name;
  }
}

// ---- reader -------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  // Kept as raw text and not as a JSON value, because several cases hold what a JSON value cannot:
  // repeated keys, a byte order mark, invalid UTF-8 or text cut off in the middle.
  std::string text;
  const char* error;  // nullptr: readable; otherwise the description before " at line"
};

// Puts the given keys into the fixture's valid record. A key that is already there is replaced,
// not repeated, so a case with a null name reports the null and not a duplicate.
std::string with(const ordered_json& extra) { return clip_fixtures::meta_text("c", extra); }

// Erasing a key that is not there does nothing, so a misspelt name would leave a readable record
// and fail the case that expects an error.
std::string without(const std::string& key) {
  auto meta = ordered_json::parse(clip_fixtures::meta_text("c"));
  meta.erase(key);
  return meta.dump(2);
}

// Expects a JSON array, even for a single event.
std::string event_list(const ordered_json& events) { return with({{"drawingEvents", events}}); }

class ClipMetadataReader : public ::testing::TestWithParam<ReadCase> {};

// A null `error` means that the text must be readable. Otherwise the message is split into a
// description, which is compared, and a position, which only has to have the right form here; its
// exact value is tested separately below.
TEST_P(ClipMetadataReader, ReadsOrRefusesAsTheRulesSay) {
  const ReadCase& c = GetParam();
  auto meta = parse_clip_metadata(c.text);
  if (c.error == nullptr) {
    EXPECT_TRUE(meta) << meta.error().message;
    return;
  }
  ASSERT_FALSE(meta);
  const std::regex form(R"((.*) at line \d+ column \d+)");
  std::smatch match;
  // The match keeps iterators into this string, so it has to refer to the message stored in `meta`
  // and not to a temporary.
  const std::string& message = meta.error().message;
  ASSERT_TRUE(std::regex_match(message, match, form)) << message;
  EXPECT_EQ(match[1].str(), c.error);
}

// Errors found while reading come before missing fields, which show only at the end of an object:
// a record with `name` twice reports the duplicate although most required keys are absent. Null is
// accepted for optional values, but not for lists or `hasTracking`. Unknown keys are skipped yet
// must still be valid JSON, so "tru" fails even there. The array is built before main, so the
// helpers it calls must not depend on static objects of other source files.
const ReadCase read_cases[] = {
    {"minimal", with({}), nullptr},
    {"missing_id", without("id"), "missing field `id`"},
    {"missing_has_drawings", without("hasDrawings"), "missing field `hasDrawings`"},
    {"first_missing_in_declaration_order", R"({"hasDrawings": true})", "missing field `id`"},
    {"null_required_text", with({{"name", nullptr}}), "invalid type: null, expected a string"},
    {"null_has_tracking", with({{"hasTracking", nullptr}}),
     "invalid type: null, expected a boolean"},
    {"null_athlete_ids", with({{"athleteIds", nullptr}}),
     "invalid type: null, expected a sequence"},
    {"null_drawing_events", with({{"drawingEvents", nullptr}}),
     "invalid type: null, expected a sequence"},
    {"null_narrations", with({{"movingVideoNarrations", nullptr}}),
     "invalid type: null, expected a sequence"},
    {"null_quick_folders", with({{"quickFolderIds", nullptr}}),
     "invalid type: null, expected a sequence"},
    {"null_optionals",
     with({{"locationType", nullptr},
           {"locationId", nullptr},
           {"deletedAt", nullptr},
           {"drawingDataRef", nullptr},
           {"freezeDurationSec", nullptr},
           {"updatedAt", nullptr},
           {"mainPauseVoice", nullptr},
           {"folderId", nullptr}}),
     nullptr},
    {"duration_as_text", with({{"durationSec", "12"}}),
     R"(invalid type: string "12", expected f64)"},
    {"duration_integer", with({{"durationSec", 12}}), nullptr},
    {"duration_exponent",
     R"({"id":"c","name":"n","createdAt":"t","durationSec":1.5e1,"sourceDisplayName":"s","sourceRef":"r","sourceStartSec":0,"sourceEndSec":1,"sourcePausePointSec":0,"clipPausePointSec":0,"videoFile":"clip.mp4","thumbnailFile":"t.jpg","hasDrawings":false})",
     nullptr},
    {"has_drawings_text", with({{"hasDrawings", "true"}}),
     R"(invalid type: string "true", expected a boolean)"},
    {"has_drawings_number", with({{"hasDrawings", 1}}),
     "invalid type: integer `1`, expected a boolean"},
    {"athlete_id_number", with({{"athleteIds", {"a", 2}}}),
     "invalid type: integer `2`, expected a string"},
    {"duplicate_key", R"({"id":"c","name":"a","name":"b"})", "duplicate field `name`"},
    {"duplicate_nested_key",
     R"({"drawingEvents":[{"timestampSec":1,"timestampSec":2,"freezeDurationSec":3}]})",
     "duplicate field `timestampSec`"},
    {"trailing_value", with({}) + " {}", "trailing characters"},
    {"trailing_whitespace", with({}) + " \n\t", nullptr},
    {"empty_text", "", "EOF while parsing a value"},
    {"byte_order_mark", "\xEF\xBB\xBF" + with({}), "expected value"},
    {"not_utf8", with({{"name", "x"}}).replace(with({{"name", "x"}}).find("\"x\"") + 1, 1, "\xFF"),
     "invalid UTF-8"},
    {"array_instead_of_object", "[]", "invalid type: sequence, expected struct ClipMetadata"},
    {"cut_in_half", with({}).substr(0, 40), "EOF while parsing a string"},
    {"unknown_keys_skipped", with({{"extra", {{"deep", {1, 2, {{"x", nullptr}}}}}}, {"Id", 5}}),
     nullptr},
    {"unknown_key_still_valid_json", R"({"extra": tru})", "expected value"},
    {"legacy_location_keys", with({{"folderId", "f1"}, {"quickFolderIds", {"qf-defense"}}}),
     nullptr},
    {"recent", with({{"locationType", "recent"}}), nullptr},
    {"unknown_location", with({{"locationType", "Recent"}}),
     "unknown variant `Recent`, expected one of `workspace`, `pinFolder`, `myFolder`, `recent`"},
    {"event_without_id", event_list({{{"timestampSec", 1}, {"freezeDurationSec", 3}}}), nullptr},
    {"event_null_id",
     event_list({{{"id", nullptr}, {"timestampSec", 1}, {"freezeDurationSec", 3}}}),
     "invalid type: null, expected a string"},
    {"event_missing_freeze", event_list({{{"id", "e"}, {"timestampSec", 1}}}),
     "missing field `freezeDurationSec`"},
    {"voice_other_sync_mode",
     with({{"mainPauseVoice", {{"assetRef", "v.m4a"}, {"durationSec", 1}, {"syncMode", "other"}}}}),
     nullptr},
    {"voice_missing_asset_in_third_event",
     event_list({{{"timestampSec", 1}, {"freezeDurationSec", 3}},
                 {{"timestampSec", 2}, {"freezeDurationSec", 3}},
                 {{"timestampSec", 3},
                  {"freezeDurationSec", 3},
                  {"voice", {{"durationSec", 1}, {"syncMode", "kept"}}}}}),
     "missing field `assetRef`"},
    {"narration_missing_start",
     with({{"movingVideoNarrations", {{{"id", "n"}, {"durationSec", 1}, {"assetRef", "a"}}}}}),
     "missing field `startSec`"},
    {"video_file_not_plain", with({{"videoFile", "../../etc/passwd"}}),
     R"(invalid value: string "../../etc/passwd", expected a plain file name)"},
    {"thumbnail_absolute", with({{"thumbnailFile", "/etc/passwd"}}),
     R"(invalid value: string "/etc/passwd", expected a plain file name)"},
    {"escapes_and_surrogates", with({{"name", "\xF0\x9F\x98\x80 \\u00e9"}}), nullptr},
    {"lone_surrogate", R"({"id":"\udc00"})", "lone leading surrogate in hex escape"},
    {"raw_control_character", "{\"id\":\"a\tb\"}",
     "control character (\\u0000-\\u001F) found while parsing a string"},
    {"leading_zero", R"({"durationSec": 01})", "expected `,` or `}`"},
    {"too_deep", "{\"extra\":" + std::string(200, '[') + std::string(200, ']') + "}",
     "recursion limit exceeded"},
};

// The case name becomes part of the test name, so it has to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ClipMetadataReader, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipMetadataReaderDetails, PositionIsWhereReadingStopped) {
  auto meta = parse_clip_metadata("{\n  \"id\": \"a\",\n  \"id\": \"b\"\n}");
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().message, "duplicate field `id` at line 3 column 7");
}

TEST(ClipMetadataReaderDetails, DefaultsAndLegacyValues) {
  auto meta = parse_clip_metadata(
      with({{"locationType", "recent"}, {"locationId", "kept"}, {"folderId", "f1"}}));
  ASSERT_TRUE(meta);
  // The type recent has no value of its own after reading; it becomes Workspace and keeps the
  // stored id.
  EXPECT_EQ(meta->location_type, ClipLocationType::Workspace);
  EXPECT_EQ(meta->location_id, "kept");
  // The reader keeps the older field even when an explicit type overrides it. It is dropped later,
  // on writing.
  EXPECT_EQ(meta->folder_id, "f1");
  EXPECT_FALSE(meta->has_tracking);
  // The reader leaves the value empty; the default of 3.0 appears only in the derived record.
  EXPECT_FALSE(meta->freeze_duration_sec);
  EXPECT_TRUE(meta->athlete_ids.empty());
  EXPECT_EQ(meta->duration_sec, 8.0);
}

// An event stored without an id gets a random one, so two readings of the same text disagree. Code
// that holds on to such an id cannot find the event again after another reading.
TEST(ClipMetadataReaderDetails, EventWithoutIdGetsANewIdAtEveryReading) {
  const std::string text = event_list({{{"timestampSec", 1}, {"freezeDurationSec", 3}}});
  auto first = parse_clip_metadata(text);
  auto second = parse_clip_metadata(text);
  ASSERT_TRUE(first && second);
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
  const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first->drawing_events.at(0).id, uuid4));
  EXPECT_NE(first->drawing_events.at(0).id, second->drawing_events.at(0).id);
}

// ---- location rule and the bridge form --------------------------------------------

TEST(ClipRecordDerivation, LocationRuleAndDefaults) {
  // The same precedence as in the writer, with one difference: where no location is stored, the
  // writer puts null, while the derived record says Workspace without an id. A null type counts as
  // absent, so `folderId` f2 then gives MyFolder.
  struct Case {
    const char* name;
    ordered_json extra;
    ClipLocationType type;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"recent_keeps_id",
       {{"locationType", "recent"}, {"locationId", "x"}},
       ClipLocationType::Workspace,
       "x"},
      {"workspace_with_id",
       {{"locationType", "workspace"}, {"locationId", "y"}},
       ClipLocationType::Workspace,
       "y"},
      {"folder_before_quick",
       {{"folderId", "f1"}, {"quickFolderIds", {"qf-defense"}}},
       ClipLocationType::MyFolder,
       "f1"},
      {"quick_folder",
       {{"quickFolderIds", {"qf-defense"}}},
       ClipLocationType::PinFolder,
       "qf-defense"},
      {"null_type_uses_legacy",
       {{"locationType", nullptr}, {"folderId", "f2"}},
       ClipLocationType::MyFolder,
       "f2"},
      {"nothing",
       {{"quickFolderIds", ordered_json::array()}},
       ClipLocationType::Workspace,
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto meta = parse_clip_metadata(clip_fixtures::meta_text("c", c.extra));
    ASSERT_TRUE(meta) << c.name;
    const auto record = video::clip::derive_clip_record(*meta, "/data/Library/Clips/dir");
    EXPECT_EQ(record.location_type, c.type) << c.name;
    EXPECT_EQ(record.location_id, c.id) << c.name;
  }
}

TEST(ClipRecordDerivation, BridgeFormCarriesTheListedKeysOnly) {
  auto meta = parse_clip_metadata(clip_fixtures::meta_text(
      "stored-id",
      {{"freezeDurationSec", nullptr}, {"deletedAt", nullptr}, {"drawingDataRef", "d"}}));
  ASSERT_TRUE(meta);
  // The directory name ends in a byte that is not valid UTF-8. In the JSON it becomes U+FFFD, the
  // bytes EF BF BD, so the text stays valid but that path no longer spells the real directory.
  const auto record = video::clip::derive_clip_record(*meta, "/data/Library/Clips/dir-\xFF");
  // The ordered type keeps keys in insertion order, which the order check below relies on; plain
  // `nlohmann::json` would sort them.
  const nlohmann::ordered_json json = record;
  EXPECT_EQ(json.size(), 22u);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  const std::vector<std::string> bridge_order = {
      "id", "name", "createdAt", "durationSec", "filePath", "thumbnailPath",
      "sourceDisplayName", "sourceRef", "sourceStartSec", "sourceEndSec",
      "sourcePausePointSec", "clipPausePointSec", "locationType", "locationId", "hasDrawings",
      "hasTracking", "athleteIds", "freezeDurationSec", "drawingEvents", "updatedAt",
      "mainPauseVoice", "movingVideoNarrations"};
  EXPECT_EQ(keys, bridge_order);
  // The id is the one stored in the metadata and is not taken from the directory name. `json` is
  // const, so `operator[]` needs the key to exist, which the key list above checks first.
  EXPECT_EQ(json["id"], "stored-id");
  EXPECT_EQ(json["filePath"], "/data/Library/Clips/dir-\xEF\xBF\xBD/clip.mp4");
  EXPECT_EQ(json["thumbnailPath"], "/data/Library/Clips/dir-\xEF\xBF\xBD/thumbnail.jpg");
  // Compared as text because the library treats the numbers 3 and 3.0 as equal. The stored null
  // has been replaced by the default here.
  EXPECT_EQ(json["freezeDurationSec"].dump(), "3.0");
  EXPECT_EQ(json["locationType"], "workspace");
  // Unset values are present as null and not left out, so the bridge form has the same keys for
  // each record.
  EXPECT_TRUE(json["locationId"].is_null());
  EXPECT_TRUE(json["updatedAt"].is_null());
  EXPECT_TRUE(json["mainPauseVoice"].is_null());
  EXPECT_EQ(json["drawingEvents"], nlohmann::ordered_json::array());
  // The two file names reach the bridge only as the full paths checked above. `drawingDataRef` had
  // a value in the input, so its absence shows that it is dropped and not merely unset.
  for (const char* dropped :
       {"videoFile", "thumbnailFile", "deletedAt", "drawingDataRef", "folderId"}) {
    EXPECT_FALSE(json.contains(dropped)) << dropped;
  }
}

TEST(ClipLocationArgument, ReadsTheFourTextsOnly) {
  // As in the stored form, recent is accepted but turned into Workspace.
  EXPECT_EQ(*video::clip::read_location_type_arg("recent"), ClipLocationType::Workspace);
  EXPECT_EQ(*video::clip::read_location_type_arg("pinFolder"), ClipLocationType::PinFolder);
  EXPECT_EQ(*video::clip::read_location_type_arg("myFolder"), ClipLocationType::MyFolder);
  auto unknown = video::clip::read_location_type_arg("trash");
  ASSERT_FALSE(unknown);
  // The wording matches the reader's message for an unknown type, but without a line and column,
  // since no text is being read.
  EXPECT_EQ(
      unknown.error().message,
      "unknown variant `trash`, expected one of `workspace`, `pinFolder`, `myFolder`, `recent`");
  // A number is refused and not taken as an index into the list of types.
  EXPECT_FALSE(video::clip::read_location_type_arg(3));
}

}  // namespace
