#pragma once

// Removal of what unfinished work of an earlier run left behind, by exact name patterns.
// Links are never followed or removed, and a failure leaves the entry where it is.

#include <filesystem>
#include <functional>
#include <string_view>

namespace base::leftovers {

using NamePattern = std::function<bool(std::string_view name)>;

// Removes the regular files directly in `dir` whose names match.
void remove_files(const std::filesystem::path& dir, const NamePattern& matches);

// Removes, with everything in them, the directories directly in `dir` whose names match.
void remove_directories(const std::filesystem::path& dir, const NamePattern& matches);

// Calls `visit` with each regular file directly in `dir` whose name matches.
void for_each_file(const std::filesystem::path& dir, const NamePattern& matches,
                   const std::function<void(const std::filesystem::path&)>& visit);

// Calls `visit` with each directory directly in `dir` (no link to one).
void for_each_directory(const std::filesystem::path& dir,
                        const std::function<void(const std::filesystem::path&)>& visit);

// "<prefix><digits as `digits` allows><suffix>"
bool has_form(std::string_view name, std::string_view prefix, std::string_view suffix,
              const std::function<bool(std::string_view middle)>& middle);

bool is_lower_hex(std::string_view text, std::size_t length);
bool is_digits(std::string_view text);
// The form of the program's generated ids: 8-4-4-4-12 lower-case hex digits.
bool is_generated_id(std::string_view text);

}  // namespace base::leftovers
