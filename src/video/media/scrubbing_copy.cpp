/*
 * Makes a small, all-keyframe copy of a video with two ffmpeg runs, one encoding numbered pieces
 * and one joining them by stream copy, and caches the result by a key of the source. A request
 * goes from the key to a cache lookup, and only on a miss to the encode, a second look at the key
 * and an eviction. The work directory carries the state between the runs: the CSV list polled for
 * announcements is read again for the join's durations. File name endings decide what eviction
 * counts and what the start-up tidy removes.
 */
#include "video/media/scrubbing_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/leftovers.hpp"
#include "base/sidecar.hpp"
#include "base/utf8.hpp"
#include "video/media/playback_proxy.hpp"
#include "video/render/media_paths.hpp"

namespace video::scrubbing_copy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnwanted = "The scrubbing copy is no longer wanted";
// Part of each key: if the encoder settings change and this does not, copies made with the former
// settings are still found and served.
constexpr std::string_view kForm = "-scrub2";
constexpr std::string_view kCopyExtension = ".mp4";
// Such a name does not end in ".mp4", so evict_least_recent neither counts nor removes it.
constexpr std::string_view kWorkExtension = ".mp4.tmp";
constexpr std::string_view kPiecesExtension = ".pieces";
constexpr std::string_view kListName = "pieces.csv";
constexpr std::string_view kJoinName = "join.txt";
constexpr std::string_view kNotPrepared = "Could not prepare this video for playback";

base::Result<fs::path> cache_dir(const app::AppHandle& app) {
  auto data = app.app_data_dir();
  if (!data) {
    return base::fail("Could not resolve application data directory: " + data.error().message);
  }
  const auto dir = *data / kCacheDir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    return base::fail("Could not create scrubbing copy cache directory " + paths::path_text(dir) +
                      ": " + ec.message());
  }
  return dir;
}

