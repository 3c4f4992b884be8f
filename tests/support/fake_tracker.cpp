// A stand-in for quorvane-tracker that speaks its line protocol with canned answers, so
// the studio's side of the pipe is tested without the real detector.
//
//   fake_tracker [answer|crash|hang|deaf|garbage]
//
// answer   detects answer at once ("default-box" for a click right of the middle, an error
//          for a time past 1000 s, silence for a time of exactly 999 s); a track with endSec
//          runs to its end at once, one without runs until cancelled (a track id beginning
//          "silent" ignores its cancel)
// crash    like answer, but exits with status 3 at its first detect or track
// hang     reads every line and answers nothing
// deaf     never reads its input
// garbage  like answer, with unreadable lines, a trace line and stray events before each
//          answer
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

std::string mode = "answer";
std::string running_track;

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void write_event(const json& event) { write_line(event.dump()); }

void write_garbage() {
  if (mode != "garbage") return;
  write_line("not json at all");
  write_line("");
  write_line(R"({"event":"trace","id":"x","rows":[]})");
  write_line(R"({"event":"warm","ms":1}{"event":"warm","ms":2})");
  write_line(R"({"event":"done","id":"nobody","reason":"all-ended"})");
  write_line("{\"event\":\"error\",\"code\":\"bad-request\",\"message\":\"\xff\xfe\"}");
}

json video_info() {
  return {{"width", 1280},    {"height", 720},    {"fps", 25},
          {"durationSec", 4}, {"rotated", false}, {"decodeWidth", 0}};
}

void detect(const json& cmd) {
  const std::string id = cmd.value("id", "");
  const double time = cmd.value("timeSec", 0.0);
  const double x = cmd["click"].value("x", 0.0);
  const double y = cmd["click"].value("y", 0.0);
  if (time == 999) return;
  write_garbage();
  if (time > 1000) {
    write_event({{"event", "error"},
                 {"id", id},
                 {"code", "decode-failed"},
                 {"message", "could not decode a frame at that time"}});
    return;
  }
  // Keys in an order of the tracker's own; the studio must put them in its order.
  json e = {{"video", video_info()}, {"ms", 12.5}, {"frameTimeSec", time},
            {"event", "detect"},     {"ok", true}, {"id", id}};
  if (x <= 0.5) {
    e["method"] = "person-detected";
    e["box"] = {{"h", 0.2}, {"w", 0.05}, {"x", x - 0.025}, {"y", y - 0.1}};
    e["roiSide"] = 0.25;
    e["score"] = 0.5;
  } else {
    e["method"] = "default-box";
    e["box"] = {{"h", 0.16}, {"w", 0.06}, {"x", x - 0.03}, {"y", y - 0.08}};
  }
  write_event(e);
}

void end_running(const std::string& reason) {
  if (running_track.empty()) return;
  write_event({{"event", "done"},
               {"id", running_track},
               {"reason", reason},
               {"trackedToSec", 1.0},
               {"recoveries", 0}});
  running_track.clear();
}

void track(const json& cmd) {
  const std::string id = cmd.value("id", "");
  end_running("cancelled");
  write_garbage();
  const double start = cmd.value("startSec", 0.0);
  write_event({{"event", "started"},
               {"id", id},
               {"seedTimeSec", start},
               {"fps", 25.0},
               {"stride", 1},
               {"decodeWidth", 0},
               {"decodeHeight", 0},
               {"rotated", false},
               {"objects", cmd["objects"].size()},
               {"policy", {{"confidenceMin", 0.3}}},
               {"seeds", json::array()}});
  std::string rows;
  for (const auto& object : cmd["objects"]) {
    char row[400];
    const auto& b = object["box"];
    std::snprintf(row, sizeof row,
                  R"({"o":%s,"t":%.4f,"x":%.5f,"y":%.5f,"w":%.5f,"h":%.5f,"c":%.3f})",
                  object["id"].dump().c_str(), start, b["x"].get<double>(), b["y"].get<double>(),
                  b["w"].get<double>(), b["h"].get<double>(), 0.9);
    rows += (rows.empty() ? "" : ",") + std::string(row);
  }
  write_line(R"({"event":"samples","id":)" + json(id).dump() + R"(,"samples":[)" + rows + "]}");
  if (!cmd.contains("endSec")) {
    running_track = id;
    return;
  }
  const double end = cmd["endSec"].get<double>();
  for (const auto& object : cmd["objects"]) {
    write_event({{"event", "ended"},
                 {"id", id},
                 {"object", object["id"]},
                 {"timeSec", end},
                 {"reason", "clip-end"}});
  }
  write_event({{"event", "done"},
               {"id", id},
               {"reason", "end-of-range"},
               {"trackedToSec", end},
               {"recoveries", 2}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) mode = argv[1];
  std::fputs("[tracker] ready   \r\n", stderr);
  std::fflush(stderr);
  write_line(R"({"event":"ready","protocol":1,"pid":)" + std::to_string(::getpid()) +
             R"(,"maxObjects":4,"policy":{}})");
  if (mode == "deaf") {
    while (true) ::pause();
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (mode == "hang") continue;
    json cmd = json::parse(line, nullptr, false);
    if (!cmd.is_object()) {
      write_event({{"event", "error"}, {"code", "bad-request"}, {"message", "not a JSON object"}});
      continue;
    }
    const std::string name = cmd.value("cmd", "");
    if (mode == "crash" && (name == "detect" || name == "track")) return 3;
    if (name == "warmup") {
      write_event({{"event", "warm"}, {"ms", 3.25}});
    } else if (name == "detect") {
      detect(cmd);
    } else if (name == "track") {
      track(cmd);
    } else if (name == "cancel") {
      if (cmd.value("id", "") == running_track && running_track.rfind("silent", 0) != 0) {
        end_running("cancelled");
      }
    } else if (name == "playhead") {
      std::fprintf(stderr, "[tracker] playhead %s\n", cmd["timeSec"].dump().c_str());
      std::fflush(stderr);
    } else {
      write_event({{"event", "error"},
                   {"code", "bad-request"},
                   {"message", "unknown cmd " + (name.empty() ? std::string("(none)") : name)}});
    }
  }
  return 0;
}
