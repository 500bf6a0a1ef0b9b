#include "Review/Model/ReviewModelVerification.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Review/DetectionCounts.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app::verification {

namespace {

// Unread-text notes, the lines the text model left unread among them, are never redacted by
// default and never counted as left visible: they are the "Not checked" count's.
bool isUnreadNote(const DetectionResult& d) {
  return d.category() == PIICategory::unreadText || detect::isNotReadByTextModel(d);
}

constexpr const char* receiptContext = "Receipt";

}  // namespace

std::optional<std::pair<std::int64_t, kit::VerificationRecord>> firstFailedVerification(const ReviewModel& model) {
  for (const auto& [index, record] : model.verification())
    if (!record.outcome.isPassed()) return std::pair{index, record};
  return std::nullopt;
}

std::int64_t unreadLineCount(const ReviewModel& model) {
  std::int64_t n = 0;
  for (const auto& page : model.units()) n += page->coverage().unreadLineCount;
  return n;
}

std::int64_t redactedCount(const ReviewModel& model) {
  std::int64_t n = 0;
  for (const auto& page : model.units()) {
    for (const auto& d : page->detections()) {
      switch (page->decision(d.id())) {
        case Decision::approved:
          ++n;
          break;
        case Decision::rejected:
          break;
        case Decision::undecided:
          // What the export's default would redact with no choice made.
          if (!isUnreadNote(d) && kit::Confidence::tier(d) != kit::Confidence::Tier::belowFloor) ++n;
          break;
      }
    }
  }
  return n;
}

std::vector<ReceiptRow> receiptCounts(const ReviewModel& model) {
  std::int64_t leftVisible = 0;
  const auto regions = model.approvedRegions(UndecidedPolicy::handle, std::nullopt);
  static const std::vector<kit::ApprovedRegion> none;
  for (const auto& page : model.units()) {
    const auto found = regions.find(page->index());
    leftVisible +=
        kit::detectionCountsByCategory(page->detections(), found == regions.end() ? none : found->second).uncovered;
  }
  std::int64_t foundInOutput = 0;
  for (const auto& [index, record] : model.verification())
    if (record.outcome.kind == kit::VerificationOutcome::Kind::failed)
      foundInOutput += static_cast<std::int64_t>(record.outcome.regions.size());
  const auto label = [](const char* text) {
    return QCoreApplication::translate(receiptContext, text, "A count on the receipt");
  };
  return {{label("Redacted"), redactedCount(model)},
          {label("Left visible"), leftVisible},
          {label("Found in output"), foundInOutput},
          {label("Not checked"), unreadLineCount(model)}};
}

std::vector<platform::Uuid> refusedFindings(const ReviewModel& model) {
  const auto& units = model.units();
  const auto holds = [](const ReviewUnit* page, const platform::Uuid& id) {
    return page && page->detection(id) != nullptr;
  };
  std::vector<platform::Uuid> out;
  for (const auto& [index, record] : model.verification()) {
    if (record.outcome.kind != kit::VerificationOutcome::Kind::failed) continue;
    for (const auto& region : record.outcome.regions) {
      const auto id = platform::Uuid::parse(region.regionID);
      if (!id) continue;
      bool held = holds(model.currentUnit(), *id);
      for (std::size_t i = 0; !held && i < units.size(); ++i) held = holds(units[i].get(), *id);
      if (held) out.push_back(*id);
    }
  }
  return out;
}

std::optional<QString> place(const ReviewModel& model, const platform::Uuid& ofFinding) {
  for (const auto& page : model.units()) {
    if (const auto* d = page->detection(ofFinding))
      return ReviewModel::tr("page %1, %2")
          .arg(static_cast<qlonglong>(page->index() + 1))
          .arg(ReviewModel::categoryName(d->category()));
  }
  return std::nullopt;
}

std::optional<QString> refusalSentence(const ReviewModel& model) {
  QStringList places;
  for (const auto& id : refusedFindings(model))
    if (auto where = place(model, id)) places << *where;
  if (places.isEmpty()) return std::nullopt;
  return ReviewModel::tr("Refused at %1.").arg(QLocale().createSeparatedList(places));
}

void showNextFoundInOutput(ReviewModel& model) {
  const auto list = refusedFindings(model);
  if (list.empty()) return;
  auto target = list.front();
  if (const auto& selected = model.selection()) {
    const auto at = std::find(list.begin(), list.end(), *selected);
    if (at != list.end()) target = std::next(at) == list.end() ? list.front() : *std::next(at);
  }
  model.selectAndReveal(target);
}

}  // namespace calverin::app::verification
