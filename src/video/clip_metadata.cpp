/*
 * Reads clip metadata from JSON, writes it back, and derives from it the ClipRecord that is sent
 * out as JSON. Parsing is one forward pass: parse_clip_metadata runs a Reader over the text,
 * read_record matches each key to a field by its index, and the first problem is thrown as a
 * ReadError and returned as a message with line and column. Writing goes through PrettyWriter,
 * which notes the first error and reports it in finish(). derive_location settles where a clip
 * belongs from the current keys or the legacy ones, for both the writer and the record.
 */
#include "video/clip_metadata.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>

#include "app/dispatcher.hpp"
#include "app/safe_path.hpp"
#include "video/utf8.hpp"

namespace video::clip {

namespace {

// `recent` is listed because parse_location_type accepts it, as another word for workspace.
constexpr std::string_view kLocationChoices =
    "one of `workspace`, `pinFolder`, `myFolder`, `recent`";

// Invalid UTF-8 is replaced, as dump would otherwise throw while an error message is being built.
std::string json_quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- strict reader ------------------------------------------------------------------

// The first problem found; reading stops there.
struct ReadError {
  std::string message;
  // A byte offset from 0; describe_at turns it into a line and a column.
  std::size_t offset;
};

// Bounds the recursion of skip_value, so deep nesting under an unknown key gives an error instead
// of exhausting the stack. The skipped value itself is depth 0; one at depth 128 is still read,
// one at 129 fails. Known fields nest to a fixed depth and need no limit.
constexpr int kMaxDepth = 128;

class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader. read_string, read_number and
  // read_literal expect the cursor on the value's first character; the typed reads such as text()
  // and number() skip white space to get there. Both kinds leave the cursor just after the value.
  explicit Reader(std::string_view text) : text_(text) {}

  // Takes an offset of its own for problems noticed later than the place they concern, such as a
  // duplicate key or a number out of range.
  [[noreturn]] void fail_at(std::size_t offset, std::string message) const {
    throw ReadError{std::move(message), offset};
  }
  [[noreturn]] void fail(std::string message) const { fail_at(pos_, std::move(message)); }

  // These four are all the white space JSON knows; anything else is left for the caller to reject.
  void skip_ws() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool at_end() const { return pos_ >= text_.size(); }
  // Moves the cursor over white space, so it is also called just for that. The end gives '\0', and
  // so does a zero byte in the text; callers that must tell them apart ask at_end().
  char peek() {
    skip_ws();
    return at_end() ? '\0' : text_[pos_];
  }
  std::size_t pos() const { return pos_; }

  // Other bytes are copied as they stand, since parse_clip_metadata has checked the whole text for
  // valid UTF-8 beforehand.
  std::string read_string() {
    ++pos_;  // the opening quote
    std::string out;
    while (true) {
      if (at_end()) fail("EOF while parsing a string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Where char is signed, the bytes of non-ASCII text are negative; without the cast they
      // would count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) fail("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          // A control character is refused when it stands raw in the string but accepted in this
          // escaped form.
          append_code_point(out, read_escaped_code_point());
          break;
        default:
          fail("invalid escape");
      }
    }
  }

  // Walks the JSON number grammar first and converts afterwards. from_chars alone is more lenient:
  // it would take "1." or "inf", which are not JSON.
  double read_number() {
    const std::size_t start = pos_;
    const auto digit = [&] { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    const auto digits = [&] {
      if (!digit()) fail("invalid number");
      while (digit()) ++pos_;
    };
    if (!at_end() && text_[pos_] == '-') ++pos_;
    // A leading zero stands alone. For "01" the scan stops after the 0, and the caller then fails
    // on the 1, where it wants a comma or a bracket.
    if (!at_end() && text_[pos_] == '0') {
      ++pos_;
    } else {
      digits();
    }
    if (!at_end() && text_[pos_] == '.') {
      ++pos_;
      digits();
    }
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      digits();
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    // A number such as 1e999 fits the grammar but no double; the error points at its first
    // character, not its end.
    if (ec != std::errc() || end != text_.data() + pos_) fail_at(start, "number out of range");
    return value;
  }

  // One of true, false or null; the caller has seen its first letter.
  std::string_view read_literal() {
    // Just the prefix is compared: "nullx" reads as null, and the x then fails in the caller as an
    // unexpected character.
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return word;
      }
    }
    fail("expected value");
  }

