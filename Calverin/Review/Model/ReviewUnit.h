#pragma once
// One page (or image) under review: what its analysis found and read, and the reviewer's decision
// on every finding. Shared by reference between the model's page list and its undo steps. Every
// observable member notifies only when its value actually changes. Main thread only.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Records/RedactableUnit.h>
#include <calverin/kit/Intake/TextLayer.h>
#include <calverin/kit/Review/AnalysisInput.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Review/Confidence.h>
#include <calverin/kit/Review/PageReviewState.h>
#include <calverin/pdfreader/Identity/PageID.h>
#include <calverin/platform/Image.h>
#include <calverin/platform/Uuid.h>

#include "Review/Model/ReviewTypes.h"

namespace calverin::app {

using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;
using kit::Decision;
using kit::DecisionOrigin;
using platform::Uuid;
using PageID = pdfreader::PageID;

using kit::UndecidedPolicy;

class ReviewUnit : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 index READ index NOTIFY indexChanged)
  Q_PROPERTY(bool viewed READ viewed WRITE setViewed NOTIFY viewedChanged)

public:
  static constexpr std::string_view coverageDetectorID = "MurkveilCore.CoverageMap";

  // Built from one page's analysis: its findings, the text model's unread lines and one box per
  // line recognition could not read, all undecided, with no origins and no reason codes.
  explicit ReviewUnit(const kit::UnitAnalysis& analysis, std::optional<kit::AnalysisInput> input = std::nullopt,
                      QObject* parent = nullptr);
  // The same, taking the page's thumbnail, coverage and text layer over instead of copying them.
  explicit ReviewUnit(kit::UnitAnalysis&& analysis, std::optional<kit::AnalysisInput> input = std::nullopt,
                      QObject* parent = nullptr);
  // The text model's unread lines of a page without the whole page, empty boxes and boxes lying
  // 90% inside one kept before.
  static std::vector<DetectionResult> distinctTextModelUnreadBoxes(const std::vector<DetectionResult>& detections);

  const PageID& id() const noexcept { return id_; }
  std::int64_t index() const noexcept { return index_; }
  const platform::Image& thumbnail() const noexcept { return thumbnail_; }
  const kit::Size& pixelSize() const noexcept { return pixelSize_; }
  const kit::Size& pointSize() const noexcept { return pointSize_; }
  const kit::CoverageRecord& coverage() const noexcept { return coverage_; }
  const std::vector<detect::OCRTextRegion>& words() const noexcept { return words_; }
  const std::vector<detect::OCRTextRegion>& markable() const noexcept { return markable_; }
  const std::vector<kit::TextLayerWord>& textLayer() const noexcept { return textLayer_; }
  // The page as production takes it: its findings as they stand now, and what its analysis read
  // and how (the directions read across the whole page and the digest of the pixels so read), so
  // that production reads again only what the analysis could not vouch for.
  kit::UnitAnalysis handedOver() const;

  const std::vector<DetectionResult>& detections() const noexcept { return detections_; }
  const std::map<Uuid, Decision>& decisions() const noexcept { return decisions_; }
  const std::map<Uuid, std::string>& reasonCodes() const noexcept { return reasonCodes_; }
  const std::map<Uuid, DecisionOrigin>& origins() const noexcept { return origins_; }
  bool viewed() const noexcept { return viewed_; }
  const std::optional<kit::AnalysisInput>& analysedInput() const noexcept { return analysedInput_; }

  void setIndex(std::int64_t index);
  void setDetections(std::vector<DetectionResult> detections);
  void setDecisions(std::map<Uuid, Decision> decisions);
  void setReasonCodes(std::map<Uuid, std::string> reasonCodes);
  void setOrigins(std::map<Uuid, DecisionOrigin> origins);
  void setViewed(bool viewed);

  // The page's review state as an undo step keeps it, and putting such a state back.
  kit::PageReviewState state() const;
  void setState(const kit::PageReviewState& state);

  // Changes.
  void insert(DetectionResult detection, bool approved, DecisionOrigin origin);
  void setDecision(Decision decision, const Uuid& id, DecisionOrigin origin);
  void remove(const Uuid& id);
  void setBounds(const Rect& rect, const Uuid& id);
  void setCategory(PIICategory category, const Uuid& id);
  void setReasonCode(const std::optional<std::string>& code, const Uuid& id);

  // Questions.
  Decision decision(const Uuid& id) const;
  const DetectionResult* detection(const Uuid& id) const;
  bool isLocked(const Uuid& id) const;
  std::vector<DetectionResult> approvedDetections() const;
  std::vector<DetectionResult> undecidedFindings() const;
  std::int64_t decidedCount() const;
  std::vector<DetectionResult> unreadBoxes() const;
  std::vector<DetectionResult> recognitionUnreadBoxes() const;
  std::vector<DetectionResult> textModelUnreadBoxes() const;
  bool isSettled(const DetectionResult& detection) const;
  std::vector<DetectionResult> unsettledFindings() const;
  std::vector<DetectionResult> detectionsActedOn(UndecidedPolicy undecided) const;
  std::vector<Rect> wordBounds() const;
  // The directions the page's text was read in besides upright, and the slants of its slanted
  // text, in which its check reads it.
  std::vector<int> textTurns() const;
  std::vector<double> textAngles() const;
  bool hasWholePageBox() const;
  // The markable word at a point (bounds grown by 0.004), else the nearest one, vertical distance
  // weighing four times; none only without markable words.
  std::optional<std::int64_t> wordIndex(const Point& at) const;

  static bool needsDecision(const DetectionResult& detection, Decision decision);
  // Whether an export acts on a finding with this decision under the policy for undecided ones.
  static bool isActedOn(const DetectionResult& detection, Decision decision, UndecidedPolicy undecided);
  // How many findings still need a decision; kept until the findings or decisions change, as
  // the window asks after every key.
  std::int64_t toReviewCount() const;
  // Counters that move on every change of the findings or of the decisions: what is worked out
  // from a page can tell whether it is still current.
  std::uint64_t detectionsRevision() const noexcept { return detectionsRevision_; }
  std::uint64_t decisionsRevision() const noexcept { return decisionsRevision_; }
  // Drawn afresh from one counter for all pages on every change of the findings, decisions,
  // reason codes or origins: no two states of any pages share one, so what is worked out from a
  // page's state can be kept under it.
  std::uint64_t stateRevision() const noexcept { return stateRevision_; }

