#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"

namespace video {
class ThumbnailJobRegistry;
}
namespace tracking {
class TrackerHub;
}

namespace app {

struct Runtime;

// Sync: on the UI thread. Async: on the workers. Render: long renders and frame jobs on
// their own pool, so short commands never wait behind them. Background: work nobody waits
// for, in the runtime's background lane, keyed by its arguments (a request with other
// arguments stops it; its handler sees the stop in `CommandContext::stop`).
enum class Mode { Sync, Async, Render, Background };

// The values the shell supplies to handlers besides the JSON arguments.
struct CommandContext {
  AppHandle& app;
  video::ThumbnailJobRegistry& registry;
  tracking::TrackerHub& hub;
  Runtime& runtime;
  // Requested when a background command's work is no longer wanted; never for the others.
  std::stop_token stop = {};
};

// The one-shot answer to a page request; safe to call from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

// Reply values keep the key order of each record's serialiser.
using ReplyValue = nlohmann::ordered_json;

struct Command {
  std::string name;
  Mode mode = Mode::Sync;
  // Reads the arguments in order and runs the handler; the JSON is the reply value. The
  // arguments are the command's own, so a reader may move large values out of them.
  std::function<base::Result<ReplyValue>(nlohmann::json args, CommandContext& ctx)> run;
};

class CommandTable {
 public:
  // Throws std::logic_error for a name already in the table: a fault of the program's own
  // table, so its first start shows it.
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, Command> commands_;
};

// Answers a request for a known command and returns true; returns false, answering
// nothing, for an unknown name. Asynchronous commands return at once.
bool dispatch_command(const CommandTable& table, const std::string& name, nlohmann::json args,
                      CommandContext& ctx, std::shared_ptr<Reply> reply);

std::string command_not_found_text(std::string_view name);

// ---- argument kinds -------------------------------------------------------------

namespace arg {

struct Text {
  using type = std::string;
  std::string key;
};
struct Number {
  using type = double;
  std::string key;
};
struct UInt {
  using type = std::uint64_t;
  std::string key;
};
struct Int {
  using type = std::int64_t;
  std::string key;
};
struct TextList {
  using type = std::vector<std::string>;
  std::string key;
};
// A channel the page passes for streamed messages.
struct ChannelArg {
  using type = Channel;
  std::string key;
};
// A record read by its owner's reading rules; the reader's error text is the description.
// The reader may move values out of the argument (large overlay payloads are not copied).
template <class T>
struct Record {
  using type = T;
  std::string key;
  std::function<base::Result<T>(nlohmann::json&)> read;
};
// Missing and null both mean "not given".
template <class Spec>
struct Optional {
  using type = std::optional<typename Spec::type>;
  Spec inner;
};

inline Text text(std::string key) { return {std::move(key)}; }
inline Number number(std::string key) { return {std::move(key)}; }
inline UInt uint(std::string key) { return {std::move(key)}; }
inline Int integer(std::string key) { return {std::move(key)}; }
inline TextList text_list(std::string key) { return {std::move(key)}; }
inline ChannelArg channel(std::string key) { return {std::move(key)}; }
template <class T, class Reader>
Record<T> record(std::string key, Reader read) {
  return {std::move(key), std::move(read)};
}
template <class Spec>
Optional<Spec> optional(Spec inner) {
  return {std::move(inner)};
}

}  // namespace arg

// Reader descriptions of a value that has the wrong type or range.
std::string describe_json_value(const nlohmann::json& value);
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string argument_failure(std::string_view key, std::string_view command,
                             std::string_view description);

base::Result<std::string> read_value(const arg::Text&, const nlohmann::json& v, CommandContext&);
base::Result<double> read_value(const arg::Number&, const nlohmann::json& v, CommandContext&);
base::Result<std::uint64_t> read_value(const arg::UInt&, const nlohmann::json& v, CommandContext&);
base::Result<std::int64_t> read_value(const arg::Int&, const nlohmann::json& v, CommandContext&);
base::Result<std::vector<std::string>> read_value(const arg::TextList&, const nlohmann::json& v,
                                                  CommandContext&);
base::Result<Channel> read_value(const arg::ChannelArg&, const nlohmann::json& v,
                                 CommandContext& ctx);
template <class T>
base::Result<T> read_value(const arg::Record<T>& spec, nlohmann::json& v, CommandContext&) {
  return spec.read(v);
}

namespace detail {

template <class Spec>
const std::string& key_of(const Spec& spec) {
  return spec.key;
}
template <class Spec>
const std::string& key_of(const arg::Optional<Spec>& spec) {
  return key_of(spec.inner);
}

template <class Spec>
base::Result<typename Spec::type> read_arg(const Spec& spec, nlohmann::json& args,
                                           std::string_view command, CommandContext& ctx) {
  const auto it = args.is_object() ? args.find(spec.key) : args.end();
  if (!args.is_object() || it == args.end()) {
    return base::fail(
        argument_failure(spec.key, command,
                         "command " + std::string(command) + " missing required key " + spec.key));
  }
  auto value = read_value(spec, *it, ctx);
  if (!value) return base::fail(argument_failure(spec.key, command, value.error().message));
  return value;
}

template <class Spec>
base::Result<std::optional<typename Spec::type>> read_arg(const arg::Optional<Spec>& spec,
                                                          nlohmann::json& args,
                                                          std::string_view command,
                                                          CommandContext& ctx) {
  const auto it = args.is_object() ? args.find(spec.inner.key) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null()) {
    return std::optional<typename Spec::type>{};
  }
  auto value = read_arg(spec.inner, args, command, ctx);
  if (!value) return value.error();
  return std::optional<typename Spec::type>{std::move(value).value()};
}

template <class T>
ReplyValue to_reply_value(T&& value) {
  if constexpr (std::is_same_v<std::decay_t<T>, ReplyValue>) {
    return std::forward<T>(value);
  } else {
    return ReplyValue(std::forward<T>(value));
  }
}

template <class T>
base::Result<ReplyValue> to_reply(base::Result<T> result) {
  if (!result) return result.error();
  return to_reply_value(std::move(result).value());
}

inline base::Result<ReplyValue> to_reply(base::Result<void> result) {
  if (!result) return result.error();
  return ReplyValue(nullptr);
}

template <class T>
base::Result<ReplyValue> to_reply(base::Result<std::optional<T>> result) {
  if (!result) return result.error();
  if (!result.value()) return ReplyValue(nullptr);
  return to_reply_value(std::move(*result.value()));
}

}  // namespace detail

// Builds a command whose arguments are read in the given order, stopping at the first
// one that cannot be read; the handler is called as handler(ctx, values...).
template <class Handler, class... Specs>
Command make_command(std::string name, Mode mode, Handler handler, Specs... specs) {
  auto run = [name, handler = std::move(handler), specs = std::make_tuple(std::move(specs)...)](
                 nlohmann::json args, CommandContext& ctx) -> base::Result<ReplyValue> {
    std::tuple<std::optional<typename Specs::type>...> slots;
    std::optional<base::Error> failure;
    auto read_one = [&](auto& slot, const auto& spec) {
      auto value = detail::read_arg(spec, args, name, ctx);
      if (!value) {
        failure = value.error();
        return false;
      }
      slot.emplace(std::move(value).value());
      return true;
    };
    std::apply(
        [&](const auto&... spec) {
          std::apply([&](auto&... slot) { (void)(true && ... && read_one(slot, spec)); }, slots);
        },
        specs);
    if (failure) return *failure;
    return std::apply(
        [&](auto&... slot) { return detail::to_reply(handler(ctx, std::move(*slot)...)); }, slots);
  };
  return Command{std::move(name), mode, std::move(run)};
}

}  // namespace app
