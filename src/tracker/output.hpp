// Everything the tracker writes on standard output goes through these helpers, so lines from
// its several threads never interleave.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using ojson = nlohmann::ordered_json;

struct NormBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// Writes one line and flushes; the process ends at once when standard output fails.
void emitLine(const std::string& text);
void emitJson(const ojson& event);
void emitError(const std::optional<std::string>& id, const std::string& code,
               const std::string& message);
std::string jstr(const std::string& text);
ojson boxDict(double x, double y, double w, double h);
std::optional<NormBox> parseBox(const nlohmann::json& value);
void flushSamples(const std::string& trackId, std::vector<std::string>& rows);
void flushTrace(const std::string& trackId, std::vector<std::string>& rows);
double nowMs();
// One "[tracker] " line on standard error.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text of a JSON value when it is a string.
std::optional<std::string> textOf(const nlohmann::json& object, const char* key);
std::optional<double> numberOf(const nlohmann::json& object, const char* key);
