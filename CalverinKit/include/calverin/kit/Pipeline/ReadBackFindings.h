#pragma once
// Detection over the words read back from a page: a value the detectors find there outside every
// box, that nobody decided to leave visible, is a value the page still shows, whether or not it
// was ever decided.
#include <span>
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/VerificationRecord.h>

namespace calverin::kit {

class ReadBackFindings {
public:
  ReadBackFindings() = delete;

  struct Found {
    std::string category;  // PIICategory raw value
    std::string text;
    std::vector<std::size_t> words;  // indexes of the words it was read in
  };
  // The findings of the deterministic detectors in the words: each reading (direction, slant) on
  // its own, its words in reading order, line by line; the lines of a reading along a slant are
  // found turned straight again. `aspect` is the page's height over its width (pixels). `recognised`
  // when text recognition read the words (a character may have been misread), not a text layer.
  static std::vector<Found> find(std::span<const VerificationPass::Recognised> words, double aspect = 1,
                                 bool recognised = true);

  // The findings with a word outside every region (as the region check counts a word inside one)
  // whose value is none of `visible` (VerificationPass::valueKey of values decided visible). One
  // reference per finding, named by the place it was read (the bounds of its words) and its
  // category, with no region's id.
  static std::vector<FailedRegionRef> unboxed(std::span<const VerificationPass::Recognised> words,
                                              std::span<const ApprovedRegion> regions,
                                              std::span<const std::string> visible, double overlapRatioThreshold,
                                              double dilation, double maximumDilation, double aspect = 1,
                                              bool recognised = true);
};

}  // namespace calverin::kit
