/*
 * Reads JSON strictly from one text with a cursor, pos_. The typed readers look at the next
 * character through peek(), then hand over to the scanner for that form or call wrong_type(),
 * which names what stands there instead. skip_value() checks a value and drops it, while
 * any_value() builds a tree from it. Errors leave as a thrown ReadError with a byte offset, which
 * describe_read_error() turns into a line and column.
 */
#include "base/strict_json.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

namespace base::json {

// Invalid UTF-8 is replaced by U+FFFD, since dump() would otherwise throw while an error message
// is being made.
std::string json_quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe_read_error(std::string_view text, const ReadError& error) {
  const std::size_t offset = std::min(error.offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::size_t column = offset - line_start + 1;
  return error.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void Reader::fail_at(std::size_t offset, std::string message) const {
  throw ReadError{std::move(message), offset};
}

void Reader::fail_unicode_at(std::size_t offset, std::string message) const {
  throw ReadError{std::move(message), offset, true};
}

void Reader::skip_ws() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                 text_[pos_] == '\r')) {
    ++pos_;
  }
}

// Gives '\0' at the end, but also for a NUL byte in the text, so at_end() tells the two apart
// where the message depends on it.
char Reader::peek() {
  skip_ws();
  return at_end() ? '\0' : text_[pos_];
}

// Expects the cursor on the opening quote and leaves it behind the closing one. Bytes from 0x80 up
// are copied as they stand.
std::string Reader::read_string() {
  ++pos_;  // the opening quote
  std::string out;
  while (true) {
    if (at_end()) fail("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return out;
    }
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
        append_code_point(out, read_escaped_code_point());
        break;
      default:
        fail("invalid escape");
    }
  }
}

// Checks JSON's grammar by hand because from_chars also takes forms JSON forbids, such as `1.` or
// `inf`. After a leading 0 no further digit is taken, so `01` ends behind the 0 and the 1 is left
// unread.
double Reader::read_number() {
  const std::size_t start = pos_;
  const auto digit = [&] { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
  const auto digits = [&] {
    if (!digit()) fail("invalid number");
    while (digit()) ++pos_;
  };
  if (!at_end() && text_[pos_] == '-') ++pos_;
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
  // 1e999 has the right form but no double can hold it.
  if (ec != std::errc() || end != text_.data() + pos_) fail_at(start, "number out of range");
  return value;
}

// Matches by prefix only: of `nullx` it takes null and leaves the x to whatever reads next.
std::string_view Reader::read_literal() {
  for (std::string_view word : {"true", "false", "null"}) {
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return word;
    }
  }
  fail("expected value");
}

// Moves past nothing but whitespace when no n stands there, so the caller can go on to read the
// real value.
bool Reader::take_null() {
  if (peek() != 'n') return false;
  if (read_literal() != "null") fail("expected value");
  return true;
}

std::string Reader::text() {
  if (peek() != '"') wrong_type("a string");
  return read_string();
}

double Reader::number() {
  const char c = peek();
  if (c != '-' && (c < '0' || c > '9')) wrong_type("f64");
  return read_number();
}

