// The Batch window's pure rules; see BatchRules.h.
#include "Batch/Model/BatchRules.h"

#include <algorithm>

#include <QCollator>
#include <QCoreApplication>
#include <QStringList>

#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Records/ValueFolding.h>

#include "Common/Model/Plural.h"

namespace calverin::app::batch {

namespace {
// These are free functions with no QObject to supply a translation context, so every text here is
// looked up under "Batch". A text without a translation comes back unchanged.
QString tr(const char* text) { return QCoreApplication::translate("Batch", text); }
}  // namespace

QString batchLabel(const kit::EntityIndex::Entity& entity) {
  if (!entity.label.empty()) return QString::fromStdString(entity.label);
  // With neither a label nor a place to name, the result is an empty string; front() below needs
  // at least one occurrence.
  if (entity.occurrences.empty()) return {};
  const auto& first = entity.occurrences.front();
  // unitIndex counts from zero and people count pages from one: index 0 reads "page 1".
  return tr("%1, page %2")
      .arg(QString::fromStdString(first.documentName))
      .arg(static_cast<qint64>(first.unitIndex) + 1);
}

QString decisionLabel(const kit::EntityIndex::Entity& entity) {
  // approved is an optional bool, and no value means nobody has decided yet. It has to be tested
  // before it is dereferenced.
  if (!entity.approved) return tr("To decide");
  return *entity.approved ? tr("Redact") : tr("Leave visible");
}

// MapRows::sorted compares these numbers, so an ascending sort on the decision column puts the
// undecided values on top.
int decisionRank(const kit::EntityIndex::Entity& entity) noexcept {
  if (!entity.approved) return 0;
  return *entity.approved ? 1 : 2;
}

// The sentence-case name is itself the lookup key, under the context "PIICategory" rather than the
// "Batch" used by tr().
QString categoryName(detect::PIICategory category) {
  return QCoreApplication::translate("PIICategory", kit::sentenceCaseName(category).c_str());
}

// A one-off form of MapRows for callers that want the values themselves. The indices belong to the
// local rows object, so the entities are copied out before it goes; nothing is cached between
// calls.
std::vector<kit::EntityIndex::Entity> rebuildRows(const std::vector<kit::EntityIndex::Entity>& entities,
                                                  const kit::EntityFilter& filter, const std::vector<SortKey>& order) {
  MapRows rows(entities);
  std::vector<kit::EntityIndex::Entity> out;
  const auto& indices = rows.rebuild(filter, order);
  out.reserve(indices.size());
  for (const std::size_t i : indices) out.push_back(entities[i]);
  return out;
}

MapRows::MapRows(const std::vector<kit::EntityIndex::Entity>& entities) : entities_(entities) {}

// Plain substring search, so wanted must already be folded the same way as the spellings;
// rebuild() does that. The index is a position in the list of values, not a row number.
bool MapRows::matchesText(std::size_t index, const std::string& wanted) {
  // An empty folded_ means "not made yet". A value without spellings still gets an empty inner
  // list, which keeps folded_ parallel to entities_.
  if (folded_.empty() && !entities_.empty()) {
    // Every spelling folded once for the list; a keystroke only searches.
    folded_.reserve(entities_.size());
    for (const auto& e : entities_) {
      std::vector<std::string> spellings;
      spellings.reserve(e.spellings.size());
      for (const auto& spelling : e.spellings) spellings.push_back(kit::folding::foldedValue(spelling));
      folded_.push_back(std::move(spellings));
    }
  }
  const auto& spellings = folded_[index];
  return std::any_of(spellings.begin(), spellings.end(),
                     [&](const std::string& spelling) { return spelling.find(wanted) != std::string::npos; });
}

// Builds only the tables that the given keys need and that do not exist yet. They cover the whole
// list, filtered or not, so they stay valid for later orders and filters.
void MapRows::makeRanks(const std::vector<SortKey>& order) {
  const auto uses = [&](SortKey::Column c) {
    return std::any_of(order.begin(), order.end(), [c](const SortKey& k) { return k.column == c; });
  };
  const bool byLabel = uses(SortKey::Column::value) && labelRank_.empty();
  const bool byCategory = uses(SortKey::Column::category) && categoryRank_.empty();
  // Counted once here, because a sort would otherwise collect a value's document IDs again at each
  // comparison. It comes before the early return since it needs no collator.
  if (uses(SortKey::Column::documents) && documentCounts_.empty()) {
    documentCounts_.reserve(entities_.size());
    for (const auto& e : entities_) documentCounts_.push_back(static_cast<int>(e.documentIDs().size()));
  }
  if (!byLabel && !byCategory) return;
  // Text compares as a file browser orders names. Each text is ranked once among the others, so a
  // sort compares numbers; equal texts share a rank.
  QCollator collator;
  // Runs of digits compare as numbers, so "File 9" comes before "File 10".
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto ranks = [&collator](const std::vector<QString>& texts) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const auto& t : texts) keys.push_back(collator.sortKey(t));
    // byKey lists text positions in sorted order, and rank turns that round into one number per
    // text. For "b", "a", "A", byKey is 1, 2, 0 and rank becomes 2, 0, 0.
    std::vector<std::size_t> byKey(texts.size());
    for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> rank(texts.size(), 0);
    for (std::size_t r = 0; r < byKey.size(); ++r) {
      // Equal keys are neighbours after the sort, so looking one back is enough. The gaps left in
      // the numbering do no harm, as ranks are only compared with each other.
      const bool same = r > 0 && keys[byKey[r]].compare(keys[byKey[r - 1]]) == 0;
      rank[byKey[r]] = same ? rank[byKey[r - 1]] : static_cast<int>(r);
    }
    return rank;
  };
  if (byLabel) {
    std::vector<QString> labels;
    labels.reserve(entities_.size());
    // The bare label is ranked, not batchLabel()'s fallback. Values without a label therefore
    // share one rank, and the next key or the list order separates them.
    for (const auto& e : entities_) labels.push_back(QString::fromStdString(e.label));
    labelRank_ = ranks(labels);
  }
  if (byCategory) {
    // Categories are few: each name is ranked once.
    std::vector<detect::PIICategory> present;
    for (const auto& e : entities_) {
      if (std::find(present.begin(), present.end(), e.category) == present.end()) present.push_back(e.category);
    }
    std::vector<QString> names;
    for (const auto c : present) names.push_back(categoryName(c));
    const auto rank = ranks(names);
    // Each category in the list gets an entry, which is what lets sorted() use at() without a
    // missing key.
    for (std::size_t i = 0; i < present.size(); ++i) categoryRank_[present[i]] = rank[i];
  }
}

