/*
 * Turns the findings about an opened document into one text form with a `name=value` line per
 * field. The `ReportText` functions render the nested values, and `canonicalText` joins them and
 * sorts the lines. Text taken from the document goes through `quoted`, which escapes line breaks
 * and quotation marks so that a value cannot spill into another field. `divergence` is separate:
 * it puts the reasons for possible disagreement between readers into a fixed order.
 */
#include "calverin/pdfreader/Inventory/OpenReport.h"

#include <algorithm>
#include <cstdio>

#include "calverin/platform/Text.h"
#include "Source/Follow.h"

namespace calverin::pdfreader {

std::string_view rawValue(XFAKind kind) noexcept { return kind == XFAKind::dynamicForm ? "dynamicForm" : "staticForm"; }

// Risks keep their given order, and `repaired` goes in front of them, or second if tolerance 1
// leads. Risks {1, 5} give 1, repaired, 5, while {5} gives repaired, 5. Just the first element is
// looked at, so tolerance 1 further back has no effect.
std::vector<pdf::DivergenceReason> OpenReport::divergence(bool repaired, const std::vector<pdf::ToleranceID>& risks) {
  std::vector<pdf::DivergenceReason> out;
  for (pdf::ToleranceID id : risks) out.push_back(pdf::DivergenceReason::tolerance(id));
  if (repaired) {
    const bool leading = !out.empty() && out.front() == pdf::DivergenceReason::tolerance(pdf::ToleranceID{1});
    out.insert(out.begin() + (leading ? 1 : 0), pdf::DivergenceReason::repaired());
  }
  return out;
}

namespace ReportText {

namespace {

std::string b(bool v) { return v ? "true" : "false"; }
std::string opt(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "nil"; }

std::string hexEscape(std::uint32_t cp, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%0*X}", digits, cp);
  return buf;
}

// With no default label, compilers can warn when an enumerator is added but not handled. The
// return after the switch covers values outside the enumeration.
std::string_view cipher(CipherKind c) {
  switch (c) {
    case CipherKind::identity:
      return "identity";
    case CipherKind::rc4:
      return "rc4";
    case CipherKind::aes128:
      return "aes128";
    case CipherKind::aes256:
      return "aes256";
  }
  return "identity";
}

std::string_view knowledge(PasswordKnowledge k) {
  switch (k) {
    case PasswordKnowledge::empty:
      return "empty";
    case PasswordKnowledge::known:
      return "known";
    case PasswordKnowledge::unknown:
      return "unknown";
  }
  return "unknown";
}

// The filter name is quoted because it is free text; the other cases are fixed words.
std::string filterFailure(const pdf::FilterFailure& f) {
  using C = pdf::FilterFailure::Case;
  switch (f.kind) {
    case C::unknown:
      return "unknown(" + ReportText::quoted(f.name) + ")";
    case C::opaque:
      return "opaque(" + ReportText::quoted(f.name) + ")";
    case C::truncated:
      return "truncated";
    case C::corrupt:
      return "corrupt";
    case C::checksum:
      return "checksum";
    case C::badParameters:
      return "badParameters";
    case C::unsupportedPredictor:
      return "unsupportedPredictor";
  }
  return "corrupt";
}

}  // namespace

// Writes text as a quoted literal on one line. ASCII is handled byte by byte and anything above it
// by whole code points; printable characters outside ASCII stay as they are.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Repaired first, so the decoding below meets well-formed sequences and `i` lands on the start
  // of a character each time.
  const std::string valid = platform::text::repairedUtf8(text);
  for (std::size_t i = 0; i < valid.size();) {
    const auto c = static_cast<std::uint8_t>(valid[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        case '\'':
          out += "\\'";
          break;
        case 0:
          out += "\\0";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            out += hexEscape(c, 2);
          else
            out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    const platform::text::Utf8Unit unit = platform::text::decodeUtf8(valid, i);
    const std::size_t len = unit.length;
    const auto cp = static_cast<std::uint32_t>(unit.scalar);
    const bool c1 = cp >= 0x80 && cp <= 0x9F;
    const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2066 && cp <= 0x2069);
    if (c1 || bidi)
      out += hexEscape(cp, c1 ? 2 : 4);
    else
      out.append(valid, i, len);
    i += len;
  }
  return out + "\"";
}

// `value` is a byte offset in one case and an entry count in another, so the label is chosen
// together with the kind.
std::string reason(const RepairReason& r) {
  switch (r.kind) {
    case RepairReason::Case::sectionUnreadable:
      return "sectionUnreadable(offset: " + std::to_string(r.value) + ")";
    case RepairReason::Case::badEntriesReachable:
      return "badEntriesReachable(count: " + std::to_string(r.value) + ")";
    case RepairReason::Case::noStartxref:
      return "noStartxref";
    case RepairReason::Case::startxrefInvalid:
      return "startxrefInvalid";
    case RepairReason::Case::trailerUnusable:
      return "trailerUnusable";
  }
  return "noStartxref";
}

std::string reason(const pdf::DivergenceReason& r) {
  using C = pdf::DivergenceReason::Case;
  switch (r.kind) {
    case C::tolerance:
      return "tolerance(" + std::to_string(r.id.raw) + ")";
    case C::firstTouch:
      return "firstTouch(pageIndex: " + std::to_string(r.pageIndex) + ")";
    case C::repaired:
      return "repaired";
    case C::singleReader:
      return "singleReader";
  }
  return "repaired";
}

std::string reason(const pdf::UnreadableReason& r) {
  using C = pdf::UnreadableReason::Case;
  switch (r.kind) {
    case C::filter:
      return "filter(" + filterFailure(r.filterFailure) + ")";
    case C::limit:
      // The second number is a constant 0 and carries nothing from `r`.
      return "limit(" + std::to_string(r.limitID.raw) + ", 0)";
    case C::noSuchPage:
      return "noSuchPage(" + std::to_string(r.pageIndex) + ")";
    case C::syntax:
      return "syntax";
    case C::noEndstream:
      return "noEndstream";
    case C::streamInObjectStream:
      return "streamInObjectStream";
    case C::compressedContainer:
      return "compressedContainer";
    case C::objectStreamHeader:
      return "objectStreamHeader";
    case C::decryption:
      return "decryption";
    case C::cipherLength:
      return "cipherLength";
    case C::cryptNotFirst:
      return "cryptNotFirst";
    case C::external:
      return "external";
  }
  return "syntax";
}

// A missing conformance prints as bare `nil`, which differs from the quoted text "nil".
std::string claim(const Claim& c) {
  if (c.kind == Claim::Case::pdfUA) return "pdfUA(part: " + std::to_string(c.part) + ")";
  return "pdfA(part: " + std::to_string(c.part) +
         ", conformance: " + (c.conformance ? ReportText::quoted(*c.conformance) : "nil") + ")";
}

std::string record(const Carriers& c) {
  return "Carriers(comments: " + std::to_string(c.comments) + ", filledFields: " + std::to_string(c.filledFields) +
         ", attachments: " + std::to_string(c.attachments) + ", scripts: " + std::to_string(c.scripts) +
         ", hiddenLayers: " + std::to_string(c.hiddenLayers) + ", bookmarks: " + std::to_string(c.bookmarks) +
         ", croppedPages: " + std::to_string(c.croppedPages) + ")";
}

// A missing `eofOffset` or `end` prints as `nil`, so it cannot be mistaken for offset 0.
std::string record(const Revision& r) {
  const char* kind = r.kind == Revision::Kind::classic  ? "classic"
                     : r.kind == Revision::Kind::stream ? "stream"
                                                        : "hybrid";
  return "Revision(xrefOffset: " + std::to_string(r.xrefOffset) + ", kind: " + kind +
         ", eofOffset: " + opt(r.eofOffset) + ", end: " + opt(r.end) + ")";
}

// The candidate's index is printed, not the password itself, and the two password fields say just
// whether each is empty, known or unknown.
std::string record(const EncryptionFacts& f) {
  const std::string openedBy =
      f.openedBy.kind == PasswordSource::Case::empty ? "empty" : "candidate(" + std::to_string(f.openedBy.index) + ")";
  return "EncryptionFacts(v: " + std::to_string(f.v) + ", r: " + std::to_string(f.r) +
         ", strings: " + std::string(cipher(f.strings)) + ", streams: " + std::string(cipher(f.streams)) +
         ", embeddedFiles: " + std::string(cipher(f.embeddedFiles)) + ", keyBytes: " + std::to_string(f.keyBytes) +
         ", encryptMetadata: " + b(f.encryptMetadata) + ", p: " + std::to_string(f.p) +
         ", role: " + (f.role == PasswordRole::owner ? "owner" : "user") + ", openedBy: " + openedBy +
         ", userPassword: " + std::string(knowledge(f.userPassword)) +
         ", ownerPassword: " + std::string(knowledge(f.ownerPassword)) +
         ", knownPasswordsPrintableASCII: " + b(f.knownPasswordsPrintableASCII) + ")";
}

}  // namespace ReportText

