/*
 * Declares one stateful walker over an opened document, and the records its outline, field and
 * reference steps hand back. The walks return little: the counts, flags, claims and unreadable
 * objects gather in public fields, whose types match those of the open report. They share one
 * reader, one fuel and one tolerance counter. No reset is declared, so another document needs a
 * new walker.
 */
#pragma once
// The inventory walks over an opened document: everything that can carry data a reader of the
// pages does not see, counted under the open's budget, with unreadable objects and private keys.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "calverin/pdfreader/Document/NameTree.h"
#include "calverin/pdfreader/Document/PageTree.h"
#include "calverin/pdfreader/Document/KeyScan.h"
#include "calverin/pdfreader/Inventory/OpenReport.h"

namespace calverin::pdfreader {

struct OutlineNode {
  pdf::ObjRef ref;
  std::string title;
  bool open = false;
  // A number and not a pointer, so it stays valid when a list of nodes is copied or moved.
  std::optional<std::size_t> parent;
  friend bool operator==(const OutlineNode&, const OutlineNode&) = default;
};

struct FieldNode {
  pdf::ObjRef ref;
  std::string fullName;
  std::optional<pdf::PDFObject> ft, ff, v, dv, da, q, dr;
  friend bool operator==(const FieldNode&, const FieldNode&) = default;
};

// Absence has two levels: follow can give no Resolved at all, or one whose node came without a
// reference.
struct Resolved {
  std::optional<pdf::ObjRef> ref;
  pdf::Node node;
};

class OpenWalks {
public:
  // Parameters share the members' names; inside the initialisers the parameter is meant, and the
  // reader is kept alive by shared ownership.
  OpenWalks(std::shared_ptr<const SourceReader> reader, bool strict, pdf::Fuel fuel)
      : reader(std::move(reader)), strict(strict), fuel(std::move(fuel)) {}

  std::shared_ptr<const SourceReader> reader;
  bool strict = false;
  pdf::Fuel fuel;
  pdf::ToleranceCounter tolerances;
  UnreadableMap unreadable;
  PrivateKeyTally privateKeys;
  Carriers carriers;
  std::int64_t foreignRedactMarks = 0;
  bool usageRights = false;
  std::optional<XFAKind> xfa;
  // Ordered by Claim's own comparison, so a claim met twice is held once, while part 2 with and
  // without a conformance are two entries.
  std::set<Claim> claims;
  // These three sets are keyed by reference, so an object written directly inside another can't be
  // entered in them.
  std::unordered_set<pdf::ObjRef> counted;
  std::unordered_set<pdf::ObjRef> actions;
  std::unordered_set<pdf::ObjRef> actionOwners;

  void run(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog, const std::vector<PageTree::Page>& pages);

  // Shared steps.
  std::optional<Resolved> follow(const pdf::PDFObject* object);
  void recordUnreadable(pdf::ObjRef ref, const pdf::UnreadableReason& reason);
  pdf::PDFObject value(std::string_view key, const pdf::PDFDict& dict);
  void noteObject(const pdf::Node& node, std::optional<pdf::ObjRef> ref, bool markDuplicateRisk);

  // Pages, annotations, content, form.
  std::vector<pdf::PDFObject> walkPages(const std::vector<PageTree::Page>& pages);
  // The caller owns seenArrays, so how long it keeps the set decides how far repeated arrays can
  // be recognised.
  std::vector<std::pair<std::optional<pdf::ObjRef>, pdf::PDFDict>> annotations(
      pdf::ObjRef page, const pdf::PDFDict& dict, std::unordered_set<pdf::ObjRef>& seenArrays);
  void walkContentClosure(const std::vector<pdf::PDFObject>& roots);
  void walkForm(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog);
  // The pair it yields supplies the first two arguments of walkFields.
  std::optional<std::pair<pdf::ObjRef, pdf::PDFDict>> acroForm(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog);
  std::vector<FieldNode> walkFields(pdf::ObjRef acroFormRef, const pdf::PDFDict& acroForm, bool fullNames);

  // Actions and document-level entries.
  void walkActions(const pdf::PDFObject* object);
  void walkAdditionalActions(const pdf::PDFObject* object);
  void walkNames(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog);
  void walkOptionalContent(const pdf::PDFDict& catalog);
  void walkPermissionsAndActions(const pdf::PDFDict& catalog);
  void walkMetadata(const pdf::PDFDict& catalog);

  // Outline.
  void countBookmarks(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog);
  std::vector<OutlineNode> walkOutlines(pdf::ObjRef catalogRef, const pdf::PDFDict& catalog, bool titles);
  bool linkMatches(const pdf::PDFDict& item, std::string_view key, const pdf::PDFObject& expected);

private:
  // Needs a reference, unlike noteObject, where it is optional: without one there is no identity
  // to remember an object by.
  void scanOnce(const pdf::Node& node, pdf::ObjRef ref);
  void count(pdf::ToleranceID id) { tolerances.record(id); }
};

}  // namespace calverin::pdfreader
