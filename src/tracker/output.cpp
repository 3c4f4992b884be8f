/*
 * Turns events into lines of JSON on standard output and reads typed fields out of parsed
 * commands. Events built as JSON objects and batches of ready-made rows both end in emitLine,
 * whose lock keeps lines from different threads whole. The field readers give none for a missing
 * key or a wrong type instead of throwing, and parseBox builds on them.
 */
#include "tracker/output.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex gOutLock;
}

void emitLine(const std::string& text) {
  std::lock_guard lock(gOutLock);
  // The flush sends each event at once, since main makes stdout fully buffered. With SIGPIPE
  // ignored there, a reader that has gone shows up here as a failed write, which ends the process.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0)
    _exit(0);
}

void emitJson(const ojson& event) {
  // Invalid UTF-8 is replaced, where the default handler would throw; line breaks inside strings
  // are escaped, so an event stays on one line.
  emitLine(event.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

void emitError(const std::optional<std::string>& id, const std::string& code,
               const std::string& message) {
  ojson e{{"event", "error"}};
  if (id) e["id"] = *id;
  e["code"] = code;
  e["message"] = message;
  emitJson(e);
}

std::string jstr(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ojson boxDict(double x, double y, double w, double h) {
  return ojson{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

std::optional<NormBox> parseBox(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto x = numberOf(v, "x"), y = numberOf(v, "y"), w = numberOf(v, "w"), h = numberOf(v, "h");
  if (!x || !y || !w || !h) return std::nullopt;
  // Comparisons fail for not-a-number, so such a box is refused too.
  if (!(*w > 0 && *w <= 1.5 && *h > 0 && *h <= 1.5 && *x > -0.5 && *x < 1.5 && *y > -0.5 &&
        *y < 1.5))
    return std::nullopt;
  return NormBox{*x, *y, *w, *h};
}

namespace {
// Rows must already be JSON text, as they are joined unescaped: "[1]" and "[2]" become [[1],[2]].
// An empty batch sends nothing.
void flushRows(const char* head, const char* key, const std::string& id,
               std::vector<std::string>& rows) {
  if (rows.empty()) return;
  std::string line =
      std::string("{\"event\":\"") + head + "\",\"id\":" + jstr(id) + ",\"" + key + "\":[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) line += ',';
    line += rows[i];
  }
  line += "]}";
  emitLine(line);
  rows.clear();
}
}  // namespace

void flushSamples(const std::string& id, std::vector<std::string>& rows) {
  flushRows("samples", "samples", id, rows);
}

void flushTrace(const std::string& id, std::vector<std::string>& rows) {
  flushRows("trace", "rows", id, rows);
}

double nowMs() {
  // Monotonic, so only differences between two readings mean anything.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void logLine(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::fprintf(stderr, "[tracker] %s", buf);
  std::fflush(stderr);
}

std::optional<std::string> textOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> numberOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}
