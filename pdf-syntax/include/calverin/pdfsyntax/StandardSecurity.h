#pragma once
// The computations of the PDF standard security handler, revisions 2 to 6: password forms,
// padding, file keys, user and owner authentication, object keys, the Perms check, RC4 and
// PKCS#7 padding removal. Pure functions; secret results come in wiping buffers.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/SecretBytes.h"

namespace calverin::pdf {

// Which password opened the document.
enum class KeyRole : std::uint8_t { user, owner };

namespace PasswordCandidates {
// Up to five distinct byte forms of a typed password (UTF-8 text), in trial order: the SASLprep
// mapping with NFKC, NFC, NFD, NFC in PDFDocEncoding, NFC in ISO 8859-1. Only the first 1024
// scalars are used.
std::vector<SecureBytes> candidates(std::string_view password);
}  // namespace PasswordCandidates

namespace RC4 {
// Data XOR the RC4 key stream; empty for an empty key or empty data.
Bytes apply(ByteSpan key, ByteSpan data);
SecureBytes applySecure(ByteSpan key, ByteSpan data);
}  // namespace RC4

namespace Padding {
// The data without PKCS#7 padding, and whether padding was found and removed.
std::pair<Bytes, bool> strip(Bytes data);
}  // namespace Padding

struct OwnerAuthentication {
  SecureBytes fileKey;
  std::optional<SecureBytes> userPassword;  // when it can be read back
};

struct KeyAuthentication {
  KeyRole role = KeyRole::user;
  std::optional<SecureBytes> fileKey;  // nothing: the password is not confirmed
};

struct PermsCheck {
  bool matches = false;
  bool valid = false;
  std::uint32_t permissions = 0;
  friend bool operator==(const PermsCheck&, const PermsCheck&) = default;
};

namespace StandardKeys {

inline constexpr std::array<std::uint8_t, 32> padding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The password cut or padded to 32 bytes.
SecureBytes padded(ByteSpan password);
// Revisions 2 to 4; empty when length is outside 5 to 16.
SecureBytes fileKey(ByteSpan password, ByteSpan owner, std::int32_t permissions, ByteSpan documentID, int revision,
                    int length, bool encryptMetadata);
bool userPasswordMatches(ByteSpan fileKey, ByteSpan user, int revision, ByteSpan documentID);
// Nothing when the password is not the owner password.
std::optional<OwnerAuthentication> authenticateOwner(ByteSpan password, ByteSpan owner, ByteSpan user,
                                                     std::int32_t permissions, ByteSpan documentID, int revision,
                                                     int length, bool encryptMetadata);
SecureBytes objectKey(ByteSpan fileKey, std::uint32_t number, std::uint16_t generation, bool aes);
std::array<std::uint8_t, 4> permissionBytes(std::int32_t permissions) noexcept;
KeyAuthentication authenticateRevision5(ByteSpan password, ByteSpan owner, ByteSpan user, ByteSpan ownerEncrypted,
                                        ByteSpan userEncrypted);
SecureBytes revision5Hash(ByteSpan password, ByteSpan salt, ByteSpan userData);
PermsCheck checkPerms(ByteSpan fileKey, ByteSpan perms, std::int32_t permissions);

}  // namespace StandardKeys

namespace Revision6 {
// 32 bytes, or empty when an AES step fails.
SecureBytes hash(ByteSpan password, ByteSpan salt, ByteSpan userData);
KeyAuthentication authenticate(ByteSpan password, ByteSpan owner, ByteSpan user, ByteSpan ownerEncrypted,
                               ByteSpan userEncrypted);
}  // namespace Revision6

}  // namespace calverin::pdf
