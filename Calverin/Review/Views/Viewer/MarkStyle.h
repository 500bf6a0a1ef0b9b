#pragma once
// How a finding's mark looks on a page, and the three texts that describe it: the legend (what
// will happen to it), its title (what it is) and the summary of its value.
#include "calverin/detect/Models/DetectionResult.h"
#include "calverin/kit/Records/Decision.h"
#include "calverin/kit/Records/Handling.h"
#include "calverin/kit/Review/Confidence.h"
#include "Common/Views/Design/DesignSystem.h"

#include <QString>

#include <optional>

namespace calverin::app {

struct MarkStyle {
  kit::Decision decision = kit::Decision::undecided;
  bool isUnread = false;
  kit::Confidence::Tier tier = kit::Confidence::Tier::needsDecision;
  double weight = 0;  // 0 at the possible threshold, 1 at the needs-decision threshold
  bool outlined = false;
  bool lookedAt = false;
  kit::Handling handling = kit::Handling::redact;

  static MarkStyle make(const detect::DetectionResult& finding, kit::Decision decision, bool outlined, bool lookedAt,
                        kit::Handling handling);
  // Where a confidence lies between the two thresholds, computed in single precision.
  static double weightFor(float confidence);

  double tintOpacity(bool hovered) const;
  // `increaseContrast` defaults to the desktop's setting.
  double outlineOpacity(bool hovered, std::optional<bool> increaseContrast = std::nullopt) const;
  double outlineWidth() const;

  // The layers every mark renderer draws, bottom to top.
  const ColorToken& tintColor() const;
  double ruleOpacity() const;
  const ColorToken& outlineColor() const;
  double underlineOpacity(bool hovered, std::optional<bool> increaseContrast = std::nullopt) const;
  double fillOpacity() const;
  double fillOutlineOpacity() const;
  bool showsLabel() const { return decision == kit::Decision::approved && !outlined; }

  QString legend() const;
  bool operator==(const MarkStyle&) const = default;
};

// The category's name as the app shows it.
QString categoryName(detect::PIICategory category);
// "<category> · <value label> · <count phrase>".
QString markSummary(detect::PIICategory category, const QString& valueLabel, int occurrences, int pages);
// The title of a finding, given its value summary when it has one.
QString markTitle(const detect::DetectionResult& finding, const std::optional<QString>& summary);

}  // namespace calverin::app
