/*
 * Builds the text in one string while a stack of open brackets supplies commas and indentation.
 * Each value first passes before_value(), which starts a new line for an array element but not for
 * a value whose key has just been written. An error does not stop the writing; finish() reports it
 * instead of the text.
 */
#include "base/pretty_json.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace base::json {

void PrettyWriter::key(std::string_view name) {
  separate();
  append_string(name);
  out_ += ": ";
  after_key_ = true;
}

void PrettyWriter::text(std::string_view value) {
  before_value();
  if (first_invalid_utf8(value) != std::string_view::npos) set_error("text is not valid UTF-8");
  append_string(value);
}

void PrettyWriter::number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    set_error("number is not finite");
    out_ += "null";
    return;
  }
  // Room enough for the longest shortest form of a double, 24 characters as in
  // -2.2250738585072014e-308.
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  out_ += digits;
  // 5 comes out as "5" and becomes "5.0"; a form with an exponent, such as 1e+22, already reads as
  // floating point.
  if (digits.find_first_of(".e") == std::string_view::npos) out_ += ".0";
}

void PrettyWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void PrettyWriter::null() {
  before_value();
  out_ += "null";
}

base::Result<std::string> PrettyWriter::finish() {
  if (error_) return base::fail(*error_);
  return std::move(out_);
}

void PrettyWriter::open(char bracket, bool is_array) {
  before_value();
  out_ += bracket;
  levels_.push_back({is_array, true});
}

void PrettyWriter::close(char bracket) {
  // The level is popped before the new line, so the bracket lines up with the line that opened it:
  // two levels deep, elements stand at 4 spaces and the bracket at 2.
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) newline();
  out_ += bracket;
}

// Elements of an array go on lines of their own, like the keys of an object.
void PrettyWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!levels_.empty() && levels_.back().is_array) separate();
}

void PrettyWriter::separate() {
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  newline();
}

void PrettyWriter::newline() {
  out_ += '\n';
  out_.append(2 * levels_.size(), ' ');
}

// Only the quotation mark, the backslash and control characters are escaped.
void PrettyWriter::append_string(std::string_view value) {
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

void PrettyWriter::set_error(std::string message) {
  if (!error_) error_ = std::move(message);
}

}  // namespace base::json
