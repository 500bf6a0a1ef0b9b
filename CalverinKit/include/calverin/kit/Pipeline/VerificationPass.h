#pragma once
// Re-reads a page raster and checks that no readable word lies inside the regions approved for
// redaction (a pseudonymised region may read exactly its placeholder).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <calverin/detect/Models/PrintedWord.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/VerificationRecord.h>
#include <calverin/kit/Pipeline/VisibleText.h>
#include <calverin/platform/Image.h>

namespace calverin::platform {
class TextRecognizer;
}

namespace calverin::kit {

class RecognitionScheduler;

class VerificationPass {
public:
  // One recognised word: unit coordinates, origin top left.
  struct Recognised {
    std::string text;
    detect::Rect bounds;
    // Which way the word runs on the page (detect::TextDirection): the direction it was read in.
    int quarterTurns = 0;
    // The slant (degrees anticlockwise) the page was turned straight for when the word was read;
    // 0 for the reading of straight text. Each slant's reading is a reading of its own.
    double slant = 0;
    friend bool operator==(const Recognised&, const Recognised&) = default;
  };

  // A value decided for redaction somewhere in the document, which must not be readable anywhere
  // on any page: its key (valueKey) and the region that decided it, named when it is read.
  struct DecidedValue {
    std::string key;
    std::string regionID;
    std::string category;
    // Decided as capitalised words only (ValueOccurrence::isCapitalisedWords): read with a small
    // first letter it is an ordinary word, "will" beside "Will", except where ValueOccurrence says
    // names are written small there.
    bool capitalised = false;
    // A surname with its particles ("van der Berg"), a value a decided name gives besides itself:
    // one piece of a longer word ("vanderberg" of "www.vanderberg-advies.nl", a firm's name) does
    // not spell it, and the review shows no finding there. The whole name does.
    bool surnameWithParticles = false;
    friend bool operator==(const DecidedValue&, const DecidedValue&) = default;
  };

  // What a page is checked for besides its regions.
  struct PageChecks {
    // Values that fail the page wherever they are read whole on it.
    std::vector<DecidedValue> values;
    // Directions (quarter turns) the page's text is known to run in besides upright; the page is
    // read in each of them. Read upright, a page that shows text running another way is read in
    // all four directions whatever is known.
    std::vector<int> textTurns;
    // Directions (degrees anticlockwise from left to right) of text set at a slant on the page;
    // the page is read turned straight for each of them as well.
    std::vector<double> textAngles;
    // Values (valueKey) decided visible: found by the detectors in what the check reads, outside
    // every region, they pass; any other value found there fails the page.
    std::vector<std::string> visibleValues;
    // Words the page's text layer prints upright: a line read poorly there is no sign of text
    // that runs another way, where the check reads them as printed.
    std::vector<detect::PrintedWord> uprightWords;
    // Directions the page was read in before across the whole page with nothing found, where the
    // page checked differs from the page then read only inside its regions: read around the
    // regions alone.
    std::vector<int> nearFillsOnly = {};
    friend bool operator==(const PageChecks&, const PageChecks&) = default;
  };

  // Every caller passes retries 2, overlap 0.35, dilation 0.2 and at most 0.004. `recognizer`
  // defaults to the process's Tesseract recogniser.
  explicit VerificationPass(RecognitionScheduler& scheduler, int retries = 2, double overlapRatioThreshold = 0.35,
                            double regionDilation = 0.2, double maximumDilation = 0.004,
                            std::shared_ptr<const platform::TextRecognizer> recognizer = nullptr);

  double overlapRatioThreshold;
  double regionDilation;
  double maximumDilation;
  int retries;
  // How the pass waits between attempts; a steady-clock sleep unless replaced.
  std::function<void(std::chrono::milliseconds)> sleep;

