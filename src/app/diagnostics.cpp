/*
 * Keeps a plain-text diagnostic log in the app's data directory and exposes it to the page through
 * two commands. Each append resolves the path, opens the file, writes one timestamped record and
 * closes it again, so no descriptor or other state is held between calls. Errors travel back as
 * results and become the command's rejection.
 */
#include "app/diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/file_io.hpp"
#include "base/utf8.hpp"

namespace app::diagnostics {

base::Result<std::filesystem::path> diagnostic_log_file(const app::AppHandle& app) {
  auto dir = app::ensure_app_data_dir(app);
  if (!dir) return dir.error();
  return *dir / "diagnostics.log";
}

namespace {

long long unix_seconds_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace

base::Result<std::string> diagnostic_log_path(const app::AppHandle& app) {
  auto file = diagnostic_log_file(app);
  if (!file) return file.error();
  // File names on Linux are arbitrary bytes, while the JSON reply needs valid UTF-8.
  return base::to_valid_utf8(file->string());
}

std::string format_record(long long unix_seconds, std::string_view line) {
  return "[" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + "] " + std::string(line) +
         "\n";
}

base::Result<void> append_diagnostic_log(const app::AppHandle& app, std::string_view line) {
  auto file = diagnostic_log_file(app);
  if (!file) return file.error();
  // O_APPEND puts each write at the current end of the file even when another descriptor has
  // extended it; O_CLOEXEC keeps the descriptor out of programs started meanwhile. The umask
  // narrows 0666.
  const int fd = ::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return base::fail(std::string("Could not open diagnostic log: ") + std::strerror(errno));
  const std::string record = format_record(unix_seconds_now(), line);
  const int write_errno = base::write_all(fd, record.data(), record.size());
  ::close(fd);
  if (write_errno != 0) {
    return base::fail(std::string("Could not write diagnostic log: ") + std::strerror(write_errno));
  }
  return {};
}

void register_commands(app::CommandTable& table) {
  // Sync commands run on the UI thread, so this disk write does too.
  table.add(app::make_command(
      "append_diagnostic_log", app::Mode::Sync,
      [](app::CommandContext& ctx, std::string line) {
        return append_diagnostic_log(ctx.app, line);
      },
      app::arg::text("line")));
  table.add(app::make_command("diagnostic_log_path", app::Mode::Sync, [](app::CommandContext& ctx) {
    return diagnostic_log_path(ctx.app);
  }));
}

}  // namespace app::diagnostics
