// The Batch window's pure rules; see BatchRules.h.
#include "Models/Batch/BatchRules.h"

#include <algorithm>

#include <QCollator>
#include <QCoreApplication>
#include <QStringList>

#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Evidence/OutputFolder.h>
#include <calverin/kit/Review/ValueFolding.h>

namespace calverin::app::batch {

namespace {
// Looks a text up in the "Batch" translation context; the source text itself comes back when no
// translation is loaded.
QString tr(const char* text) { return QCoreApplication::translate("Batch", text); }
}  // namespace

// With no label, the first occurrence names the row. unitIndex counts from zero, so an occurrence
// at 0 in a.pdf reads "a.pdf, page 1". With neither a label nor an occurrence the result is an
// empty string.
QString batchLabel(const kit::EntityIndex::Entity& entity) {
  if (!entity.label.empty()) return QString::fromStdString(entity.label);
  if (entity.occurrences.empty()) return {};
  const auto& first = entity.occurrences.front();
  return tr("%1, page %2").arg(QString::fromStdString(first.documentName)).arg(static_cast<qint64>(first.unitIndex) + 1);
}

// `approved` has three states, so presence is tested before the value is read; an empty optional
// means no decision yet, not a refusal.
QString decisionLabel(const kit::EntityIndex::Entity& entity) {
  if (!entity.approved) return tr("To decide");
  return *entity.approved ? tr("Redact") : tr("Leave visible");
}

int decisionRank(const kit::EntityIndex::Entity& entity) noexcept {
  if (!entity.approved) return 0;
  return *entity.approved ? 1 : 2;
}

// The kit's name for the category is the key looked up for translation. rebuildRows sorts the
// category column by this translated text, so its order follows the language shown.
QString categoryName(detect::PIICategory category) {
  return QCoreApplication::translate("PIICategory", kit::sentenceCaseName(category).c_str());
}

// Works in three steps: filter to pointers, sort those, then copy the values out. The pointers
// lead into `entities`, which must stay unchanged until the copy; the returned rows are
// independent of it.
std::vector<kit::EntityIndex::Entity> rebuildRows(const std::vector<kit::EntityIndex::Entity>& entities,
                                                  const kit::EntityFilter& filter, const std::vector<SortKey>& order) {
  // The typed text is folded once per rebuild, not once per value; the other conditions are the
  // filter's own.
  kit::EntityFilter others = filter;
  others.text.clear();
  const std::string wanted = kit::folding::foldedValue(filter.text);
  const auto matches = [&](const kit::EntityIndex::Entity& e) {
    if (!others.matches(e)) return false;
    if (wanted.empty()) return true;
    // One matching spelling is enough, and the typed text may stand anywhere in it. Both sides
    // must go through the same folding, or equal text could fail to match.
    return std::any_of(e.spellings.begin(), e.spellings.end(), [&](const std::string& spelling) {
      return kit::folding::foldedValue(spelling).find(wanted) != std::string::npos;
    });
  };
  // Rows are copied once, after sorting, as pointers are cheaper to move about than values.
  std::vector<const kit::EntityIndex::Entity*> rows;
  for (const auto& e : entities) {
    if (matches(e)) rows.push_back(&e);
  }
  const auto copied = [](const auto& pointers) {
    std::vector<kit::EntityIndex::Entity> out;
    out.reserve(pointers.size());
    for (const auto* p : pointers) out.push_back(*p);
    return out;
  };
  // With no sort keys the rows keep the order of `entities`.
  if (order.empty()) return copied(rows);
  // Text keys compare as a file browser orders names; computed once per row, not per comparison.
  QCollator collator;
  // Digits compare as numbers, so "File 2" comes before "File 10". Names that differ only in case
  // count as equal and leave the choice to the next key.
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  struct Keyed {
    const kit::EntityIndex::Entity* entity;
    QCollatorSortKey label;
    QCollatorSortKey category;
    int documents;
  };
  // Only the keys the order uses are made: a filter keystroke over many values stays cheap.
  const auto uses = [&](SortKey::Column c) {
    return std::any_of(order.begin(), order.end(), [c](const SortKey& k) { return k.column == c; });
  };
  const bool byLabel = uses(SortKey::Column::value), byCategory = uses(SortKey::Column::category),
             byDocuments = uses(SortKey::Column::documents);
  // QCollatorSortKey cannot be default constructed, so columns outside the order share this key of
  // an empty string. It is never compared, since the sort reads only the columns named in `order`.
  const QCollatorSortKey none = collator.sortKey(QString());
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (const auto* r : rows) {
    keyed.push_back({r, byLabel ? collator.sortKey(QString::fromStdString(r->label)) : none,
                     byCategory ? collator.sortKey(categoryName(r->category)) : none,
                     byDocuments ? static_cast<int>(r->documentIDs().size()) : 0});
  }
  // The first key that tells two rows apart decides. When all keys tie the answer is false for
  // both directions, which keeps the ordering strict and lets the stable sort leave such rows in
  // filtered order.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    for (const auto& key : order) {
      int c = 0;
      switch (key.column) {
        case SortKey::Column::value: c = a.label.compare(b.label); break;
        case SortKey::Column::category: c = a.category.compare(b.category); break;
        // Gives -1, 0 or 1: 3 documents against 5 gives 0 - 1 = -1, which puts the 3 first when
        // ascending and last when descending.
        case SortKey::Column::documents: c = (a.documents > b.documents) - (a.documents < b.documents); break;
        case SortKey::Column::occurrences: {
          const int x = a.entity->occurrenceCount(), y = b.entity->occurrenceCount();
          c = (x > y) - (x < y);
          break;
        }
        case SortKey::Column::decision: {
          const int x = decisionRank(*a.entity), y = decisionRank(*b.entity);
          c = (x > y) - (x < y);
          break;
        }
      }
      if (c != 0) return key.ascending ? c < 0 : c > 0;
    }
    return false;
  });
  std::vector<const kit::EntityIndex::Entity*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& k : keyed) sorted.push_back(k.entity);
  return copied(sorted);
}

