#pragma once
// The options of one analysis call.

namespace calverin::detect {

struct AnalysisOptions {
  AnalysisOptions(float minimumOCRConfidence, bool enhanceContrast, bool enableFoundationModelsPass)
      : minimumOCRConfidence(minimumOCRConfidence),
        enhanceContrast(enhanceContrast),
        enableFoundationModelsPass(enableFoundationModelsPass) {}

  // Carried for callers that build options from a profile; the engine does not read it.
  float minimumOCRConfidence;
  bool enhanceContrast;
  bool enableFoundationModelsPass;
  // For text lines: they were read by text recognition (a character may have been misread).
  bool recognisedText = false;

  // Confidence floor 0.3, no contrast step, no system language-model pass.
  static const AnalysisOptions& defaultOptions();
};

}  // namespace calverin::detect
