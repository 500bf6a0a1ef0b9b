#pragma once

#include <exception>
#include <string>

namespace duzadezi {

// Why a file is not opened as an Office document; the description is the
// message the person reads.
class UnsupportedFormat : public std::exception {
public:
  enum class Case {
    damaged,
    legacyBinary,
    passwordProtected,
    rtf,
    presentation,
    iWork,
    flatODF,
    strictOOXML,
    notAnOfficeDocument,
    oversized,
    tooComplex,
  };

  // `reason` is the ZIP reader's description of what is wrong.
  static UnsupportedFormat damaged(std::string reason);
  // `oversized`, naming the limit the file passed ("word/document.xml inflates to more than
  // 256 MB"): one of the sizes, or (`packed`) the ratio of a part's size to its packed size.
  static UnsupportedFormat oversized(std::string limit, bool packed = false);
  explicit UnsupportedFormat(Case kind);

  Case kind() const noexcept { return kind_; }
  const std::string& reason() const noexcept { return reason_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const UnsupportedFormat& a, const UnsupportedFormat& b) noexcept {
    return a.kind_ == b.kind_ && a.reason_ == b.reason_;
  }

private:
  UnsupportedFormat(Case kind, std::string reason, bool packed = false);

  Case kind_;
  std::string reason_;
  std::string description_;
};

}  // namespace duzadezi
