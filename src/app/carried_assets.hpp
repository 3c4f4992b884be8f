#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One file of the web UI as carried inside the program, Brotli-compressed.
struct PackedAsset {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

struct ServedAsset {
  std::string path;  // the carried path that answered ("/index.html" for fallbacks)
  std::string content_type;
  std::string bytes;  // decompressed
};

// Generated at build time from the web UI's build output.
const std::vector<PackedAsset>& packed_assets();

// The asset for a request path; "/" and unknown paths give "/index.html". Query and
// fragment are ignored. Empty only if the page itself is missing or corrupt.
std::optional<ServedAsset> serve_carried_asset(std::string_view request_path);

std::string content_type_for(std::string_view path);

}  // namespace app
