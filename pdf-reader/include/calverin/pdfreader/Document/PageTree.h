#pragma once
// The catalog and the page tree: pages in document order with their inherited attributes.
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calverin/pdfreader/Document/PageLabel.h"
#include "calverin/pdfreader/Document/KeyScan.h"
#include "calverin/pdfsyntax/Geometry.h"

namespace calverin::pdfreader {

// One page of an opened document.
struct PageFacts {
  pdf::ObjRef ref;
  pdf::PDFRect mediaBox;
  pdf::PDFRect cropBox;
  int rotate = 0;
  double userUnit = 1;
  std::optional<PageLabel> label;
  friend bool operator==(const PageFacts&, const PageFacts&) = default;
};

namespace PageTree {

using Inherited = std::unordered_map<pdf::PDFName, pdf::PDFObject>;

// "Resources", "MediaBox", "CropBox", "Rotate".
const std::vector<pdf::PDFName>& inheritableKeys();

struct Page {
  pdf::ObjRef ref;
  pdf::PDFRect mediaBox;
  pdf::PDFRect cropBox;
  int rotate = 0;
  double userUnit = 1;
  std::optional<pdf::PDFObject> resources;       // made direct; null when reading failed
  std::optional<pdf::PDFObject> givenResources;  // as written
  std::optional<pdf::ObjRef> resourcesHolder;
};

struct Item {
  pdf::ObjRef ref;
  std::optional<pdf::PDFDict> dict;
  Inherited inherited;
  std::optional<pdf::ObjRef> resourcesHolder;
  std::uint64_t depth = 1;
};

struct Walked {
  pdf::ObjRef root;
  std::vector<Page> pages;
  std::set<pdf::ObjRef> nodes;  // intermediate nodes
};

// Throws PDFFailure damaged(noCatalog) and the fuel's failures.
std::pair<pdf::ObjRef, pdf::PDFDict> catalog(const SourceReader& reader, pdf::Fuel& fuel,
                                             pdf::ToleranceCounter& tolerances);

Walked walk(const SourceReader& reader, const std::pair<pdf::ObjRef, pdf::PDFDict>& catalog, pdf::Fuel& fuel,
            pdf::ToleranceCounter& tolerances, UnreadableMap& unreadable, PrivateKeyTally& privateKeys);

Page page(pdf::ObjRef ref, const pdf::PDFDict& dict, const Inherited& inherited,
          std::optional<pdf::ObjRef> resourcesHolder, const SourceReader& reader, pdf::Fuel& fuel,
          pdf::ToleranceCounter& tolerances, UnreadableMap& unreadable);

std::optional<pdf::PDFRect> rect(const pdf::PDFObject& value, const SourceReader& reader, pdf::Fuel& fuel,
                                 pdf::ToleranceCounter& tolerances, UnreadableMap& unreadable);

// The inherited value of a key; null counts as absent.
const pdf::PDFObject* inherited(const pdf::PDFName& key, const Inherited& in);

}  // namespace PageTree

}  // namespace calverin::pdfreader
