/*
 * Checks key, vector and block sizes, then hands the work to the platform's AES and digest
 * functions. The public methods only choose direction, mode and key size for two templates, aes
 * and digest, whose output type decides whether the result lands in a plain or a wiping buffer. A
 * wrong size and a cipher failure both come back as an empty optional.
 */
#include "calverin/pdfsyntax/Crypto.h"

#include "calverin/platform/Crypto.h"

namespace calverin::pdf {

namespace {

using platform::crypto::CipherDirection;

// The security handler's sizes are checked here, so the platform's errors mean the cipher
// itself failed; either way the caller gets nothing.
template <typename Out>
std::optional<Out> aes(CipherDirection direction, bool cbc, std::size_t keySize, ByteSpan key, ByteSpan iv,
                       ByteSpan data) {
  // Empty data passes, as 0 is a multiple of 16. The vector is checked only for CBC; the ECB
  // callers pass an empty one.
  if (key.size() != keySize || (cbc && iv.size() != 16) || data.size() % 16 != 0) return std::nullopt;
  // No padding is added or removed, so output and input have equal length. When Out is
  // SecureBytes, a partly written result is also wiped on the error return.
  Out out(data.size());
  try {
    if (cbc)
      platform::crypto::aesCbcNoPaddingInto(direction, key, iv, data, out);
    else
      platform::crypto::aesEcbNoPaddingInto(direction, key, data, out);
  } catch (const platform::CryptoError&) {
    return std::nullopt;
  }
  return out;
}

platform::crypto::DigestAlgorithm platformAlgorithm(Digest::Algorithm a) {
  switch (a) {
    case Digest::Algorithm::md5:
      return platform::crypto::DigestAlgorithm::md5;
    case Digest::Algorithm::sha256:
      return platform::crypto::DigestAlgorithm::sha256;
    case Digest::Algorithm::sha384:
      return platform::crypto::DigestAlgorithm::sha384;
    case Digest::Algorithm::sha512:
      return platform::crypto::DigestAlgorithm::sha512;
  }
  return platform::crypto::DigestAlgorithm::sha256;
}

template <typename Out>
Out digest(Digest::Algorithm a, std::initializer_list<ByteSpan> parts) {
  const auto algorithm = platformAlgorithm(a);
  // Sized from the algorithm first, then filled in place, so a secure digest does not pass through
  // a plain vector here.
  Out out(platform::crypto::digestSize(algorithm));
  platform::crypto::digestInto(algorithm, parts, out);
  return out;
}

}  // namespace

std::optional<Bytes> AES::encrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  return aes<Bytes>(CipherDirection::encrypt, true, 16, key, iv, data);
}
std::optional<Bytes> AES::decrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  return aes<Bytes>(CipherDirection::decrypt, true, 16, key, iv, data);
}
std::optional<Bytes> AES::decrypt256CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  return aes<Bytes>(CipherDirection::decrypt, true, 32, key, iv, data);
}
std::optional<Bytes> AES::decrypt256ECB(ByteSpan key, ByteSpan block) {
  // aes would take any multiple of 16, including none; this holds the call to a single block.
  if (block.size() != 16) return std::nullopt;
  return aes<Bytes>(CipherDirection::decrypt, false, 32, key, {}, block);
}
std::optional<SecureBytes> AES::encrypt128CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data) {
  return aes<SecureBytes>(CipherDirection::encrypt, true, 16, key, iv, data);
}
std::optional<SecureBytes> AES::decrypt256CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data) {
  return aes<SecureBytes>(CipherDirection::decrypt, true, 32, key, iv, data);
}
std::optional<SecureBytes> AES::decrypt256ECBSecure(ByteSpan key, ByteSpan block) {
  if (block.size() != 16) return std::nullopt;
  return aes<SecureBytes>(CipherDirection::decrypt, false, 32, key, {}, block);
}

Bytes Digest::md5(ByteSpan data) { return digest<Bytes>(Algorithm::md5, {data}); }
Bytes Digest::sha256(ByteSpan data) { return digest<Bytes>(Algorithm::sha256, {data}); }
Bytes Digest::sha384(ByteSpan data) { return digest<Bytes>(Algorithm::sha384, {data}); }
Bytes Digest::sha512(ByteSpan data) { return digest<Bytes>(Algorithm::sha512, {data}); }
// Takes the parts separately, so callers need not join secrets in a buffer of their own first.
SecureBytes Digest::secure(Algorithm algorithm, std::initializer_list<ByteSpan> parts) {
  return digest<SecureBytes>(algorithm, parts);
}

}  // namespace calverin::pdf
