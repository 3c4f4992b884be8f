#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

// One input of the mixed join: a whole file, or the span [start, end) of it.
struct ConcatPiece {
  std::filesystem::path path;
  std::optional<double> start;
  std::optional<double> end;
};

std::vector<std::string> concat_segments_args(const std::vector<std::filesystem::path>& inputs,
                                              const std::filesystem::path& output);
std::vector<std::string> concat_mixed_args(const std::vector<ConcatPiece>& pieces,
                                           const std::filesystem::path& output);

// Joins with the concat filter and re-encodes to the clip format.
base::Result<void> concat_segments_frame_accurate(const std::vector<std::filesystem::path>& inputs,
                                                  const std::filesystem::path& output);
// The same after every piece's timestamps and sound were brought to one form.
base::Result<void> concat_frame_accurate_mixed(const std::vector<ConcatPiece>& pieces,
                                               const std::filesystem::path& output);

// The concat demuxer's list: one "file '...'" line per segment, apostrophes escaped.
std::string concat_list_text(const std::vector<std::filesystem::path>& segments);

std::vector<std::string> stream_copy_join_args(const std::filesystem::path& list_file,
                                               const std::filesystem::path& output);

// Writes the list into `list_file` and joins the segments by stream copy into `output`;
// `failed` is the caller's sentence for a join that produced nothing.
base::Result<void> stream_copy_join(const std::vector<std::filesystem::path>& segments,
                                    const std::filesystem::path& list_file,
                                    const std::filesystem::path& output, std::string_view failed);

}  // namespace video::clip
