/*
 * Supplies the numeric ceilings that PDF work is checked against, the identifiers that failures
 * carry to say which ceiling was passed, and the work budget derived from an input's size. Limits
 * holds the numbers and LimitID names a limit without its value, so a report needs both to tell
 * the whole story. The two are not matched one to one: fields such as renderPixels have no
 * identifier of the same name, and adding a field does not create one.
 */
#pragma once
// The hard resource limits every PDF operation runs under, and the identifiers of the
// limit that stopped an operation.
#include <cstdint>
#include <functional>

namespace calverin::pdf {

struct LimitID {
  // Zero belongs to none of the named identifiers; errors that concern no limit, such as
  // LexError::syntax(), carry it as a filler.
  int raw = 0;

  // These are only declared here because LimitID is still incomplete inside its own body, where a
  // constexpr member of that type cannot be initialised. The definitions follow the struct.
  static const LimitID workingCopyBytes;
  static const LimitID objectsPerSource;
  static const LimitID xrefSections;
  static const LimitID nesting;
  static const LimitID pageTree;
  static const LimitID trees;
  static const LimitID filtersPerStream;
  static const LimitID structureStreamDecoded;
  static const LimitID contentDecoded;
  static const LimitID inflation;
  static const LimitID predictorRow;
  static const LimitID xmpPacket;
  static const LimitID xrefFieldWidth;
  static const LimitID tokenBytes;
  static const LimitID referenceHops;
  static const LimitID fieldTree;
  static const LimitID fontProgramDecoded;
  static const LimitID xrefEntries;

  friend constexpr bool operator==(LimitID, LimitID) = default;
};

// Numbers must stay unique, since equality and hashing look at raw alone. The sequence has gaps,
// for example from 5 to 7 and from 13 to 18, so a number cannot be derived from an identifier's
// position.
inline constexpr LimitID LimitID::workingCopyBytes{1};
inline constexpr LimitID LimitID::objectsPerSource{2};
inline constexpr LimitID LimitID::xrefSections{3};
inline constexpr LimitID LimitID::nesting{4};
inline constexpr LimitID LimitID::pageTree{5};
inline constexpr LimitID LimitID::trees{7};
inline constexpr LimitID LimitID::filtersPerStream{8};
inline constexpr LimitID LimitID::structureStreamDecoded{9};
inline constexpr LimitID LimitID::contentDecoded{10};
inline constexpr LimitID LimitID::inflation{11};
inline constexpr LimitID LimitID::predictorRow{12};
inline constexpr LimitID LimitID::xmpPacket{13};
inline constexpr LimitID LimitID::xrefFieldWidth{18};
inline constexpr LimitID LimitID::tokenBytes{19};
inline constexpr LimitID LimitID::referenceHops{20};
inline constexpr LimitID LimitID::fieldTree{21};
inline constexpr LimitID LimitID::fontProgramDecoded{23};
inline constexpr LimitID LimitID::xrefEntries{30};

// All 33 limits with their defaults. Aggregate: `Limits{.nesting = 8}` overrides one field.
struct Limits {
  static constexpr std::uint64_t Mi = 1'048'576;
  static constexpr std::uint64_t GiB = 1'073'741'824;

  // Designated initialisers must name fields in this declaration order, and adding a constructor
  // or a private member would end the aggregate form.
  std::uint64_t workingCopyBytes = GiB;
  std::uint64_t objectsPerSource = 0x7FFFFF;
  std::uint64_t xrefSections = 8'192;
  std::uint64_t nesting = 128;
  std::uint64_t pageTreeDepth = 64;
  std::uint64_t pages = 100'000;
  std::uint64_t workingCopyPages = 2'000;
  std::uint64_t treeDepth = 32;
  std::uint64_t outlineItems = 1'000'000;
  std::uint64_t filtersPerStream = 8;
  std::uint64_t objectStreamDecoded = 32 * Mi;
  std::uint64_t xrefStreamDecoded = 128 * Mi;
  std::uint64_t contentDecoded = 256 * Mi;
  std::uint64_t inflationThreshold = 16 * Mi;
  std::uint64_t inflationRatio = 1'000;
  std::uint64_t predictorRow = 64 * Mi;
  std::uint64_t xmpPacket = 32 * Mi;
  std::uint64_t signatureContents = 1 * Mi;
  std::uint64_t openFuelPerByte = 64;
  std::uint64_t openFuelBase = 16 * Mi;
  std::uint64_t operationFuelPerByte = 64;
  std::uint64_t operationFuelBase = 64 * Mi;
  std::uint64_t renderPixels = 80'000'000;
  std::uint64_t xrefFieldWidth = 8;
  std::uint64_t tokenBytes = 0x7FFF;
  std::uint64_t referenceHops = 32;
  std::uint64_t fieldTreeDepth = 32;
  std::uint64_t fieldNodes = 1'000'000;
  std::uint64_t structureTreeDepth = 256;
  std::uint64_t fontProgramDecoded = 64 * Mi;
  std::uint64_t fontTables = 256;
  std::uint64_t scriptBytes = 65'536;
  // This is 8,388,608, one more than the default of objectsPerSource.
  std::uint64_t xrefEntries = 0x800000;

  // The shared default set, built once; handed out by copy.
  static const Limits& standard() noexcept;

  // byteCount × perByte + base with overflow checks; unbounded (the largest value) when a
  // step overflows or a field does not fit a signed 64-bit integer.
  static std::uint64_t budget(std::uint64_t byteCount, std::uint64_t perByte, std::uint64_t base) noexcept;
  // With the defaults, 1,000 bytes give 1,000 × 64 + 16 × 1,048,576 = 16,841,216 units; the base
  // alone leaves 16,777,216 units for an empty input.
  std::uint64_t openBudget(std::uint64_t byteCount) const noexcept {
    return budget(byteCount, openFuelPerByte, openFuelBase);
  }
  // Uses the larger base, so the same 1,000 bytes give 67,172,864 units.
  std::uint64_t operationBudget(std::uint64_t byteCount) const noexcept {
    return budget(byteCount, operationFuelPerByte, operationFuelBase);
  }

  friend bool operator==(const Limits&, const Limits&) = default;
};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::LimitID> {
  std::size_t operator()(calverin::pdf::LimitID id) const noexcept { return std::hash<int>{}(id.raw); }
};
