#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdf {

PDFFailure PDFFailure::limit(LimitID id, std::uint64_t found) {
  PDFFailure f(Case::limit);
  f.limitID_ = id;
  f.found_ = found;
  f.describe();
  return f;
}
PDFFailure PDFFailure::needsPassword(PasswordKind kind) {
  PDFFailure f(Case::needsPassword);
  f.passwordKind_ = kind;
  f.describe();
  return f;
}
PDFFailure PDFFailure::unsupportedSecurity(std::string filter, std::int64_t v, std::int64_t r) {
  PDFFailure f(Case::unsupportedSecurity);
  f.filter_ = std::move(filter);
  f.v_ = v;
  f.r_ = r;
  f.describe();
  return f;
}
PDFFailure PDFFailure::damaged(Damage damage) {
  PDFFailure f(Case::damaged);
  f.damage_ = damage;
  f.describe();
  return f;
}
PDFFailure PDFFailure::notPDF() {
  PDFFailure f(Case::notPDF);
  f.describe();
  return f;
}
PDFFailure PDFFailure::budgetExceeded() {
  PDFFailure f(Case::budgetExceeded);
  f.describe();
  return f;
}
PDFFailure PDFFailure::cancelled() {
  PDFFailure f(Case::cancelled);
  f.describe();
  return f;
}

void PDFFailure::describe() {
  switch (case_) {
    case Case::limit:
      description_ = "PDF limit " + std::to_string(limitID_.raw) + " passed (found " + std::to_string(found_) + ")";
      break;
    case Case::needsPassword:
      description_ =
          passwordKind_ == PasswordKind::open ? "PDF needs a password to open" : "PDF needs the owner password";
      break;
    case Case::unsupportedSecurity:
      description_ =
          "unsupported PDF security handler " + filter_ + " V " + std::to_string(v_) + " R " + std::to_string(r_);
      break;
    case Case::damaged:
      description_ = damage_ == Damage::noCatalog    ? "PDF damaged: no catalog"
                     : damage_ == Damage::noPageTree ? "PDF damaged: no page tree"
                                                     : "PDF damaged: no pages";
      break;
    case Case::notPDF:
      description_ = "not a PDF";
      break;
    case Case::budgetExceeded:
      description_ = "PDF work budget exceeded";
      break;
    case Case::cancelled:
      description_ = "PDF operation cancelled";
      break;
  }
}

bool operator==(const PDFFailure& a, const PDFFailure& b) noexcept {
  if (a.case_ != b.case_) return false;
  switch (a.case_) {
    case PDFFailure::Case::limit:
      return a.limitID_ == b.limitID_ && a.found_ == b.found_;
    case PDFFailure::Case::needsPassword:
      return a.passwordKind_ == b.passwordKind_;
    case PDFFailure::Case::unsupportedSecurity:
      return a.filter_ == b.filter_ && a.v_ == b.v_ && a.r_ == b.r_;
    case PDFFailure::Case::damaged:
      return a.damage_ == b.damage_;
    default:
      return true;
  }
}

std::string FilterFailure::description() const {
  switch (kind) {
    case Case::unknown:
      return "unknown filter " + name;
    case Case::opaque:
      return "filter passed on undecoded: " + name;
    case Case::truncated:
      return "encoded data ended early";
    case Case::corrupt:
      return "encoded data is invalid";
    case Case::checksum:
      return "checksum mismatch";
    case Case::badParameters:
      return "bad decode parameters";
    case Case::unsupportedPredictor:
      return "unsupported predictor";
  }
  return {};
}

std::size_t FilterFailure::hash() const noexcept {
  return std::hash<std::string>{}(name)*31 + static_cast<std::size_t>(kind);
}

std::string UnreadableReason::description() const {
  switch (kind) {
    case Case::filter:
      return "stream filter failed: " + filterFailure.description();
    case Case::limit:
      return "limit " + std::to_string(limitID.raw) + " passed";
    case Case::noSuchPage:
      return "no page " + std::to_string(pageIndex);
    case Case::syntax:
      return "object does not parse";
    case Case::noEndstream:
      return "stream without endstream";
    case Case::streamInObjectStream:
      return "stream inside an object stream";
    case Case::compressedContainer:
      return "compressed container";
    case Case::objectStreamHeader:
      return "unusable object stream header";
    case Case::decryption:
      return "decryption failed";
    case Case::cipherLength:
      return "encrypted data of a length the cipher cannot take";
    case Case::cryptNotFirst:
      return "Crypt filter not first";
    case Case::external:
      return "stream data in an external file";
  }
  return {};
}

std::size_t UnreadableReason::hash() const noexcept {
  std::size_t h = static_cast<std::size_t>(kind) * 0x9E3779B97F4A7C15ull;
  if (kind == Case::filter) h ^= filterFailure.hash();
  if (kind == Case::limit) h ^= std::hash<int>{}(limitID.raw);
  if (kind == Case::noSuchPage) h ^= std::hash<std::int64_t>{}(pageIndex);
  return h;
}

bool operator==(const UnreadableReason& a, const UnreadableReason& b) noexcept {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case UnreadableReason::Case::filter:
      return a.filterFailure == b.filterFailure;
    case UnreadableReason::Case::limit:
      return a.limitID == b.limitID;
    case UnreadableReason::Case::noSuchPage:
      return a.pageIndex == b.pageIndex;
    default:
      return true;
  }
}

ObjectError ObjectError::unreadable(ObjRef ref, UnreadableReason reason) {
  ObjectError e(Case::unreadable);
  e.ref_ = ref;
  e.reason_ = std::move(reason);
  e.description_ =
      "object " + std::to_string(ref.num) + " " + std::to_string(ref.gen) + " unreadable: " + e.reason_.description();
  return e;
}

ObjectError ObjectError::wrongType(std::string key, Kind expected, Kind found, std::optional<ObjRef> in) {
  ObjectError e(Case::wrongType);
  e.key_ = std::move(key);
  e.expected_ = expected;
  e.found_ = found;
  e.in_ = in;
  e.description_ =
      "entry " + e.key_ + " is " + std::string(rawValue(found)) + ", expected " + std::string(rawValue(expected));
  if (in) e.description_ += " in object " + std::to_string(in->num) + " " + std::to_string(in->gen);
  return e;
}

bool operator==(const ObjectError& a, const ObjectError& b) noexcept {
  if (a.case_ != b.case_) return false;
  if (a.case_ == ObjectError::Case::unreadable) return a.ref_ == b.ref_ && a.reason_ == b.reason_;
  return a.key_ == b.key_ && a.expected_ == b.expected_ && a.found_ == b.found_ && a.in_ == b.in_;
}

}  // namespace calverin::pdf
