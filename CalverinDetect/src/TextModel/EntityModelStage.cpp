/*
 * Collects the findings of the fuzzy tier for one page, with or without an installed text model.
 * Dates of birth and signatures come from EntityDetector and labelled names from the CJK heuristic
 * in both cases. With a model, TextModelDetector adds its own findings; without one,
 * EntityDetector's named entities are used. The results are appended in that order and not merged
 * here.
 */
#include <calverin/detect/TextModel/EntityModelStage.h>

#include <calverin/detect/Detectors/CJKNameHeuristic.h>
#include <calverin/detect/TextModel/RecognizerNameTagger.h>
#include <calverin/detect/TextModel/TextModelDetector.h>

#include "Support/DetectLog.h"

namespace calverin::detect {

EntityModelStage::EntityModelStage(TextModel::Registration& registration) : registration_(registration) {}

std::shared_ptr<const TextModel> EntityModelStage::textModel() const {
  // The first caller asks the registration and later ones reuse its answer, even if that was null.
  // So a model installed afterwards is not picked up by this stage.
  std::call_once(awaited_, [this] { model_ = registration_.installed(); });
  return model_;
}

std::vector<DetectionResult> EntityModelStage::detect(const PageImage& image, const OCRResult& ocr,
                                                      const EngineConfiguration& configuration) const {
  return detect(image, ocr, configuration, {});
}

std::vector<DetectionResult> EntityModelStage::detect(const PageImage&, const OCRResult& ocr,
                                                      const EngineConfiguration& configuration,
                                                      const std::vector<DetectionResult>& known) const {
  std::vector<DetectionResult> out;
  // Returns before textModel(), so a disabled tier does not trigger the one-time request for the
  // model.
  if (!configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
  const auto model = textModel();
  // Without a model there is no tagger either: names then come from nowhere but the CJK heuristic.
  const EntityDetector entities(model ? std::make_shared<RecognizerNameTagger>(model->networkPointer()) : nullptr);
  {
    auto span = log::performance("EntityDetector");
    if (!model) {
      for (auto& r : entities.detectNamedEntities(ocr)) out.push_back(std::move(r));
    }
    for (auto& r : entities.detectDatesOfBirth(ocr)) out.push_back(std::move(r));
    for (auto& r : entities.detectHandwrittenSignatures(ocr)) out.push_back(std::move(r));
  }
  {
    auto span = log::performance("CJKNameHeuristic");
    static const CJKNameHeuristic cjk;
    // The heuristic is not handed the configuration, so the disabled category has to be checked
    // here. It also runs only where the page text contains a name label.
    if (!configuration.disabledCategories.contains(PIICategory::personalName) && cjk.containsNameLabel(ocr.fullText))
      for (auto& r : cjk.detectNamesInBlocks(ocr)) out.push_back(std::move(r));
  }
  if (model) {
    auto span = log::performance("TextModel");
    const TextModelDetector detector(model);
    // Only this detector receives the already known findings.
    for (auto& r : detector.detect(ocr, configuration, known)) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace calverin::detect
