#pragma once
// The Batch window's pure rules: how a value and its decision are named, which rows the map of
// values shows in which order, a document's state line, the export summary sentence and the
// places of one value grouped by document. No state; each is a function of what it is given.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include <calverin/kit/Batch/BatchExport.h>
#include <calverin/kit/Batch/BatchSession.h>
#include <calverin/kit/Review/EntityFilter.h>
#include <calverin/kit/Review/EntityIndex.h>

namespace calverin::app::batch {

// The text a value is listed under: its label, else where a finding without text first occurs.
QString batchLabel(const kit::EntityIndex::Entity& entity);
// "To decide", "Redact" or "Leave visible".
QString decisionLabel(const kit::EntityIndex::Entity& entity);
// Undecided 0, redact 1, leave visible 2: the order of the Decision column.
int decisionRank(const kit::EntityIndex::Entity& entity) noexcept;
QString categoryName(detect::PIICategory category);

// One key of the map's sort order.
struct SortKey {
  enum class Column { value, category, documents, occurrences, decision };
  Column column = Column::occurrences;
  bool ascending = false;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};
// The values that pass the filter, stably sorted by the keys (first key first).
std::vector<kit::EntityIndex::Entity> rebuildRows(const std::vector<kit::EntityIndex::Entity>& entities,
                                                  const kit::EntityFilter& filter, const std::vector<SortKey>& order);
// The selection with hidden values taken out; none when nothing had to change (no write).
std::optional<std::set<std::string>> prunedSelection(const std::set<std::string>& selected,
                                                     const std::vector<kit::EntityIndex::Entity>& rows);

// A document's state line in the document list; `problem` is set when it shows in the danger colour.
struct StateLine {
  QString text;
  bool problem = false;
};
StateLine stateLine(const kit::BatchDocument& document, const std::optional<kit::BatchExport::Outcome>& outcome,
                    const std::optional<kit::BatchExport::PageReview>& review, bool reading,
                    const std::function<QString(const QString&)>& checkProblem = {});

// "%lld documents written to Calverin Exports · %lld need attention · %lld not written".
QString summaryLine(int written, int needsAttention, int failed);
QString needsAttentionWarning();

// The places of one value, at most `limit`, grouped by document in the set's order.
struct DocumentGroup {
  std::string documentID;
  std::string name;
  std::optional<kit::BatchDocument> document;
  struct Item {
    std::size_t position = 0;
    kit::EntityIndex::Occurrence occurrence;
  };
  std::vector<Item> items;
};
inline constexpr std::size_t listedOccurrences = 200;
std::vector<DocumentGroup> documentGroups(const kit::EntityIndex::Entity& entity,
                                          const std::vector<kit::BatchDocument>& documents,
                                          std::size_t limit = listedOccurrences);

}  // namespace calverin::app::batch