// Returns the order of the whole list, before any filter. The reference is to a member that the
// next call with a different order overwrites.
const std::vector<std::size_t>& MapRows::sorted(const std::vector<SortKey>& order) {
  // The flag is needed because a fresh sortedBy_ already equals an empty order; without it, a
  // first call with no keys would return an empty list.
  if (haveSorted_ && sortedBy_ == order) return sorted_;
  sorted_.resize(entities_.size());
  // Starting again from the list's own order makes ties fall back to that order, not to whatever
  // the previous sort left.
  for (std::size_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
  sortedBy_ = order;
  haveSorted_ = true;
  if (order.empty()) return sorted_;
  // Must run before the sort, since the comparison below indexes the rank tables without checking
  // that they exist.
  makeRanks(order);
  const auto compareInts = [](int x, int y) { return (x > y) - (x < y); };
  std::stable_sort(sorted_.begin(), sorted_.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = entities_[a];
    const auto& y = entities_[b];
    for (const auto& key : order) {
      int c = 0;
      switch (key.column) {
        case SortKey::Column::value:
          c = compareInts(labelRank_[a], labelRank_[b]);
          break;
        case SortKey::Column::category:
          c = compareInts(categoryRank_.at(x.category), categoryRank_.at(y.category));
          break;
        case SortKey::Column::documents:
          c = compareInts(documentCounts_[a], documentCounts_[b]);
          break;
        case SortKey::Column::occurrences:
          c = compareInts(x.occurrenceCount(), y.occurrenceCount());
          break;
        case SortKey::Column::decision:
          c = compareInts(decisionRank(x), decisionRank(y));
          break;
      }
      // The first key that differs decides. With category ascending and then occurrences
      // descending, two values of one category with 5 and 2 occurrences give c = 1, and the one
      // with 5 goes first.
      if (c != 0) return key.ascending ? c < 0 : c > 0;
    }
    // Equal on every key means neither goes first, as the sort requires; being stable, it then
    // keeps them in list order.
    return false;
  });
  return sorted_;
}

