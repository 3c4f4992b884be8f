/*
 * Rebuilds a stretch of a clip from the backups that cover it, filling what they leave open from
 * the clip itself. Backups are cut to the stretch, sorted by start and walked with a cursor that
 * marks how far the result already reaches, and the pieces are then rendered into one file.
 */
#include "video/saved_edits/pristine_span.hpp"

#include <algorithm>
#include <string>

#include "video/render/probe.hpp"
#include "video/render/timeline.hpp"

namespace video::clip {

namespace {

// Gaps of this length or less between backups are left out.
constexpr double kShortestGap = 0.05;

// Start and end are in the clip's time, already cut to the wanted stretch, so start need not be
// where the file begins.
struct Overlap {
  double start = 0;
  double end = 0;
  std::filesystem::path file;
};

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

// For 10 to 20 with backups of 12 to 15 and 14 to 18, the pieces are the clip's 10 to 12, the
// first backup's 0 to 3, the second's 1 to 4 and the clip's 18 to 20.
base::Result<std::filesystem::path> reconstruct_pristine_span(
    const std::filesystem::path& w, const std::filesystem::path& clip,
    const std::vector<BackupPiece>& pieces, std::string_view label, double start, double length) {
  const double end = start + length;
  auto sound = clip_sound(clip);
  if (!sound) return sound.error();

  std::vector<Overlap> overlaps;
  for (const auto& piece : pieces) {
    const double s = std::max(start, piece.start);
    double e = std::min(end, piece.start + piece.length);
    if (e <= s) continue;
    // A backup shorter than its recorded length gives only what it holds.
    if (auto held = probe_duration_sec(piece.file)) e = std::min(e, piece.start + *held);
    if (e > s) overlaps.push_back({s, e, piece.file});
  }
  // A stable sort, so of two backups with the same start the one listed first is used first.
  std::stable_sort(overlaps.begin(), overlaps.end(),
                   [](const Overlap& a, const Overlap& b) { return a.start < b.start; });

  const std::string prefix = "pristine_" + std::string(label);
  Timeline timeline(w, sound->format);
  if (overlaps.empty()) {
    timeline.add_range(clip, start, end, sound->file, prefix + "_direct.mp4");
  }
  double cursor = start;
  for (size_t i = 0; i < overlaps.size(); ++i) {
    const auto& o = overlaps[i];
    const std::string n = std::to_string(i);
    if (o.start > cursor + kShortestGap) {
      timeline.add_range(clip, cursor, o.start, sound->file, prefix + "_gap_" + n + ".mp4");
      cursor = o.start;
    }
    // What an earlier backup already gave is not taken again.
    const double from = std::max(o.start, cursor);
    // The cursor stays put here, so a remainder too short to use is left to the next backup or to
    // the closing gap.
    if (o.end <= from + kShortestGap) continue;
    const auto first = std::find_if(pieces.begin(), pieces.end(), [&](const BackupPiece& p) {
      return same_file(p.file, o.file);
    });
    // File times count from the backup's own start, which the cut may have hidden: a backup from
    // 8, used from 10 on, is read from its second 2.
    const double base = first != pieces.end() ? first->start : o.start;
    auto backup_sound = clip_sound(o.file);
    if (!backup_sound) return backup_sound.error();
    timeline.add_range(o.file, from - base, o.end - base, backup_sound->file,
                       prefix + "_overlap_" + n + ".mp4");
    cursor = o.end;
  }
  if (!overlaps.empty() && cursor < end - kShortestGap) {
    timeline.add_range(clip, cursor, end, sound->file, prefix + "_gap_final.mp4");
  }
  const auto result = w / (prefix + "_reconstructed.mp4");
  if (auto done = timeline.render(result, "Could not prepare this clip for the new recording.");
      !done) {
    return done.error();
  }
  return result;
}

}  // namespace video::clip
