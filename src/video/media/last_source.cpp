/*
 * Records the path of the open source video and, in a later run, gives the page access to that
 * file again. The remember and forget commands write and delete the record;
 * grant_remembered_source_video reads it back and treats each unusable content as nothing
 * remembered.
 */
#include "video/media/last_source.hpp"

#include <system_error>

#include "app/runtime.hpp"
#include "base/json_file.hpp"
#include "base/leftovers.hpp"

namespace video::last_source {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "last-source-video.json";

base::Result<fs::path> record_path(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  if (!dir) return dir.error();
  return *dir / kRecordName;
}

}  // namespace

base::Result<void> remember_source_video(const app::AppHandle& app, const fs::path& source) {
  // What is recorded here is granted at a later start, so without this check a page could gain,
  // through a restart, access to a file it may not read now.
  if (!source.is_absolute() || !app.may_read_file(source)) {
    return base::fail("This video was not opened in this session.");
  }
  auto file = record_path(app);
  if (!file) return file.error();
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["path"] = source.string();
  auto written = base::write_state_file(*file, record);
  if (!written) return base::fail("Could not remember the open video: " + written.error().message);
  return {};
}

base::Result<void> forget_source_video(const app::AppHandle& app) {
  auto file = record_path(app);
  if (!file) return file.error();
  std::error_code ec;
  // Removing a file that does not exist leaves ec clear, so only a real failure to delete is
  // reported.
  fs::remove(*file, ec);
  if (ec) return base::fail("Could not forget the open video: " + ec.message());
  return {};
}

void grant_remembered_source_video(app::AppHandle& app) {
  const auto dir = app.app_data_dir();
  if (!dir) return;
  const auto text = base::read_state_file(*dir / kRecordName);
  // Two cases end here: the read failed, or it succeeded without any text to give.
  if (!text || !text->has_value()) return;
  // With exceptions turned off, malformed text yields a discarded value, which is_object() then
  // refuses.
  const auto record = nlohmann::json::parse(**text, nullptr, false);
  if (!record.is_object() || !record.contains("path") || !record["path"].is_string()) return;
  const fs::path source = record["path"].get<std::string>();
  std::error_code ec;
  // The file may have been moved or deleted since it was recorded, so it is looked at again before
  // access is granted. The ec overload keeps a failed lookup from throwing.
  if (!source.is_absolute() || !fs::is_regular_file(source, ec)) return;
  app.grant_file_access(source);
}

void remove_unfinished_write(const fs::path& data_dir) {
  // The whole name is compared, so other temporaries in the data directory stay; it has to match
  // the name the record's writer gives its temporary.
  base::leftovers::remove_files(
      data_dir, [](std::string_view name) { return name == std::string(kRecordName) + ".tmp"; });
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command(
      "remember_source_video", app::Mode::Sync,
      [](app::CommandContext& ctx, std::string path) {
        return remember_source_video(ctx.app, path);
      },
      app::arg::text("path")));
  // Closing the video also stops its scrubbing copy: nobody will scrub it now.
  table.add(app::make_command("forget_source_video", app::Mode::Sync, [](app::CommandContext& ctx) {
    // The background work is stopped first, so it ends even if the record cannot be deleted.
    ctx.runtime.background.stop_all();
    return forget_source_video(ctx.app);
  }));
}

}  // namespace video::last_source
