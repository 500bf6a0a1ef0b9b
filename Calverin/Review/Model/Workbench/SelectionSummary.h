#pragma once
// The selection panel's content as data, worked out from the model for the selected finding: its
// texts, its occurrence line and which buttons it offers and enables.
#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include <calverin/detect/Models/PIICategory.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/platform/Uuid.h>

namespace calverin::app {

class ReviewModel;

struct SelectionSummary {
  platform::Uuid finding;
  kit::Decision decision = kit::Decision::undecided;
  detect::PIICategory category = detect::PIICategory::personalName;
  std::int64_t page = 0;
  QString pageText;  // "p. 3"
  QString label;     // matched text, else the area's name, else empty
  QString status;    // legend, and how it was found
  // Row 4: a fixed note, or the words around the finding (plain text parts).
  std::optional<QString> note;
  QString contextBefore, contextText, contextAfter;
  bool notReadByTextModel = false;
  kit::Handling handling = kit::Handling::redact;

  // The value, when the finding belongs to one that is listed.
  std::optional<std::string> valueID;
  std::int64_t occurrences = 0;
  std::int64_t pages = 0;
  std::int64_t redacted = 0;
  std::int64_t left = 0;
  bool showChevrons() const noexcept { return occurrences > 1; }
  QString occurrenceLong() const;   // "%1 occurrences on %2 pages"
  QString occurrenceShort() const;  // "%1 in %2 pages"
  // Row 5 when there is no occurrence line: "Once in this document" or a single space.
  QString occurrenceFallback() const;
  // Mixed or partial decisions over the value's occurrences.
  bool occurrencesWarn() const noexcept;

  bool reviewing = false;
  bool valuesTabOpen = false;
  QString valueDecideTitle() const;
  QString valueDecideTooltip() const;
  bool valueDecideEnabled() const noexcept { return reviewing && redacted != occurrences; }
  QString valueLeaveTooltip() const;
  bool valueLeaveEnabled() const noexcept { return reviewing && !(left == occurrences && redacted != occurrences); }

  bool hasFindingButtons() const noexcept { return !notReadByTextModel; }
  QString decideTitle() const;
  QString decideTooltip() const;
  bool decideEnabled() const noexcept { return reviewing && decision != kit::Decision::approved; }
  QString leaveTooltip() const;
  bool leaveEnabled() const noexcept { return reviewing && decision != kit::Decision::rejected; }

  bool operator==(const SelectionSummary&) const = default;

  // None when nothing is selected or the selection no longer resolves to a finding.
  static std::optional<SelectionSummary> of(const ReviewModel& model);
  // The panel's fixed height while a finding is selected.
  static int panelHeight(int textSizeStep) noexcept;
  // The legend of a finding's mark, as the page marks explain it.
  static QString legend(kit::Decision decision, bool isUnread, bool settled, bool lowConfidence,
                        kit::Handling handling);
};

}  // namespace calverin::app