// Selected {a, b} with rows {b, c} gives {b}. If every selected row is hidden the result is an
// empty set, which differs from nullopt: the caller has to clear the selection.
std::optional<std::set<std::string>> prunedSelection(const std::set<std::string>& selected,
                                                     const std::vector<kit::EntityIndex::Entity>& rows) {
  std::set<std::string> visible;
  for (const auto& r : rows) visible.insert(r.id);
  std::set<std::string> kept;
  for (const auto& id : selected) {
    if (visible.contains(id)) kept.insert(id);
  }
  // `kept` is a subset of `selected`, so equal sizes mean equal sets.
  if (kept.size() == selected.size()) return std::nullopt;
  return kept;
}

// The latest stage wins: an export outcome hides a page review, and a page review hides the
// document's own state.
StateLine stateLine(const kit::BatchDocument& document, const std::optional<kit::BatchExport::Outcome>& outcome,
                    const std::optional<kit::BatchExport::PageReview>& review, bool reading,
                    const std::function<QString(const QString&)>& checkProblem) {
  using Kind = kit::BatchExport::Outcome::Kind;
  using State = kit::BatchDocumentState::Kind;
  if (outcome) {
    switch (outcome->kind) {
      case Kind::written:
        if (outcome->files.size() == 1) {
          return {tr("Written: ") + QString::fromStdString(outcome->files.front().filename().string()), false};
        }
        return {tr("Written in %1 volumes, each under the limit").arg(static_cast<qint64>(outcome->files.size())), false};
      case Kind::needsAttention: {
        const QString problem = QString::fromStdString(outcome->text);
        // `checkProblem` is empty by default and calling an empty std::function throws, so the raw
        // text is shown then.
        return {tr("Needs attention: ") + (checkProblem ? checkProblem(problem) : problem), true};
      }
      case Kind::failed:
        return {tr("Not written: ") + QCoreApplication::translate("Batch", outcome->text.c_str()), true};
    }
  }
  if (review) {
    // Adds up the regions of all pages: two pages with 2 and 3 regions give 5 boxes.
    qint64 boxes = 0;
    for (const auto& [page, regions] : review->approvals) boxes += static_cast<qint64>(regions.size());
    return {tr("Reviewed page by page: %1 of %2 pages viewed, %3 boxes in all")
                .arg(static_cast<qint64>(review->viewed.size()))
                .arg(static_cast<qint64>(document.pageCount))
                .arg(boxes),
            false};
  }
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added later.
  switch (document.state.kind) {
    case State::exported: return {tr("Exported"), false};
    case State::failed: return {QCoreApplication::translate("Batch", document.state.payload.c_str()), true};
    case State::reviewable: return {tr("%1 found").arg(static_cast<qint64>(document.detectionCount)), false};
    case State::reviewed: return {tr("Reviewed"), false};
    case State::analysing: return {tr("Reading…"), false};
    case State::waiting: return {reading ? tr("Waiting") : tr("Not read"), false};
  }
  return {};
}

