#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/json_file.hpp"
#include "app/result.hpp"

// Strict readers of stored records: required keys, exact types, known keys given twice
// refused, unknown keys skipped. Read from file text, a failure names the line and
// column where reading stopped; read from a bridge argument (already parsed), it does not.
namespace app::record {

// What the parsed value alone no longer tells: where each value ended and which keys of
// an object were given twice (the value keeps the last one, as the bridge does).
struct Layout {
  std::map<std::string, std::size_t> end_of;  // by value path
  std::map<std::string, std::vector<std::pair<std::string, std::size_t>>>
      repeated;  // by object path
  std::vector<std::size_t> line_starts;

  // " at line L column C" for a count of bytes read.
  std::string at(std::size_t offset) const;
};

struct Document {
  nlohmann::json value;
  Layout layout;
};

// One JSON value; white space may follow it, anything else is a syntax failure.
Result<Document> parse_document(std::string_view text);

// A value being read, with its path in the text's layout (no layout for an argument).
struct Node {
  const nlohmann::json& value;
  std::string path;
  const Layout* layout = nullptr;

  Node member(std::string_view key, const nlohmann::json& child) const;
  Node element(std::size_t index, const nlohmann::json& child) const;
  // Where this value ended, as a suffix for a failure text; empty without a layout.
  std::string where() const;
};

// Reads one object field by field; the first failure sticks and finish() returns it.
// A required key that is absent is reported only after the whole object was read, the
// first in the order the fields were asked for.
class ObjectReader {
 public:
  ObjectReader(const Node& node, std::string_view expected);

  void required(std::string_view key, std::string& out);
  // Absent or null: no value.
  void optional(std::string_view key, std::optional<std::string>& out);
  // Absent: `out` keeps its default; null is a wrong type.
  void defaulted(std::string_view key, std::string& out);
  void defaulted(std::string_view key, bool& out);
  void defaulted(std::string_view key, std::int64_t& out);

  // An array of records, each element read by `read` (Node -> Result<T>). Absent: a
  // failure when required, else `out` stays empty; null is a wrong type.
  template <class T, class Read>
  void records(std::string_view key, std::vector<T>& out, Read read, bool required) {
    const nlohmann::json* value = find(key, required);
    if (value == nullptr) return;
    const Node list = node_.member(key, *value);
    if (!value->is_array()) return fail_at(list, invalid(*value, "a sequence"));
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
      Result<T> item = read(list.element(i, (*value)[i]));
      if (!item) {
        error_ = item.error().message;
        return;
      }
      out.push_back(std::move(item).value());
    }
  }

  Result<void> finish();

 private:
  const nlohmann::json* find(std::string_view key, bool required);
  void fail_at(const Node& at, std::string description);
  static std::string invalid(const nlohmann::json& value, std::string_view expected);

  Node node_;
  std::optional<std::string> error_;
  std::optional<std::string> first_missing_;
};

// The record a state file holds: a missing file is the default record; a file that
// exists but cannot be read or parsed fails with `failure` and the reason. `read` takes a
// Node and answers Result<T>.
template <class T, class Read>
Result<T> load_state_record(const std::filesystem::path& file, Read read,
                            std::string_view failure) {
  auto text = read_state_file(file);
  if (!text) return fail(std::string(failure) + text.error().message);
  if (!text->has_value()) return T{};
  auto doc = parse_document(**text);
  if (!doc) return fail(std::string(failure) + doc.error().message);
  Result<T> record = read(Node{doc->value, "", &doc->layout});
  if (!record) return fail(std::string(failure) + record.error().message);
  return record;
}

// Writes the record's JSON as a state file; a failure is `failure` and the reason.
inline Result<void> save_state_record(const std::filesystem::path& file,
                                      const nlohmann::ordered_json& value,
                                      std::string_view failure) {
  auto written = write_state_file(file, value);
  if (!written) return fail(std::string(failure) + written.error().message);
  return {};
}

// Reads a command argument by the same rules (no line or column).
template <class T, class Read>
auto argument_reader(Read read) {
  return [read](const nlohmann::json& value) -> Result<T> {
    return read(Node{value, "", nullptr});
  };
}

}  // namespace app::record
