#pragma once
// Everything an open learnt about a file, in one value, with its text form.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calverin/pdfreader/Document/PageLabel.h"
#include "calverin/pdfreader/Document/KeyScan.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Xref/XrefChain.h"
#include "calverin/pdfsyntax/Geometry.h"

namespace calverin::pdfreader {

struct Carriers {
  std::int64_t comments = 0;
  std::int64_t filledFields = 0;
  std::int64_t attachments = 0;
  std::int64_t scripts = 0;
  std::int64_t hiddenLayers = 0;
  std::int64_t bookmarks = 0;
  std::int64_t croppedPages = 0;
  friend bool operator==(const Carriers&, const Carriers&) = default;
};

// A conformance claim of the XMP metadata.
struct Claim {
  enum class Case : std::uint8_t { pdfA, pdfUA };
  Case kind = Case::pdfA;
  std::int64_t part = 0;
  std::optional<std::string> conformance;  // pdfA only

  static Claim pdfA(std::int64_t part, std::optional<std::string> conformance) {
    return Claim{Case::pdfA, part, std::move(conformance)};
  }
  static Claim pdfUA(std::int64_t part) { return Claim{Case::pdfUA, part, std::nullopt}; }
  friend bool operator==(const Claim&, const Claim&) = default;
  friend bool operator<(const Claim& a, const Claim& b) noexcept {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.part != b.part) return a.part < b.part;
    return a.conformance < b.conformance;
  }
};

enum class XFAKind : std::uint8_t { staticForm, dynamicForm };
std::string_view rawValue(XFAKind kind) noexcept;

struct OpenReport {
  pdf::PDFVersion version;
  bool repaired = false;
  std::vector<RepairReason> repairs;
  std::map<int, std::int64_t> tolerances;  // by raw identifier
  bool divergenceRisk = false;
  std::vector<pdf::DivergenceReason> divergenceReasons;
  UnreadableMap unreadable;
  std::vector<Revision> revisions;
  bool linearised = false;
  bool hybrid = false;
  std::int64_t trailingBytes = 0;
  std::optional<EncryptionFacts> encryption;
  bool partialEncryption = false;
  bool usageRights = false;
  std::optional<XFAKind> xfa;
  std::int64_t foreignRedactMarks = 0;
  std::set<Claim> conformanceClaims;
  PrivateKeyTally privateKeys;
  Carriers carriers;

  // The divergence reasons of an open: its risk list, with `repaired` first (after a leading-bytes risk).
  static std::vector<pdf::DivergenceReason> divergence(bool repaired, const std::vector<pdf::ToleranceID>& risks);

  // 19 sorted key=value lines, each ending in a line feed. Texts from the document are quoted
  // with control and bidirectional-formatting characters escaped.
  std::string canonicalText() const;
};

namespace ReportText {
// Quoted text: backslash escapes for \ " ', \0 \t \n \r, \u{XX} for other controls and
// \u{XXXX} for C1 controls and bidirectional-formatting characters.
std::string quoted(std::string_view text);
std::string reason(const RepairReason& reason);
std::string reason(const pdf::DivergenceReason& reason);
std::string reason(const pdf::UnreadableReason& reason);
std::string claim(const Claim& claim);
std::string record(const Carriers& carriers);
std::string record(const Revision& revision);
std::string record(const EncryptionFacts& facts);
}  // namespace ReportText

}  // namespace calverin::pdfreader
