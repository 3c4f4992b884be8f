#pragma once

// Verification of minisign signatures (Ed25519, over the file itself for "Ed" or over its
// BLAKE2b-512 digest for "ED"), the format update archives are signed in.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace app::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public key from the text of a minisign public-key file (a comment line, then the
// key line), or from that text in Base64 as the configuration carries it.
base::Result<PublicKey> parse_public_key(std::string_view text);

// Checks `file` against the text of its minisign signature file (or that text in
// Base64): the key id, the signature and the trusted comment's global signature.
base::Result<void> verify_file(const PublicKey& key, std::string_view signature_text,
                               const std::filesystem::path& file);

}  // namespace app::updater
