#pragma once

// RSA keys made at test time and RS256 JSON Web Tokens signed with them.

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "auth/crypto.hpp"

namespace testing_support {

class TestKey {
 public:
  explicit TestKey(std::string kid)
      : kid_(std::move(kid)), key_(EVP_RSA_gen(2048), EVP_PKEY_free) {}

  const std::string& kid() const { return kid_; }

  // The public key as a key-set entry.
  nlohmann::json jwk() const {
    return {{"kty", "RSA"},
            {"alg", "RS256"},
            {"use", "sig"},
            {"kid", kid_},
            {"n", auth::crypto::base64url_encode(bignum(OSSL_PKEY_PARAM_RSA_N))},
            {"e", auth::crypto::base64url_encode(bignum(OSSL_PKEY_PARAM_RSA_E))}};
  }

  std::string sign(const nlohmann::json& header, const nlohmann::json& payload) const {
    return sign_text(header.dump(), payload.dump());
  }

  // The payload as raw text, for claims a JSON library would not write (duplicates).
  std::string sign_text(const std::string& header, const std::string& payload) const {
    const std::string input =
        auth::crypto::base64url_encode(header) + "." + auth::crypto::base64url_encode(payload);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get());
    size_t size = 0;
    EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    std::string signature(size, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    signature.resize(size);
    return input + "." + auth::crypto::base64url_encode(signature);
  }

  nlohmann::json header() const { return {{"alg", "RS256"}, {"kid", kid_}, {"typ", "JWT"}}; }

 private:
  std::string bignum(const char* name) const {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key_.get(), name, &value);
    std::string bytes(static_cast<size_t>(BN_num_bytes(value)), '\0');
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(value);
    return bytes;
  }

  std::string kid_;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace testing_support
