/*
 * Turns text into entities by planning windows over its words, scoring each window's fixed-size
 * input through the network, and decoding with the threshold and labels given at construction.
 */
#pragma once
// The span recogniser of "gliner" model folders: windows of words, one prediction per window,
// decoded entities merged across windows.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>
#include <calverin/detect/TextModel/NeuralNetwork.h>
#include <calverin/detect/TextModel/SentencePiece.h>
#include <calverin/detect/TextModel/Windows.h>

namespace calverin::detect {

class GLiNERModel final : public EntityRecognizer {
public:
  GLiNERModel(std::shared_ptr<const NeuralNetwork> network, SentencePiece tokenizer, float threshold,
              std::vector<GLiNER::Label> labels);

  Reading read(std::string_view text) const override;
  struct WindowPlan {
    std::vector<TextRange> windows;
    std::vector<int> unread;
  };
  // GLiNER::input gives none above 128 words or 256 tokens, so 300 words need at least three
  // windows.
  WindowPlan windows(const std::vector<GLiNER::Word>& words) const;
  std::vector<float> logits(const GLiNER::Input& input) const;

  float threshold() const noexcept { return threshold_; }
  const std::vector<GLiNER::Label>& labels() const noexcept { return labels_; }

private:
  std::shared_ptr<const NeuralNetwork> network_;
  SentencePiece tokenizer_;
  // Mutable so const methods can lock it; a mutex member also makes the model neither copyable nor
  // movable.
  mutable std::mutex predicting_;
  float threshold_;
  // Decoding needs the same labels that built the input.
  std::vector<GLiNER::Label> labels_;
};

}  // namespace calverin::detect
