/*
 * Reads an overlay's upload id and frame names from JSON, then exchanges the id for the uploaded
 * files. Reading contacts no upload store and leaves taken null; taking fills it in on the same
 * object, so it has to come second.
 */
#include "video/render/uploaded_overlay.hpp"

#include "app/dispatcher.hpp"

namespace video::clip {

base::Result<UploadedOverlay> read_uploaded_overlay(const nlohmann::json& value) {
  if (!value.is_object()) return base::fail(app::invalid_type(value, "struct OverlayUpload"));
  const auto id = value.find("uploadId");
  const auto frames = value.find("frames");
  // Both fields must be present before either type is checked, so a missing field is reported
  // ahead of a wrong type.
  if (id == value.end()) return base::fail("missing field `uploadId`");
  if (frames == value.end()) return base::fail("missing field `frames`");
  if (!id->is_string()) return base::fail(app::invalid_type(*id, "a string"));
  if (!frames->is_array()) return base::fail(app::invalid_type(*frames, "a sequence"));
  UploadedOverlay overlay{id->get<std::string>(), {}, nullptr};
  overlay.frames.reserve(frames->size());
  for (const auto& frame : *frames) {
    if (!frame.is_string()) return base::fail(app::invalid_type(frame, "a string"));
    overlay.frames.push_back(frame.get<std::string>());
  }
  return overlay;
}

base::Result<void> take_uploaded_overlay(app::AppHandle& app, UploadedOverlay& overlay,
                                         std::string_view what) {
  auto* uploads = app.overlay_uploads();
  // Without an upload store the result is an ordinary failure, so both cases share the message
  // below.
  auto taken = uploads != nullptr ? uploads->take(overlay.upload_id)
                                  : base::Result<app::overlay_uploads::TakenUpload>(
                                        base::fail("uploads are not available"));
  if (!taken) {
    return base::fail("Could not read the " + std::string(what) +
                      " overlay: " + taken.error().message);
  }
  overlay.taken =
      std::make_shared<const app::overlay_uploads::TakenUpload>(std::move(taken).value());
  return {};
}

}  // namespace video::clip
