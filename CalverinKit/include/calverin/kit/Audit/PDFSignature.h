#pragma once
// Signs a PDF the system has written with a certificate identity by appending one incremental
// update: an invisible signature field on the first page whose detached CMS signature covers every
// byte of the file except the signature itself. The original bytes are never changed.
#include <calverin/kit/Audit/CertificateSignature.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace calverin::kit::PDFSignature {

inline constexpr std::size_t contentsDigits = 49152;  // room for 24576 signature bytes
inline constexpr std::size_t byteRangeWidth = 47;     // "/ByteRange [0 " … "]"

class Failure : public std::exception {
public:
  enum class Case { unreadable, signatureTooLarge };
  static Failure unreadable(std::string reason) { return Failure(Case::unreadable, std::move(reason), 0); }
  static Failure signatureTooLarge(std::int64_t length) { return Failure(Case::signatureTooLarge, {}, length); }
  Case kind() const noexcept { return case_; }
  const std::string& reason() const noexcept { return reason_; }
  std::int64_t length() const noexcept { return length_; }
  const char* what() const noexcept override {
    return case_ == Case::unreadable ? reason_.c_str() : "signature too large";
  }
  friend bool operator==(const Failure& a, const Failure& b) noexcept {
    return a.case_ == b.case_ && a.reason_ == b.reason_ && a.length_ == b.length_;
  }

private:
  Failure(Case c, std::string reason, std::int64_t length) : case_(c), reason_(std::move(reason)), length_(length) {}
  Case case_;
  std::string reason_;
  std::int64_t length_;
};

// The input followed by the update. Throws Failure, or CertificateSignature::Failure from signing.
std::vector<std::uint8_t> sign(std::span<const std::uint8_t> pdf, const CertificateSignature::SigningIdentity& identity,
                               std::chrono::system_clock::time_point at);

// The numbers of the file's last byte range, in order; nothing without one.
std::optional<std::vector<std::int64_t>> byteRange(std::span<const std::uint8_t> pdf);
// The DER signature held in the signature dictionary's contents, trailing zeros dropped.
std::optional<std::vector<std::uint8_t>> signatureContents(std::span<const std::uint8_t> pdf);

}  // namespace calverin::kit::PDFSignature