  // When the value is something else, the cursor stays on its first character, ready for a typed
  // read.
  bool take_null() {
    if (peek() != 'n') return false;
    if (read_literal() != "null") fail("expected value");
    return true;
  }

  // Reads an object, calling on_key(key, offset after the key) with the reader on the
  // value; returns the offset of the closing brace.
  template <class OnKey>
  std::size_t read_object(std::string_view expected, OnKey&& on_key) {
    // wrong_type does not return, so past this line the cursor is on the brace.
    if (peek() != '{') wrong_type(expected);
    ++pos_;
    if (peek() == '}') return pos_++;
    while (true) {
      // Also reached after a comma, so a trailing comma as in {"a":1,} fails here with "key must
      // be a string".
      if (peek() != '"')
        at_end() ? fail("EOF while parsing an object") : fail("key must be a string");
      std::string key = read_string();
      const std::size_t key_end = pos_;
      if (peek() != ':') at_end() ? fail("EOF while parsing an object") : fail("expected `:`");
      ++pos_;
      // Called only to skip white space. read_file_name relies on it, as it takes the cursor's
      // position before it reads, to point errors at the value.
      peek();
      // The callback must consume exactly one value; the check below expects a comma or the brace
      // right after it.
      on_key(key, key_end);
      const char next = peek();
      if (next == ',') {
        ++pos_;
        continue;
      }
      if (next == '}') return pos_++;
      at_end() ? fail("EOF while parsing an object") : fail("expected `,` or `}`");
    }
  }

  // `on_element` gets no index and must consume exactly one value. After a trailing comma it finds
  // the closing bracket where a value should be, and its read fails.
  template <class OnElement>
  void read_array(std::string_view expected, OnElement&& on_element) {
    if (peek() != '[') wrong_type(expected);
    ++pos_;
    if (peek() == ']') {
      ++pos_;
      return;
    }
    while (true) {
      peek();
      on_element();
      const char next = peek();
      if (next == ',') {
        ++pos_;
        continue;
      }
      if (next == ']') {
        ++pos_;
        return;
      }
      at_end() ? fail("EOF while parsing a list") : fail("expected `,` or `]`");
    }
  }