// The first pass checks the form and finds the end; the digits are then parsed again, as a double
// holds every whole number exactly only up to 2^53 and would turn 9007199254740993 into
// 9007199254740992. `1.0` and `1e3` are refused, and so is 9223372036854775808, one above the
// largest int64.
std::int64_t Reader::integer() {
  const char c = peek();
  if (c != '-' && (c < '0' || c > '9')) wrong_type("i64");
  const std::size_t start = pos_;
  read_number();
  const std::string_view lexeme = text_.substr(start, pos_ - start);
  if (lexeme.find_first_of(".eE") != std::string_view::npos) {
    fail_at(start, "invalid type: floating point `" + std::string(lexeme) + "`, expected i64");
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  if (ec != std::errc() || end != lexeme.data() + lexeme.size()) {
    fail_at(start, "invalid value: integer `" + std::string(lexeme) + "`, expected i64");
  }
  return value;
}

bool Reader::boolean() {
  const char c = peek();
  if (c != 't' && c != 'f') wrong_type("a boolean");
  return read_literal() == "true";
}

std::optional<std::string> Reader::optional_text() {
  if (take_null()) return std::nullopt;
  return text();
}

std::vector<std::string> Reader::text_list() {
  std::vector<std::string> items;
  read_array("a sequence", [&] { items.push_back(text()); });
  return items;
}

unsigned Reader::read_hex4() {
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

unsigned Reader::read_escaped_code_point() {
  const std::size_t start = pos_ - 2;  // the backslash of the escape
  const unsigned first = read_hex4();
  if (first >= 0xDC00 && first <= 0xDFFF)
    fail_unicode_at(start, "lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) return first;
  if (text_.substr(pos_, 2) != "\\u") fail_unicode_at(start, "unexpected end of hex escape");
  pos_ += 2;
  const unsigned second = read_hex4();
  if (second < 0xDC00 || second > 0xDFFF)
    fail_unicode_at(start, "lone leading surrogate in hex escape");
  return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

// Writes 1 to 4 UTF-8 bytes, with 6 bits in each byte after the first: 0xE9 gives 0xC3 0xA9. The
// largest surrogate pair yields 0x10FFFF, so four bytes are enough.
void Reader::append_code_point(std::string& out, unsigned cp) {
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

// Dropped values still go through the same scanners, so a syntax error in one is reported. The
// depth limit bounds the recursion, which would otherwise use as much stack as the text nests.
void Reader::skip_value(int depth) {
  if (depth > kMaxDepth) fail("recursion limit exceeded");
  switch (peek()) {
    case '{':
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

nlohmann::json Reader::any_value(int depth) {
  const char c = peek();
  // Only containers are held to the limit: a scalar inside the deepest one allowed still reads.
  if ((c == '{' || c == '[') && depth > kMaxDepth) fail("recursion limit exceeded");
  if (c == '{') {
    auto object = nlohmann::json::object();
    read_object("map", [&](const std::string& key, std::size_t key_end) {
      // Refused here, as the assignment below would silently replace the earlier value.
      if (object.contains(key)) fail_at(key_end, "duplicate field `" + key + "`");
      object[key] = any_value(depth + 1);
    });
    return object;
  }
  if (c == '[') {
    auto array = nlohmann::json::array();
    read_array("sequence", [&] { array.push_back(any_value(depth + 1)); });
    return array;
  }
  if (c == '"') return read_string();
  if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = read_literal();
    if (word == "null") return nullptr;
    return word == "true";
  }
  if (c != '-' && (c < '0' || c > '9')) {
    at_end() ? fail("EOF while parsing a value") : fail("expected value");
  }
  const std::size_t start = pos_;
  const double number = read_number();
  const std::string_view lexeme = text_.substr(start, pos_ - start);
  // Whole numbers stay exact while they fit: negative ones as int64, others as uint64, so
  // 18446744073709551615 is kept. One more than that falls through to the double.
  if (lexeme.find_first_of(".eE") == std::string_view::npos) {
    const char* first = lexeme.data();
    const char* last = first + lexeme.size();
    if (lexeme.front() == '-') {
      std::int64_t value = 0;
      if (const auto [end, ec] = std::from_chars(first, last, value); ec == std::errc()) {
        return value;
      }
    } else {
      std::uint64_t value = 0;
      if (const auto [end, ec] = std::from_chars(first, last, value); ec == std::errc()) {
        return value;
      }
    }
  }
  return number;
}

// Ends in a throw. A scalar is read first so that it can be quoted: text() on 12 reports "integer
// `12`, expected a string", while a malformed scalar fails with its own syntax error. Arrays and
// objects are named without being read. As `start` is taken before peek() skips whitespace,
// callers must have peeked already.
void Reader::wrong_type(std::string_view expected) {
  const std::size_t start = pos_;
  std::string found;
  const char c = peek();
  if (c == '"') {
    found = "string " + json_quoted(read_string());
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    read_number();
    const std::string_view lexeme = text_.substr(start, pos_ - start);
    const bool integer = lexeme.find_first_of(".eE") == std::string_view::npos;
    found = (integer ? "integer `" : "floating point `") + std::string(lexeme) + "`";
  } else if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = read_literal();
    found = word == "null" ? "null" : "boolean `" + std::string(word) + "`";
  } else if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    at_end() ? fail("EOF while parsing a value") : fail("expected value");
  }
  fail_at(start, "invalid type: " + found + ", expected " + std::string(expected));
}

}  // namespace base::json
