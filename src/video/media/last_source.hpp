#pragma once

#include <filesystem>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

// The source video the player had open last, kept in "last-source-video.json" under the
// application data directory so the page may read it again after a restart. Only a file
// the page may read in this run (the user chose or dropped it) is remembered.
namespace video::last_source {

base::Result<void> remember_source_video(const app::AppHandle& app,
                                         const std::filesystem::path& source);

// Nothing is remembered any more; a missing record is no failure.
base::Result<void> forget_source_video(const app::AppHandle& app);

// At start-up: lets the page read the remembered source again. Never fails; a record
// that cannot be read, or names no regular file, grants nothing.
void grant_remembered_source_video(app::AppHandle& app);

// Removes the record's temporary that a write killed part-way left in `data_dir`.
void remove_unfinished_write(const std::filesystem::path& data_dir);

void register_commands(app::CommandTable& table);

}  // namespace video::last_source
