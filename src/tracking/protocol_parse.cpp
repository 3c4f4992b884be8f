// The reader of the tracker's event lines: one JSON object per line, its kind named by
// "event", each field of that kind present with its JSON type; other keys are ignored.
#include <charconv>
#include <limits>

#include "base/strict_json.hpp"
#include "tracking/protocol.hpp"

namespace tracking::protocol {

namespace {

using Json = nlohmann::ordered_json;
using base::json::Reader;

// Unicode White_Space, so a line with a trailing carriage return still reads.
std::size_t white_space_length(std::string_view s, std::size_t i) {
  // The function gives the byte length of the white-space character that starts at i, or 0 when
  // none does; i must be below s.size(). Bytes are read as unsigned because a signed char from
  // 0x80 up would be negative and match none of the constants below.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // Two-byte characters are tested before the check for three remaining bytes, so U+0085 or U+00A0
  // at the very end of the text is still found.
  if (c == 0xC2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (i + 2 >= s.size()) return 0;
  const unsigned c1 = b(i + 1);
  const unsigned c2 = b(i + 2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && c1 == 0x80 &&
      ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
    return 3;                                           // U+2000-200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

// A UTF-8 character is recognised from its first byte, so walking backwards means trying starts
// one, two and three bytes before end. The result is a view into the caller's buffer and lives no
// longer than that buffer.
std::string_view trim_trailing_white_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    // A white-space sequence that ends here is at most three bytes long.
    std::size_t n = 0;
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
      // The length must match exactly, or other bytes would be cut off with the space. With " b"
      // and end 2, the start two bytes back finds a space of length 1, not 2, so the b stays.
      if (white_space_length(s, end - len) == len) {
        n = len;
        break;
      }
    }
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

// Text of nothing but white space leaves start at s.size(), where substr gives an empty view
// rather than throwing.
std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t n = white_space_length(s, start);
    if (n == 0) break;
    start += n;
  }
  return trim_trailing_white_space(s.substr(start));
}

namespace {

// Any JSON value as a tree that keeps integers apart from other numbers and refuses a
// key given twice in one object.
Json read_tree(Reader& in, std::string_view text, int depth) {
  // The outermost value has depth 0 and a value at kMaxDepth still passes; the limit keeps deeply
  // nested input from using up the call stack.
  if (depth > base::json::kMaxDepth) in.fail("recursion limit exceeded");
  const char c = in.peek();
  if (c == '{') {
    Json object = Json::object();
    in.read_object("map", [&](const std::string& key, std::size_t key_end) {
      // This runs before the value is read, so the failure points at the repeated key, and the
      // assignment below can't replace an earlier value.
      if (object.contains(key)) in.fail_at(key_end, "duplicate field `" + key + "`");
      Json value = read_tree(in, text, depth + 1);
      object[key] = std::move(value);
    });
    return object;
  }
  if (c == '[') {
    Json array = Json::array();
    in.read_array("sequence", [&] { array.push_back(read_tree(in, text, depth + 1)); });
    return array;
  }
  if (c == '"') return in.read_string();
  if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = in.read_literal();
    if (word == "null") return nullptr;
    return word == "true";
  }
  if (c != '-' && (c < '0' || c > '9')) {
    in.at_end() ? in.fail("EOF while parsing a value") : in.fail("expected value");
  }
  // A double holds integers exactly only up to 2^53, so the characters that read_number consumed
  // are kept and integers are read again from them. The positions are offsets into text, which
  // must therefore be the same view the Reader works on.
  const std::size_t start = in.pos();
  const double value = in.read_number();
  const std::string_view lexeme = text.substr(start, in.pos() - start);
  // The spelling decides the stored kind: 5 becomes unsigned, -5 signed, while 5.0 and 5e0 stay
  // doubles. An integer too large for both 64-bit types fails both attempts and ends as a double
  // too.
  if (lexeme.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t u = 0;
    // from_chars takes no minus sign for an unsigned type, so negative numbers fail here and go on
    // to the signed attempt.
    if (auto [p, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), u);
        ec == std::errc() && p == lexeme.data() + lexeme.size()) {
      return u;
    }
    std::int64_t i = 0;
    if (auto [p, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), i);
        ec == std::errc() && p == lexeme.data() + lexeme.size()) {
      return i;
    }
  }
  return value;
}

// Thrown from any depth of the field readers and caught in parse_event, so the readers can sit
// inside initialisers without handing errors back step by step.
struct Invalid {
  std::string message;
};

[[noreturn]] void invalid(std::string message) { throw Invalid{std::move(message)}; }

// Field readers over one parsed object; a missing required field or a wrong type makes
// the whole line invalid.
class Fields {
 public:
  Fields(const Json& object, std::string_view where) : object_(object), where_(where) {}

