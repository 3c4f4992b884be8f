#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

// The scrubbing copy of a source video: its picture at most `kLines` high, every frame a
// keyframe, so a paused seek or a reverse step decodes one small frame. It is written in
// pieces of `kPieceSeconds`, each a whole file announced to the page ("scrubbing-copy-piece")
// once written, so the part made already serves seeks while the rest is made; the pieces are
// joined into one file at the end. Copies are kept in "scrubbing-copy-cache" under the
// application data directory across runs, within `kCacheLimitBytes`, the least recently
// used removed first.
namespace video::scrubbing_copy {

inline constexpr int kLines = 270;
inline constexpr int kPieceSeconds = 30;
inline constexpr std::string_view kPieceEvent = "scrubbing-copy-piece";
inline constexpr std::string_view kCacheDir = "scrubbing-copy-cache";
inline constexpr std::uintmax_t kCacheLimitBytes = std::uintmax_t{8} << 30;

struct ScrubbingCopy {
  std::string path;
};

void to_json(nlohmann::ordered_json& out, const ScrubbingCopy& copy);

// A piece of a copy being made: a whole file with the stretch [start_sec, end_sec] of the
// source, at the source's own times.
struct CopyPiece {
  std::string path;
  double start_sec = 0;
  double end_sec = 0;
};

using PieceListener = std::function<void(const CopyPiece&)>;

// The pieces the encoder's list names (lines "name,start,end", the k-th for the k-th piece
// file in `dir`), from the `first`-th on; a line not ended yet is still being written.
std::vector<CopyPiece> listed_pieces(std::string_view list, const std::filesystem::path& dir,
                                     std::size_t first);

// The copy's file name without its extension: the source's cache key, the nanoseconds of
// its modification time and the copy's form, so a source written again (even within the
// same second, at the same size) never gets the copy of its earlier content.
base::Result<std::string> copy_key(const std::filesystem::path& source);

// Encodes the copy of `source` in pieces in a work directory beside `copy`, telling
// `on_piece` of each once it is written, then joins them under the work name and renames
// that into place; a failed or stopped encode leaves no file.
base::Result<void> encode(const std::filesystem::path& source, const std::filesystem::path& copy,
                          std::stop_token stop = {}, const PieceListener& on_piece = {});

// The kept copy of `source` (its use renewed), else one made now at the lowest priority,
// its pieces announced to the page as they are written; a stop ends the encode and removes
// its work files. After a new copy, the cache is brought back within its limit.
base::Result<ScrubbingCopy> ensure_scrubbing_copy(app::AppHandle& app,
                                                  const std::filesystem::path& source,
                                                  std::stop_token stop = {});

// The copy of `source` when one is kept already; nothing is made, renewed or created.
std::optional<std::filesystem::path> kept_copy(const app::AppHandle& app,
                                               const std::filesystem::path& source);

// Removes the least recently used copies (the oldest modification time: each use renews
// it) until the copies in `dir` take at most `limit` bytes; `keep` is never removed.
void evict_least_recent(const std::filesystem::path& dir, std::uintmax_t limit,
                        const std::filesystem::path& keep = {});

// At start-up: removes the work files and pieces of copies an earlier run did not finish and
// brings the cache within its limit. A missing directory is no failure.
void tidy_cache(const std::filesystem::path& data_dir);

// "ensure_scrubbing_copy", in the background lane: a request for another source (another
// video opened) or closing the video stops it.
void register_commands(app::CommandTable& table);

}  // namespace video::scrubbing_copy
