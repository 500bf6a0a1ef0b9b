/*
 * Finds entities in a text by running a GLiNER network over windows of its words. Reading splits
 * the text into words, plans windows by token cost, scores each window, decodes the scores against
 * the threshold and merges the results. Words that could not be given to the network come back as
 * unread ranges, so a caller can tell them from words without a finding.
 */
#include <calverin/detect/TextModel/GLiNERModel.h>

#include <algorithm>

#include <calverin/detect/TextModel/TextModelError.h>

namespace calverin::detect {

GLiNERModel::GLiNERModel(std::shared_ptr<const NeuralNetwork> network, SentencePiece tokenizer, float threshold,
                         std::vector<GLiNER::Label> labels)
    : network_(std::move(network)),
      tokenizer_(std::move(tokenizer)),
      threshold_(threshold),
      labels_(std::move(labels)) {
  // Tests the member, since the parameter was moved from and is null by now.
  if (!network_) throw TextModelError(TextModelError::Kind::modelLoad, "no network");
}

GLiNERModel::WindowPlan GLiNERModel::windows(const std::vector<GLiNER::Word>& words) const {
  const int promptLength = static_cast<int>(GLiNER::prompt(tokenizer_, labels_).size());
  std::vector<int> costs;
  costs.reserve(words.size());
  for (const auto& w : words) costs.push_back(static_cast<int>(tokenizer_.encode(w.text).size()));
  // The labels' prompt shares the input with the words, so more labels leave less room: a 20-token
  // prompt gives a budget of maxTokens - 21.
  auto split = Windows::split(costs, GLiNER::maxTokens - 1 - promptLength, GLiNER::maxWords, 11);
  return WindowPlan{std::move(split.windows), std::move(split.unread)};
}

std::vector<float> GLiNERModel::logits(const GLiNER::Input& input) const {
  const int32_t textLength[1] = {input.textLength};
  NeuralNetwork::Output output;
  {
    // Only the prediction is serialised; the size check below works on this call's own output.
    std::lock_guard lock(predicting_);
    output = network_->predict({
        {"input_ids", {1, GLiNER::maxTokens}, input.inputIDs.data()},
        {"attention_mask", {1, GLiNER::maxTokens}, input.attentionMask.data()},
        {"words_mask", {1, GLiNER::maxTokens}, input.wordsMask.data()},
        {"text_lengths", {1, 1}, textLength},
        {"span_idx", {1, GLiNER::spanCount, 2}, input.spanIndex.data()},
        {"span_mask", {1, GLiNER::spanCount}, input.spanMask.data()},
    });
  }
  // A shorter output would leave spans unexamined without saying so: a failed prediction.
  if (output.values.size() < static_cast<size_t>(GLiNER::spanCount) * labels_.size())
    throw TextModelError(TextModelError::Kind::prediction, "logits smaller than 128 x 12 x labels");
  // A member of a local is not moved implicitly: without the move the scores would be copied.
  return std::move(output.values);
}

Reading GLiNERModel::read(std::string_view text) const {
  Reading reading;
  const auto words = GLiNER::words(text);
  if (words.empty()) return reading;
  const auto plan = windows(words);
  for (const int i : plan.unread) reading.unread.push_back(words[static_cast<size_t>(i)].range);
  std::vector<GLiNER::Entity> entities;
  for (const auto& window : plan.windows) {
    const std::span<const GLiNER::Word> slice(words.data() + window.lower, static_cast<size_t>(window.length()));
    const auto in = GLiNER::input(slice, tokenizer_, labels_);
    // Without an input the whole window counts as unread, and the other windows still run.
    if (!in) {
      for (const auto& w : slice) reading.unread.push_back(w.range);
      continue;
    }
    const auto scores = logits(*in);
    for (auto& e : GLiNER::decode(scores, slice, threshold_, labels_)) entities.push_back(e);
  }
  reading.entities = Windows::merge(entities);
  // Planned leftovers were added before refused windows, so ranges starting at 40 and then 10
  // become 10, 40.
  std::stable_sort(reading.unread.begin(), reading.unread.end(),
                   [](const TextRange& a, const TextRange& b) { return a.lower < b.lower; });
  return reading;
}

}  // namespace calverin::detect
