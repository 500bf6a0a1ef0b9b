/*
 * Works out how a finding's mark is drawn and what is said about it. make() gathers the facts into
 * a plain value, and the const methods derive each layer's opacity, width or colour from those
 * fields, the hover state and the contrast setting. Where several facts compete, the decision
 * outranks unread text, which outranks the confidence tier. The free functions at the end build
 * category names, value summaries and titles.
 */
#include "Review/Views/Viewer/MarkStyle.h"

#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/kit/Evidence/EvidenceText.h"
#include "Common/Model/Plural.h"

#include <QCoreApplication>

namespace calverin::app {

namespace {
// Free functions have no tr() of their own. The context string must match the one in the
// translation files, or the English source text is shown.
QString tr(const char* text) { return QCoreApplication::translate("MarkStyle", text); }
using kit::Decision;
using Tier = kit::Confidence::Tier;
}  // namespace

// Linear between the two thresholds and clamped outside them. If they were 0.5 and 0.75, a
// confidence of 0.6 would give 0.1 / 0.25 = 0.4. The thresholds must differ, since their distance
// is the divisor.
double MarkStyle::weightFor(float confidence) {
  const float divisor = kit::Confidence::needsDecisionThreshold - kit::Confidence::possibleThreshold;
  const float w = (confidence - kit::Confidence::possibleThreshold) / divisor;
  if (w <= 0.0f) return 0.0;
  if (w > 1.0f) return 1.0;
  return static_cast<double>(w);
}

MarkStyle MarkStyle::make(const detect::DetectionResult& finding, Decision decision, bool outlined, bool lookedAt,
                          kit::Handling handling) {
  MarkStyle style;
  style.decision = decision;
  style.isUnread = finding.category() == detect::PIICategory::unreadText;
  style.tier = kit::Confidence::tier(finding);
  style.weight = weightFor(finding.confidence());
  style.outlined = outlined;
  style.lookedAt = lookedAt;
  style.handling = handling;
  return style;
}

// An approved mark is normally hidden under its solid fill, so it gets a tint only when outlined.
// A rejected one is tinted only under the pointer. For undecided marks, hovering doubles the
// resting value.
double MarkStyle::tintOpacity(bool hovered) const {
  switch (decision) {
    case Decision::approved:
      return outlined ? 0.3 : 0.0;
    case Decision::rejected:
      return hovered ? 0.04 : 0.0;
    case Decision::undecided:
      break;
  }
  if (isUnread) return hovered ? 0.08 : 0.04;
  switch (tier) {
    case Tier::needsDecision:
      return hovered ? 0.1 : 0.05;
    case Tier::possible:
      return hovered ? 0.06 : 0.03;
    case Tier::belowFloor:
      return hovered ? 0.08 : 0.04;
  }
  return 0.0;
}

// Applies to undecided marks only; an approved mark shown as an outline uses fillOutlineOpacity()
// instead. Unread text ignores hover and contrast: its outline is full until looked at, then gone.
double MarkStyle::outlineOpacity(bool hovered, std::optional<bool> increaseContrast) const {
  if (decision != Decision::undecided) return 0.0;
  if (isUnread) return lookedAt ? 0.0 : 1.0;
  if (tier == Tier::needsDecision || hovered) return 1.0;
  if (increaseContrast.value_or(DesignSystem::increaseContrast())) return 1.0;
  // Rises from 0.72 at the possible threshold to 1 at the needs-decision threshold; a weight of
  // 0.5 gives 0.86.
  return 0.72 + 0.28 * weight;
}

double MarkStyle::outlineWidth() const {
  if (decision != Decision::undecided) return 0.0;
  return (isUnread || tier != Tier::needsDecision) ? 1.5 : 2.0;
}

const ColorToken& MarkStyle::tintColor() const {
  return (decision != Decision::undecided || isUnread) ? DesignSystem::markSuggestion()
                                                       : DesignSystem::markIdentified();
}

// Holds under the same condition as the full outline of unread text, so the two disappear together
// once it is looked at.
double MarkStyle::ruleOpacity() const { return (decision == Decision::undecided && isUnread && !lookedAt) ? 1.0 : 0.0; }

const ColorToken& MarkStyle::outlineColor() const {
  return isUnread ? DesignSystem::markAttention() : DesignSystem::markIdentified();
}

// This is the one layer a rejected mark keeps while not hovered, so at zero nothing would show
// that a finding was there.
double MarkStyle::underlineOpacity(bool hovered, std::optional<bool> increaseContrast) const {
  if (decision != Decision::rejected) return 0.0;
  if (hovered || increaseContrast.value_or(DesignSystem::increaseContrast())) return 1.0;
  return 0.6;
}

// For an approved mark exactly one of these two is 1, chosen by outlined; for other decisions both
// are 0.
double MarkStyle::fillOpacity() const { return (decision == Decision::approved && !outlined) ? 1.0 : 0.0; }
double MarkStyle::fillOutlineOpacity() const { return (decision == Decision::approved && outlined) ? 1.0 : 0.0; }

// Any handling other than redact reads as pseudonymised. The possible and below-floor tiers share
// the last text.
QString MarkStyle::legend() const {
  switch (decision) {
    case Decision::approved:
      return handling == kit::Handling::redact ? tr("Will be redacted") : tr("Will be pseudonymised");
    case Decision::rejected:
      return tr("Left visible");
    case Decision::undecided:
      break;
  }
  if (isUnread) return lookedAt ? tr("Under a box") : tr("To look at");
  if (tier == Tier::needsDecision) return tr("Needs a decision");
  return tr("Possible, low confidence");
}

QString categoryName(detect::PIICategory category) {
  const QString key = QString::fromStdString(detect::localizationKey(category));
  const QString fallback = QString::fromStdString(kit::sentenceCaseName(category));
  const QString translated = QCoreApplication::translate("PIICategory", key.toUtf8().constData());
  // translate() returns its source text when it finds no translation, so getting the key back
  // means the built-in name must be used rather than showing the raw key.
  return translated == key ? fallback : translated;
}

// The page count is tested first: 5 occurrences in 3 pages read "5 in 3 pages", 4 on one page "4
// on this page", and 1 on one page "once". Zero occurrences on one page also read "once".
QString markSummary(detect::PIICategory category, const QString& valueLabel, int occurrences, int pages) {
  QString count;
  if (pages >= 2) {
    count = Plural::format(tr("{1, plural, one {{0} in # page} other {{0} in # pages}}"),
                           {occurrences, pages});  // two pages or more
  } else if (occurrences < 2) {
    count = tr("once");
  } else {
    count = tr("%1 on this page").arg(occurrences);
  }
  const QString dot = QStringLiteral(" · ");
  return categoryName(category) + dot + valueLabel + dot + count;
}

QString markTitle(const detect::DetectionResult& finding, const std::optional<QString>& summary) {
  // Both kinds of unread text come before the summary, so a summary cannot hide the request to
  // check by eye.
  if (detect::isNotReadByTextModel(finding)) return tr("Too long for the text model · Check it for a name by eye");
  if (finding.category() == detect::PIICategory::unreadText) return tr("Text that could not be read · Check it by eye");
  if (summary) return *summary;
  const QString name = categoryName(finding.category());
  // An absent or empty matched text gives the bare category name, without a trailing colon.
  if (finding.matchedText() && !finding.matchedText()->empty()) {
    return name + QStringLiteral(": ") + QString::fromStdString(*finding.matchedText());
  }
  return name;
}

}  // namespace calverin::app
