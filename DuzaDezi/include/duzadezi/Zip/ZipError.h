#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace duzadezi {

// Why an archive or one of its entries was refused, or why the writer refused an entry.
class ZipError : public std::exception {
public:
  enum class Case {
    corrupt,
    encryptedEntry,
    unsupportedMethod,
    unsafeName,
    duplicateName,
    tooManyEntries,
    tooLarge,
    ratioExceeded,
    crcMismatch,
    sizeMismatch,
    localHeaderMismatch,
    notAZip,
    multiDisk,
    overlappingEntries,
  };

  static ZipError corrupt(std::string detail);
  static ZipError encryptedEntry(std::string name);
  static ZipError unsupportedMethod(std::string name, std::uint16_t method);
  static ZipError unsafeName(std::string name);
  static ZipError duplicateName(std::string name);
  static ZipError tooManyEntries(std::int64_t count);
  static ZipError tooLarge(std::string name);
  static ZipError ratioExceeded(std::string name);
  static ZipError crcMismatch(std::string name);
  static ZipError sizeMismatch(std::string name);
  static ZipError localHeaderMismatch(std::string name);
  static ZipError notAZip();
  static ZipError multiDisk();
  static ZipError overlappingEntries();

  Case kind() const noexcept { return kind_; }
  // The entry name or the detail of `corrupt`, exactly as found.
  const std::string& text() const noexcept { return text_; }
  std::uint16_t method() const noexcept { return method_; }
  std::int64_t count() const noexcept { return count_; }

  // The message shown to people. Names come from the file, so control and
  // bidirectional-format characters in them are shown escaped.
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const ZipError& a, const ZipError& b) noexcept {
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.method_ == b.method_ && a.count_ == b.count_;
  }

  // Text from a file made safe to print: C0 and C1 controls, DEL and the
  // bidirectional-format characters become \xNN or \u{NNNN}; bytes that are
  // not UTF-8 become \xNN.
  static std::string printable(const std::string& text);

private:
  ZipError(Case kind, std::string text, std::uint16_t method, std::int64_t count);

  Case kind_;
  std::string text_;
  std::uint16_t method_ = 0;
  std::int64_t count_ = 0;
  std::string description_;
};

}  // namespace duzadezi