  // Never throws: a recognition that keeps failing gives a notRun record naming the error's type.
  // Blocks the calling thread; the recognition itself runs in a slot of the scheduler.
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> recognitionLanguages) const;
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> recognitionLanguages, const PageChecks& checks) const;

  // The words one recognition read, with what they were read from. Recognition of the same
  // pixels by the same recogniser in the same languages reads the same words, so a raster whose
  // pixels are exactly these (a page read back from a lossless output) need not be read again.
  struct Reading {
    std::array<std::uint8_t, 32> pixels{};  // pixelDigest of the raster read
    std::vector<std::string> languages;
    const platform::TextRecognizer* recognizer = nullptr;
    std::vector<int> textTurns;  // the directions asked for besides upright
    std::vector<double> textAngles;
    std::vector<detect::PrintedWord> uprightWords;
    std::vector<int> nearFillsOnly = {};
    std::vector<Recognised> words;
  };
  // As above. When `reading` holds a reading of these very pixels by this pass's recogniser in
  // these languages, its words are used instead of recognising again; otherwise the raster is
  // recognised and `reading` receives what was read (it is emptied when recognition fails). A
  // reading held of other pixels means the raster is not the page checked before: it is read in
  // every direction asked for, whatever `nearFillsOnly` says.
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> recognitionLanguages, std::optional<Reading>& reading) const;
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> recognitionLanguages, const PageChecks& checks,
                            std::optional<Reading>& reading) const;
  // As verify, for a caller that already holds a slot of this pass's scheduler for the page:
  // every recognition of the check (the page, and words read again beside fills) runs on the
  // calling thread inside that slot and takes no other. `reading` as above when given.
  VerificationRecord verifyInHeldSlot(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                                      std::vector<std::string> recognitionLanguages, const PageChecks& checks,
                                      std::optional<Reading>* reading) const;
  RecognitionScheduler& scheduler() const noexcept { return *scheduler_; }
  // SHA-256 over the raster's size, format and every pixel's channels (the unused fourth byte of
  // rgbx8 left out), so two rasters with one digest look the same to any reader.
  static std::array<std::uint8_t, 32> pixelDigest(const platform::Image& raster);

  // Throws the recogniser's error. The page is read in the direction of its text: upright, in
  // `textTurns`, and in all four directions when the upright reading shows text that runs another
  // way (unless `uprightWords` shows the lines read poorly to be upright text); then turned
  // straight for each of `textAngles`. Words come line by line in each reading's order. A direction
  // of `nearFillsOnly` is read only around the regions (PageChecks).
  std::vector<Recognised> recognise(const platform::Image& raster, const std::vector<std::string>& languages,
                                    const std::vector<int>& textTurns = {},
                                    std::span<const ApprovedRegion> regions = {},
                                    const std::vector<double>& textAngles = {},
                                    const std::vector<detect::PrintedWord>& uprightWords = {},
                                    const std::vector<int>& nearFillsOnly = {}) const;

  // Cuts words at solid fills under snapped regions, then evaluates them. A readable word that
  // would still count inside a region only because its box runs from a solid fill onto the paper
  // beside it is read again from those pixels alone (the fill painted as paper, in a slot of the
  // scheduler, in `languages`); what that reading finds replaces it. The word stays as it was when
  // the second reading fails or leaves letter-sized ink unread.
  VerificationOutcome prepare(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                              const platform::Image& raster, const std::vector<std::string>& languages = {}) const;

  static VerificationOutcome evaluate(std::span<const Recognised> words, std::span<const ApprovedRegion> regions,
                                      double overlapRatioThreshold, double dilation, double maximumDilation);
  // Whether the words read inside a region are its label: every reading that read something there
  // (straight, and along each slant) reads the label, in its own order; a reading along a slant
  // may instead read letters that hold no piece (three letters or more) of the region's value.
  static bool readsExpectedLabel(std::vector<Recognised> inside, const ApprovedRegion& region);
  // Every place a decided value is read whole among the words: a run of consecutive words of one
  // direction and one reading whose keys, joined, are a value's key, or a run of the pieces of one
  // word joined by marks ("lucas.mulder@example.com", "Mulder-Jansen"), which is the place whole.
  // A word without area (wholly under a fill) is no reading. Which places are the value is
  // ValueOccurrence's rule, as for the spread; an address, or a word that runs on under one of
  // `fills` ("lucas." before a box), spells names small. Each
  // place gives the value (its index in `values`), the words it is read from and their joined
  // bounds.
  struct ValuePlace {
    std::size_t value = 0;
    std::vector<std::size_t> words;
    detect::Rect bounds;
    friend bool operator==(const ValuePlace&, const ValuePlace&) = default;
  };
  static std::vector<ValuePlace> valuePlaces(std::span<const Recognised> words, std::span<const DecidedValue> values,
                                             std::span<const detect::Rect> fills = {});
  // The failures a page's own reading gives for decided values read on it: each names the place
  // read on this page (its bounds) and the value's category, never the region that decided the
  // value, which may lie on another page. `regions` are the page's fills.
  static std::vector<FailedRegionRef> valuesReadOn(std::span<const Recognised> words,
                                                   std::span<const DecidedValue> values,
                                                   std::span<const ApprovedRegion> regions);
  // The words of a place (indexes into `words`, in reading order) line by line: a word starts a
  // new line when, across its direction, it shares less than half of the thinner one's extent with
  // the line before; words read along one slant are one line. A value read over a line break is
  // boxed line by line.
  static std::vector<std::vector<std::size_t>> linesOf(std::span<const Recognised> words,
                                                       std::span<const std::size_t> place);
  // Normalised, letters and numbers only, look-alikes folded, lower case.
  static std::string matchKey(std::string_view text);
  // The key a decided value is compared by: matchKey with accents folded as well. Values of fewer
  // than three characters are no key (empty): they are too short to tell from other text.
  static std::string valueKey(std::string_view text);
  // By top edge, then left edge; stable.
  static void sortInReadingOrder(std::vector<Recognised>& words);

