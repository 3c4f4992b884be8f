/*
 * Reads the update manifest's JSON into an offer for one platform and compares three-part version
 * numbers. Malformed JSON, wrong types and missing keys become failed results or empty texts
 * instead of exceptions. One strict version parser serves both the manifest check and the
 * comparison, so an offer that was read successfully has a version that can be compared.
 */
#include "app/updater/update_manifest.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace app::updater {

namespace {

std::optional<std::array<unsigned long, 3>> version_parts(std::string_view text) {
  std::array<unsigned long, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto dot = i + 1 < parts.size() ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const auto piece = text.substr(0, dot);
    const auto* end = piece.data() + piece.size();
    auto [ptr, ec] = std::from_chars(piece.data(), end, parts[i]);
    // Refuses "1..3" for its empty piece, "1.2.3-beta" for the unread rest, and numbers too large
    // for the type.
    if (piece.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    // In the last round dot equals the size, and removing dot + 1 characters would go past the
    // end.
    text.remove_prefix(std::min(text.size(), dot + 1));
  }
  return parts;
}

// A missing key and a value of another type both give an empty text, which the caller treats as
// absent.
std::string text_at(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto a = version_parts(candidate);
  auto b = version_parts(current);
  // Arrays compare from the left as numbers, so 1.10.0 is newer than 1.9.9.
  return a && b && *a > *b;
}

base::Result<UpdateOffer> read_manifest(std::string_view text, std::string_view platform_key) {
  // With exceptions turned off, bad JSON gives a discarded value, which the object test below
  // refuses.
  auto manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) return base::fail("The update information could not be read.");
  UpdateOffer offer;
  offer.version = text_at(manifest, "version");
  if (!version_parts(offer.version)) {
    return base::fail("The update information names no valid version.");
  }
  offer.notes = text_at(manifest, "notes");
  offer.pub_date = text_at(manifest, "pub_date");
  auto platforms = manifest.find("platforms");
  // The contains test must come before the [] access, which would insert a null entry for an
  // unknown platform.
  if (platforms == manifest.end() || !platforms->is_object() ||
      !platforms->contains(platform_key) || !(*platforms)[std::string(platform_key)].is_object()) {
    return base::fail("No update is published for this platform (" + std::string(platform_key) +
                      ").");
  }
  const auto& entry = (*platforms)[std::string(platform_key)];
  offer.url = text_at(entry, "url");
  offer.signature = text_at(entry, "signature");
  if (offer.url.empty() || offer.signature.empty()) {
    return base::fail("The update for this platform has no download address or signature.");
  }
  return offer;
}

}  // namespace app::updater