  const Json& required(const char* key) const {
    const auto it = object_.find(key);
    // An explicit null counts as missing and gives the same message.
    if (it == object_.end() || it->is_null()) missing(key);
    return *it;
  }
  const Json* optional(const char* key) const {
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

  std::string text(const char* key) const { return as_text(required(key), key); }
  double number(const char* key) const { return as_number(required(key), key); }
  bool boolean(const char* key) const {
    const Json& v = required(key);
    if (!v.is_boolean()) wrong(key, "a boolean");
    return v.get<bool>();
  }
  std::uint32_t u32(const char* key) const {
    // This tests the kind that read_tree stored: 7 passes, 7.0 and -7 are not unsigned, and
    // 4294967296 is one above the largest u32. The range is checked before the cast, which would
    // wrap that last value to 0.
    const Json& v = required(key);
    if (!v.is_number_unsigned() ||
        v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      wrong(key, "u32");
    }
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  // The reference points into the tree that parse_event holds, so it must not outlive that tree.
  const Json& object(const char* key) const {
    const Json& v = required(key);
    if (!v.is_object()) wrong(key, "a map");
    return v;
  }
  const Json& array(const char* key) const {
    const Json& v = required(key);
    if (!v.is_array()) wrong(key, "a sequence");
    return v;
  }
  // Absent and null both give nullopt, but a value of another type still makes the line invalid.
  std::optional<std::string> optional_text(const char* key) const {
    const Json* v = optional(key);
    if (v == nullptr) return std::nullopt;
    return as_text(*v, key);
  }
  std::optional<double> optional_number(const char* key) const {
    const Json* v = optional(key);
    if (v == nullptr) return std::nullopt;
    return as_number(*v, key);
  }

 private:
  std::string as_text(const Json& v, const char* key) const {
    if (!v.is_string()) wrong(key, "a string");
    return v.get<std::string>();
  }
  // Integers are accepted as well as fractions, so an fps of 30 reads as 30.0.
  double as_number(const Json& v, const char* key) const {
    if (!v.is_number()) wrong(key, "f64");
    return v.get<double>();
  }
  [[noreturn]] void missing(const char* key) const {
    invalid("missing field `" + std::string(key) + "` in " + std::string(where_));
  }
  [[noreturn]] void wrong(const char* key, const char* expected) const {
    invalid("field `" + std::string(key) + "` of " + std::string(where_) + " is not " + expected);
  }

  // Neither the object nor the text behind where_ is copied; both must outlive the Fields.
  const Json& object_;
  std::string_view where_;
};

NormBox read_box(const Json& value) {
  if (!value.is_object()) invalid("box is not a map");
  const Fields f(value, "box");
  return NormBox{f.number("x"), f.number("y"), f.number("w"), f.number("h")};
}

// Unlike read_box, this leaves the map check to its caller, which passes the result of f.object.
VideoInfo read_video(const Json& value) {
  const Fields f(value, "video");
  // Braced initialisers are evaluated from left to right, so when several fields are bad the
  // message names the first one listed.
  return VideoInfo{f.u32("width"),          f.u32("height"),      f.number("fps"),
                   f.number("durationSec"), f.boolean("rotated"), f.number("decodeWidth")};
}

DetectResult read_detect(const Fields& f) {
  DetectResult r;
  r.id = f.optional_text("id");
  r.ok = f.boolean("ok");
  r.method = f.text("method");
  r.box = read_box(f.object("box"));
  r.roi_side = f.optional_number("roiSide");
  r.score = f.optional_number("score");
  r.frame_time_sec = f.number("frameTimeSec");
  r.ms = f.number("ms");
  r.video = read_video(f.object("video"));
  return r;
}

// One bad row throws and so discards the whole batch; an empty array gives an empty vector.
std::vector<WireSample> read_samples(const Json& rows) {
  std::vector<WireSample> samples;
  samples.reserve(rows.size());
  for (const Json& row : rows) {
    if (!row.is_object()) invalid("a sample is not a map");
    const Fields s(row, "sample");
    samples.push_back(WireSample{s.text("o"), s.number("t"), s.number("x"), s.number("y"),
                                 s.number("w"), s.number("h"), s.number("c")});
  }
  return samples;
}

TrackerEvent read_event(const Json& object) {
  if (!object.is_object()) invalid("not a JSON object");
  const Fields f(object, "the event");
  const std::string kind = f.text("event");
  if (kind == "ready") {
    // The policy is checked to be a map and its contents are passed on as they are.
    return event::Ready{f.u32("protocol"), f.u32("pid"), f.u32("maxObjects"), f.object("policy")};
  }
  if (kind == "pong") return event::Pong{f.u32("pid")};
  if (kind == "warm") return event::Warm{f.number("ms")};
  if (kind == "detect") return event::Detect{read_detect(f)};
  if (kind == "started") {
    return event::Started{f.text("id"),         f.number("seedTimeSec"), f.number("fps"),
                          f.u32("stride"),      f.number("decodeWidth"), f.number("decodeHeight"),
                          f.boolean("rotated"), f.u32("objects"),        f.object("policy")};
  }
  if (kind == "samples") return event::Samples{f.text("id"), read_samples(f.array("samples"))};
  if (kind == "ended") {
    return event::Ended{f.text("id"), f.text("object"), f.number("timeSec"), f.text("reason")};
  }
  if (kind == "throttled") return event::Throttled{f.text("id"), f.number("trackedToSec")};
  if (kind == "resumed") return event::Resumed{f.text("id")};
  if (kind == "done") {
    return event::Done{f.text("id"), f.text("reason"), f.optional_number("trackedToSec")};
  }
  if (kind == "error") {
    // An error may come without an id, but its code and message are required.
    return event::Error{f.optional_text("id"), f.text("code"), f.text("message")};
  }
  invalid("unknown event kind " + base::json::json_quoted(kind));
}

}  // namespace

// Failures arrive in two ways: syntax errors as the result of read_document, field errors as a
// thrown Invalid. Both leave here as a failed result.
base::Result<TrackerEvent> parse_event(std::string_view line) {
  const std::string_view text = trim_white_space(line);
  auto tree =
      base::json::read_document<Json>(text, [&](Reader& in) { return read_tree(in, text, 0); });
  if (!tree) return tree.error();
  try {
    return read_event(*tree);
  } catch (const Invalid& failure) {
    return base::fail(failure.message);
  }
}

}  // namespace tracking::protocol
