#pragma once
// One opened PDF: its reader, pages, catalog and open report, made by one bounded open.
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calverin/pdfreader/Document/PageTree.h"
#include "calverin/pdfreader/Inventory/OpenReport.h"
#include "calverin/pdfreader/Inventory/OpenWalks.h"
#include "calverin/pdfsyntax/Locked.h"

namespace calverin::pdfreader {

class PDFFile {
public:
  struct Catalog {
    pdf::ObjRef ref;
    pdf::PDFDict dict;
  };

  // Throws PDFFailure (limit, notPDF, needsPassword, unsupportedSecurity, damaged, budget, cancelled).
  static std::shared_ptr<const PDFFile> open(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                             const pdf::Limits& limits);
  static std::shared_ptr<const PDFFile> open(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                             const pdf::Limits& limits, pdf::Fuel& fuel);
  static pdf::Fuel openFuel(std::uint64_t byteCount, const pdf::Limits& limits);

  const pdf::SharedBytes& bytes() const noexcept { return bytes_; }
  const OpenReport& report() const noexcept { return report_; }
  const std::shared_ptr<const SourceReader>& reader() const noexcept { return reader_; }
  pdf::ObjRef pageTreeRoot() const noexcept { return pageTreeRoot_; }
  const std::vector<PageFacts>& pages() const noexcept { return pages_; }
  const std::vector<std::optional<pdf::PDFObject>>& resources() const noexcept { return resources_; }
  const Catalog& catalog() const noexcept { return catalog_; }
  std::size_t pageCount() const noexcept { return pages_.size(); }

  std::shared_ptr<const pdf::SecretBytes> fileKey() const;
  std::shared_ptr<const pdf::SecretBytes> authenticatedPassword() const;
  std::shared_ptr<const pdf::SecretBytes> recoveredUserPassword() const;
  pdf::Fuel operationFuel() const;

  // Throws ObjectError unreadable(pageTreeRoot, noSuchPage(i)) for an index out of range.
  const PageFacts& page(std::int64_t index) const;
  pdf::Node node(pdf::ObjRef ref) const;

  std::vector<OutlineNode> outlineNodes(pdf::Fuel& fuel) const;
  std::vector<OutlineNode> outlineNodes() const;
  std::vector<FieldNode> terminalFields(pdf::Fuel& fuel) const;
  std::vector<FieldNode> terminalFields() const;
  std::vector<std::pair<std::optional<pdf::ObjRef>, pdf::PDFDict>> annotationDicts(std::int64_t page,
                                                                                   pdf::Fuel& fuel) const;
  std::vector<std::pair<std::optional<pdf::ObjRef>, pdf::PDFDict>> annotationDicts(std::int64_t page) const;

  // What drawing one page decodes: its content streams and those of the forms, tiling patterns,
  // Type 3 glyphs, soft-mask groups and annotation appearances it may draw, each stream once.
  struct PageContent {
    std::uint64_t decodedBytes = 0;
    std::uint64_t streams = 0;
  };
  // Each stream is measured as content, under the reader's limits and charged to `fuel`, without
  // its decoded bytes being held; a stream is decoded once per file, and a page that meets it
  // again is charged its decoded size (pages that share resources do not decode them again). Throws PDFFailure: limit
  // (a stream past its decoded-size or inflation limit), budgetExceeded or cancelled; a stream unreadable for another
  // reason counts as nothing, as a renderer draws nothing of it.
  PageContent pageContent(std::int64_t index, pdf::Fuel& fuel) const;
  // What the file keeps of one stream measured so: its decoded size, or the limit it passed.
  struct Measured {
    std::uint64_t bytes = 0;
    std::optional<pdf::LimitID> refused;
  };

private:
  PDFFile() = default;
  template <typename Run>
  auto onDemand(pdf::Fuel& fuel, Run&& run) const;

  pdf::SharedBytes bytes_;
  OpenReport report_;
  std::shared_ptr<const SourceReader> reader_;
  pdf::ObjRef pageTreeRoot_;
  std::vector<PageFacts> pages_;
  std::vector<std::optional<pdf::PDFObject>> resources_;
  Catalog catalog_;
  mutable pdf::Locked<std::unordered_map<pdf::ObjRef, Measured>> measured_{{}};
};

}  // namespace calverin::pdfreader
