#pragma once

// Small file helpers for tests of the stored records.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under the directory with its bytes, by relative path.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) {
      files[std::filesystem::relative(it->path(), dir).string()] = read_file(it->path());
    }
  }
  return files;
}

// Names in a directory, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support

namespace testing_support {

// A 16x16 picture made by ffmpeg; the format follows the extension of `format_name`
// ("png", "jpg", "webp"), whatever the file is called. Answers the file's bytes.
inline std::string make_picture(const std::filesystem::path& file, const std::string& format_name) {
  const auto made = file.parent_path() / ("made." + format_name);
  std::filesystem::create_directories(file.parent_path());
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=red:s=16x16 "
      "-frames:v 1 -y '" +
      made.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::filesystem::rename(made, file);
  return read_file(file);
}

}  // namespace testing_support
