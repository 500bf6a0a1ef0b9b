#pragma once
// The small state types of the review model.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUrl>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Review/PageReviewState.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/pdfreader/Identity/PageID.h>
#include <calverin/platform/Uuid.h>

namespace calverin::app {

class ReviewUnit;

struct Phase {
  enum class Kind { empty, analysing, reviewing, exporting, failed };
  Kind kind = Kind::empty;
  std::int64_t page = 0;
  std::int64_t of = 0;
  std::string message;

  static Phase empty() { return {}; }
  static Phase reviewing() { return {Kind::reviewing, 0, 0, {}}; }
  static Phase analysing(std::int64_t page, std::int64_t of) { return {Kind::analysing, page, of, {}}; }
  static Phase exporting(std::int64_t page, std::int64_t of) { return {Kind::exporting, page, of, {}}; }
  static Phase failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
  bool is(Kind k) const noexcept { return kind == k; }
  friend bool operator==(const Phase&, const Phase&) = default;
};

enum class Tool { select, markText, markArea };
enum class Sheet { finish, markPages, goToPage };
enum class WorkbenchTab { overview, values, find, rules, file };
enum class ValuesFilter { all, toReview, lowConfidence, redacted, left };

std::string_view rawValue(Tool tool) noexcept;
std::string_view rawValue(Sheet sheet) noexcept;
std::string_view rawValue(WorkbenchTab tab) noexcept;
std::string_view rawValue(ValuesFilter filter) noexcept;
QString title(WorkbenchTab tab);
QString title(ValuesFilter filter);

struct Zoom {
  enum class Kind { scale, fitPage, fitWidth };
  Kind kind = Kind::fitWidth;
  double factor = 1;
  static Zoom fitWidth() { return {}; }
  static Zoom fitPage() { return {Kind::fitPage, 1}; }
  static Zoom scale(double factor) { return {Kind::scale, factor}; }
  friend bool operator==(const Zoom& a, const Zoom& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::scale || a.factor == b.factor);
  }
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct ScrollRequest {
  platform::Uuid id;
  std::int64_t page = 0;
  std::optional<Point> point;
  friend bool operator==(const ScrollRequest&, const ScrollRequest&) = default;
};

struct ExportSuccess {
  std::vector<QUrl> urls;
  std::int64_t pages = 0;
  std::optional<std::string> leftOut;
  // The report was signed with a key the keyring could not keep.
  bool oneTimeKey = false;
  friend bool operator==(const ExportSuccess&, const ExportSuccess&) = default;
};

// An export that did not pass its check and is held back. The key passphrase is not kept here.
struct Withheld {
  std::vector<QUrl> intended;
  std::string problem;
  std::optional<std::string> leftOut;
};

// A run of consecutive markable words of one page, grouped into lines.
struct TextSelection {
  std::int64_t page = 0;
  std::int64_t first = 0;  // closed range of markable-word indices
  std::int64_t last = 0;
  std::string text;
  std::vector<detect::Rect> lines;
  std::vector<std::string> lineTexts;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// A reviewer's change to how findings are grouped into values, replayed on every rebuild.
struct EntityEdit {
  enum class Kind { merge, split, attach, detach };
  Kind kind = Kind::attach;
  std::string from;        // merge: the value merged away; split: the value split
  std::string into;        // merge and attach: the receiving value
  platform::Uuid finding;  // attach and detach
  static EntityEdit merge(std::string from, std::string into) {
    return {Kind::merge, std::move(from), std::move(into), {}};
  }
  static EntityEdit split(std::string value) { return {Kind::split, std::move(value), {}, {}}; }
  static EntityEdit attach(platform::Uuid finding, std::string to) {
    return {Kind::attach, {}, std::move(to), finding};
  }
  static EntityEdit detach(platform::Uuid finding) { return {Kind::detach, {}, {}, finding}; }
  friend bool operator==(const EntityEdit&, const EntityEdit&) = default;
};

struct FindMode {
  enum class Kind { text, pattern, custom };
  Kind kind = Kind::text;
  kit::PhraseSearch::Pattern pattern = kit::PhraseSearch::Pattern::numbers;
  static FindMode text() { return {}; }
  static FindMode custom() { return {Kind::custom, kit::PhraseSearch::Pattern::numbers}; }
  static FindMode of(kit::PhraseSearch::Pattern pattern) { return {Kind::pattern, pattern}; }
  friend bool operator==(const FindMode& a, const FindMode& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::pattern || a.pattern == b.pattern);
  }
};

// One find result: where it lies, what it says with a few words either side, whether approved
// boxes already cover it and whether it is ticked.
struct Match {
  platform::Uuid id;
  std::int64_t unitIndex = 0;
  std::vector<detect::Rect> boxes;
  std::string before;
  std::string text;
  std::string after;
  bool covered = false;
  bool included = true;
  detect::Rect bounds() const;
  friend bool operator==(const Match&, const Match&) = default;
};

// An occurrence of the selected text elsewhere in the document.
struct SelectionMatch {
  std::int64_t page = 0;
  std::vector<detect::Rect> boxes;
  std::string text;
  friend bool operator==(const SelectionMatch&, const SelectionMatch&) = default;
};

// One value as the value list shows it.
struct ValueGroup {
  struct Occurrence {
    std::int64_t page = 0;
    platform::Uuid detectionID;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
  };
  std::string id;
  detect::PIICategory category = detect::PIICategory::personalName;
  std::string label;
  std::int64_t spellings = 0;
  std::vector<Occurrence> occurrences;
  std::int64_t pages = 0;
  std::int64_t redacted = 0;
  std::int64_t left = 0;
  std::int64_t lowConfidence = 0;
  kit::Handling handling = kit::Handling::redact;
  std::optional<std::string> placeholder;
  std::int64_t attached = 0;
  // More occurrences first, then label in plain string order.
  static bool sortsBefore(const ValueGroup& a, const ValueGroup& b);
  friend bool operator==(const ValueGroup&, const ValueGroup&) = default;
};

// What the reviewer should look at once more before exporting: words of redacted names still
// standing elsewhere, pages where nothing was found, pages in scripts the recognition misses.
struct SecondLook {
  struct ShortForm {
    std::string form;
    std::int64_t places = 0;
    friend bool operator==(const ShortForm&, const ShortForm&) = default;
  };
  std::vector<ShortForm> shortForms;
  std::vector<std::int64_t> emptyPages;
  std::vector<std::int64_t> otherScriptPages;
  friend bool operator==(const SecondLook&, const SecondLook&) = default;
};

// A cached page image's key: the page and the content it was drawn from. The review always uses
// the standard (all-zero) content key, so the cache is keyed by page.
struct RasterKey {
  pdfreader::PageID page;
  pdfreader::ContentKey key;
  static pdfreader::ContentKey standardKey() { return {std::vector<std::uint8_t>(16, 0)}; }
  friend bool operator==(const RasterKey&, const RasterKey&) = default;
  friend bool operator<(const RasterKey& a, const RasterKey& b) {
    if (a.page.raw != b.page.raw) return a.page.raw < b.page.raw;
    return a.key.digest < b.key.digest;
  }
};

// One undoable change of pages: the state of each page before the change, and the review rules
// before a change of rules.
struct Step {
  struct Snapshot {
    pdfreader::PageID page;
    std::shared_ptr<ReviewUnit> unit;
    kit::PageReviewState state;
  };
  std::vector<Snapshot> units;
  std::optional<kit::ReviewRules> rules;
  QString name;
  std::uint64_t token = 0;
};

}  // namespace calverin::app
