/*
 * Finds entities in text with a network that scores a set of tags for each word.
 * StudentModel::read cuts the text into words, encodes them as tokens and plans windows; for each
 * window Student::input lays out the token row, tags runs the network and Student::decode joins
 * the word tags into spans. The spans are turned back into ranges of the text and merged across
 * windows. Predictions run one at a time under predicting_, while the other members are set at
 * construction and only read afterwards.
 */
#include <calverin/detect/TextModel/Student.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include <calverin/detect/TextModel/TextModelError.h>
#include <calverin/detect/TextModel/Windows.h>

namespace calverin::detect {

namespace Student {

std::vector<GLiNER::Word> words(std::string_view text) { return GLiNER::words(text); }

// A word is judged by its first token alone: firsts[i] is the place of word i in ids, and the
// scores at that place decide its tag.
Layout input(const std::vector<std::vector<int32_t>>& wordTokens) {
  Layout out;
  out.ids.push_back(startID);
  for (const auto& tokens : wordTokens) {
    // A word may start only while the row is within the budget, so firsts can be shorter than
    // wordTokens.
    if (out.ids.size() > static_cast<size_t>(windowBudget)) break;
    out.firsts.push_back(static_cast<int>(out.ids.size()));
    // One place is kept for endID, so a word that is too long is cut and the row stays within
    // sequenceLength.
    const size_t room = static_cast<size_t>(sequenceLength - 1) - out.ids.size();
    const size_t take = std::min(room, tokens.size());
    out.ids.insert(out.ids.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(take));
  }
  out.ids.push_back(endID);
  return out;
}

// A softmax over one word's scores. Subtracting the largest score keeps exp from overflowing and
// makes the best tag's term 1, hence its probability of 1 / sum. On equal scores the lower tag
// wins.
Tagged top(std::span<const float> scores) {
  if (scores.empty()) return {};
  size_t best = 0;
  for (size_t i = 1; i < scores.size(); ++i)
    if (scores[i] > scores[best]) best = i;
  const float largest = scores[best];
  float sum = 0;
  float person = 0;
  std::array<float, 8> labels{};
  for (size_t i = 0; i < scores.size(); ++i) {
    const float e = std::exp(scores[i] - largest);
    sum += e;
    if (i >= 1 && i <= 4) person += e;
    // Tag 0 belongs to no label and each label owns four tags after it: tag 6 gives (6 - 1) / 4 =
    // 1, the label of tags 5 to 8.
    if (i >= 1 && (i - 1) / 4 < labels.size()) labels[(i - 1) / 4] += e;
  }
  const float label = best >= 1 && (best - 1) / 4 < labels.size() ? labels[(best - 1) / 4] : 0.0f;
  return Tagged{static_cast<int>(best), 1.0f / sum, person / sum, label / sum};
}

// Broken sequences are accepted: an inside or last tag with no open span, or with another label
// than the open one, starts a new span. Tags 1, 2, 3 give one span over words 0 to 2, and tags 2,
// 0 give one over word 0.
std::vector<Span> decode(const std::vector<int>& tags) {
  std::vector<Span> out;
  std::optional<std::pair<int, GLiNER::Label>> open;
  const auto close = [&](int last) {
    if (open) out.push_back(Span{open->first, last, open->second, 1.0f});
    open.reset();
  };
  const int n = static_cast<int>(tags.size());
  for (int w = 0; w < n; ++w) {
    const int tag = tags[static_cast<size_t>(w)];
    if (tag <= 0 || tag >= classCount) {
      close(w - 1);
      continue;
    }
    const auto label = GLiNER::allLabels[static_cast<size_t>((tag - 1) / 4)];
    const int position = (tag - 1) % 4;  // 0 begin, 1 inside, 2 last, 3 single
    if (position == 0 || position == 3) {
      close(w - 1);
      open = std::make_pair(w, label);
    } else if (!open) {
      open = std::make_pair(w, label);
    } else if (open->second != label) {
      close(w - 1);
      open = std::make_pair(w, label);
    }
    if (position == 2 || position == 3) close(w);
  }
  // A span still open after the last word ends there.
  close(n - 1);
  return out;
}

std::vector<Span> decode(const std::vector<Tagged>& tagged, float threshold) {
  std::vector<int> tags;
  tags.reserve(tagged.size());
  for (const auto& t : tagged) tags.push_back(t.tag);
  std::vector<Span> out;
  for (auto span : decode(tags)) {
    // A word counts with its label's whole share: a model sure of a person but unsure whether a
    // word is its inner or last word must not lose the whole name.
    const auto strength = [](const Student::Tagged& t) { return std::max(t.probability, t.labelShare); };
    // A span is as strong as its weakest word: strengths 0.9 and 0.6 pass a threshold of 0.5 with
    // score 0.6, and fail one of 0.7.
    float weakest = strength(tagged[static_cast<size_t>(span.first)]);
    bool nan = false;
    for (int w = span.first; w <= span.last; ++w) {
      const float p = strength(tagged[static_cast<size_t>(w)]);
      // std::min keeps its first argument when the second is NaN, so a NaN has to be remembered
      // apart.
      if (std::isnan(p)) nan = true;
      weakest = std::min(weakest, p);
    }
    // The negated comparison also drops the span when the threshold itself is NaN.
    if (nan || !(threshold <= weakest)) continue;
    span.score = weakest;
    out.push_back(span);
  }
  return out;
}

}  // namespace Student

namespace {

std::vector<uint16_t> readIdmap(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  if (bytes.size() % 2 != 0) throw TextModelError(TextModelError::Kind::fileReadCorruptFile, "idmap of odd size");
  std::vector<uint16_t> out(bytes.size() / 2);
  // The low byte comes first: 0x34 0x12 gives 0x1234. The casts to uint8_t keep bytes above 0x7F
  // from being sign-extended.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return out;
}

}  // namespace

StudentModel::StudentModel(const std::filesystem::path& directory, std::shared_ptr<const NeuralNetwork> network,
                           float threshold)
    : StudentModel(BytePairTokenizer::fromFile(directory / "tokenizer.json"), readIdmap(directory / "idmap.bin"),
                   std::move(network), threshold) {}

StudentModel::StudentModel(BytePairTokenizer tokenizer, std::vector<uint16_t> idmap,
                           std::shared_ptr<const NeuralNetwork> network, float threshold)
    : network_(std::move(network)), tokenizer_(std::move(tokenizer)), idmap_(std::move(idmap)), threshold_(threshold) {
  if (idmap_.size() != tokenizer_.vocabularySize())
    throw TextModelError(TextModelError::Kind::fileReadCorruptFile, "idmap does not match the vocabulary");
  // Every identifier the tokenizer can give must index the map (the special ones too).
  const auto inRange = [&](int32_t id) { return id >= 0 && static_cast<size_t>(id) < idmap_.size(); };
  if (!inRange(tokenizer_.unknown()) || !inRange(Student::startID) || !inRange(Student::endID))
    throw TextModelError(TextModelError::Kind::fileReadCorruptFile, "tokenizer identifiers outside the idmap");
  if (!network_) throw TextModelError(TextModelError::Kind::modelLoad, "no network");
}

std::vector<Student::Tagged> StudentModel::tags(const std::vector<int32_t>& sequence,
                                                const std::vector<int>& firsts) const {
  // The network takes its own identifiers, looked up in idmap_. Places after the sequence keep
  // identifier 0 and mask 0.
  std::vector<int32_t> ids(Student::sequenceLength, 0);
  std::vector<int32_t> mask(Student::sequenceLength, 0);
  const size_t count = std::min(sequence.size(), static_cast<size_t>(Student::sequenceLength));
  for (size_t p = 0; p < count; ++p) {
    const int32_t id = sequence[p];
    if (id < 0 || static_cast<size_t>(id) >= idmap_.size())
      throw TextModelError(TextModelError::Kind::prediction, "token identifier outside the idmap");
    ids[p] = idmap_[static_cast<size_t>(id)];
    mask[p] = 1;
  }
  NeuralNetwork::Output output;
  {
    std::lock_guard lock(predicting_);
    output = network_->predict(
        {{"ids", {1, Student::sequenceLength}, ids.data()}, {"mask", {1, Student::sequenceLength}, mask.data()}});
  }
  const size_t need = static_cast<size_t>(Student::sequenceLength) * Student::classCount;
  if (output.values.size() < need)
    throw TextModelError(TextModelError::Kind::coderValueNotFound, "logits smaller than 512 x 33");
  std::vector<Student::Tagged> out;
  out.reserve(firsts.size());
  for (const int h : firsts) {
    if (h < 0 || h >= Student::sequenceLength)
      throw TextModelError(TextModelError::Kind::prediction, "position outside the window");
    // The scores lie flat, one row of classCount values for each position: with 33 classes,
    // position 2 starts at value 66.
    out.push_back(Student::top(std::span<const float>(output.values)
                                   .subspan(static_cast<size_t>(h) * Student::classCount, Student::classCount)));
  }
  return out;
}

Reading StudentModel::read(std::string_view text) const {
  Reading reading;
  const auto words = Student::words(text);
  if (words.empty()) return reading;
  std::vector<std::vector<int32_t>> tokens;
  std::vector<int> costs;
  tokens.reserve(words.size());
  for (const auto& w : words) {
    tokens.push_back(tokenizer_.encode(w.text));
    costs.push_back(static_cast<int>(tokens.back().size()));
  }
  // The costs are token counts, but the windows hold word indexes. Words the plan could not place
  // are reported as unread at the end.
  const auto plan = Windows::split(costs, Student::windowBudget, Student::windowWords, Student::windowOverlap);
  std::vector<GLiNER::Entity> entities;
  std::vector<TextRange> leaning;
  for (const auto& window : plan.windows) {
    const std::vector<std::vector<int32_t>> slice(tokens.begin() + window.lower, tokens.begin() + window.upper);
    const auto layout = Student::input(slice);
    const auto tagged = tags(layout.ids, layout.firsts);
    for (const auto& span : Student::decode(tagged, threshold_)) {
      // Spans count from the start of their window: word 1 of a window with lower 100 is word 101
      // of the text.
      const auto& first = words[static_cast<size_t>(window.lower + span.first)];
      const auto& last = words[static_cast<size_t>(window.lower + span.last)];
      entities.push_back(GLiNER::Entity{span.label, TextRange{first.range.lower, last.range.upper}, span.score});
    }
    // This check does not depend on the threshold, so a word can lean towards a name without being
    // part of an entity.
    for (size_t w = 0; w < tagged.size(); ++w) {
      const float share = tagged[w].personShare;
      if (!std::isnan(share) && share >= Student::nameLeaningShare)
        leaning.push_back(words[static_cast<size_t>(window.lower) + w].range);
    }
  }
  reading.entities = Windows::merge(entities);
  // A word that lies in two windows can be listed twice. Sorting puts its equal ranges side by
  // side, which std::unique needs to remove them.
  std::stable_sort(leaning.begin(), leaning.end(),
                   [](const TextRange& a, const TextRange& b) { return a.lower < b.lower; });
  leaning.erase(std::unique(leaning.begin(), leaning.end()), leaning.end());
  reading.nameLeaning = std::move(leaning);
  for (const int i : plan.unread) reading.unread.push_back(words[static_cast<size_t>(i)].range);
  return reading;
}

}  // namespace calverin::detect
