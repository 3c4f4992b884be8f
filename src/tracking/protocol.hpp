#pragma once

// The lines between the studio and quorvane-tracker: the records that travel inside them,
// the builders of command lines and the reader of event lines.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace tracking::protocol {

// A rectangle as fractions of the displayed frame, origin top left.
struct NormBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// Finite, 0 < w,h <= 1.5 and -0.5 < x,y < 1.5: a box may reach half a frame past the picture.
bool is_valid_box(const NormBox& box);

struct VideoInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  double duration_sec = 0;
  bool rotated = false;
  double decode_width = 0;
};

struct DetectResult {
  std::optional<std::string> id;
  bool ok = false;
  std::string method;
  NormBox box;
  std::optional<double> roi_side;
  std::optional<double> score;
  double frame_time_sec = 0;
  double ms = 0;
  VideoInfo video;
};

struct WireSample {
  std::string o;
  double t = 0;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double c = 0;
};

// The event kinds the studio understands; objects such as `policy` are kept as the
// tracker wrote them.
namespace event {
struct Ready {
  std::uint32_t protocol = 0;
  std::uint32_t pid = 0;
  std::uint32_t max_objects = 0;
  nlohmann::ordered_json policy;
};
struct Pong {
  std::uint32_t pid = 0;
};
struct Warm {
  double ms = 0;
};
struct Detect {
  DetectResult result;
};
struct Started {
  std::string id;
  double seed_time_sec = 0;
  double fps = 0;
  std::uint32_t stride = 0;
  double decode_width = 0;
  double decode_height = 0;
  bool rotated = false;
  std::uint32_t objects = 0;
  nlohmann::ordered_json policy;
};
struct Samples {
  std::string id;
  std::vector<WireSample> samples;
};
struct Ended {
  std::string id;
  std::string object;
  double time_sec = 0;
  std::string reason;
};
struct Throttled {
  std::string id;
  double tracked_to_sec = 0;
};
struct Resumed {
  std::string id;
};
struct Done {
  std::string id;
  std::string reason;
  std::optional<double> tracked_to_sec;
};
struct Error {
  std::optional<std::string> id;
  std::string code;
  std::string message;
};
}  // namespace event

using TrackerEvent = std::variant<event::Ready, event::Pong, event::Warm, event::Detect,
                                  event::Started, event::Samples, event::Ended, event::Throttled,
                                  event::Resumed, event::Done, event::Error>;

// ---- requests from the page -----------------------------------------------------

struct TrackObjectArg {
  std::string id;
  NormBox box;
};

struct TrackArgs {
  std::optional<std::string> track_id;
  std::string video;
  double start_sec = 0;
  std::optional<double> end_sec;
  std::optional<double> lookahead_sec;
  std::vector<TrackObjectArg> objects;
  std::optional<nlohmann::ordered_json> policy;  // never null: null means not given
  std::optional<std::uint32_t> stride_override;
};

struct Click {
  double x = 0;
  double y = 0;
};

struct DetectArgs {
  std::string video;
  double time_sec = 0;
  Click click;
};

inline constexpr std::size_t kMaxObjects = 4;
inline constexpr std::string_view kWarmupLine = R"({"cmd":"warmup"})";

// ---- lines ------------------------------------------------------------------------

std::string track_line(const std::string& track_id, const TrackArgs& request);
std::string detect_line(const std::string& detect_id, const DetectArgs& request);
std::string cancel_line(const std::string& track_id);
std::string playhead_line(double time_sec);

// Unicode white space removed from both ends, or from the end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);

// One line of the tracker's standard output; the failure text says what was wrong.
base::Result<TrackerEvent> parse_event(std::string_view line);

// ---- the page's form --------------------------------------------------------------

nlohmann::ordered_json detect_result_json(const DetectResult& result);
// "event" first, then the kind's fields in their order; unset optional fields are null.
nlohmann::ordered_json event_json(const TrackerEvent& event);

}  // namespace tracking::protocol
