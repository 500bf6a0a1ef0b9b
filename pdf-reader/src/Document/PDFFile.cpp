/*
 * Opens a PDF from its bytes and answers later questions about it. The open spends one fuel budget
 * in a fixed order: reader, catalog, page tree, labels, linearisation check, then the remaining
 * walks, whose findings fill the report. The finished object keeps the reader, the page facts and
 * the catalog, and the on-demand calls start again from those. OpenWalks works on its own fuel, so
 * what is left must be copied back to the caller on a normal return and on a throw alike.
 */
#include "calverin/pdfreader/Document/PDFFile.h"

#include <algorithm>

#include "Source/Follow.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {

// Ends the reader's memoisation on every way out of the open.
struct EndOpen {
  std::shared_ptr<SourceReader> reader;
  ~EndOpen() {
    if (reader) reader->endOpen();
  }
};

// True when the in-use object with the lowest offset is a dictionary whose Linearized value is a
// number; the number itself is not checked. If that object is unreadable, the answer is false and
// the reason goes into the unreadable map, while other errors pass through.
bool linearised(const SourceReader& reader, Fuel& fuel, pdf::ToleranceCounter& tol, UnreadableMap& unreadable) {
  const XrefStore& store = reader.store();
  fuel.charge(store.count());
  if (store.count() == 0) return false;
  std::optional<std::pair<std::uint32_t, std::int64_t>> lowest;
  for (std::size_t i = 0; i < store.count(); ++i) {
    XrefEntry e = store.entryAt(i);
    if (!e.isInUse()) continue;
    // With object 5 at offset 900 and object 12 at offset 15, object 12 is the one examined.
    if (!lowest || e.offset < lowest->second) lowest = std::make_pair(store.numberAt(i), e.offset);
  }
  if (!lowest) return false;
  fuel.spend(16);
  const ObjRef ref{lowest->first, store.entry(lowest->first)->referenceGeneration()};
  auto entry = reader.entry(ref, fuel, tol);
  if (!entry) return false;
  try {
    Node n = support::resolveNode(reader, ref, *entry, fuel, tol);
    const auto* o = std::get_if<PDFObject>(&n);
    if (!o || !o->asDict()) return false;
    const PDFObject* l = o->asDict()->value(std::string_view("Linearized"));
    return l && (l->kind() == pdf::Kind::integer || l->kind() == pdf::Kind::real);
  } catch (const ObjectError& e) {
    if (e.kind() != ObjectError::Case::unreadable) throw;
    unreadable.emplace(e.ref(), e.reason());
    return false;
  }
}

}  // namespace

Fuel PDFFile::openFuel(std::uint64_t byteCount, const pdf::Limits& limits) {
  return Fuel(limits.openBudget(byteCount));
}

std::shared_ptr<const PDFFile> PDFFile::open(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                             const pdf::Limits& limits) {
  // The size is read here because bytes is moved away in the next statement.
  Fuel fuel = openFuel(bytes->size(), limits);
  return open(std::move(bytes), passwords, limits, fuel);
}

std::shared_ptr<const PDFFile> PDFFile::open(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                             const pdf::Limits& limits, Fuel& fuel) {
  if (bytes->size() > limits.workingCopyBytes)
    throw pdf::PDFFailure::limit(pdf::LimitID::workingCopyBytes, bytes->size());
  pdf::ToleranceCounter tol;
  std::shared_ptr<SourceReader> reader = SourceReader::read(bytes, passwords, limits, fuel, tol);
  EndOpen guard{reader};
  UnreadableMap unreadable;
  PrivateKeyTally keys;
  auto catalog = PageTree::catalog(*reader, fuel, tol);
  PageTree::Walked tree = PageTree::walk(*reader, catalog, fuel, tol, unreadable, keys);
  auto labels = PageLabel::read(*reader, catalog.first, catalog.second, tree.pages.size(), fuel, tol, unreadable);
  const bool isLinearised = linearised(*reader, fuel, tol, unreadable);

  std::shared_ptr<PDFFile> file(new PDFFile());
  file->bytes_ = bytes;
  for (std::size_t i = 0; i < tree.pages.size(); ++i) {
    const auto& p = tree.pages[i];
    // PageLabel::read returns one slot per page, so labels[i] exists for each page. resources_
    // grows in step with pages_, because pageContent uses one index for both.
    file->pages_.push_back(PageFacts{p.ref, p.mediaBox, p.cropBox, p.rotate, p.userUnit, labels[i]});
    file->resources_.push_back(p.resources);
  }

  OpenWalks walks(reader, false, fuel);
  // The findings so far move into walks, so tol, unreadable and keys must not be read after this;
  // the report takes its figures from walks.
  walks.tolerances = std::move(tol);
  walks.unreadable = std::move(unreadable);
  walks.privateKeys = std::move(keys);
  walks.counted.insert(tree.nodes.begin(), tree.nodes.end());
  for (const auto& p : tree.pages) walks.counted.insert(p.ref);
  walks.counted.insert(catalog.first);
  try {
    walks.run(catalog.first, catalog.second, tree.pages);
  } catch (...) {
    // Fuel spent before the failure still counts against the caller's budget.
    fuel = walks.fuel;
    throw;
  }
  fuel = walks.fuel;

  bool partial = false;
  if (const auto& handler = reader->security().handler) {
    // The extra pass over the streams runs only for v above 3 and when neither handler flag is
    // set; partialEncryption is read after it.
    if (handler->facts().v > 3 && !handler->documentPartial() && !handler->identityCryptParsed()) {
      reader->noteUnparsedStreams(fuel);
    }
    partial = handler->partialEncryption();
  }

  OpenReport& report = file->report_;
  report.version = reader->parts().version;
  report.repairs = reader->repairs();
  report.repaired = !report.repairs.empty();
  for (const auto& [id, count] : walks.tolerances.counts()) report.tolerances[id.raw] = count;
  // Needs the finished walks for the risks and report.repaired from just above, so it can't move
  // up.
  report.divergenceReasons = OpenReport::divergence(report.repaired, walks.tolerances.risks());
  report.divergenceRisk = !report.divergenceReasons.empty();
  report.unreadable = walks.unreadable;
  report.revisions = reader->parts().revisions;
  report.hybrid = reader->parts().hybrid;
  report.trailingBytes = reader->parts().trailingBytes;
  report.linearised = isLinearised;
  if (reader->security().handler) report.encryption = reader->security().handler->facts();
  report.partialEncryption = partial;
  report.usageRights = walks.usageRights;
  report.xfa = walks.xfa;
  report.foreignRedactMarks = walks.foreignRedactMarks;
  report.privateKeys = walks.privateKeys;
  report.carriers = walks.carriers;
  report.conformanceClaims = walks.claims;

  file->reader_ = reader;
  file->pageTreeRoot_ = tree.root;
  file->catalog_ = Catalog{catalog.first, catalog.second};
  return file;
}

