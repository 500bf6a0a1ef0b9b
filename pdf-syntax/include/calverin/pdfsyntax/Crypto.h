#pragma once
// AES without padding and the digests the security handler needs, over OpenSSL.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/SecretBytes.h"

namespace calverin::pdf {

namespace AES {
// Nothing when the key or IV has the wrong size, the data is not a whole number of blocks
// (ECB: not exactly one), or the cipher fails. Empty data gives empty output.
std::optional<Bytes> encrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data);
std::optional<Bytes> decrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data);
std::optional<Bytes> decrypt256CBC(ByteSpan key, ByteSpan iv, ByteSpan data);
std::optional<Bytes> decrypt256ECB(ByteSpan key, ByteSpan block);

// The same into wiping buffers, for key material.
std::optional<SecureBytes> encrypt128CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data);
std::optional<SecureBytes> decrypt256CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data);
std::optional<SecureBytes> decrypt256ECBSecure(ByteSpan key, ByteSpan block);
}  // namespace AES

namespace Digest {
enum class Algorithm : std::uint8_t { md5, sha256, sha384, sha512 };

Bytes md5(ByteSpan data);
Bytes sha256(ByteSpan data);
Bytes sha384(ByteSpan data);
Bytes sha512(ByteSpan data);

// The digest of the concatenated parts, in a wiping buffer.
SecureBytes secure(Algorithm algorithm, std::initializer_list<ByteSpan> parts);
}  // namespace Digest

}  // namespace calverin::pdf
