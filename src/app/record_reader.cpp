/*
 * Parses JSON text into a value and a layout of byte offsets, then reads typed fields with errors
 * that give line and column. parse_document runs the SAX parser over CountingIterators, whose
 * shared count tells the Builder where each value ends. A Node's path is the key into that layout,
 * so Builder and Node must spell paths alike. ObjectReader keeps its first error and skips later
 * reads, so callers learn the outcome from finish.
 */
#include "app/record_reader.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>

#include "app/dispatcher.hpp"

namespace app::record {

using nlohmann::json;

namespace {

// Counts the bytes the parser has taken, so each parse event knows where it is.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  // Shared by all copies, because the parser advances its own copy while the Builder reads the
  // count.
  std::size_t* taken_;
};

// Keeps a slash inside a key from reading as a path separator: "a/b" becomes "a~1b". Escaping "~"
// as well keeps the key "~1", written "~01", apart from the key "/".
std::string escape_key(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// Limits the containers open at once: the 256th nested array is accepted, the 257th refused.
constexpr std::size_t max_depth = 256;

// Builds the value without recursion and records the layout as it goes.
class Builder {
 public:
  Builder(Document& doc, std::string_view text, const std::size_t& taken)
      : doc_(doc), text_(text), taken_(taken) {}

  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v), number_end()); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v), number_end()); }
  bool number_float(json::number_float_t v, const json::string_t&) {
    return put(json(v), number_end());
  }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t&) { return false; }  // never produced by JSON text
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    Frame& top = stack_.back();
    // A repeated key is noted, not refused: its value replaces the earlier one, and
    // ObjectReader::find fails only when that field is asked for. The offset lies just past the
    // key's closing quote.
    if (!top.seen.insert(k).second) doc_.layout.repeated[top.path].emplace_back(k, taken_);
    top.pending_key = std::move(k);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    std::string message = e.what();
    // Drops the library's prefix with its own position, since Layout::at adds one below.
    const auto colon = message.find(": ");
    if (colon != std::string::npos) message.erase(0, colon + 2);
    // The parser's "last read" echoes text back since its last string or number: noise.
    const auto echo = message.find("; last read: '");
    if (echo != std::string::npos) {
      // The echoed text may hold quotes itself, so its end is searched from the back. "invalid
      // literal; last read: 'ab'; expected ']'" becomes "invalid literal; expected ']'"; with no
      // expected part, the last quote ends the echo.
      auto close = message.rfind("'; expected");
      if (close == std::string::npos || close < echo) close = message.rfind('\'');
      message.erase(echo, close + 1 - echo);
    }
    error_ = message + doc_.layout.at(position);
    return false;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Frame {
    // Points into the document's tree. It stays valid because a parent gets no new elements while
    // a child is open, so no array growth can move the child.
    json* container;
    std::string path;
    std::string pending_key;
    std::set<std::string> seen;
  };

  // Places a value in its parent and answers where it went and its path.
  std::pair<json*, std::string> place(json value) {
    if (stack_.empty()) {
      doc_.value = std::move(value);
      return {&doc_.value, ""};
    }
    Frame& top = stack_.back();
    if (top.container->is_object()) {
      json& slot = (*top.container)[top.pending_key];
      slot = std::move(value);
      return {&slot, top.path + "/" + escape_key(top.pending_key)};
    }
    // Taken before the push, so counting starts at 0: the 7 in {"a":[5,7]} gets the path "/a/1".
    const std::size_t index = top.container->size();
    top.container->push_back(std::move(value));
    return {&top.container->back(), top.path + "/" + std::to_string(index)};
  }

  // The parser has looked one byte past a number unless the text ended there.
  std::size_t number_end() const {
    if (taken_ == 0 || taken_ > text_.size()) return taken_;
    const char last = text_[taken_ - 1];
    // In "[12,3]" the count is 4 after the 12, as the comma was looked at, so the end is 3. In the
    // bare text "12" the last byte taken is a digit and the count 2 stands.
    const bool in_number = (last >= '0' && last <= '9') || last == '.' || last == 'e' ||
                           last == 'E' || last == '+' || last == '-';
    return in_number ? taken_ : taken_ - 1;
  }

  bool put(json value) { return put(std::move(value), taken_); }
  bool put(json value, std::size_t end) {
    auto [slot, path] = place(std::move(value));
    doc_.layout.end_of[path] = end;
    return true;
  }
  bool open(json empty) {
    // No stored record nests deeply; a runaway text would only cost memory and time.
    if (stack_.size() >= max_depth) {
      error_ = "JSON nesting is too deep" + doc_.layout.at(taken_);
      return false;
    }
    auto [slot, path] = place(std::move(empty));
    stack_.push_back(Frame{slot, std::move(path), {}, {}});
    return true;
  }
  bool close() {
    // The count already includes the closing bracket, so an error about a container points at its
    // end.
    doc_.layout.end_of[stack_.back().path] = taken_;
    stack_.pop_back();
    return true;
  }

  Document& doc_;
  std::string_view text_;
  const std::size_t& taken_;
  std::vector<Frame> stack_;
  std::optional<std::string> error_;
};

}  // namespace

