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

// The map's rows over one list of values, for a table that rebuilds them on every filter
// keystroke and sort. What does not depend on the filter or the order is made once per list, and
// only when first asked for: the folded spellings the text filter searches, the collation keys of
// a sort by text, and the order of the last sort (a keystroke only filters it). Rows are indices
// into the list, which must outlive this and stay unchanged; a changed list needs a new one.
class MapRows {
public:
  explicit MapRows(const std::vector<kit::EntityIndex::Entity>& entities);
  // `rebuildRows`' rows, as indices into the list.
  const std::vector<std::size_t>& rebuild(const kit::EntityFilter& filter, const std::vector<SortKey>& order);
  const std::vector<std::size_t>& rows() const noexcept { return rows_; }
  // Whether the value with this id is among the rows of the last rebuild.
  bool shows(const std::string& id) const;
  // The selection with values the last rebuild hid taken out; none when nothing had to change.
  std::optional<std::set<std::string>> prunedSelection(const std::set<std::string>& selected) const;

private:
  const std::vector<std::size_t>& sorted(const std::vector<SortKey>& order);
  void makeRanks(const std::vector<SortKey>& order);
  bool matchesText(std::size_t index, const std::string& wanted);

  const std::vector<kit::EntityIndex::Entity>& entities_;
  std::vector<std::vector<std::string>> folded_;  // per value, made at the first text filter
  // Ranks for the sort columns that need more than a number of the value, made at the first sort by them.
  std::vector<int> labelRank_;
  std::map<detect::PIICategory, int> categoryRank_;
  std::vector<int> documentCounts_;
  std::vector<SortKey> sortedBy_;
  std::vector<std::size_t> sorted_;
  bool haveSorted_ = false;
  std::vector<std::size_t> rows_;
  std::vector<bool> shown_;
  mutable std::map<std::string, std::size_t> byID_;  // made at the first pruning
};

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
