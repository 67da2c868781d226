#pragma once

// SHA-256 (FIPS 180-4) of bytes and of files, for the checksums a saved analysis keeps of
// its inputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A running SHA-256: add bytes in pieces of any size, then take the digest once.
class Sha256 {
  public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest as 64 lower-case hex digits; the hash cannot take bytes afterwards.
    std::string hex_digest();

  private:
    void compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of the file's bytes, read in pieces; nothing when the file cannot be read.
std::optional<std::string> file_sha256_hex(const std::string& path);

}  // namespace velmora
