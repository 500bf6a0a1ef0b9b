#pragma once
// The values of PDF: names, strings, numbers, arrays, dictionaries, references and null.
// Arrays and dictionaries are held behind shared immutable pointers, so copies are cheap.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Kind.h"
#include "calverin/pdfsyntax/ObjRef.h"

namespace calverin::pdf {

struct PDFName {
  Bytes bytes;  // after #xx escapes, without the leading solidus

  PDFName() = default;
  explicit PDFName(Bytes b) : bytes(std::move(b)) {}
  explicit PDFName(std::string_view text) : bytes(text.begin(), text.end()) {}
  explicit PDFName(const char* text) : PDFName(std::string_view(text)) {}
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
  friend bool operator==(const PDFName&, const PDFName&) = default;
};

struct PDFString {
  Bytes bytes;  // after escapes or hex decoding

  PDFString() = default;
  explicit PDFString(Bytes b) : bytes(std::move(b)) {}
  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
  friend bool operator==(const PDFString&, const PDFString&) = default;
};

struct PDFReal {
  double value = 0;
  std::optional<std::string> lexeme;  // the characters as written, for well-formed numbers read from a file

  PDFReal() = default;
  explicit PDFReal(double v, std::optional<std::string> lex = std::nullopt) : value(v), lexeme(std::move(lex)) {}
  // Equal by value only.
  friend bool operator==(const PDFReal& a, const PDFReal& b) noexcept { return a.value == b.value; }
};

class PDFDict;

class PDFObject {
public:
  using Array = std::vector<PDFObject>;

  PDFObject() noexcept = default;  // null

  static PDFObject null() noexcept { return {}; }
  static PDFObject boolean(bool v) { return PDFObject(Storage(std::in_place_index<1>, v)); }
  static PDFObject integer(std::int64_t v) { return PDFObject(Storage(std::in_place_index<2>, v)); }
  static PDFObject real(PDFReal v) { return PDFObject(Storage(std::in_place_index<3>, std::move(v))); }
  static PDFObject real(double v) { return real(PDFReal(v)); }
  static PDFObject name(PDFName v) { return PDFObject(Storage(std::in_place_index<4>, std::move(v))); }
  static PDFObject name(std::string_view text) { return name(PDFName(text)); }
  static PDFObject string(PDFString v) { return PDFObject(Storage(std::in_place_index<5>, std::move(v))); }
  static PDFObject array(Array items);
  static PDFObject dict(PDFDict d);
  static PDFObject ref(ObjRef r) { return PDFObject(Storage(std::in_place_index<8>, r)); }

  // null, bool, int, real, name, string, array, dict or ref.
  Kind kind() const noexcept;

  bool isNull() const noexcept { return storage_.index() == 0; }
  std::optional<bool> asBool() const noexcept;
  std::optional<std::int64_t> asInt() const noexcept;
  const PDFReal* asReal() const noexcept { return std::get_if<3>(&storage_); }
  // An integer or a real, as a double.
  std::optional<double> asNumber() const noexcept;
  const PDFName* asName() const noexcept { return std::get_if<4>(&storage_); }
  const PDFString* asString() const noexcept { return std::get_if<5>(&storage_); }
  const Array* asArray() const noexcept;
  const PDFDict* asDict() const noexcept;
  std::optional<ObjRef> asRef() const noexcept;
  // True when this is a name with exactly these bytes.
  bool isName(std::string_view text) const noexcept;

  friend bool operator==(const PDFObject& a, const PDFObject& b) noexcept;

private:
  using Storage = std::variant<std::monostate, bool, std::int64_t, PDFReal, PDFName, PDFString,
                               std::shared_ptr<const Array>, std::shared_ptr<const PDFDict>, ObjRef>;
  explicit PDFObject(Storage s) : storage_(std::move(s)) {}
  Storage storage_;
};

// An ordered dictionary: entries in first-appearance order, each name once.
class PDFDict {
public:
  using Entry = std::pair<PDFName, PDFObject>;

  PDFDict() = default;
  // Repeated names: the last value wins at the first position; each repeat counts in duplicateKeys.
  explicit PDFDict(std::vector<Entry> pairs);
  PDFDict(std::initializer_list<Entry> pairs) : PDFDict(std::vector<Entry>(pairs)) {}

  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::uint32_t duplicateKeys() const noexcept { return duplicateKeys_; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }

  const PDFObject* value(const PDFName& key) const noexcept;
  const PDFObject* value(std::string_view key) const;
  std::optional<std::size_t> position(const PDFName& key) const noexcept;
  std::vector<PDFName> keys() const;
  // Replace in place, append, or (with no value) remove and renumber.
  void setValue(std::optional<PDFObject> value, const PDFName& key);
  // A copy without the entries whose value is null, so that a null entry reads as absent.
  PDFDict droppingNulls() const;

  // Equal when the entries are equal in order; index and duplicate count do not take part.
  friend bool operator==(const PDFDict& a, const PDFDict& b) noexcept { return a.entries_ == b.entries_; }

private:
  // Most dictionaries hold a handful of entries, searched in order faster than through any index
  // and copied without one; larger ones keep their positions sorted by name.
  static constexpr std::size_t searchedInOrderUpTo = 16;
  std::optional<std::size_t> find(std::string_view key) const noexcept;
  void reindex();

  std::vector<Entry> entries_;
  std::vector<std::size_t> byName_;  // positions ordered by name; empty while searched in order
  std::uint32_t duplicateKeys_ = 0;
};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::PDFName> {
  std::size_t operator()(const calverin::pdf::PDFName& n) const noexcept { return calverin::pdf::hashBytes(n.bytes); }
};
template <>
struct std::hash<calverin::pdf::PDFString> {
  std::size_t operator()(const calverin::pdf::PDFString& s) const noexcept { return calverin::pdf::hashBytes(s.bytes); }
};