// Replaces rows_ and shown_ together, so shows() and prunedSelection() answer for this call's
// filter. The returned reference holds these rows only until the next rebuild.
const std::vector<std::size_t>& MapRows::rebuild(const kit::EntityFilter& filter, const std::vector<SortKey>& order) {
  // The typed text is folded once per rebuild; the other conditions are the filter's own. The
  // order of all values is kept, so a keystroke filters it and sorts nothing; filtering an order
  // made stably keeps the same rows in the same order as sorting the filtered rows.
  kit::EntityFilter others = filter;
  // With the text cleared, matches() tests only the remaining conditions, and the text goes
  // through the cached spellings instead.
  others.text.clear();
  const bool checkOthers = others.isActive();
  const std::string wanted = filter.text.empty() ? std::string() : kit::folding::foldedValue(filter.text);
  const auto& all = sorted(order);
  rows_.clear();
  // Indexed by position in the list, not by row, so shows() can answer without searching the rows.
  shown_.assign(entities_.size(), false);
  for (const std::size_t i : all) {
    if (checkOthers && !others.matches(entities_[i])) continue;
    // Text that folds to nothing hides nothing, just like an empty field.
    if (!wanted.empty() && !matchesText(i, wanted)) continue;
    rows_.push_back(i);
    shown_[i] = true;
  }
  return rows_;
}

// Needs an earlier rebuild(), which is what gives shown_ its entries. An id that is not in the
// list counts as not shown.
bool MapRows::shows(const std::string& id) const {
  const auto found = byID_.find(id);
  if (found != byID_.end()) return shown_[found->second];
  // Used while byID_ has not been made, so a single question does not pay for an index of the
  // whole list.
  for (std::size_t i = 0; i < entities_.size(); ++i) {
    if (entities_[i].id == id) return shown_[i];
  }
  return false;
}

std::optional<std::set<std::string>> MapRows::prunedSelection(const std::set<std::string>& selected) const {
  if (selected.empty()) return std::nullopt;
  if (byID_.empty()) {
    // emplace keeps the first position of a repeated id, the same one the scan in shows() would
    // find.
    for (std::size_t i = 0; i < entities_.size(); ++i) byID_.emplace(entities_[i].id, i);
  }
  std::set<std::string> kept;
  for (const auto& id : selected) {
    if (shows(id)) kept.insert(id);
  }
  // kept is a subset of selected, so equal sizes mean equal sets.
  if (kept.size() == selected.size()) return std::nullopt;
  return kept;
}

// The counterpart for rebuildRows(), whose rows are copies: visibility is read from the ids of
// those rows instead of from shown_.
std::optional<std::set<std::string>> prunedSelection(const std::set<std::string>& selected,
                                                     const std::vector<kit::EntityIndex::Entity>& rows) {
  std::set<std::string> visible;
  for (const auto& r : rows) visible.insert(r.id);
  std::set<std::string> kept;
  for (const auto& id : selected) {
    if (visible.contains(id)) kept.insert(id);
  }
  if (kept.size() == selected.size()) return std::nullopt;
  return kept;
}

// The latest stage wins: an export outcome hides the page review, and a review hides the
// document's own state. checkProblem may be empty.
StateLine stateLine(const kit::BatchDocument& document, const std::optional<kit::BatchExport::Outcome>& outcome,
                    const std::optional<kit::BatchExport::PageReview>& review, bool reading,
                    const std::function<QString(const QString&)>& checkProblem) {
  using Kind = kit::BatchExport::Outcome::Kind;
  using State = kit::BatchDocumentState::Kind;
  if (outcome) {
    switch (outcome->kind) {
      case Kind::written:
        // One file is named; several are only counted, so three files read "Written in 3 volumes,
        // each under the limit".
        if (outcome->files.size() == 1) {
          return {tr("Written: ") + QString::fromStdString(outcome->files.front().filename().string()), false};
        }
        return {Plural::format(tr("{0, plural, one {Written in # volume, under the limit} "
                                  "other {Written in # volumes, each under the limit}}"),
                               {static_cast<long long>(outcome->files.size())}),
                false};
      case Kind::needsAttention: {
        const QString problem = QString::fromStdString(outcome->text);
        return {tr("Needs attention: ") + (checkProblem ? checkProblem(problem) : problem), true};
      }
      case Kind::failed:
        // The outcome's text serves as its own translation key, and is shown as it stands if no
        // translation is found.
        return {tr("Not written: ") + QCoreApplication::translate("Batch", outcome->text.c_str()), true};
    }
  }
  if (review) {
    // Boxes are added up over the pages: approvals of 2 regions on one page and 3 on another give
    // "5 boxes in all".
    qint64 boxes = 0;
    for (const auto& [page, regions] : review->approvals) boxes += static_cast<qint64>(regions.size());
    return {Plural::format(tr("Reviewed page by page: {0} of {1, plural, one {# page} other {# pages}} viewed, "
                              "{2, plural, one {# box} other {# boxes}} in all"),
                           {static_cast<long long>(review->viewed.size()), static_cast<long long>(document.pageCount),
                            static_cast<long long>(boxes)}),
            false};
  }
  switch (document.state.kind) {
    case State::exported:
      return {tr("Exported"), false};
    case State::failed:
      return {QCoreApplication::translate("Batch", document.state.payload.c_str()), true};
    case State::reviewable:
      return {Plural::format(tr("{0} found"), {static_cast<long long>(document.detectionCount)}), false};
    case State::reviewed:
      return {tr("Reviewed"), false};
    case State::analysing:
      return {tr("Reading…"), false};
    case State::waiting:
      // The same state reads differently depending on whether a run is under way.
      return {reading ? tr("Waiting") : tr("Not read"), false};
  }
  return {};
}

