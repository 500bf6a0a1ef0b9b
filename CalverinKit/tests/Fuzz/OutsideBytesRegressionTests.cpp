// Inputs the fuzz targets found that once misbehaved, minimised, each with the outcome it must
// have now.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>

#include "calverin/kit/Intake/ImageMetadata.h"
#include "calverin/kit/Pipeline/PseudonymKey.h"
#include "calverin/platform/ImageFile.h"
#include "calverin/platform/PassphraseSeal.h"

using namespace calverin::kit;
using namespace calverin::platform;

namespace {

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A well-formed envelope under "correct horse battery" except for its creation date.
std::string keyFileCreated(const std::string& created) {
  return R"({
  "created": ")" +
         created + R"(",
  "iterations": 100000,
  "kdf": "pbkdf2-hmac-sha256",
  "salt": "AAECAwQFBgcICQoLDA0ODw==",
  "sealed": "AAAAAAAAAAAAAAAAuchuc2tVk6kBQx6eZprVKPqRiHQqlG2Me6cqzjCfjeKmqLEnEfy0//v0xR4OSQ==",
  "version": 1
}
)";
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string pngChunk(const std::string& type, const std::string& data) {
  std::string out;
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  out += type + data;
  const std::string crcInput = type + data;
  appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(crcInput.data()),
                                                        static_cast<uInt>(crcInput.size()))));
  return out;
}

// An 800 x 600 RGB header, then the given chunks.
std::string pngWith(const std::string& chunks) {
  std::string header;
  appendBigEndian(header, 800);
  appendBigEndian(header, 600);
  header += std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunks;
}

}  // namespace

// A key file dated beyond what the clock can hold overflowed while its date was read; it is now
// simply not a key file.
TEST(OutsideBytesRegression, KeyFileDatedBeyondTheClockIsNotAKeyFile) {
  for (const char* created : {"9030-12-13T19:00:00Z", "2262-04-12T00:00:00Z", "1600-01-01T00:00:00Z"}) {
    try {
      (void)PseudonymKey::open(bytes(keyFileCreated(created)), "correct horse battery");
      ADD_FAILURE() << created << " opened";
    } catch (const PseudonymError& e) {
      EXPECT_EQ(e.kind(), PseudonymError::Kind::notAKeyFile) << created;
    }
  }
  // The same envelope with an ordinary date opens: only the date was at fault.
  const Bytes payload =
      PassphraseSeal::open(bytes(keyFileCreated("2026-12-13T19:00:00Z")), "correct horse battery", std::nullopt);
  EXPECT_EQ(std::string(payload.begin(), payload.end()), R"({"assignments":[],"places":[]})");
}

// A 70-byte PNG whose text chunk claims 2 GB made the decoder allocate 2 GB before finding the
// bytes missing (the fuzz regression run caps allocations to catch a return). The file is still
// unreadable, so no kinds; an intact text chunk is still reported, and the header still read.
TEST(OutsideBytesRegression, PngTextChunkClaimingMoreThanTheFileIsUnreadable) {
  std::string claims;
  appendBigEndian(claims, 0x7E00002A);
  claims += std::string("iTXtComment\0\0\0\0\0This is a comment", 33);
  const Bytes cut = bytes(pngWith(claims));
  EXPECT_FALSE(ImageFile::probe(cut).has_value());
  EXPECT_TRUE(calverin::kit::imageMetadataKinds(cut, 0).empty());

  const Bytes intact = bytes(
      pngWith(pngChunk("tEXt", std::string("Comment\0call me", 15)) + pngChunk("IDAT", "") + pngChunk("IEND", "")));
  const auto info = ImageFile::probe(intact);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->typeIdentifier, "public.png");
  const auto kinds = calverin::kit::imageMetadataKinds(intact, 0);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "pngText"), kinds.end());
}
