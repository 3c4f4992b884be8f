#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "app/overlay_uploads.hpp"
#include "base/result.hpp"

namespace video::clip {

// Overlay frames the page uploaded in place of the Base64 list: the upload's id and each
// frame's name in order, "" repeating the frame before. Once the save has taken the
// upload, `taken` holds its files; they go when the last copy of it does.
struct UploadedOverlay {
  std::string upload_id;
  std::vector<std::string> frames;
  std::shared_ptr<const app::overlay_uploads::TakenUpload> taken;
};

// The object {uploadId, frames}; failures are the reading rules' descriptions.
base::Result<UploadedOverlay> read_uploaded_overlay(const nlohmann::json& value);

// Takes the upload for the save that names it: no more frames come in, and its directory
// is removed when the save lets go of it. `what` names the overlay in the failure text.
base::Result<void> take_uploaded_overlay(app::AppHandle& app, UploadedOverlay& overlay,
                                         std::string_view what);

}  // namespace video::clip
