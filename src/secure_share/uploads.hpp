#pragma once

// Files of a secure share sent to the pre-signed storage URLs the backend handed out:
// one HTTP PUT per file, read whole from the application data directory.

#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "base/http.hpp"
#include "base/result.hpp"

namespace secure_share {

// One PUT of `body` as `content_type`; the URL is sent exactly as given.
base::Result<void> put_object(const std::string& url, std::string_view content_type,
                              const std::string& body, const base::http::Options& options);

base::Result<void> upload_share_clip(app::CommandContext& ctx, const std::string& clip_file_path,
                                     const std::string& video_upload_url,
                                     const std::string& thumbnail_upload_url);

base::Result<void> upload_share_athlete_photo(app::CommandContext& ctx,
                                              const std::string& photo_file_path,
                                              const std::string& photo_upload_url);

void register_commands(app::CommandTable& table);

}  // namespace secure_share
