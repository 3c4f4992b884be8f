/*
 * Draws 16 random bytes, stamps the version and variant bits into them and writes them out as
 * hexadecimal text.
 */
#include "base/uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <random>

namespace base {

std::string random_uuid() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The system generator is the fallback when OpenSSL's cannot be seeded.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  }
  // The high half becomes the version digit 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become 10, so this digit is 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += hex[bytes[i] >> 4];
    id += hex[bytes[i] & 0xF];
  }
  return id;
}

}  // namespace base
