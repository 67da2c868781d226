/*
 * Checks SHA-256 digests of texts, of bytes added piece by piece and of files against known
 * values. sha256_hex takes the whole text at once, the Sha256 object takes pieces and gives its
 * digest at the end, and file_sha256_hex returns nullopt when the path cannot be read as a file.
 */
#include "analysis/sha256.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora {
namespace {

// The examples of FIPS 180-4 and of its test vectors, with lengths around the padding's
// block edges (55, 56 and 64 bytes).
TEST(Sha256, KnownDigests) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
    }
}

// Bytes added in pieces of any size give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string bytes;
    // 37 is odd, so the first 256 bytes run through every byte value once, zero included; the hash
    // must go by length and not stop at a zero byte.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
    const std::string whole = sha256_hex(bytes);
    // 63, 64 and 65 lie around the 64-byte block, 129 is two blocks and one byte, and 999 leaves a
    // last piece of a single byte.
    for (size_t piece : {1u, 7u, 63u, 64u, 65u, 129u, 999u}) {
        Sha256 hash;
        for (size_t at = 0; at < bytes.size(); at += piece)
            hash.add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(hash.hex_digest(), whole) << "pieces of " << piece;
    }
}

TEST(Sha256, FilesAreHashedOrRefused) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora_sha_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "plate1.csv").string();
    {
        // The inner scope closes the stream, so that "abc" is on disk before the file is hashed.
        std::ofstream out(file, std::ios::binary);
        out << "abc";
    }
    EXPECT_EQ(file_sha256_hex(file),
              std::optional<std::string>(
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(file_sha256_hex((folder / "absent.csv").string()), std::nullopt);
    // A folder exists but is no file to hash, so it is refused like the absent path.
    EXPECT_EQ(file_sha256_hex(folder.string()), std::nullopt);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora
