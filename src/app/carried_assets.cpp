/*
 * Answers web UI requests from Brotli-compressed files held in memory. serve_carried_asset strips
 * the request down to a path, looks it up by exact match, falls back to the page and unpacks the
 * result anew on each call, so no decompressed copy is kept between requests.
 */
#include "app/carried_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace app {

std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},      {".jpg", "image/jpeg"},
      {".json", "application/json"}, {".ico", "image/x-icon"},
  };
  for (const auto& type : types) {
    // The length test keeps the subtraction from wrapping on paths shorter than the extension.
    // Matching is case-sensitive.
    if (path.size() >= type.extension.size() &&
        path.substr(path.size() - type.extension.size()) == type.extension) {
      return std::string(type.content_type);
    }
  }
  return "application/octet-stream";
}

namespace {

std::optional<std::string> decompress(const PackedAsset& asset) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  size_t available_in = asset.size;
  const uint8_t* next_in = asset.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  char buffer[64 * 1024];
  // All input is handed over at once, so a result asking for more input means the data is cut
  // short; it ends the loop and is refused below. Each pass appends only what was written: with
  // 60000 of 65536 bytes left over, 5536.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof(buffer);
    auto* next_out = reinterpret_cast<uint8_t*>(buffer);
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(buffer, sizeof(buffer) - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

const PackedAsset* find_packed(std::string_view path) {
  const auto& assets = packed_assets();
  const auto it = std::find_if(assets.begin(), assets.end(),
                               [&](const PackedAsset& a) { return a.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

}  // namespace

std::optional<ServedAsset> serve_carried_asset(std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  const PackedAsset* asset = (path.empty() || path == "/") ? nullptr : find_packed(path);
  if (asset == nullptr) asset = find_packed("/index.html");
  if (asset == nullptr) return std::nullopt;
  auto bytes = decompress(*asset);
  if (!bytes) return std::nullopt;
  // The type follows the carried path, not the requested one, so an unknown "/matches/4" is
  // answered as text/html.
  return ServedAsset{std::string(asset->path), content_type_for(asset->path), std::move(*bytes)};
}

}  // namespace app
