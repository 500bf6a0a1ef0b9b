/*
 * Describes failures at three scopes: a whole operation (PDFFailure), one object (ObjectError,
 * which holds an UnreadableReason) and one stream filter (FilterFailure, which an UnreadableReason
 * can hold). Each type pairs a case tag with flat payload fields, and static factories fill the
 * fields their case needs. Readers must therefore look at the tag first, because the fields of
 * other cases still hold ordinary-looking defaults. The two exception classes derive separately
 * from std::exception, so a handler for ObjectError lets a PDFFailure such as cancellation pass
 * through.
 */
#pragma once
// The closed failure vocabulary of the PDF code. Plain comparable values; what() gives a
// short technical text for logs, never shown to users as it stands.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "calverin/pdfsyntax/Kind.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/ObjRef.h"

namespace calverin::pdf {

enum class PasswordKind : std::uint8_t { open, owner };
enum class Damage : std::uint8_t { noCatalog, noPageTree, noPages };

// Stops a whole operation.
class PDFFailure : public std::exception {
public:
  enum class Case : std::uint8_t {
    limit,
    needsPassword,
    unsupportedSecurity,
    damaged,
    notPDF,
    budgetExceeded,
    cancelled
  };

  // found is the count that broke the limit, not the limit itself. The lexer reports the limit
  // plus one, so the default nesting of 128 is reported as 129.
  static PDFFailure limit(LimitID id, std::uint64_t found);
  static PDFFailure needsPassword(PasswordKind kind);
  static PDFFailure unsupportedSecurity(std::string filter, std::int64_t v, std::int64_t r);
  static PDFFailure damaged(Damage damage);
  static PDFFailure notPDF();
  // Besides being thrown by Fuel, this value is a filler in InflateError and FilterError for cases
  // that hold no PDFFailure, since the class has no default constructor. Their kind() must be
  // checked before the stored failure means anything.
  static PDFFailure budgetExceeded();
  // Fuel notices a stop request only when the units spent cross a multiple of 1,048,576, and it
  // tests the budget first, so a charge that fails both ways reports budgetExceeded.
  static PDFFailure cancelled();

  Case kind() const noexcept { return case_; }
  LimitID limitID() const noexcept { return limitID_; }
  std::uint64_t found() const noexcept { return found_; }
  // Returns open for failures that have nothing to do with passwords, just as damage() returns
  // noCatalog, so neither is evidence without kind().
  PasswordKind passwordKind() const noexcept { return passwordKind_; }
  const std::string& filter() const noexcept { return filter_; }
  std::int64_t v() const noexcept { return v_; }
  std::int64_t r() const noexcept { return r_; }
  Damage damage() const noexcept { return damage_; }

  // The text is stored in the object so that this call only hands out a pointer, which is valid no
  // longer than the failure itself.
  const char* what() const noexcept override { return description_.c_str(); }

  // Cannot be defaulted, because the base class std::exception has no equality operator.
  friend bool operator==(const PDFFailure& a, const PDFFailure& b) noexcept;

private:
  explicit PDFFailure(Case c) : case_(c) {}
  // Takes no arguments and so depends on the members as they stand; the payload has to be set
  // before the call.
  void describe();

  Case case_;
  LimitID limitID_{};
  std::uint64_t found_ = 0;
  PasswordKind passwordKind_ = PasswordKind::open;
  std::string filter_;
  std::int64_t v_ = 0;
  std::int64_t r_ = 0;
  Damage damage_ = Damage::noCatalog;
  std::string description_;
};

// Why a stream filter failed.
struct FilterFailure {
  enum class Case : std::uint8_t { unknown, opaque, truncated, corrupt, checksum, badParameters, unsupportedPredictor };
  Case kind = Case::corrupt;
  std::string name;  // the filter name, for unknown and opaque

  static FilterFailure unknown(std::string n) { return {Case::unknown, std::move(n)}; }
  static FilterFailure opaque(std::string n) { return {Case::opaque, std::move(n)}; }
  static FilterFailure truncated() { return {Case::truncated, {}}; }
  static FilterFailure corrupt() { return {Case::corrupt, {}}; }
  static FilterFailure checksum() { return {Case::checksum, {}}; }
  static FilterFailure badParameters() { return {Case::badParameters, {}}; }
  static FilterFailure unsupportedPredictor() { return {Case::unsupportedPredictor, {}}; }

  std::string description() const;
  // Has to agree with the defaulted equality, which compares both kind and name: unknown filters
  // with different names are different failures.
  std::size_t hash() const noexcept;
  friend bool operator==(const FilterFailure&, const FilterFailure&) = default;
};

// Why one indirect object cannot be read.
struct UnreadableReason {
  // A limit here condemns a single object and keeps only the identifier, whereas PDFFailure::limit
  // ends the operation and also records the count. LexError can be turned into either.
  enum class Case : std::uint8_t {
    filter,
    limit,
    noSuchPage,
    syntax,
    noEndstream,
    streamInObjectStream,
    compressedContainer,
    objectStreamHeader,
    decryption,
    cipherLength,
    cryptNotFirst,
    external
  };
  Case kind = Case::syntax;
  FilterFailure filterFailure;  // for filter
  LimitID limitID;              // for limit
  std::int64_t pageIndex = 0;   // for noSuchPage

  // These factories initialise the fields by position, so inserting or reordering members means
  // changing all four.
  static UnreadableReason filter(FilterFailure f) { return {Case::filter, std::move(f), {}, 0}; }
  static UnreadableReason limit(LimitID id) { return {Case::limit, {}, id, 0}; }
  static UnreadableReason noSuchPage(std::int64_t index) { return {Case::noSuchPage, {}, {}, index}; }
  // Suits cases without a payload. Passing Case::filter would yield a corrupt filter failure by
  // default, and Case::limit an identifier of 0 that names no limit.
  static UnreadableReason of(Case c) { return {c, {}, {}, 0}; }

  std::string description() const;
  std::size_t hash() const noexcept;
  friend bool operator==(const UnreadableReason& a, const UnreadableReason& b) noexcept;
};

// Why one object cannot be used.
class ObjectError : public std::exception {
public:
  enum class Case : std::uint8_t { unreadable, wrongType };

  static ObjectError unreadable(ObjRef ref, UnreadableReason reason);
  // These arguments leave ref() at its default of object 0, generation 0; the object concerned,
  // when there is one, is read through in().
  static ObjectError wrongType(std::string key, Kind expected, Kind found, std::optional<ObjRef> in);

  Case kind() const noexcept { return case_; }
  ObjRef ref() const noexcept { return ref_; }
  const UnreadableReason& reason() const noexcept { return reason_; }
  const std::string& key() const noexcept { return key_; }
  Kind expected() const noexcept { return expected_; }
  Kind found() const noexcept { return found_; }
  std::optional<ObjRef> in() const noexcept { return in_; }

  const char* what() const noexcept override { return description_.c_str(); }
  friend bool operator==(const ObjectError& a, const ObjectError& b) noexcept;

private:
  explicit ObjectError(Case c) : case_(c) {}
  Case case_;
  ObjRef ref_{};
  UnreadableReason reason_{};
  std::string key_;
  Kind expected_ = Kind::null;
  Kind found_ = Kind::null;
  std::optional<ObjRef> in_;
  std::string description_;
};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::FilterFailure> {
  std::size_t operator()(const calverin::pdf::FilterFailure& f) const noexcept { return f.hash(); }
};
template <>
struct std::hash<calverin::pdf::UnreadableReason> {
  std::size_t operator()(const calverin::pdf::UnreadableReason& r) const noexcept { return r.hash(); }
};