// The first part appears even for zero documents, the other two only above zero. Counts 3, 1, 0
// give the written part and "1 needs attention", joined by a dot.
QString summaryLine(int written, int needsAttention, int failed) {
  QStringList parts;
  parts << Plural::format(tr("{0, plural, one {# document written to {1}} other {# documents written to {1}}}"),
                          {static_cast<long long>(written),
                           QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                                             static_cast<qsizetype>(kit::OutputFolder::defaultName.size()))});
  if (needsAttention > 0) {
    parts << Plural::format(tr("{0, plural, one {# needs attention} other {# need attention}}"),
                            {static_cast<long long>(needsAttention)});
  }
  if (failed > 0) parts << Plural::format(tr("{0} not written"), {static_cast<long long>(failed)});
  return parts.join(QStringLiteral(" · "));
}

// Both folder names come from OutputFolder's constants, so the sentence follows them if they
// change.
QString needsAttentionWarning() {
  return tr("A check did not pass for those, so they were written to “%1” inside %2, not beside the others. Do not "
            "share them as they are; the list says why for each.")
      .arg(QString::fromUtf8(kit::OutputFolder::needsAttentionName.data(),
                             static_cast<qsizetype>(kit::OutputFolder::needsAttentionName.size())))
      .arg(QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                             static_cast<qsizetype>(kit::OutputFolder::defaultName.size())));
}

std::vector<DocumentGroup> documentGroups(const kit::EntityIndex::Entity& entity,
                                          const std::vector<kit::BatchDocument>& documents, std::size_t limit) {
  std::vector<DocumentGroup> groups;
  // The limit cuts the occurrences before they are grouped, so a document whose first place lies
  // beyond it gets no group at all.
  const std::size_t n = std::min(limit, entity.occurrences.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& o = entity.occurrences[i];
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.documentID == o.documentID; });
    if (group == groups.end()) {
      DocumentGroup g;
      g.documentID = o.documentID;
      g.name = o.documentName;
      const auto d =
          std::find_if(documents.begin(), documents.end(), [&](const auto& x) { return x.id == o.documentID; });
      // A document missing from the set leaves this empty; the group still has the name its
      // occurrence carried.
      if (d != documents.end()) g.document = *d;
      groups.push_back(std::move(g));
      // push_back may move the groups in memory, so the iterator is taken afresh before it is used
      // below.
      group = groups.end() - 1;
    }
    // i is the place in entity.occurrences. It is stored with the item because the page sort below
    // changes the item's position in the group.
    group->items.push_back({i, o});
  }
  for (auto& g : groups) {
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const auto& a, const auto& b) { return a.occurrence.unitIndex < b.occurrence.unitIndex; });
  }
  std::map<std::string, std::size_t> place;
  for (std::size_t i = 0; i < documents.size(); ++i) place.emplace(documents[i].id, i);
  const auto key = [&](const DocumentGroup& g) {
    const auto at = place.find(g.documentID);
    // Groups whose document is not in the set go last, in the order they were first met.
    return at == place.end() ? std::numeric_limits<std::size_t>::max() : at->second;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return groups;
}

}  // namespace calverin::app::batch
