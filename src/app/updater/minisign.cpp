/*
 * Reads minisign key and signature texts and checks a file against them with libsodium. Both texts
 * pass through file_lines, which yields the same lines whether they came plain or in Base64; the
 * binary fields are then cut at fixed offsets from the decoded second line. verify_file makes two
 * checks with the same key: the signature over the file or its digest, then the global one over
 * that signature and its comment, which ties the two together.
 */
#include "app/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/base64.hpp"

namespace app::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space belongs to the prefix: verify_file cuts exactly this many characters, and the
// signed comment starts right after them.
constexpr std::string_view kTrusted = "trusted comment: ";

// A final newline adds no empty line, but empty lines in between are kept, so callers can rely on
// fixed indexes. "a\r\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The file text itself, or the file text carried as one Base64 line.
base::Result<std::vector<std::string>> file_lines(std::string_view text) {
  std::string trimmed(text);
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.pop_back();
  if (trimmed.starts_with(kUntrusted)) return lines_of(trimmed);
  auto decoded = base::decode_base64(trimmed);
  if (!decoded || !decoded->starts_with(kUntrusted)) return base::fail("not a minisign file");
  return lines_of(*decoded);
}

bool ensure_sodium() {
  // sodium_init answers 0 the first time, 1 when it was already initialised and -1 on failure,
  // hence the test for >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// An "Ed" signature covers the file's own bytes, and the verifying call takes them as one buffer,
// so the whole file is loaded.
base::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::fail("The downloaded update could not be read.");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return base::fail("The downloaded update could not be read.");
  return bytes;
}

// BLAKE2b-512 of the file, read in pieces so a large archive is never held twice.
base::Result<std::array<std::uint8_t, 64>> prehash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::fail("The downloaded update could not be read.");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 64);
  std::vector<char> buffer(1 << 16);
  // The last read usually falls short and ends the loop, but gcount still tells how much arrived:
  // 100000 bytes are hashed as 65536 and then 34464. A read error ends the loop as well, so bad()
  // is asked before the digest is used.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return base::fail("The downloaded update could not be read.");
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

base::Result<PublicKey> parse_public_key(std::string_view text) {
  constexpr std::string_view kBad = "The update key of this build is not a valid public key.";
  auto lines = file_lines(text);
  if (!lines || lines->size() < 2) return base::fail(std::string(kBad));
  auto raw = base::decode_base64((*lines)[1]);
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key, which the copies below cut
  // at offsets 2 and 10.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return base::fail(std::string(kBad));
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

base::Result<void> verify_file(const PublicKey& key, std::string_view signature_text,
                               const std::filesystem::path& file) {
  constexpr std::string_view kInvalid = "The update's signature is not valid.";
  if (!ensure_sodium()) return base::fail("The update's signature could not be checked.");
  auto lines = file_lines(signature_text);
  // Indexes 1 to 3 are used below, so the count must be checked first.
  if (!lines || lines->size() < 4 || !(*lines)[2].starts_with(kTrusted)) {
    return base::fail("The update's signature could not be read.");
  }
  auto raw = base::decode_base64((*lines)[1]);
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!raw || raw->size() != 74) return base::fail("The update's signature could not be read.");
  const std::string algorithm = raw->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return base::fail("The update's signature could not be read.");
  }
  // Comparing ids only gives a clearer message for a different key; the id proves nothing, the
  // signature check decides.
  if (std::memcmp(key.key_id.data(), raw->data() + 2, key.key_id.size()) != 0) {
    return base::fail("The update was signed with another key.");
  }
  // Points into `raw`, which must stay alive and unchanged until the check is done.
  const auto* signature = reinterpret_cast<const unsigned char*>(raw->data() + 10);

  // Starts as a failure, so only a 0 from the verifying call passes.
  int verdict = -1;
  if (algorithm == "ED") {
    auto digest = prehash(file);
    if (!digest) return digest.error();
    verdict =
        crypto_sign_verify_detached(signature, digest->data(), digest->size(), key.key.data());
  } else {
    auto bytes = read_bytes(file);
    if (!bytes) return bytes.error();
    verdict = crypto_sign_verify_detached(signature, bytes->data(), bytes->size(), key.key.data());
  }
  if (verdict != 0) return base::fail(std::string(kInvalid));

  // The trusted comment is signed together with the signature.
  auto global = base::decode_base64((*lines)[3]);
  if (!global || global->size() != crypto_sign_BYTES) return base::fail(std::string(kInvalid));
  // Rebuilds the bytes the global signature covers: the 64 signature bytes, then the comment
  // without its prefix.
  std::string signed_comment(raw->data() + 10, 64);
  signed_comment += (*lines)[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return base::fail(std::string(kInvalid));
  }
  return {};
}

}  // namespace app::updater
