#pragma once

// A writer of pretty JSON text in the order the caller gives: two-space indentation, one
// key or array element per line, ": " after a key, "[]" for an empty array, no final
// newline. The first value that has no JSON form (text that is not UTF-8, a number that
// is not finite) makes finish() fail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace base::json {

class PrettyWriter {
 public:
  void begin_object() { open('{', false); }
  void end_object() { close('}'); }
  void begin_array() { open('[', true); }
  void end_array() { close(']'); }

  void key(std::string_view name);
  void text(std::string_view value);
  // Shortest text that reads back to the same value; whole values keep ".0".
  void number(double value);
  void boolean(bool value);
  void null();
  void optional_text(const std::optional<std::string>& value) { value ? text(*value) : null(); }

  base::Result<std::string> finish();

 private:
  struct Level {
    bool is_array;
    bool empty;
  };

  void open(char bracket, bool is_array);
  void close(char bracket);
  void before_value();
  void separate();
  void newline();
  void append_string(std::string_view value);
  void set_error(std::string message);

  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
  std::optional<std::string> error_;
};

}  // namespace base::json