std::string OpenReport::canonicalText() const {
  using namespace ReportText;
  // Commas go between items, so an empty list leaves nothing after the equals sign, as in
  // `repairs=`.
  auto join = [](const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out;
  };
  std::vector<std::string> lines;
  lines.push_back("carriers=" + record(carriers));
  {
    std::vector<std::string> items;
    for (const Claim& c : conformanceClaims) items.push_back(claim(c));
    // Sorted by rendered text and not by part number, so the order in which the claims were held
    // does not show.
    std::sort(items.begin(), items.end());
    lines.push_back("conformanceClaims=" + join(items));
  }
  {
    std::vector<std::string> items;
    // Left unsorted, unlike the claims: the position of a reason is part of the result.
    for (const auto& r : divergenceReasons) items.push_back(reason(r));
    lines.push_back("divergenceReasons=" + join(items));
  }
  lines.push_back("divergenceRisk=" + std::string(divergenceRisk ? "true" : "false"));
  lines.push_back("encryption=" + (encryption ? record(*encryption) : std::string("nil")));
  lines.push_back("foreignRedactMarks=" + std::to_string(foreignRedactMarks));
  lines.push_back("hybrid=" + std::string(hybrid ? "true" : "false"));
  lines.push_back("linearised=" + std::string(linearised ? "true" : "false"));
  lines.push_back("partialEncryption=" + std::string(partialEncryption ? "true" : "false"));
  {
    std::vector<std::string> items;
    // Quoting the key keeps a colon or comma inside it apart from the separators.
    for (const auto& [key, count] : privateKeys) items.push_back(ReportText::quoted(key) + ":" + std::to_string(count));
    lines.push_back("privateKeys=" + join(items));
  }
  lines.push_back("repaired=" + std::string(repaired ? "true" : "false"));
  {
    std::vector<std::string> items;
    for (const auto& r : repairs) items.push_back(reason(r));
    lines.push_back("repairs=" + join(items));
  }
  {
    std::vector<std::string> items;
    for (const auto& r : revisions) items.push_back(record(r));
    lines.push_back("revisions=" + join(items));
  }
  {
    std::vector<std::string> items;
    for (const auto& [id, count] : tolerances) items.push_back(std::to_string(id) + ":" + std::to_string(count));
    lines.push_back("tolerances=" + join(items));
  }
  lines.push_back("trailingBytes=" + std::to_string(trailingBytes));
  {
    std::vector<std::string> items;
    for (const auto& [ref, why] : unreadable) {
      // An object appears as number, space, generation, so object 12 with generation 0 and a
      // syntax problem reads `12 0:syntax`.
      items.push_back(std::to_string(ref.num) + " " + std::to_string(ref.gen) + ":" + reason(why));
    }
    lines.push_back("unreadable=" + join(items));
  }
  lines.push_back("usageRights=" + std::string(usageRights ? "true" : "false"));
  lines.push_back("version=" + std::to_string(version.major) + "." + std::to_string(version.minor));
  lines.push_back("xfa=" + (xfa ? std::string(rawValue(*xfa)) : std::string("nil")));
  // The lines are ordered by their text, so the order in which fields are added above does not
  // affect the output.
  std::sort(lines.begin(), lines.end());
  std::string out;
  // The last line ends with a newline too.
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace calverin::pdfreader