  // Skips any valid JSON value (a key no table names).
  void skip_value(int depth = 0) {
    // Checked on entry, before the value is looked at, so containers and plain values at that
    // depth fail alike.
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    switch (peek()) {
      case '{':
        // Keys inside a skipped object are not compared with each other, so duplicates there pass;
        // malformed JSON still fails the whole parse.
        read_object("map", [&](const std::string&, std::size_t) { skip_value(depth + 1); });
        return;
      case '[':
        read_array("sequence", [&] { skip_value(depth + 1); });
        return;
      case '"':
        read_string();
        return;
      case 't':
      case 'f':
      case 'n':
        read_literal();
        return;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          read_number();
          return;
        }
        at_end() ? fail("EOF while parsing a value") : fail("expected value");
    }
  }

  // Fails with a description of the value that stands where `expected` was wanted.
  [[noreturn]] void wrong_type(std::string_view expected) {
    // Callers have already peeked, so this is the value's first character and the lexeme cut out
    // below has no leading white space.
    const std::size_t start = pos_;
    std::string found;
    const char c = peek();
    if (c == '"') {
      // Strings, numbers and words are read in full so the message can quote them; a malformed one
      // fails with its own error instead.
      found = "string " + json_quoted(read_string());
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      read_number();
      const std::string_view lexeme = text_.substr(start, pos_ - start);
      const bool integer = lexeme.find_first_of(".eE") == std::string_view::npos;
      // A 12 where text is wanted gives "invalid type: integer `12`, expected a string"; 1.5 and
      // 1e3 are called floating point.
      found = (integer ? "integer `" : "floating point `") + std::string(lexeme) + "`";
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = read_literal();
      found = word == "null" ? "null" : "boolean `" + std::string(word) + "`";
    } else if (c == '[') {
      // Arrays and objects are named by kind only and their contents are not read.
      found = "sequence";
    } else if (c == '{') {
      found = "map";
    } else {
      at_end() ? fail("EOF while parsing a value") : fail("expected value");
    }
    fail_at(start, "invalid type: " + found + ", expected " + std::string(expected));
  }

  std::string text() {
    if (peek() != '"') wrong_type("a string");
    return read_string();
  }
  double number() {
    // Whole numbers are fine here too: 5 and 5.0 give the same double.
    const char c = peek();
    if (c != '-' && (c < '0' || c > '9')) wrong_type("f64");
    return read_number();
  }
  bool boolean() {
    const char c = peek();
    if (c != 't' && c != 'f') wrong_type("a boolean");
    return read_literal() == "true";
  }
  // An explicit null gives the same empty value as a field that was never set.
  std::optional<std::string> optional_text() {
    if (take_null()) return std::nullopt;
    return text();
  }
  // Null is not accepted, neither for the list nor for an item in it.
  std::vector<std::string> text_list() {
    std::vector<std::string> items;
    read_array("a sequence", [&] { items.push_back(text()); });
    return items;
  }

 private:
  // Reads four hex digits, most significant first: "00e9" gives 0xE9. The length is checked up
  // front, so the loop cannot run past the text.
  unsigned read_hex4() {
    if (pos_ + 4 > text_.size()) fail("EOF while parsing a string");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') {
        value |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        value |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        value |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        fail("invalid escape");
      }
    }
    return value;
  }

  unsigned read_escaped_code_point() {
    const unsigned first = read_hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (text_.substr(pos_, 2) != "\\u") fail("unexpected end of hex escape");
    pos_ += 2;
    const unsigned second = read_hex4();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  // Encodes as UTF-8 in one to four bytes, six bits in each byte after the first. 0xE9 is below
  // 0x800 and gives two: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void append_code_point(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string_view text_;
  // The next unread byte; it does not go beyond text_.size(), which the substr calls above depend
  // on.
  std::size_t pos_ = 0;
};

// Reads the fields of one record kind: each known key at most once, unknown keys
// skipped, and the required keys checked in declaration order at the closing brace.
template <std::size_t N, class OnField>
void read_record(Reader& in, std::string_view expected, const std::array<std::string_view, N>& keys,
                 const std::array<bool, N>& required, OnField&& on_field) {
  std::bitset<N> seen;
  const std::size_t close =
      in.read_object(expected, [&](const std::string& key, std::size_t key_end) {
        // A key's position in `keys` is the number handed to `on_field`, so the case labels of
        // every caller must follow the order of its array.
        const auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
          in.skip_value();
          return;
        }
        const auto index = static_cast<std::size_t>(it - keys.begin());
        // Checked before the second value is read, so a repeated key fails even if both values are
        // equal. The error points just behind the key.
        if (seen[index]) in.fail_at(key_end, "duplicate field `" + key + "`");
        seen[index] = true;
        on_field(index);
      });
  for (std::size_t i = 0; i < N; ++i) {
    // fail_at throws, so only the first missing key is named, at the offset of the object's
    // closing brace.
    if (required[i] && !seen[i]) in.fail_at(close, "missing field `" + std::string(keys[i]) + "`");
  }
}