signals:
  void indexChanged();
  void detectionsChanged();
  void decisionsChanged();
  void reasonCodesChanged();
  void originsChanged();
  void viewedChanged();

private:
  // Everything else a page's analysis gives, once the members taken from it are in place.
  void build(const kit::UnitAnalysis& analysis);
  void sortDetections();
  static std::uint64_t nextStateRevision();

  PageID id_;
  std::int64_t index_ = 0;
  platform::Image thumbnail_;
  kit::Size pixelSize_;
  kit::Size pointSize_;
  kit::CoverageRecord coverage_;
  std::vector<detect::OCRTextRegion> words_;
  std::vector<detect::OCRTextRegion> markable_;
  std::vector<kit::TextLayerWord> textLayer_;
  std::vector<int> turnsRead_;
  std::array<std::uint8_t, 32> pixelsRead_{};

  std::vector<DetectionResult> detections_;
  std::map<Uuid, Decision> decisions_;
  std::map<Uuid, std::string> reasonCodes_;
  std::map<Uuid, DecisionOrigin> origins_;
  bool viewed_ = false;
  std::optional<kit::AnalysisInput> analysedInput_;
  std::uint64_t detectionsRevision_ = 0;
  std::uint64_t decisionsRevision_ = 0;
  std::uint64_t stateRevision_ = nextStateRevision();
  mutable std::optional<std::int64_t> toReviewCount_;
};

}  // namespace calverin::app