// The written count is shown even at zero, the other two only above it: 3, 1, 0 gives two parts
// joined by a dot.
QString summaryLine(int written, int needsAttention, int failed) {
  QStringList parts;
  parts << tr("%1 documents written to %2")
               .arg(written)
               .arg(QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                                      static_cast<qsizetype>(kit::OutputFolder::defaultName.size())));
  if (needsAttention > 0) parts << tr("%1 need attention").arg(needsAttention);
  if (failed > 0) parts << tr("%1 not written").arg(failed);
  return parts.join(QStringLiteral(" · "));
}

QString needsAttentionWarning() {
  return tr("A check did not pass for those, so they were written to “%1” inside %2, not beside the others. Do not "
            "share them as they are; the list says why for each.")
      .arg(QString::fromUtf8(kit::OutputFolder::needsAttentionName.data(),
                             static_cast<qsizetype>(kit::OutputFolder::needsAttentionName.size())))
      .arg(QString::fromUtf8(kit::OutputFolder::defaultName.data(),
                             static_cast<qsizetype>(kit::OutputFolder::defaultName.size())));
}

// The limit counts occurrences, not documents, and applies before any sorting: the first `limit`
// places in the entity's own order are the ones grouped.
std::vector<DocumentGroup> documentGroups(const kit::EntityIndex::Entity& entity,
                                          const std::vector<kit::BatchDocument>& documents, std::size_t limit) {
  std::vector<DocumentGroup> groups;
  const std::size_t n = std::min(limit, entity.occurrences.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& o = entity.occurrences[i];
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.documentID == o.documentID; });
    if (group == groups.end()) {
      DocumentGroup g;
      g.documentID = o.documentID;
      g.name = o.documentName;
      // A document that is not in the set still gets its group and name; only `document` stays
      // empty.
      const auto d = std::find_if(documents.begin(), documents.end(), [&](const auto& x) { return x.id == o.documentID; });
      if (d != documents.end()) g.document = *d;
      groups.push_back(std::move(g));
      // push_back may move the storage and invalidate `group`, so it is set again to the new last
      // element.
      group = groups.end() - 1;
    }
    // `i` is the index in entity.occurrences, kept because the sort below moves items. Places on
    // units 4 and 1 of one document end up with positions 1 and 0.
    group->items.push_back({i, o});
  }
  for (auto& g : groups) {
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const auto& a, const auto& b) { return a.occurrence.unitIndex < b.occurrence.unitIndex; });
  }
  std::map<std::string, std::size_t> place;
  // emplace keeps the first entry, so a repeated document ID takes its earliest place.
  for (std::size_t i = 0; i < documents.size(); ++i) place.emplace(documents[i].id, i);
  const auto key = [&](const DocumentGroup& g) {
    const auto at = place.find(g.documentID);
    // Groups of unknown documents get the largest key and go last, in the order they were first
    // met.
    return at == place.end() ? std::numeric_limits<std::size_t>::max() : at->second;
  };
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return groups;
}

}  // namespace calverin::app::batch
