#pragma once
// Builders for page readings in tests: blocks with simple geometry and a recogniser stand-in
// whose character boxes split a line evenly.
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "calverin/detect/Models/OCRResult.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"

namespace calverin::detect::testing {

// Character boxes of equal width across a line given in top-left page coordinates; the boxes
// come back with a bottom-left origin as the recogniser reports them.
class EvenText final : public RecognizedText {
public:
  EvenText(std::string s, Rect line) : s_(std::move(s)), line_(line) {
    count_ = icu::UnicodeString::fromUTF8(s_).countChar32();
  }
  const std::string& string() const override { return s_; }
  std::optional<Rect> boundingBox(CharRange r) const override {
    if (r.start < 0 || r.end > count_ || r.start >= r.end || count_ == 0) return std::nullopt;
    const double w = line_.width / count_;
    return Rect{line_.x + w * r.start, 1.0 - line_.y - line_.height, w * (r.end - r.start), line_.height};
  }

private:
  std::string s_;
  Rect line_;
  int32_t count_ = 0;
};

inline TextBlock block(const std::string& text, Rect bounds, std::vector<std::string> alternatives = {},
                       std::vector<std::string> assumed = {}, bool secondary = false) {
  return TextBlock(text, ScriptNormalizer::foldHomoglyphs(ScriptNormalizer::normalize(text)), std::move(alternatives),
                   secondary, std::move(assumed), bounds, 1.0f);
}

// A reading of the blocks joined by line feeds, with or without a resolver over them.
inline OCRResult reading(std::vector<TextBlock> blocks, bool withResolver = true) {
  std::string full, normalised;
  std::vector<RecognizedTextPtr> candidates;
  std::vector<Rect> bounds;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) {
      full.push_back('\n');
      normalised.push_back('\n');
    }
    full += blocks[i].text();
    normalised += blocks[i].normalisedText();
    candidates.push_back(std::make_shared<EvenText>(blocks[i].text(), blocks[i].bounds()));
    bounds.push_back(blocks[i].bounds());
  }
  std::shared_ptr<const SubstringBoundsResolver> resolver;
  if (withResolver)
    resolver =
        std::make_shared<SubstringBoundsResolver>(candidates, std::map<int, RecognizedTextPtr>{}, bounds,
                                                  std::set<int>{}, std::map<int, SubstringBoundsResolver::ReRead>{});
  return OCRResult(std::move(blocks), full, normalised, {}, "", resolver, {}, 0);
}

// One block per line, stacked down the page.
inline OCRResult lines(const std::vector<std::string>& texts, bool withResolver = true) {
  std::vector<TextBlock> blocks;
  for (size_t i = 0; i < texts.size(); ++i)
    blocks.push_back(block(texts[i], Rect{0.05, 0.05 + 0.04 * static_cast<double>(i), 0.9, 0.03}));
  return reading(std::move(blocks), withResolver);
}

}  // namespace calverin::detect::testing
