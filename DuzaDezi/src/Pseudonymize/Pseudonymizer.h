#pragma once
// Pseudonymising Office packages: one walk over a docx, xlsx, odt or ods
// package that rewrites every text-bearing place under a text rewriter. The
// walk is written once over TextRewriter, so the same code that puts
// placeholders in (Replacer) also puts real values back (the restorer).

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Pseudonymize.h"
#include "duzadezi/XML/XMLNode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

namespace duzadezi {

class Workspace;
class Mapping;

namespace Pseudonymizer {

// The outcome of one package: the new package bytes and what was changed.
struct Result {
  OfficePackage::Bytes data;
  std::int64_t replacements = 0;
  // Worksheets or OpenDocument tables whose name changed; 0 for Word.
  std::int64_t renamedSheets = 0;
};

// Exact text of a number as stored in a cell -> the placeholder for it.
using NumericIDs = std::map<std::string, std::string, std::less<>>;

// Replacements made and sheets (or tables) renamed by a format rewriter.
struct Counts {
  std::int64_t replacements = 0;
  std::int64_t renamedSheets = 0;
};

// Pseudonymizer::Failure is declared with the Replacer that raises it.

// The package with every mapped value replaced by its placeholder. All or
// nothing: throws Failure, UnsupportedFormat (iWork), SafeXML::Failure,
// CleanError, ZipError or CancellationError, and then produces nothing.
Result pseudonymize(const OfficePackage& package, const Mapping& mapping, std::stop_token stop = {});

// The format dispatcher, shared by pseudonymising and restoring.
Result rewrite(const OfficePackage& package, const TextRewriter& rewriter, const NumericIDs& numericIDs,
               std::stop_token stop = {});

// --- format rewriters: edit the workspace's trees and mark changed parts ---
std::int64_t word(Workspace& workspace, const TextRewriter& rewriter);
Counts excel(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs);
Counts odf(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs);

// --- package-part rewriters ---
// The core-properties part (Word, Excel) or "meta.xml" (OpenDocument).
std::int64_t properties(Workspace& workspace, const TextRewriter& rewriter);
// The names of themes and their colour, font and format schemes.
std::int64_t themeNames(Workspace& workspace, const TextRewriter& rewriter);
// Drawing text and picture or shape names below one element; the caller marks the part.
std::int64_t shapes(const XMLElement& element, const TextRewriter& rewriter);
// Targets of hyperlink relationships in every relationships part.
std::int64_t hyperlinks(Workspace& workspace, const TextRewriter& rewriter);
// One attribute (no namespace: an unqualified one); written back only when changed.
std::int64_t replaceAttribute(const XMLElement& element, OptionalNS ns, std::string_view local,
                              const TextRewriter& rewriter);
// The whole string value of one node; written back only when changed.
std::int64_t replaceText(const XMLNode& node, const TextRewriter& rewriter);

}  // namespace Pseudonymizer
}  // namespace duzadezi

template <>
struct std::hash<duzadezi::Pseudonymizer::Failure> {
  std::size_t operator()(const duzadezi::Pseudonymizer::Failure& failure) const noexcept {
    return std::hash<int>()(static_cast<int>(failure.kind()));
  }
};
