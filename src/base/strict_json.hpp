#pragma once

// A strict pull reader of JSON text that knows where it stands, so a record reader can
// refuse duplicate keys and name the line and column of the first problem.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/utf8.hpp"

namespace base::json {

// The first problem found; reading stops there.
struct ReadError {
  std::string message;
  std::size_t offset;
  // The text is not valid Unicode (bad UTF-8, a lone surrogate escape) rather than bad JSON.
  bool invalid_unicode = false;
};

// The description with " at line L column C" of the offset appended.
std::string describe_read_error(std::string_view text, const ReadError& error);

// Text as a JSON string literal, for descriptions.
std::string json_quoted(std::string_view text);

inline constexpr int kMaxDepth = 128;

// Every read either returns the value or throws ReadError; the record readers catch it
// at their boundary and turn it into an error value.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  [[noreturn]] void fail_at(std::size_t offset, std::string message) const;
  [[noreturn]] void fail(std::string message) const { fail_at(pos_, std::move(message)); }
  [[noreturn]] void fail_unicode_at(std::size_t offset, std::string message) const;

  void skip_ws();
  bool at_end() const { return pos_ >= text_.size(); }
  char peek();
  std::size_t pos() const { return pos_; }

  std::string read_string();

  double read_number();

  // One of true, false or null; the caller has seen its first letter.
  std::string_view read_literal();

  bool take_null();

  // Reads an object, calling on_key(key, offset after the key) with the reader on the
  // value; returns the offset of the closing brace.
  template <class OnKey>
  std::size_t read_object(std::string_view expected, OnKey&& on_key) {
    if (peek() != '{') wrong_type(expected);
    ++pos_;
    if (peek() == '}') return pos_++;
    while (true) {
      if (peek() != '"')
        at_end() ? fail("EOF while parsing an object") : fail("key must be a string");
      std::string key = read_string();
      const std::size_t key_end = pos_;
      if (peek() != ':') at_end() ? fail("EOF while parsing an object") : fail("expected `:`");
      ++pos_;
      peek();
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
  void skip_value(int depth = 0);

  // Any JSON value as a tree, nested at most kMaxDepth deep, no key twice in one object.
  // Integers stay integers (signed when negative) while they fit 64 bits.
  nlohmann::json any_value(int depth = 0);

  // Fails with a description of the value that stands where `expected` was wanted.
  [[noreturn]] void wrong_type(std::string_view expected);

  std::string text();
  double number();
  // A JSON integer within the signed 64-bit range; a fraction or exponent is a wrong type.
  std::int64_t integer();
  bool boolean();
  std::optional<std::string> optional_text();
  std::vector<std::string> text_list();

 private:
  unsigned read_hex4();

  unsigned read_escaped_code_point();

  static void append_code_point(std::string& out, unsigned cp);

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads the fields of one record kind: each known key at most once, unknown keys
// skipped, and the required keys checked in declaration order at the closing brace.
template <std::size_t N, class OnField>
void read_fields(Reader& in, std::string_view expected, const std::array<std::string_view, N>& keys,
                 const std::array<bool, N>& required, OnField&& on_field) {
  std::bitset<N> seen;
  const std::size_t close =
      in.read_object(expected, [&](const std::string& key, std::size_t key_end) {
        const auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
          in.skip_value();
          return;
        }
        const auto index = static_cast<std::size_t>(it - keys.begin());
        if (seen[index]) in.fail_at(key_end, "duplicate field `" + key + "`");
        seen[index] = true;
        on_field(index);
      });
  for (std::size_t i = 0; i < N; ++i) {
    if (required[i] && !seen[i]) in.fail_at(close, "missing field `" + std::string(keys[i]) + "`");
  }
}

// One whole record from text by `read` (Reader& -> T): valid UTF-8, one value, only
// white space after it; a failure names its line and column.
template <class T, class Read>
base::Result<T> read_document(std::string_view text, Read read) {
  try {
    Reader in(text);
    if (const auto bad = first_invalid_utf8(text); bad != std::string_view::npos) {
      in.fail_unicode_at(bad, "invalid UTF-8");
    }
    if (in.at_end()) in.fail("EOF while parsing a value");
    T record = read(in);
    in.skip_ws();
    if (!in.at_end()) in.fail("trailing characters");
    return record;
  } catch (const ReadError& error) {
    return base::fail(describe_read_error(text, error));
  }
}

// A command argument (already parsed by the bridge) read by the same rules; a failure
// carries no position, since the page's text is not at hand.
template <class T, class Read>
base::Result<T> read_argument(const nlohmann::json& value, Read read) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  try {
    Reader in(text);
    return read(in);
  } catch (const ReadError& error) {
    return base::fail(error.message);
  }
}

}  // namespace base::json
