/*
 * Looks up page commands by name, runs them on the thread their mode calls for and turns each
 * result into a single reply. dispatch_command moves the arguments and the reply into the chosen
 * queue, and `answer` serialises the outcome there. The read_value overloads check one JSON
 * argument each and word their errors with the describing helpers, which share a fixed phrasing.
 */
#include "app/dispatcher.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <limits>
#include <stdexcept>

#include "app/runtime.hpp"

namespace app {

using nlohmann::json;

void CommandTable::add(Command command) {
  // Copied first because `command` is moved from below, while the error text still needs the name.
  std::string name = command.name;
  // A second command under a taken name would silently take the first one's place.
  if (!commands_.try_emplace(name, std::move(command)).second) {
    throw std::logic_error("the command " + name + " is registered twice");
  }
}

// The pointer stays valid while the table lives, since later insertions do not move a map's
// elements. Queued jobs hold on to it, so the table must outlive them.
const Command* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(std::string(name));
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> names;
  names.reserve(commands_.size());
  for (const auto& [name, command] : commands_) names.push_back(name);
  // The hash map has no defined order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

namespace {

void answer(Reply& reply, const base::Result<ReplyValue>& result) {
  if (!result) {
    reply.reject(json(result.error().message).dump());
    return;
  }
  try {
    // Serialising comes before resolve is entered, so when it throws, the reply is still
    // unanswered and can be rejected.
    reply.resolve(result.value().dump());
  } catch (const json::exception& e) {
    // Text that is not valid UTF-8 cannot be serialised; the serialiser says why.
    reply.reject(json(std::string(e.what())).dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace

// `ctx` is captured by reference for queued work, so it must stay alive until that work has run.
bool dispatch_command(const CommandTable& table, const std::string& name, json args,
                      CommandContext& ctx, std::shared_ptr<Reply> reply) {
  const Command* command = table.find(name);
  if (command == nullptr) return false;
  if (command->mode == Mode::Sync) {
    auto result = command->run(std::move(args), ctx);
    answer(*reply, result);
    // Freeing a large reply (the clip list of a big library) takes tens of milliseconds;
    // the UI thread hands the page its answer meanwhile.
    boost::asio::post(ctx.runtime.workers, [freed = std::move(result)] {});
    return true;
  }
  if (command->mode == Mode::Background) {
    // Equal requests share a key and do not stop each other, while a change of arguments does.
    // nlohmann::json sorts object keys, so {"b":1,"a":2} and {"a":2,"b":1} give the same text.
    // Invalid UTF-8 is replaced here instead of throwing.
    auto key = name + args.dump(-1, ' ', false, json::error_handler_t::replace);
    ctx.runtime.background.submit(
        std::move(key), [command, args = std::move(args), &ctx,
                         reply = std::move(reply)](std::stop_token stop) mutable {
          // A context of its own gives this job its stop token; the shared one has none to signal.
          CommandContext job{ctx.app, ctx.registry, ctx.hub, ctx.runtime, std::move(stop)};
          answer(*reply, command->run(std::move(args), job));
        });
    return true;
  }
  auto& pool = command->mode == Mode::Render ? ctx.runtime.renders : ctx.runtime.workers;
  boost::asio::post(pool,
                    [command, args = std::move(args), &ctx, reply = std::move(reply)]() mutable {
                      answer(*reply, command->run(std::move(args), ctx));
                    });
  return true;
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The number 5 where text is wanted gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

std::string argument_failure(std::string_view key, std::string_view command,
                             std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(description);
}

base::Result<std::string> read_value(const arg::Text&, const json& v, CommandContext&) {
  if (!v.is_string()) return base::fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// Whole numbers are accepted too: 3 becomes 3.0.
base::Result<double> read_value(const arg::Number&, const json& v, CommandContext&) {
  if (!v.is_number()) return base::fail(invalid_type(v, "f64"));
  return v.get<double>();
}

base::Result<std::uint64_t> read_value(const arg::UInt&, const json& v, CommandContext&) {
  // The JSON parser stores non-negative integers as unsigned. So -1 reaches the next test and is
  // an invalid value, whereas 3.0 is a float and an invalid type.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer())
    return base::fail("invalid value: " + describe_json_value(v) + ", expected u64");
  return base::fail(invalid_type(v, "u64"));
}

base::Result<std::int64_t> read_value(const arg::Int&, const json& v, CommandContext&) {
  // Must come before the general integer test, which is also true for unsigned values. Without the
  // range check 9223372036854775808, one above the maximum, would turn negative in the cast.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return base::fail("invalid value: " + describe_json_value(v) + ", expected i64");
    }
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return base::fail(invalid_type(v, "i64"));
}

base::Result<std::vector<std::string>> read_value(const arg::TextList&, const json& v,
                                                  CommandContext&) {
  if (!v.is_array()) return base::fail(invalid_type(v, "a sequence"));
  std::vector<std::string> items;
  items.reserve(v.size());
  for (const auto& item : v) {
    // One bad item fails the whole list: ["a", 5] reports the 5 and returns no items. An empty
    // array is a valid, empty list.
    if (!item.is_string()) return base::fail(invalid_type(item, "a string"));
    items.push_back(item.get<std::string>());
  }
  return items;
}

base::Result<Channel> read_value(const arg::ChannelArg&, const json& v, CommandContext& ctx) {
  return ctx.app.open_channel(v);
}

}  // namespace app