// Null when the file has no security handler; the two accessors below follow the same rule.
std::shared_ptr<const pdf::SecretBytes> PDFFile::fileKey() const {
  const auto& h = reader_->security().handler;
  return h ? h->fileKey() : nullptr;
}
std::shared_ptr<const pdf::SecretBytes> PDFFile::authenticatedPassword() const {
  const auto& h = reader_->security().handler;
  return h ? h->authenticatedPassword() : nullptr;
}
std::shared_ptr<const pdf::SecretBytes> PDFFile::recoveredUserPassword() const {
  const auto& h = reader_->security().handler;
  return h ? h->recoveredUserPassword() : nullptr;
}

// Each call makes a new budget from the file size and the reader's limits.
Fuel PDFFile::operationFuel() const { return Fuel(reader_->limits().operationBudget(bytes_->size())); }

// The index counts from zero: with 3 pages, 0 to 2 pass, while -1 and 3 throw an error that names
// the page tree root. The check comes before the cast to size_t, which would turn -1 into a huge
// index.
const PageFacts& PDFFile::page(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(pages_.size())) {
    throw ObjectError::unreadable(pageTreeRoot_, pdf::UnreadableReason::noSuchPage(index));
  }
  return pages_[static_cast<std::size_t>(index)];
}

// Tolerances met here go to a scratch counter and don't reach the report, which was filled at
// open. A reference without an entry reads as null.
Node PDFFile::node(ObjRef ref) const {
  Fuel fuel = operationFuel();
  pdf::ToleranceCounter scratch;
  fuel.spend(16);
  auto entry = reader_->entry(ref, fuel, scratch);
  if (!entry) return Node(PDFObject::null());
  return support::resolveNode(*reader_, ref, *entry, fuel, scratch);
}

// Runs one walk on a fresh OpenWalks, so findings other than the returned value are dropped with
// it. GiveBack is declared after walks and so destroyed first, while walks.fuel still exists;
// being a destructor, it also returns the fuel when run throws.
template <typename Run>
auto PDFFile::onDemand(Fuel& fuel, Run&& run) const {
  OpenWalks walks(reader_, true, fuel);
  struct GiveBack {
    OpenWalks& walks;
    Fuel& fuel;
    ~GiveBack() { fuel = walks.fuel; }
  } giveBack{walks, fuel};
  return run(walks);
}

std::vector<OutlineNode> PDFFile::outlineNodes(Fuel& fuel) const {
  return onDemand(fuel, [&](OpenWalks& w) { return w.walkOutlines(catalog_.ref, catalog_.dict, true); });
}
std::vector<FieldNode> PDFFile::terminalFields(Fuel& fuel) const {
  return onDemand(fuel, [&](OpenWalks& w) {
    auto form = w.acroForm(catalog_.ref, catalog_.dict);
    if (!form) return std::vector<FieldNode>{};
    return w.walkFields(form->first, form->second, true);
  });
}
std::vector<std::pair<std::optional<ObjRef>, pdf::PDFDict>> PDFFile::annotationDicts(std::int64_t index,
                                                                                     Fuel& fuel) const {
  // Checked before the walk starts, so a bad index throws without spending fuel.
  const PageFacts& facts = page(index);
  return onDemand(fuel, [&](OpenWalks& w) {
    std::vector<std::pair<std::optional<ObjRef>, pdf::PDFDict>> none;
    const PDFObject ref = PDFObject::ref(facts.ref);
    auto r = w.follow(&ref);
    // A page that can't be followed, or isn't a dictionary, yields an empty list and no error.
    if (!r) return none;
    const auto* o = std::get_if<PDFObject>(&r->node);
    if (!o || !o->asDict()) return none;
    std::unordered_set<ObjRef> seen;
    return w.annotations(facts.ref, *o->asDict(), seen);
  });
}

// This and the two overloads below start a full operation budget per call; callers that want one
// bound over several calls pass their own fuel.
std::vector<OutlineNode> PDFFile::outlineNodes() const {
  Fuel fuel = operationFuel();
  return outlineNodes(fuel);
}
std::vector<FieldNode> PDFFile::terminalFields() const {
  Fuel fuel = operationFuel();
  return terminalFields(fuel);
}
std::vector<std::pair<std::optional<ObjRef>, pdf::PDFDict>> PDFFile::annotationDicts(std::int64_t index) const {
  Fuel fuel = operationFuel();
  return annotationDicts(index, fuel);
}

}  // namespace calverin::pdfreader