bool ends_with(std::string_view text, std::string_view end) {
  // The comparison is strict, so a name that is nothing but the extension does not match.
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

std::string read_text(const fs::path& file) {
  // A file that cannot be opened reads as empty text, which listed_pieces turns into no pieces.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string piece_name(std::size_t index) {
  std::array<char, 32> name{};
  // Must number as the "%05d" of piece_pattern does, since paths are rebuilt from the index: 7
  // gives "piece00007.mp4".
  std::snprintf(name.data(), name.size(), "piece%05zu.mp4", index);
  return name.data();
}

// The piece files' name pattern for the encoder, which numbers them where the pattern says
// "%05d": a "%" of the directory itself is doubled.
std::string piece_pattern(const fs::path& dir) {
  std::string pattern;
  // Joining with an empty name ends the path in a separator, so the piece name can follow as plain
  // text.
  for (const char c : paths::tool_path(dir / "")) {
    pattern += c;
    if (c == '%') pattern += '%';
  }
  return pattern + "piece%05d.mp4";
}

// Follows the encoder's list of finished pieces: each line is written once its piece file
// is closed.
class PieceWatch {
 public:
  PieceWatch(fs::path dir, const PieceListener& on_piece)
      : dir_(std::move(dir)), list_(dir_ / kListName), on_piece_(on_piece) {}

  // Runs on each poll of the encoder and once after it. The list is read again only when its size
  // has changed, and `announced_` skips the pieces already told. If the list grows between the
  // size check and the read, the next look reads it again without repeating a piece.
  void look() {
    if (!on_piece_) return;
    std::error_code ec;
    const auto size = fs::file_size(list_, ec);
    // Until the encoder has created the list, the size query fails and there is nothing to tell.
    if (ec || size == seen_bytes_) return;
    seen_bytes_ = size;
    for (const auto& piece : listed_pieces(read_text(list_), dir_, announced_)) {
      on_piece_(piece);
      ++announced_;
    }
  }

 private:
  fs::path dir_;
  // Initialised from `dir_`, so it has to stay declared after it.
  fs::path list_;
  // Held by reference: the listener must outlive the watch.
  const PieceListener& on_piece_;
  std::uintmax_t seen_bytes_ = 0;
  std::size_t announced_ = 0;
};

base::Result<void> encode_pieces(const fs::path& source, const fs::path& dir, std::stop_token stop,
                                 const PieceListener& on_piece) {
  auto command = base::sidecar::make_command("ffmpeg");
  if (!command) return base::fail("Could not start the video processor");
  if (base::first_invalid_utf8(dir.native()) != std::string::npos) {
    return base::fail("Invalid working file path");
  }
  // The source's loop filter is skipped and the picture scaled the cheap way: invisible at
  // this size, and decoding the source is most of the work. Every frame a keyframe with the
  // decoder-friendly tuning: a seek decodes one small frame. No sound: the source keeps it.
  command->args = {
      "-y",
      "-skip_loop_filter",
      "all",
      "-i",
      paths::tool_path(source),
      "-map",
      "0:v:0",
      "-an",
      "-sn",
      "-dn",
      "-vf",
      std::string("scale=-2:'min(") + std::to_string(kLines) + ",ih)':flags=fast_bilinear",
      "-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-tune",
      "fastdecode",
      "-g",
      "1",
      "-crf",
      "28",
      "-pix_fmt",
      "yuv420p",
      "-f",
      "segment",
      "-segment_time",
      std::to_string(kPieceSeconds),
      "-segment_format",
      "mp4",
      "-segment_format_options",
      "movflags=+faststart",
      "-segment_list",
      paths::tool_path(dir / kListName),
      "-segment_list_type",
      "csv",
      piece_pattern(dir)};
  // Opening never waits for it: seeks go to the source until its pieces are there.
  command->background = true;
  PieceWatch watch(dir, on_piece);
  auto run =
      base::sidecar::run(*command, std::nullopt, std::move(stop), [&watch] { watch.look(); });
  // A stop, a crash and a non-zero exit share one message here; ensure_scrubbing_copy tells a stop
  // apart by asking the token.
  if (!run || run->ending != base::sidecar::Ending::Exited || run->exit_code != 0) {
    return base::fail(std::string(kNotPrepared));
  }
  // Pieces listed after the last poll, the final one among them, would otherwise go unannounced.
  watch.look();
  return {};
}

// The pieces joined by stream copy, each placed after the one before by its listed length
// (their own times are the source's, which the join would otherwise count twice).
base::Result<void> join_pieces(const fs::path& dir, const fs::path& copy, std::stop_token stop) {
  const auto pieces = listed_pieces(read_text(dir / kListName), dir, 0);
  if (pieces.empty()) return base::fail(std::string(kNotPrepared));
  std::string join;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::array<char, 64> line{};
    // A piece listed from 30.0 to 60.04 gives "duration 30.040000".
    std::snprintf(line.data(), line.size(), "duration %.6f\n",
                  pieces[i].end_sec - pieces[i].start_sec);
    // The bare name is enough, as the concat reader resolves it against the join file's own
    // directory. `i` is also the piece's number because the list was read from 0 without gaps.
    join += "file '" + piece_name(i) + "'\n" + line.data();
  }
  std::ofstream out(dir / kJoinName, std::ios::binary | std::ios::trunc);
  out << join;
  // The stream is still open when ffmpeg reads the file, so the text must be flushed first;
  // flushing also brings a write error out before the check below.
  out.flush();
  if (!out) return base::fail(std::string(kNotPrepared));
  return playback_proxy::encode_into({"-y", "-f", "concat", "-i", paths::tool_path(dir / kJoinName),
                                      "-c", "copy", "-movflags", "+faststart", "-f", "mp4"},
                                     copy, playback_proxy::Waiting::Nobody, std::move(stop));
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ScrubbingCopy& copy) {
  out = nlohmann::ordered_json::object();
  out["path"] = copy.path;
}

