/*
 * Builds clip records as JSON text and puts them on disk as a test's clip library, one folder per
 * clip with a meta.json inside. A test makes the text with meta_text, changing keys as needed,
 * stores it with write_clip and later reads files back whole to compare them.
 */
#pragma once

// Small clip libraries written at test time.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace clip_fixtures {

// A record with the 13 required keys; `extra` keys are added or replace them.
inline std::string meta_text(
    const std::string& id, const nlohmann::ordered_json& extra = nlohmann::ordered_json::object()) {
  // The times agree with each other: the pause at 12.0 in the source is 2.0 after the start at
  // 10.0, and the 5.0 seconds of source plus a 3.0 second freeze make the 8.0 of durationSec.
  nlohmann::ordered_json meta = {{"id", id},
                                 {"name", "Clip " + id},
                                 {"createdAt", "2026-03-01T10:00:00.000Z"},
                                 {"durationSec", 8.0},
                                 {"sourceDisplayName", "match.mp4"},
                                 {"sourceRef", "/videos/match.mp4"},
                                 {"sourceStartSec", 10.0},
                                 {"sourceEndSec", 15.0},
                                 {"sourcePausePointSec", 12.0},
                                 {"clipPausePointSec", 2.0},
                                 {"videoFile", "clip.mp4"},
                                 {"thumbnailFile", "thumbnail.jpg"},
                                 {"hasDrawings", false}};
  // A replaced key keeps its place and a new one goes to the end. A null value is stored as null;
  // it does not remove the key.
  for (const auto& [key, value] : extra.items()) meta[key] = value;
  return meta.dump(2);
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Returns an empty string if the file cannot be opened, so a missing file looks the same as an
// empty one.
inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// root/<dir>/meta.json
inline void write_clip(const std::filesystem::path& root, const std::string& dir,
                       const std::string& text) {
  write_file(root / dir / "meta.json", text);
}

}  // namespace clip_fixtures
