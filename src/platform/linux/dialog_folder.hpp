#pragma once

#include <filesystem>
#include <system_error>

namespace studio {

// Where a file dialog opens when the page names no folder of its own: the folder the last
// dialog was answered in, else the user's Videos folder, while it still exists; empty when
// neither does (the toolkit's own choice then).
inline std::filesystem::path dialog_start_folder(const std::filesystem::path& last_used,
                                                 const std::filesystem::path& videos) {
  for (const auto& folder : {last_used, videos}) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
  }
  return {};
}

// The folder a chosen path leaves for the next dialog: a chosen folder itself, else the
// folder of the chosen file.
inline std::filesystem::path folder_of_choice(const std::filesystem::path& chosen, bool directory) {
  return directory ? chosen : chosen.parent_path();
}

}  // namespace studio