base::Result<std::string> copy_key(const fs::path& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    return base::fail("Could not read file: " + std::string(std::strerror(errno)));
  }
  // Size and whole seconds go into the base key; the nanoseconds are added below. A base key "k"
  // with 250000000 ns becomes "k-250000000-scrub2".
  const auto key = paths::cache_key_from(source, static_cast<std::uint64_t>(st.st_size),
                                         static_cast<std::int64_t>(st.st_mtim.tv_sec));
  return key + "-" + std::to_string(st.st_mtim.tv_nsec) + std::string(kForm);
}

std::vector<CopyPiece> listed_pieces(std::string_view list, const fs::path& dir,
                                     std::size_t first) {
  std::vector<CopyPiece> pieces;
  std::size_t index = 0;
  // Only text closed by a newline enters the body. Skipped lines still advance `index`, because
  // the piece's path comes from its line number and not from the name in the line.
  for (std::size_t at = 0, end = 0; (end = list.find('\n', at)) != std::string_view::npos;
       at = end + 1, ++index) {
    if (index < first) continue;
    const auto line = list.substr(at, end - at);
    // The fields are split from the right, so commas inside the name do no harm:
    // "a,b.mp4,0.0,30.04" still gives 0.0 and 30.04.
    const auto last = line.rfind(',');
    const auto middle = last == std::string_view::npos ? last : line.rfind(',', last - 1);
    if (middle == std::string_view::npos) break;
    double start = 0;
    double stop = 0;
    const auto read = [](std::string_view text, double& value) {
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The number must fill the whole field; trailing characters make the line unreadable.
      return ec == std::errc() && ptr == text.data() + text.size();
    };
    if (!read(line.substr(middle + 1, last - middle - 1), start) ||
        !read(line.substr(last + 1), stop)) {
      // Stopping, not skipping, keeps the result free of gaps. PieceWatch counts the pieces
      // returned to find its next line, and join_pieces uses the position as the piece number.
      break;
    }
    pieces.push_back({paths::path_text(dir / piece_name(index)), start, stop});
  }
  return pieces;
}

base::Result<void> encode(const fs::path& source, const fs::path& copy, std::stop_token stop,
                          const PieceListener& on_piece) {
  fs::path dir = copy;
  // "k.mp4" works in "k.pieces" beside it, an ending tidy_cache recognises after an interrupted
  // run.
  dir.replace_extension(kPiecesExtension.substr(1));
  std::error_code ec;
  // A list left by an earlier run would make the watch announce old pieces. An error here is
  // overwritten by the next call, whose result decides.
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return base::fail("Could not prepare a working directory: " + ec.message());
  const auto made = encode_pieces(source, dir, stop, on_piece);
  // A failed encode skips the join and passes its error on. Both runs get a copy of the same
  // token, so a stop can end either.
  auto joined = made ? join_pieces(dir, copy, stop) : made;
  // Done on success and failure alike, so the announced piece paths stop existing here and readers
  // have to move to the joined file.
  fs::remove_all(dir, ec);
  return joined;
}