private:
  // The words read again from a box with its solid fills painted as paper, each boxed over its own
  // ink; absent when reading failed or some letter-sized ink that would count inside one of the
  // regions `judged` was read neither now nor, as a word of its own, by the page's reading (`read`:
  // the other words' boxes; `apart`: those of them judged as the page read them, which hold their
  // own ink).
  std::optional<std::vector<Recognised>> readBesideFills(
      const VisibleText::Rect& box, const std::vector<VisibleText::Rect>& solid, const VisibleText::Raster& bitmap,
      const std::vector<std::string>& languages, int quarterTurns, const std::vector<detect::Rect>& read,
      const std::vector<detect::Rect>& apart, std::span<const ApprovedRegion> judged) const;

  // The failed regions of `outcome` whose label was misread in the page's reading, each judged
  // again by its box's pixels alone, enlarged: it passes when that reading gives its label and
  // nothing else, and no word the page's reading placed in it holds a piece of its value.
  VerificationOutcome labelsReadAlone(VerificationOutcome outcome, std::span<const Recognised> words,
                                      std::span<const ApprovedRegion> regions, const platform::Image& raster,
                                      const std::vector<std::string>& languages, bool slotHeld) const;
  // `slotHeld`: the caller holds a slot for the page, so recognition runs here and takes none.
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> languages, const PageChecks& checks,
                            std::optional<Reading>& reading, bool keep, bool slotHeld = false) const;
  // The region outcome of prepare, with the decided values read anywhere added to a failure.
  VerificationOutcome judged(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                             const platform::Image& raster, const std::vector<std::string>& languages,
                             const PageChecks& checks, bool slotHeld) const;
  VerificationOutcome prepared(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                               const platform::Image& raster, const std::vector<std::string>& languages,
                               bool slotHeld) const;
  // Runs `work` in a slot of the scheduler, or here when the caller holds one already.
  template <typename F>
  auto inSlot(bool slotHeld, F&& work) const -> std::invoke_result_t<std::decay_t<F>>;

  RecognitionScheduler* scheduler_;
  std::shared_ptr<const platform::TextRecognizer> recognizer_;
};

}  // namespace calverin::kit
