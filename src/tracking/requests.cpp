/*
 * Turns a command's JSON arguments into typed requests and checks their values, as two separate
 * steps. The readers look at presence and type: a helper that meets a bad value throws Refused,
 * which read_request turns into a failed result. The validate functions then look at ranges,
 * counts and repeated ids and stop at the first broken rule. A request that reads well can still
 * fail there, so a caller needs both steps, in this order.
 */
#include "tracking/requests.hpp"

#include <cmath>
#include <limits>

#include "app/dispatcher.hpp"

namespace tracking::protocol {

namespace {

using nlohmann::json;

struct Refused {
  std::string description;
};

[[noreturn]] void refuse(std::string description) { throw Refused{std::move(description)}; }

const json& map_of(const json& value) {
  if (!value.is_object()) refuse(app::invalid_type(value, "a map"));
  return value;
}

// Null and absent both give a null pointer; otherwise the pointer leads into the object and is
// valid as long as the object is unchanged.
const json* field(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

const json& required(const json& object, const char* key) {
  const json* value = field(object, key);
  if (value == nullptr) refuse("missing field `" + std::string(key) + "`");
  return *value;
}

std::string text_of(const json& v) {
  if (!v.is_string()) refuse(app::invalid_type(v, "a string"));
  return v.get<std::string>();
}

double number_of(const json& v) {
  if (!v.is_number()) refuse(app::invalid_type(v, "f64"));
  return v.get<double>();
}

std::uint32_t u32_of(const json& v) {
  // The two refusals tell a wrong type from a wrong value: 1.5 is not an integer at all, while -1
  // and 4294967296 are integers outside the range of u32.
  if (!v.is_number_integer()) refuse(app::invalid_type(v, "u32"));
  if (!v.is_number_unsigned() ||
      v.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    refuse("invalid value: " + app::describe_json_value(v) + ", expected u32");
  }
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

// The reader runs when a value is present, so an optional key of the wrong type refuses the
// request instead of counting as not given.
template <class T, class Read>
std::optional<T> optional_of(const json& object, const char* key, Read read) {
  const json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  return read(*value);
}

NormBox box_of(const json& value) {
  const json& b = map_of(value);
  return NormBox{number_of(required(b, "x")), number_of(required(b, "y")),
                 number_of(required(b, "w")), number_of(required(b, "h"))};
}

TrackObjectArg object_of(const json& value) {
  const json& o = map_of(value);
  return TrackObjectArg{text_of(required(o, "id")), box_of(required(o, "box"))};
}

// The helpers report by throwing, so they must be called inside read for their refusal to become a
// result.
template <class T, class Read>
base::Result<T> read_request(const json& value, Read read) {
  try {
    return read(map_of(value));
  } catch (const Refused& refused) {
    return base::fail(refused.description);
  }
}

}  // namespace

base::Result<TrackArgs> read_track_args(const json& value) {
  return read_request<TrackArgs>(value, [](const json& r) {
    TrackArgs args;
    args.track_id = optional_of<std::string>(r, "trackId", text_of);
    args.video = text_of(required(r, "video"));
    args.start_sec = number_of(required(r, "startSec"));
    args.end_sec = optional_of<double>(r, "endSec", number_of);
    args.lookahead_sec = optional_of<double>(r, "lookaheadSec", number_of);
    const json& objects = required(r, "objects");
    // Without this check the loop would also walk the values of a JSON object. An empty array
    // passes here and is refused by validate.
    if (!objects.is_array()) refuse(app::invalid_type(objects, "a sequence"));
    for (const json& object : objects) args.objects.push_back(object_of(object));
    if (const json* policy = field(r, "policy")) args.policy = nlohmann::ordered_json(*policy);
    args.stride_override = optional_of<std::uint32_t>(r, "strideOverride", u32_of);
    return args;
  });
}

base::Result<DetectArgs> read_detect_args(const json& value) {
  return read_request<DetectArgs>(value, [](const json& r) {
    const json& click = map_of(required(r, "click"));
    return DetectArgs{text_of(required(r, "video")), number_of(required(r, "timeSec")),
                      Click{number_of(required(click, "x")), number_of(required(click, "y"))}};
  });
}

base::Result<void> validate(const TrackArgs& request) {
  // The length is counted in bytes, so 96 ASCII letters fit but 96 accented ones do not. An absent
  // id passes; start_track then makes one.
  if (request.track_id && (request.track_id->empty() || request.track_id->size() > 96)) {
    return base::fail("Invalid tracking id.");
  }
  if (!std::isfinite(request.start_sec) || request.start_sec < 0) {
    return base::fail("Invalid tracking start time.");
  }
  // Comparisons with NaN are false, so the second test alone would let a NaN end through. An end
  // equal to the start is refused.
  if (request.end_sec &&
      (!std::isfinite(*request.end_sec) || *request.end_sec <= request.start_sec)) {
    return base::fail("Tracking end must be after its start.");
  }
  if (request.objects.empty() || request.objects.size() > kMaxObjects) {
    return base::fail("Tracking supports 1 to " + std::to_string(kMaxObjects) + " objects.");
  }
  for (std::size_t i = 0; i < request.objects.size(); ++i) {
    const auto& object = request.objects[i];
    // An empty id counts as repeated from the outset. Otherwise each id is compared with those
    // before it: for a, b, a the third object matches the first and is refused.
    bool repeated = object.id.empty();
    for (std::size_t k = 0; k < i && !repeated; ++k) repeated = request.objects[k].id == object.id;
    if (repeated) return base::fail("Every tracking object needs a unique id.");
    if (!is_valid_box(object.box))
      return base::fail("A tracking object has an invalid selection box.");
  }
  return {};
}

base::Result<void> validate(const DetectArgs& request) {
  if (!std::isfinite(request.time_sec) || request.time_sec < 0) {
    return base::fail("Invalid time for player detection.");
  }
  // Both edges belong to the video: 0 and 1 pass, 1.01 does not.
  const auto inside = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
  if (!inside(request.click.x) || !inside(request.click.y)) {
    return base::fail("The click must be inside the video.");
  }
  return {};
}

}  // namespace tracking::protocol
