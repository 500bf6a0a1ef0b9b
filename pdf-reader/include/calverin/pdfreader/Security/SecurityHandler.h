#pragma once
// The standard security handler of one encrypted file: which passwords open it, with which
// key, and how each object's strings and streams are decrypted.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Locked.h"
#include "calverin/pdfsyntax/ObjRef.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/SecretBytes.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

struct NameLess {
  bool operator()(const pdf::PDFName& a, const pdf::PDFName& b) const noexcept { return a.bytes < b.bytes; }
};

enum class CipherKind : std::uint8_t { identity, rc4, aes128, aes256 };
enum class PasswordRole : std::uint8_t { user, owner };
enum class PasswordKnowledge : std::uint8_t { empty, known, unknown };

struct PasswordSource {
  enum class Case : std::uint8_t { candidate, empty };
  Case kind = Case::empty;
  int index = 0;  // candidate: position in the caller's list
  static PasswordSource candidate(int i) { return {Case::candidate, i}; }
  static PasswordSource empty() { return {Case::empty, 0}; }
  friend bool operator==(const PasswordSource&, const PasswordSource&) = default;
};

// What the handler learnt; holds no password or key bytes.
struct EncryptionFacts {
  int v = 0;
  int r = 0;
  CipherKind strings = CipherKind::identity;
  CipherKind streams = CipherKind::identity;
  CipherKind embeddedFiles = CipherKind::identity;
  int keyBytes = 0;
  bool encryptMetadata = true;
  std::int32_t p = 0;
  PasswordRole role = PasswordRole::user;
  PasswordSource openedBy;
  PasswordKnowledge userPassword = PasswordKnowledge::unknown;
  PasswordKnowledge ownerPassword = PasswordKnowledge::unknown;
  bool knownPasswordsPrintableASCII = true;
  friend bool operator==(const EncryptionFacts&, const EncryptionFacts&) = default;
};

// Copy of a dictionary without its null-valued entries, keys in entry order.
pdf::PDFDict droppingNulls(const pdf::PDFDict& dict);

class SecurityHandler {
public:
  // Checks the encryption dictionary and authenticates the empty password and every candidate,
  // as owner and as user. Throws PDFFailure unsupportedSecurity or needsPassword.
  static std::shared_ptr<SecurityHandler> make(const pdf::PDFDict& encrypt, const std::optional<pdf::Bytes>& id0,
                                               const std::vector<pdf::SecureBytes>& passwords, pdf::Fuel& fuel,
                                               pdf::ToleranceCounter& tolerances);
  // A handler for a known cipher and file key, without dictionary or password.
  SecurityHandler(CipherKind cipher, std::shared_ptr<const pdf::SecretBytes> fileKey);

  const EncryptionFacts& facts() const noexcept { return facts_; }
  const std::shared_ptr<const pdf::SecretBytes>& fileKey() const noexcept { return fileKey_; }
  const std::shared_ptr<const pdf::SecretBytes>& authenticatedPassword() const noexcept { return authenticated_; }
  const std::shared_ptr<const pdf::SecretBytes>& recoveredUserPassword() const noexcept { return recoveredUser_; }
  const std::map<pdf::PDFName, std::optional<CipherKind>, NameLess>& filters() const noexcept { return filters_; }
  bool documentPartial() const noexcept { return documentPartial_; }
  bool identityCryptParsed() const;
  bool partialEncryption() const { return documentPartial_ || identityCryptParsed(); }

  // Decryption; each throws Unreadable (decryption, cipherLength, cryptNotFirst) or the fuel's PDFFailure.
  pdf::Bytes string(pdf::ByteSpan bytes, pdf::ObjRef in, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  pdf::Bytes stream(pdf::ByteSpan data, const pdf::PDFDict& dict, pdf::ObjRef in, pdf::Fuel& fuel,
                    pdf::ToleranceCounter& tolerances) const;
  pdf::PDFObject decryptObject(const pdf::PDFObject& object, pdf::ObjRef ref, pdf::Fuel& fuel,
                               pdf::ToleranceCounter& tolerances) const;
  CipherKind streamCipher(const pdf::PDFDict& dict) const;

private:
  SecurityHandler() = default;
  pdf::Bytes apply(CipherKind cipher, pdf::ByteSpan bytes, pdf::ObjRef in, pdf::Fuel& fuel,
                   pdf::ToleranceCounter& tolerances) const;

  EncryptionFacts facts_;
  std::shared_ptr<const pdf::SecretBytes> fileKey_;
  std::shared_ptr<const pdf::SecretBytes> authenticated_;
  std::shared_ptr<const pdf::SecretBytes> recoveredUser_;
  std::map<pdf::PDFName, std::optional<CipherKind>, NameLess> filters_;
  bool documentPartial_ = false;
  mutable pdf::Locked<bool> identityCryptParsed_{false};
};

}  // namespace calverin::pdfreader