base::Result<ScrubbingCopy> ensure_scrubbing_copy(app::AppHandle& app, const fs::path& source,
                                                  std::stop_token stop) {
  if (stop.stop_requested()) return base::fail(std::string(kUnwanted));
  if (auto usable = playback_proxy::check_source_file(source); !usable) return usable.error();
  auto key = copy_key(source);
  if (!key) return key.error();
  auto dir = cache_dir(app);
  if (!dir) return dir.error();
  const auto copy = *dir / (*key + std::string(kCopyExtension));
  std::error_code ec;
  if (fs::is_regular_file(copy, ec)) {
    // The modification time is what eviction sorts by. Failing to renew it does not fail the
    // request.
    fs::last_write_time(copy, fs::file_time_type::clock::now(), ec);
    return ScrubbingCopy{paths::path_text(copy)};
  }
  // `app` is captured by reference, which holds because encode calls the listener only before it
  // returns.
  const auto announce = [&app, from = paths::path_text(source)](const CopyPiece& piece) {
    nlohmann::ordered_json payload;
    payload["source"] = from;
    payload["path"] = piece.path;
    payload["startSec"] = piece.start_sec;
    payload["endSec"] = piece.end_sec;
    // The page reads the pieces as it reads the copy: from the data directory.
    app.emit(kPieceEvent, payload);
  };
  if (auto made = encode(source, copy, stop, announce); !made) {
    return stop.stop_requested() ? base::fail(std::string(kUnwanted)) : made.error();
  }
  // A source written again while it was read gives a copy of neither content.
  const auto after = copy_key(source);
  // A source that can no longer be read counts as changed. The copy is removed because it would
  // otherwise stay in the cache under the first key.
  if (!after || *after != *key) {
    fs::remove(copy, ec);
    return base::fail(std::string(kNotPrepared));
  }
  // Passing the new copy as `keep` lets it survive even when it alone exceeds the limit.
  evict_least_recent(*dir, kCacheLimitBytes, copy);
  return ScrubbingCopy{paths::path_text(copy)};
}

std::optional<fs::path> kept_copy(const app::AppHandle& app, const fs::path& source) {
  const auto data = app.app_data_dir();
  const auto key = copy_key(source);
  if (!data || !key) return std::nullopt;
  // The path is built here and not through cache_dir, which would create the directory.
  const auto copy = *data / kCacheDir / (*key + std::string(kCopyExtension));
  std::error_code ec;
  if (!fs::is_regular_file(copy, ec)) return std::nullopt;
  return copy;
}

void evict_least_recent(const fs::path& dir, std::uintmax_t limit, const fs::path& keep) {
  struct Kept {
    fs::file_time_type used;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Kept> copies;
  std::uintmax_t total = 0;
  std::error_code ec;
  // If the directory cannot be opened, the loop has no entries and nothing is removed.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto name = entry.path().filename().native();
    if (!ends_with(name, kCopyExtension) || !entry.is_regular_file(ec)) continue;
    const auto size = entry.file_size(ec);
    // A file whose size or time cannot be read, such as one that has just vanished, is left out of
    // the total and of the candidates.
    if (ec) continue;
    const auto used = entry.last_write_time(ec);
    if (ec) continue;
    total += size;
    // `keep` counts towards the total but is no candidate. Paths are compared as spelled, so it
    // must be built from the same `dir`. With a limit of 8, a kept 5, an older 3 and a newer 2,
    // the total is 10; removing the 3 leaves 7 and the 2 stays.
    if (entry.path() != keep) copies.push_back({used, size, entry.path()});
  }
  std::sort(copies.begin(), copies.end(),
            [](const Kept& a, const Kept& b) { return a.used < b.used; });
  for (const auto& copy : copies) {
    if (total <= limit) break;
    // A copy that could not be removed still counts, so the next oldest goes in its place.
    if (fs::remove(copy.path, ec)) total -= copy.size;
  }
}

void tidy_cache(const fs::path& data_dir) {
  const auto dir = data_dir / kCacheDir;
  // Matching is by name alone, so this belongs before any encode starts in the directory.
  base::leftovers::remove_files(
      dir, [](std::string_view name) { return ends_with(name, kWorkExtension); });
  base::leftovers::remove_directories(
      dir, [](std::string_view name) { return ends_with(name, kPiecesExtension); });
  evict_least_recent(dir, kCacheLimitBytes);
}

void register_commands(app::CommandTable& table) {
  // A whole match is encoded: in the background lane, never on a thread the user's work needs.
  table.add(app::make_command(
      "ensure_scrubbing_copy", app::Mode::Background,
      [](app::CommandContext& ctx, std::string path) {
        // The context's stop token reaches both ffmpeg runs through encode.
        return ensure_scrubbing_copy(ctx.app, path, ctx.stop);
      },
      app::arg::text("path")));
}

}  // namespace video::scrubbing_copy