std::string Layout::at(std::size_t offset) const {
  const auto after =
      std::upper_bound(line_starts.begin(), line_starts.end(), offset == 0 ? 0 : offset - 1);
  const std::size_t line = static_cast<std::size_t>(std::distance(line_starts.begin(), after));
  const std::size_t start = line == 0 ? 0 : line_starts[line - 1];
  return " at line " + std::to_string(std::max<std::size_t>(line, 1)) + " column " +
         std::to_string(offset - start);
}

Result<Document> parse_document(std::string_view text) {
  Document doc;
  doc.layout.line_starts.push_back(0);
  // Filled before parsing, because the Builder's errors already turn offsets into lines.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') doc.layout.line_starts.push_back(i + 1);
  }
  std::size_t taken = 0;
  Builder builder(doc, text, taken);
  const CountingIterator first(text.data(), &taken);
  const CountingIterator last(text.data() + text.size(), &taken);
  // By default sax_parse also refuses anything but whitespace after the first value.
  const bool ok = json::sax_parse(first, last, &builder);
  if (!ok) return fail(builder.error().value_or("unreadable JSON text"));
  return doc;
}

// Must build the path just as Builder::place does, or where() finds no position.
Node Node::member(std::string_view key, const json& child) const {
  return Node{child, path + "/" + escape_key(key), layout};
}

Node Node::element(std::size_t index, const json& child) const {
  return Node{child, path + "/" + std::to_string(index), layout};
}

std::string Node::where() const {
  // Without a layout or a recorded path the message simply carries no position.
  if (layout == nullptr) return "";
  const auto it = layout->end_of.find(path);
  return it == layout->end_of.end() ? "" : layout->at(it->second);
}

ObjectReader::ObjectReader(const Node& node, std::string_view expected) : node_(node) {
  // The error set here makes find return before it looks up any key.
  if (!node.value.is_object()) fail_at(node, invalid(node.value, expected));
}

std::string ObjectReader::invalid(const json& value, std::string_view expected) {
  return invalid_type(value, expected);
}

void ObjectReader::fail_at(const Node& at, std::string description) {
  if (!error_) error_ = std::move(description) + at.where();
}

const json* ObjectReader::find(std::string_view key, bool required) {
  if (error_) return nullptr;
  // Checked before the lookup, since the tree holds just the last of the repeated values. Without
  // a layout, repeats cannot be noticed.
  if (node_.layout != nullptr) {
    const auto repeated = node_.layout->repeated.find(node_.path);
    if (repeated != node_.layout->repeated.end()) {
      for (const auto& [name, offset] : repeated->second) {
        if (name == key) {
          error_ = "duplicate field `" + name + "`" + node_.layout->at(offset);
          return nullptr;
        }
      }
    }
  }
  const auto it = node_.value.find(key);
  if (it == node_.value.end()) {
    // Remembered apart from error_, so later fields are still read and a wrong type or a duplicate
    // among them is reported first.
    if (required && !first_missing_) first_missing_ = std::string(key);
    return nullptr;
  }
  return &*it;
}

void ObjectReader::required(std::string_view key, std::string& out) {
  const json* value = find(key, true);
  if (value == nullptr) return;
  if (!value->is_string()) return fail_at(node_.member(key, *value), invalid(*value, "a string"));
  out = value->get<std::string>();
}

void ObjectReader::optional(std::string_view key, std::optional<std::string>& out) {
  const json* value = find(key, false);
  // A null reads as absent here and leaves `out` as it was.
  if (value == nullptr || value->is_null()) return;
  if (!value->is_string()) return fail_at(node_.member(key, *value), invalid(*value, "a string"));
  out = value->get<std::string>();
}

// The caller puts the default into `out` beforehand; only an absent key keeps it, while an
// explicit null fails as a wrong type.
void ObjectReader::defaulted(std::string_view key, std::string& out) {
  const json* value = find(key, false);
  if (value == nullptr) return;
  if (!value->is_string()) return fail_at(node_.member(key, *value), invalid(*value, "a string"));
  out = value->get<std::string>();
}

void ObjectReader::defaulted(std::string_view key, bool& out) {
  const json* value = find(key, false);
  if (value == nullptr) return;
  if (!value->is_boolean()) return fail_at(node_.member(key, *value), invalid(*value, "a boolean"));
  out = value->get<bool>();
}

void ObjectReader::defaulted(std::string_view key, std::int64_t& out) {
  const json* value = find(key, false);
  if (value == nullptr) return;
  const Node at = node_.member(key, *value);
  // The parser stores non-negative integers as unsigned, so these need the upper bound check:
  // 9223372036854775808 is refused. Negative ones take the signed path below, and 5.0 is a float
  // and fails there.
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail_at(at, "invalid value: " + describe_json_value(*value) + ", expected i64");
    }
    out = static_cast<std::int64_t>(value->get<std::uint64_t>());
    return;
  }
  if (!value->is_number_integer()) return fail_at(at, invalid(*value, "i64"));
  out = value->get<std::int64_t>();
}

Result<void> ObjectReader::finish() {
  // A recorded error goes before a missing field: with "a" and "b" required as strings, {"b":5}
  // reports the type of "b", not the missing "a".
  if (error_) return fail(*error_);
  if (first_missing_) return fail("missing field `" + *first_missing_ + "`" + node_.where());
  return {};
}

}  // namespace app::record
