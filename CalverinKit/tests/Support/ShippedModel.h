#pragma once
// The detection the app runs on letters: names read by the shipped text model, registered as the app
// registers it, and the engines and analysers over it. Every engine made here reads through this
// registration: keep the object as long as any of them is used.
#include <filesystem>
#include <memory>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>

namespace calverin::kit::testdetect {

struct ShippedModel {
  ShippedModel() {
    registration.registerLoader(
        [] { return detect::TextModel::fromDirectory(std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel"); });
  }

  // The engine of the default configuration with the text model's stage.
  std::shared_ptr<detect::MurkveilEngine> engine() {
    return std::make_shared<detect::MurkveilEngine>(configuration,
                                                    detect::MurkveilEngine::defaultTier1Detectors(configuration),
                                                    std::make_shared<detect::EntityModelStage>(registration));
  }

  // An analyser of up to four pages at once over an engine of its own, on the shared recognition slots.
  std::shared_ptr<const DocumentAnalyser> analyser(const PDFRasteriser& rasteriser) {
    return std::make_shared<const DocumentAnalyser>(rasteriser, detect::AnalysisOptions::defaultOptions(), 4,
                                                    configuration, RecognitionScheduler::shared(), engine());
  }

  const detect::EngineConfiguration configuration = detect::EngineConfiguration::defaultConfiguration();
  detect::TextModel::Registration registration;
};

}  // namespace calverin::kit::testdetect
