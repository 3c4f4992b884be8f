#pragma once

// The note an edit of a saved clip keeps in the clip directory from just before it swaps
// files until its record is written, so that the swap and the record are one step as
// seen from a restart: while the note is there, every file it names can be put back.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

inline constexpr std::string_view kEditJournal = "edit.pending";

// One file of the edit: one it replaces (kept as name + ".previous" until the edit is
// kept) or one it adds.
struct JournalEntry {
  std::string name;
  bool replaces = false;
};

// Writes the note naming the edit's files (through a temporary, synced, then one rename).
base::Result<void> write_edit_journal(const std::filesystem::path& clip_dir,
                                      const std::vector<JournalEntry>& files);

// Removes the note: from then on the edit is kept.
base::Result<void> remove_edit_journal(const std::filesystem::path& clip_dir);

// Puts the clip back as it was before the edit: each replaced file's ".previous" over it,
// each added file and each ".tmp" of the edit removed, last the note. Running it again
// after an interruption finishes it.
void roll_back_edit(const std::filesystem::path& clip_dir, const std::vector<JournalEntry>& files);

// At start-up: rolls back the edit a note in the clip directory names (the edit never
// wrote its record, or wrote it without being answered). Without a note, nothing.
void recover_unfinished_edit(const std::filesystem::path& clip_dir);

}  // namespace video::clip