// The sync mode is taken as any text; no list of allowed modes is checked here.
VoiceTake read_voice_take(Reader& in) {
  static constexpr std::array<std::string_view, 3> keys{"assetRef", "durationSec", "syncMode"};
  VoiceTake take;
  read_record(in, "struct VoiceTake", keys, {true, true, true}, [&](std::size_t field) {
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

// Null and an absent key both mean that there is no voice take.
std::optional<VoiceTake> read_optional_voice_take(Reader& in) {
  if (in.take_null()) return std::nullopt;
  return read_voice_take(in);
}

DrawingEvent read_drawing_event(Reader& in) {
  static constexpr std::array<std::string_view, 4> keys{"id", "timestampSec", "freezeDurationSec",
                                                        "voice"};
  DrawingEvent event;
  // Tells an absent id from an empty one: "" in the file counts as given and is kept.
  bool has_id = false;
  read_record(in, "struct DrawingEvent", keys, {false, true, true, false}, [&](std::size_t field) {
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
  // The id is random, so parsing the same text twice gives such an event two different ids; it
  // becomes stable once the metadata has been written back with it.
  if (!has_id) event.id = generate_drawing_event_id();
  return event;
}

// Unlike a drawing event, a narration must bring its own id; none is generated.
StandaloneNarration read_narration(Reader& in) {
  static constexpr std::array<std::string_view, 4> keys{"id", "startSec", "durationSec",
                                                        "assetRef"};
  StandaloneNarration narration;
  read_record(in, "struct StandaloneNarration", keys, {true, true, true, true},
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

std::optional<ClipLocationType> read_location(Reader& in) {
  if (in.take_null()) return std::nullopt;
  // take_null() has skipped any white space, so an unknown location is reported at the value
  // itself.
  const std::size_t start = in.pos();
  const std::string value = in.text();
  auto type = parse_location_type(value);
  if (!type) in.fail_at(start, type.error().message);
  return *type;
}

// videoFile and thumbnailFile become paths inside the clip directory.
std::string read_file_name(Reader& in) {
  const std::size_t start = in.pos();
  std::string name = in.text();
  // derive_clip_record later joins this name to the clip directory, so a name that
  // is_plain_component refuses fails the parse here, before any path is built.
  if (!app::is_plain_component(name)) {
    in.fail_at(start,
               "invalid value: string " + json_quoted(name) + ", expected a plain file name");
  }
  return name;
}

ClipMetadata read_clip_metadata(Reader& in) {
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
  // Required are the first twelve keys, up to thumbnailFile, and hasDrawings. An absent optional
  // key leaves its field as ClipMetadata initialises it. This table, `keys` and the case labels
  // below share one numbering, so a key put in the middle shifts all three.
  static constexpr std::array<bool, 26> required{
      true,  true,  true,  true,  true, true,  true,  true,  true,  true,  true,  true,  false,
      false, false, false, false, true, false, false, false, false, false, false, false, false};
  ClipMetadata m;
  read_record(in, "struct ClipMetadata", keys, required, [&](std::size_t field) {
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
        // folderId and quickFolderIds are legacy keys: they are read so that derive_location can
        // use them, but write_clip_metadata leaves them out.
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
        // Null means that no duration was chosen; derive_clip_record then puts in
        // kDefaultFreezeSec.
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
        // Events are kept in file order, and one bad event fails the whole parse.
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

std::string describe_at(std::string_view text, const ReadError& error) {
  // Keeps substr in range, as it throws for a start beyond the end.
  const std::size_t offset = std::min(error.offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::size_t column = offset - line_start + 1;
  return error.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---- pretty writer ------------------------------------------------------------------

class PrettyWriter {
 public:
  // The caller keeps the structure right: in an object each value follows a key(), in an array
  // values stand alone, and each begin has its matching end.
  void begin_object() { open('{', false); }
  void end_object() { close('}'); }
  void begin_array() { open('[', true); }
  void end_array() { close(']'); }

  // Places the comma, the line break and the indentation itself, then sets after_key_ so that the
  // value stays on the same line.
  void key(std::string_view name) {
    separate();
    append_string(name);
    out_ += ": ";
    after_key_ = true;
  }
  void text(std::string_view value) {
    before_value();
    // Writing goes on after an error, so callers need not check each call; finish() returns the
    // error in place of the text.
    if (first_invalid_utf8(value) != std::string_view::npos) set_error("text is not valid UTF-8");
    append_string(value);
  }
  void number(double value) {
    before_value();
    if (!std::isfinite(value)) {
      set_error("number is not finite");
      // JSON has no infinity or NaN. The null only keeps the text well formed, since the noted
      // error makes finish() fail.
      out_ += "null";
      return;
    }
    append_number(value);
  }
  void boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
  }
  void null() {
    before_value();
    out_ += "null";
  }
  void optional_text(const std::optional<std::string>& value) { value ? text(*value) : null(); }

  // Moves the text out, so it is called once, at the end.
  app::Result<std::string> finish() {
    if (error_) return app::fail(*error_);
    return std::move(out_);
  }

 private:
  struct Level {
    bool is_array;
    // True until the first item; it decides whether a comma is needed and lets an empty container
    // close as {} or [] on one line.
    bool empty;
  };

  void open(char bracket, bool is_array) {
    // Runs before the new level is pushed, so the bracket gets the comma and indentation of the
    // container around it.
    before_value();
    out_ += bracket;
    levels_.push_back({is_array, true});
  }
  void close(char bracket) {
    const bool empty = levels_.back().empty;
    // Popped before the line break, so the closing bracket is indented like the line that opened
    // it.
    levels_.pop_back();
    if (!empty) newline();
    out_ += bracket;
  }
  // Elements of an array go on lines of their own, like the keys of an object.
  void before_value() {
    // A value after a key is already in place. Otherwise only an array element needs a separator;
    // the outermost value needs none.
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!levels_.empty() && levels_.back().is_array) separate();
  }
  void separate() {
    // Needs an open container, because back() on an empty vector is undefined. The first item gets
    // no comma, only the line break.
    if (!levels_.back().empty) out_ += ',';
    levels_.back().empty = false;
    newline();
  }
  void newline() {
    out_ += '\n';
    // Two spaces for each open container: a key of an object inside an array of the top object is
    // indented by six.
    out_.append(2 * levels_.size(), ' ');
  }
  void append_string(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : value) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            out_ += "\\u00";
            out_ += hex[(c >> 4) & 0xF];
            out_ += hex[c & 0xF];
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }
  // Shortest text that reads back to the same value; whole values keep ".0".
  void append_number(double value) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so
    // the conversion fits and `ec` needs no check.
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out_ += digits;
    // 5 becomes "5.0", while 0.5 and 1e+20 stay as they are. Infinity and NaN do not get here,
    // because number() stops them.
    if (digits.find_first_of(".e") == std::string_view::npos) out_ += ".0";
  }
  void set_error(std::string message) {
    // Later errors are dropped, so the message names the first problem.
    if (!error_) error_ = std::move(message);
  }

  std::string out_;
  // The open containers, outermost first; their number is the indentation depth.
  std::vector<Level> levels_;
  // Set by key() and cleared by the next value, whatever its kind.
  bool after_key_ = false;
  std::optional<std::string> error_;
};

void write_voice_take(PrettyWriter& w, const std::optional<VoiceTake>& take) {
  // The key has already been written, so a missing take needs a value; read_optional_voice_take
  // reads null back as no take.
  if (!take) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("assetRef");
  w.text(take->asset_ref);
  w.key("durationSec");
  w.number(take->duration_sec);
  w.key("syncMode");
  w.text(take->sync_mode);
  w.end_object();
}

// An empty optional becomes an explicit null, so the key is still present in the output.
nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// There is no text for `recent`: a clip read with it has become Workspace and is written back as
// "workspace".
std::string_view location_type_text(ClipLocationType type) {
  switch (type) {
    case ClipLocationType::PinFolder:
      return "pinFolder";
    case ClipLocationType::MyFolder:
      return "myFolder";
    case ClipLocationType::Workspace:
      break;
  }
  return "workspace";
}

// The comparison is exact, including case. Unknown text is an error, not a fallback to workspace.
app::Result<ClipLocationType> parse_location_type(std::string_view text) {
  if (text == "workspace" || text == "recent") return ClipLocationType::Workspace;
  if (text == "pinFolder") return ClipLocationType::PinFolder;
  if (text == "myFolder") return ClipLocationType::MyFolder;
  return app::fail("unknown variant `" + std::string(text) + "`, expected " +
                   std::string(kLocationChoices));
}

app::Result<ClipLocationType> read_location_type_arg(const nlohmann::json& value) {
  // get_ref below throws on any other type, so this test has to come first. Null is refused as
  // well, unlike in a metadata file, where it means that no type is set.
  if (!value.is_string()) return app::fail(app::invalid_type(value, "a location type"));
  return parse_location_type(value.get_ref<const std::string&>());
}

// Makes a random version 4 UUID in lower-case hex.
std::string generate_drawing_event_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The system generator is the fallback when OpenSSL's cannot be seeded.
    std::random_device device;
    // Each call gives a wider number, of which the low eight bits are kept.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  }
  // The high half of byte 6 holds the version, so the third group starts with 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 are set to 10, the standard variant, so the fourth group starts
  // with 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += hex[bytes[i] >> 4];
    id += hex[bytes[i] & 0xF];
  }
  return id;
}

app::Result<ClipMetadata> parse_clip_metadata(std::string_view text) {
  try {
    Reader in(text);
    // Done for the whole text before any parsing, so an invalid byte is reported even if a syntax
    // error stands before it.
    if (const auto bad = first_invalid_utf8(text); bad != std::string_view::npos) {
      in.fail_at(bad, "invalid UTF-8");
    }
    // Catches empty text only. Text of white space alone gets the same message from wrong_type,
    // when the opening brace is looked for.
    if (in.at_end()) in.fail("EOF while parsing a value");
    ClipMetadata meta = read_clip_metadata(in);
    in.skip_ws();
    // Only white space may follow the object; a second value or a stray bracket is an error.
    if (!in.at_end()) in.fail("trailing characters");
    return meta;
  } catch (const ReadError& error) {
    return app::fail(describe_at(text, error));
  }
}

// The first source that is set wins: locationType, then folderId, then the first of
// quickFolderIds, then workspace without an id. With no locationType, folderId "a" and
// quickFolderIds ["b"], the clip is in my folder "a".
ClipLocation derive_location(const ClipMetadata& meta) {
  // location_id counts only together with a type; without one it is ignored, even if it is set.
  if (meta.location_type) return {*meta.location_type, meta.location_id};
  if (meta.folder_id) return {ClipLocationType::MyFolder, meta.folder_id};
  if (!meta.quick_folder_ids.empty()) {
    return {ClipLocationType::PinFolder, meta.quick_folder_ids.front()};
  }
  return {ClipLocationType::Workspace, std::nullopt};
}

// Apart from the legacy pair, every key is written, with null or [] for what is unset, and the
// reader accepts both in those places. Text that is not valid UTF-8 fails the whole write, and so
// does a number that is not finite, except for the clip's own freeze duration.
app::Result<std::string> write_clip_metadata(const ClipMetadata& m) {
  // The legacy keys are not written, so a location resting on them alone is stored in
  // locationType/locationId instead of being lost.
  std::optional<ClipLocationType> location_type = m.location_type;
  std::optional<std::string> location_id = m.location_id;
  // With neither a type nor a legacy key nothing is derived, so an unset type is stored as null
  // and not as "workspace". An explicit type is kept even when legacy keys are set.
  if (!location_type && (m.folder_id || !m.quick_folder_ids.empty())) {
    const ClipLocation derived = derive_location(m);
    location_type = derived.type;
    location_id = derived.id;
  }

  PrettyWriter w;
  w.begin_object();
  w.key("id");
  w.text(m.id);
  w.key("name");
  w.text(m.name);
  w.key("createdAt");
  w.text(m.created_at);
  w.key("durationSec");
  w.number(m.duration_sec);
  w.key("sourceDisplayName");
  w.text(m.source_display_name);
  w.key("sourceRef");
  w.text(m.source_ref);
  w.key("sourceStartSec");
  w.number(m.source_start_sec);
  w.key("sourceEndSec");
  w.number(m.source_end_sec);
  w.key("sourcePausePointSec");
  w.number(m.source_pause_point_sec);
  w.key("clipPausePointSec");
  w.number(m.clip_pause_point_sec);
  w.key("videoFile");
  w.text(m.video_file);
  w.key("thumbnailFile");
  w.text(m.thumbnail_file);
  w.key("locationType");
  location_type ? w.text(location_type_text(*location_type)) : w.null();
  w.key("locationId");
  w.optional_text(location_id);
  w.key("deletedAt");
  w.optional_text(m.deleted_at);
  w.key("hasDrawings");
  w.boolean(m.has_drawings);
  w.key("hasTracking");
  w.boolean(m.has_tracking);
  w.key("drawingDataRef");
  w.optional_text(m.drawing_data_ref);
  w.key("freezeDurationSec");
  // Not finite has no JSON form; null is what the reader accepts here.
  if (m.freeze_duration_sec && std::isfinite(*m.freeze_duration_sec)) {
    w.number(*m.freeze_duration_sec);
  } else {
    w.null();
  }
  w.key("athleteIds");
  w.begin_array();
  for (const auto& id : m.athlete_ids) w.text(id);
  w.end_array();
  w.key("drawingEvents");
  w.begin_array();
  for (const auto& event : m.drawing_events) {
    w.begin_object();
    w.key("id");
    // This stores an id that was generated while parsing, so later reads find the same one.
    w.text(event.id);
    w.key("timestampSec");
    w.number(event.timestamp_sec);
    w.key("freezeDurationSec");
    // Unlike the clip's own freeze duration, this one is required by the reader and cannot fall
    // back to null.
    w.number(event.freeze_duration_sec);
    w.key("voice");
    write_voice_take(w, event.voice);
    w.end_object();
  }
  w.end_array();
  w.key("updatedAt");
  w.optional_text(m.updated_at);
  w.key("mainPauseVoice");
  write_voice_take(w, m.main_pause_voice);
  w.key("movingVideoNarrations");
  w.begin_array();
  for (const auto& narration : m.moving_video_narrations) {
    w.begin_object();
    w.key("id");
    w.text(narration.id);
    w.key("startSec");
    w.number(narration.start_sec);
    w.key("durationSec");
    w.number(narration.duration_sec);
    w.key("assetRef");
    w.text(narration.asset_ref);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // Errors noted by any of the calls above come out here.
  return w.finish();
}

// Copies most fields unchanged, but resolves the location and the default freeze duration and
// turns file names into full paths, so users of the record need not know those rules. deletedAt
// and drawingDataRef are not carried over.
ClipRecord derive_clip_record(const ClipMetadata& meta, const std::filesystem::path& clip_dir) {
  const ClipLocation location = derive_location(meta);
  ClipRecord r;
  r.id = meta.id;
  r.name = meta.name;
  r.created_at = meta.created_at;
  r.duration_sec = meta.duration_sec;
  // A directory name can hold any bytes, and nlohmann's dump throws by default on invalid UTF-8,
  // so the path is repaired before it enters the record.
  r.file_path = to_valid_utf8((clip_dir / meta.video_file).string());
  r.thumbnail_path = to_valid_utf8((clip_dir / meta.thumbnail_file).string());
  r.source_display_name = meta.source_display_name;
  r.source_ref = meta.source_ref;
  r.source_start_sec = meta.source_start_sec;
  r.source_end_sec = meta.source_end_sec;
  r.source_pause_point_sec = meta.source_pause_point_sec;
  r.clip_pause_point_sec = meta.clip_pause_point_sec;
  // Taken from the derived location, so a clip that has only legacy keys still shows its folder.
  r.location_type = location.type;
  r.location_id = location.id;
  r.has_drawings = meta.has_drawings;
  r.has_tracking = meta.has_tracking;
  r.athlete_ids = meta.athlete_ids;
  r.freeze_duration_sec = meta.freeze_duration_sec.value_or(kDefaultFreezeSec);
  r.drawing_events = meta.drawing_events;
  r.updated_at = meta.updated_at;
  r.main_pause_voice = meta.main_pause_voice;
  r.moving_video_narrations = meta.moving_video_narrations;
  return r;
}

// nlohmann::json finds these overloads by argument type, so they also serve for the lists and
// nested values in the functions below.
void to_json(nlohmann::json& out, const VoiceTake& take) {
  // A braced list of pairs that each start with a string is taken as an object, not as an array of
  // arrays.
  out = {{"assetRef", take.asset_ref},
         {"durationSec", take.duration_sec},
         {"syncMode", take.sync_mode}};
}

void to_json(nlohmann::json& out, const DrawingEvent& event) {
  out = {{"id", event.id},
         {"timestampSec", event.timestamp_sec},
         {"freezeDurationSec", event.freeze_duration_sec},
         {"voice", event.voice ? nlohmann::json(*event.voice) : nlohmann::json(nullptr)}};
}

void to_json(nlohmann::json& out, const StandaloneNarration& narration) {
  out = {{"id", narration.id},
         {"startSec", narration.start_sec},
         {"durationSec", narration.duration_sec},
         {"assetRef", narration.asset_ref}};
}

void to_json(nlohmann::json& out, const ClipRecord& r) {
  // Replaces whatever `out` held before. nlohmann::json sorts object keys by default, so the order
  // of the assignments below does not show in the output.
  out = nlohmann::json::object();
  out["id"] = r.id;
  out["name"] = r.name;
  out["createdAt"] = r.created_at;
  out["durationSec"] = r.duration_sec;
  out["filePath"] = r.file_path;
  out["thumbnailPath"] = r.thumbnail_path;
  out["sourceDisplayName"] = r.source_display_name;
  out["sourceRef"] = r.source_ref;
  out["sourceStartSec"] = r.source_start_sec;
  out["sourceEndSec"] = r.source_end_sec;
  out["sourcePausePointSec"] = r.source_pause_point_sec;
  out["clipPausePointSec"] = r.clip_pause_point_sec;
  out["locationType"] = location_type_text(r.location_type);
  out["locationId"] = optional_json(r.location_id);
  out["hasDrawings"] = r.has_drawings;
  out["hasTracking"] = r.has_tracking;
  out["athleteIds"] = r.athlete_ids;
  // A plain number here, since derive_clip_record has already put in the default; in the metadata
  // file the same key may be null.
  out["freezeDurationSec"] = r.freeze_duration_sec;
  // Each element goes through its own to_json above; an empty list gives [].
  out["drawingEvents"] = r.drawing_events;
  out["updatedAt"] = optional_json(r.updated_at);
  out["mainPauseVoice"] =
      r.main_pause_voice ? nlohmann::json(*r.main_pause_voice) : nlohmann::json(nullptr);
  out["movingVideoNarrations"] = r.moving_video_narrations;
}

}  // namespace video::clip
