/*
 * Turns track, detect, cancel and playhead requests into one-line JSON commands, and tracker
 * events into JSON objects for the page. Commands are built in a key-sorted type and pass through
 * one compact dump, while the page's objects keep the order in which their fields are assigned.
 * std::visit picks the EventFields overload for an event's kind, and that overload fills an object
 * owned by event_json. A detection result goes through the same field writer whether it travels
 * inside an event or alone. The builders write boxes as given; is_valid_box is a separate test for
 * callers.
 */
#include "tracking/protocol.hpp"

#include <algorithm>
#include <cmath>

namespace tracking::protocol {

namespace {

// Command objects are std::map-backed, so every object, nested ones included, comes out
// with its keys in ascending byte order.
using SortedJson = nlohmann::json;

// Indent -1 keeps the value on one line, and line breaks inside strings come out escaped, so one
// command stays one line. Invalid UTF-8, for instance in a path, becomes the replacement character
// instead of making dump throw.
std::string compact(const SortedJson& value) {
  return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

SortedJson box_json(const NormBox& box) {
  return SortedJson{{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}};
}

}  // namespace

bool is_valid_box(const NormBox& b) {
  const bool finite =
      std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h);
  return finite && b.w > 0 && b.w <= 1.5 && b.h > 0 && b.h <= 1.5 && b.x > -0.5 && b.x < 1.5 &&
         b.y > -0.5 && b.y < 1.5;
}

std::string track_line(const std::string& track_id, const TrackArgs& request) {
  SortedJson line{{"cmd", "track"},
                  {"id", track_id},
                  {"video", request.video},
                  {"startSec", request.start_sec}};
  // Without a value the lookahead is 20 seconds; given ones are held to 1..60, so 0.2 becomes 1
  // and 90 becomes 60.
  double lookahead = request.lookahead_sec.value_or(20.0);
  if (lookahead < 1) lookahead = 1;
  if (lookahead > 60) lookahead = 60;
  line["lookaheadSec"] = lookahead;
  SortedJson objects = SortedJson::array();
  // Sorting affects keys only: the array keeps the objects in the request's order.
  for (const auto& object : request.objects) {
    objects.push_back(SortedJson{{"box", box_json(object.box)}, {"id", object.id}});
  }
  line["objects"] = std::move(objects);
  // Optional settings that were not given leave their key out of the command, unlike the page's
  // form, which writes null.
  if (request.end_sec) line["endSec"] = *request.end_sec;
  // The policy arrives with its keys in the page's order; converting it to the sorted type
  // reorders them at every depth.
  if (request.policy) line["policy"] = SortedJson(*request.policy);
  if (request.stride_override) line["strideOverride"] = *request.stride_override;
  return compact(line);
}

std::string detect_line(const std::string& detect_id, const DetectArgs& request) {
  return compact(SortedJson{{"cmd", "detect"},
                            {"id", detect_id},
                            {"video", request.video},
                            {"timeSec", request.time_sec},
                            {"click", {{"x", request.click.x}, {"y", request.click.y}}}});
}

std::string cancel_line(const std::string& track_id) {
  return compact(SortedJson{{"cmd", "cancel"}, {"id", track_id}});
}

std::string playhead_line(double time_sec) {
  return compact(SortedJson{{"cmd", "playhead"}, {"timeSec", time_sec}});
}

// ---- the page's form --------------------------------------------------------------

namespace {

using Json = nlohmann::ordered_json;

// Keeps the key present with null when there is no value, so the page sees the same set of fields
// each time.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json ordered_box(const NormBox& box) {
  return Json{{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}};
}

Json video_json(const VideoInfo& v) {
  return Json{{"width", v.width},     {"height", v.height},
              {"fps", v.fps},         {"durationSec", v.duration_sec},
              {"rotated", v.rotated}, {"decodeWidth", v.decode_width}};
}

// Adds to an existing object rather than returning a new one, so an "event" key written earlier
// stays in front.
void append_detect_fields(Json& out, const DetectResult& r) {
  out["id"] = or_null(r.id);
  out["ok"] = r.ok;
  out["method"] = r.method;
  out["box"] = ordered_box(r.box);
  out["roiSide"] = or_null(r.roi_side);
  out["score"] = or_null(r.score);
  out["frameTimeSec"] = r.frame_time_sec;
  out["ms"] = r.ms;
  out["video"] = video_json(r.video);
}

Json sample_json(const WireSample& s) {
  return Json{{"o", s.o}, {"t", s.t}, {"x", s.x}, {"y", s.y}, {"w", s.w}, {"h", s.h}, {"c", s.c}};
}

// Holds a reference, so the temporary visitor writes straight into the caller's object. There is
// no catch-all overload: a new kind in TrackerEvent does not compile until it gets its own.
struct EventFields {
  Json& out;

  void operator()(const event::Ready& e) {
    out["event"] = "ready";
    out["protocol"] = e.protocol;
    out["pid"] = e.pid;
    out["maxObjects"] = e.max_objects;
    out["policy"] = e.policy;
  }
  void operator()(const event::Pong& e) {
    out["event"] = "pong";
    out["pid"] = e.pid;
  }
  void operator()(const event::Warm& e) {
    out["event"] = "warm";
    out["ms"] = e.ms;
  }
  void operator()(const event::Detect& e) {
    out["event"] = "detect";
    append_detect_fields(out, e.result);
  }
  void operator()(const event::Started& e) {
    out["event"] = "started";
    out["id"] = e.id;
    out["seedTimeSec"] = e.seed_time_sec;
    out["fps"] = e.fps;
    out["stride"] = e.stride;
    out["decodeWidth"] = e.decode_width;
    out["decodeHeight"] = e.decode_height;
    out["rotated"] = e.rotated;
    out["objects"] = e.objects;
    out["policy"] = e.policy;
  }
  void operator()(const event::Samples& e) {
    out["event"] = "samples";
    out["id"] = e.id;
    // Starting from an explicit array makes an empty batch come out as [] and not as null.
    Json samples = Json::array();
    for (const auto& s : e.samples) samples.push_back(sample_json(s));
    out["samples"] = std::move(samples);
  }
  void operator()(const event::Ended& e) {
    out["event"] = "ended";
    out["id"] = e.id;
    out["object"] = e.object;
    out["timeSec"] = e.time_sec;
    out["reason"] = e.reason;
  }
  void operator()(const event::Throttled& e) {
    out["event"] = "throttled";
    out["id"] = e.id;
    out["trackedToSec"] = e.tracked_to_sec;
  }
  void operator()(const event::Resumed& e) {
    out["event"] = "resumed";
    out["id"] = e.id;
  }
  void operator()(const event::Done& e) {
    out["event"] = "done";
    out["id"] = e.id;
    out["reason"] = e.reason;
    out["trackedToSec"] = or_null(e.tracked_to_sec);
  }
  void operator()(const event::Error& e) {
    out["event"] = "error";
    out["id"] = or_null(e.id);
    out["code"] = e.code;
    out["message"] = e.message;
  }
};

}  // namespace

// Gives the same fields as a detect event but without the "event" key.
nlohmann::ordered_json detect_result_json(const DetectResult& result) {
  Json out = Json::object();
  append_detect_fields(out, result);
  return out;
}

nlohmann::ordered_json event_json(const TrackerEvent& event) {
  Json out = Json::object();
  std::visit(EventFields{out}, event);
  return out;
}

}  // namespace tracking::protocol
