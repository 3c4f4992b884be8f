/*
 * Supplies the sign-in code's cryptography on top of OpenSSL: base64url in both directions,
 * SHA-256, random tokens and RS256 signature checks. Checking a key and verifying with it build
 * the key through the same helper, so a key that passes the check is built the same way for
 * verification. OpenSSL objects sit in unique_ptr aliases that free them on every return, and
 * failures are turned into text from OpenSSL's error queue, which is then emptied.
 */
#include "auth/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace auth::crypto {

namespace {

// A character's position is its 6-bit value (A is 0, - is 62, _ is 63). Encoder and decoder both
// rely on this order.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The free function is part of the type, so the deleter has no state and each alias is built from
// the bare pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Reports the oldest queued error and drops the rest, so that a later failure is not described by
// a stale entry.
std::string openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

// Reads the bytes as a big-endian number: 01 00 01 becomes 65537. A null result is left for the
// caller to test.
Bignum to_bignum(std::string_view bytes) {
  return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), nullptr));
}

base::Result<Key> rsa_public_key(std::string_view n, std::string_view e) {
  if (n.empty() || e.empty()) return base::fail("empty RSA modulus or exponent");
  const Bignum bn_n = to_bignum(n);
  const Bignum bn_e = to_bignum(e);
  ParamBuild build(OSSL_PARAM_BLD_new());
  if (!bn_n || !bn_e || !build ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get())) {
    return base::fail(openssl_error("could not build the RSA parameters"));
  }
  // The builder refers to the two bignums until this call, so they must still be alive here.
  Params params(OSSL_PARAM_BLD_to_param(build.get()));
  KeyContext ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    return base::fail(openssl_error("could not build the RSA key"));
  }
  // Takes ownership of the raw key at once; before this point it is set only if the last call
  // succeeded.
  return Key(raw);
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  // Rounds 4n/3 up: 1 byte needs 2 characters, 32 bytes need 43.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  // "M" is 77: the loop emits 77 >> 2 = 19, "T", and keeps 2 bits. The last line pads them with
  // zeros to 16, "Q", so the result is "TQ" with no = signs. Old high bits left in buffer do no
  // harm, as each index is masked to 6 bits.
  for (const unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 63];
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 63];
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // One character beyond a multiple of four holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const auto index = kAlphabet.find(c);
    // This also refuses = padding and the + and / of plain base64.
    if (index == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(index);
    bits += 6;
    // One test is enough, as at most 12 bits are pending. For "TQ" they hold 1232, and 1232 >> 4
    // gives 77, "M"; the 4 bits left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

// Returns the 32 raw bytes, not hex. They may include zeros, so the length is passed explicitly.
std::string sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// 32 random bytes make a token of 43 characters that needs no escaping in a URL.
std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  // Without a working random source no sign-in value can be made safely.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("the secure random source failed");
  }
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), 32));
}

base::Result<void> check_rsa_public_key(std::string_view n, std::string_view e) {
  auto key = rsa_public_key(n, e);
  if (!key) return key.error();
  return {};
}

// An error means the check could not be set up; false means it ran and did not confirm the
// signature. The message is hashed here, so pass the signed text itself and not its digest.
base::Result<bool> verify_rs256(std::string_view n, std::string_view e, std::string_view message,
                                std::string_view signature) {
  auto key = rsa_public_key(n, e);
  if (!key) return key.error();
  DigestContext ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1) {
    return base::fail(openssl_error("could not start the signature check"));
  }
  const int verdict = EVP_DigestVerify(
      ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
      reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // A rejected signature can leave entries in the error queue, which would otherwise surface in
  // the text of a later, unrelated failure.
  ERR_clear_error();
  return verdict == 1;
}

}  // namespace auth::crypto
