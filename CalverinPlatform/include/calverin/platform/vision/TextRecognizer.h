#pragma once
// Text recognition of one upright page image or cut-out: lines with their boxes, confidence,
// same-length alternative readings and a box for any character range. A failure to run (missing
// language data, an engine error) is a RecognitionError; a page with no text is an empty result.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <calverin/platform/Image.h>
#include <calverin/platform/vision/PixelBox.h>

namespace calverin::platform {

class RecognitionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct RecognitionRequest {
  std::vector<std::string> languages;  // BCP-47 tags, most preferred first
  bool languageCorrection = false;     // use the language's word lists
  bool singleBlock = false;            // the image is one cut-out block, not a page
  std::vector<std::string> customWords;
};

struct RecognizedLine {
  std::string text;                     // the best reading
  std::vector<std::string> candidates;  // the best reading first, then up to two of the same length
  PixelBox box;
  float confidence = 0;                  // 0 to 1
  std::vector<PixelBox> characterBoxes;  // one per user-perceived character of `text`; spaces from gaps
  // One per character as well, 0 to 1, where the recogniser rates its symbols: a word's confidence
  // is the least of its characters', the line's the mean of its words'. A space between words has
  // none of its own (-1). Empty where the recogniser rates whole lines only.
  std::vector<float> characterConfidences;
  // One per word of `text`, 0 to 1, as the recogniser rates whole words, which can be far below
  // the least of their characters' (a word misread as a whole). Empty where it rates none.
  std::vector<float> wordConfidences;
  // Which way the line runs on the image, in quarter turns clockwise from upright (0 left to right,
  // 1 top to bottom, 2 upside down, 3 bottom to top): the turn it was read in (recognizeTurned).
  int quarterTurns = 0;
  // The recogniser found the line standing on end in the image it was given and read it turned
  // by its own guess of the direction, which is as often wrong as right.
  bool onEnd = false;

  // The union of the boxes of characters [start, end) of `text`; absent for an empty or
  // out-of-range range. Alternative candidates share the boxes (they have the same length).
  std::optional<PixelBox> boundingBox(int start, int end) const;
};

struct RecognitionResult {
  std::vector<RecognizedLine> lines;  // in the recogniser's reading order
};

class TextRecognizer {
public:
  virtual ~TextRecognizer() = default;
  // Thread-safe; each calling thread keeps its own engine instance.
  virtual RecognitionResult recognize(const Image& image, const RecognitionRequest& request) const = 0;
  // The tags this recogniser can read on this system, most common first.
  virtual std::vector<std::string> supportedLanguages() const = 0;
  // The format this recogniser reads any image in, when it reads a colour image as that image
  // converted (Image::converted): who reads one image several times converts it once. Nothing when
  // it reads the pixels as given.
  virtual std::optional<Image::Format> readsAs() const { return std::nullopt; }
};

// Reads text that runs `quarterTurns` clockwise from upright: the image is turned back first, and
// every box of the result is turned onto the image given, each line marked with the turns.
RecognitionResult recognizeTurned(const TextRecognizer& recognizer, const Image& image,
                                  const RecognitionRequest& request, int quarterTurns);

// A word a page's text layer prints upright, with its box on the image read.
struct UprightWord {
  PixelBox box;
  std::string text;
};

// Whether an upright reading shows text that runs another way: a line the recogniser found
// standing on end, or a line of letters read with little confidence, as text read upside down or
// on its side reads. Characters lying in `ignored` are solid fills read as letters, not text: a
// line is judged by the words it reads outside them, and a line lying mostly in them not at all.
// A poorly read line that lies mostly on words of `upright` and reads at least half of its words
// as they are printed there is upright text read poorly (dot leaders, accents), not a sign.
bool showsTurnedText(const RecognitionResult& upright, const std::vector<PixelBox>& ignored = {},
                     const std::vector<UprightWord>& printedUpright = {});

// Readings of one image in several directions as one: lines standing on end are left out (each
// stands upright in another reading), so are lines a turned reading read with little confidence,
// and a line is left out where lines read with more confidence in another direction cover a
// quarter of it or more, which is where a text read the wrong way round gave letters it does not
// hold. Lines keep their reading's order, readings in the order given.
RecognitionResult merged(const std::vector<RecognitionResult>& readings);

// The image read in the direction of its text: upright, and in the other three directions too
// when the upright reading shows text that runs another way or `alsoTurns` names a direction the
// caller knows to be there; the readings merged. A line lying mostly in `ignored` (solid fills a
// recogniser reads as letters) is no sign of turned text, nor is a line that `printedUpright`
// shows to be upright text (showsTurnedText). Throws the recogniser's error.
RecognitionResult recognizeEveryWay(const TextRecognizer& recognizer, const Image& image,
                                    const RecognitionRequest& request, const std::vector<int>& alsoTurns = {},
                                    const std::vector<PixelBox>& ignored = {},
                                    const std::vector<UprightWord>& printedUpright = {});

// Runs independent readings and gives their results in the order given, however they ran; a
// failure is thrown once all have ended, the first in that order.
using ReadingRunner =
    std::function<std::vector<RecognitionResult>(const std::vector<std::function<RecognitionResult()>>&)>;
// A reading of the image as given (not converted) made beside the upright one.
using BesideReading = std::function<RecognitionResult(const Image& image)>;
struct EveryWayReading {
  RecognitionResult merged;               // as recognizeEveryWay gives it
  std::vector<RecognitionResult> beside;  // the readings made beside, in the order given
  std::vector<int> turnsRead;             // the directions besides upright read across the whole image, ascending
};
// The same, with `beside` read in the first round beside the upright reading, and each round of
// independent readings (upright with those beside, then the other directions) handed to `run`,
// which may run them at once; without one they run one after another. The result is the same
// whichever way a round ran. A direction of `nearIgnoredOnly` is read only around the boxes of
// `ignored` (each grown by its longer side, overlapping ones read as one), not across the image:
// where the rest of the image was read that way before with nothing found.
EveryWayReading recognizeEveryWay(const TextRecognizer& recognizer, const Image& image,
                                  const RecognitionRequest& request, const std::vector<int>& alsoTurns,
                                  const std::vector<PixelBox>& ignored, const std::vector<BesideReading>& beside,
                                  const ReadingRunner& run, const std::vector<UprightWord>& printedUpright = {},
                                  const std::vector<int>& nearIgnoredOnly = {});
// The windows of `image` read around `boxes` for such a direction, in reading order.
std::vector<PixelBox> windowsAround(const std::vector<PixelBox>& boxes, int width, int height);

// An image turned clockwise by `degrees` about its centre, on a canvas large enough to hold all of
// it (white where the image does not reach), so that text set at that slant runs straight.
struct StraightenedImage {
  Image image;
  // The box on the original image that holds `box` of the canvas turned back, clipped to it.
  PixelBox onOriginal(const PixelBox& box) const;

  double back[6] = {1, 0, 0, 0, 1, 0};  // canvas → original, row by row
  double width = 0, height = 0;         // of the original
};
StraightenedImage straightened(const Image& image, double degrees);

// Reads text set at a slant, `degrees` anticlockwise from left to right: the image is
// straightened, read, and every box of the result becomes the box on the image given that holds
// it turned back (clipped to the image). Throws the recogniser's error.
RecognitionResult recognizeSlanted(const TextRecognizer& recognizer, const Image& image,
                                   const RecognitionRequest& request, double degrees);

// The slant of an image's text lines, degrees anticlockwise from left to right in (−90, 90], as
// recognizeSlanted reads it: the direction along which the dark pixels (outside `ignored`) fall
// into the sharpest rows. Absent where the lines run straight or on end (within a few degrees,
// which the recogniser reads as they are), or where there is too little ink to tell.
std::optional<double> slantOfText(const Image& image, const std::vector<PixelBox>& ignored = {});

// Tesseract over the installed language packs ($TESSDATA_PREFIX, else the system folder).
std::shared_ptr<const TextRecognizer> makeTesseractRecognizer(std::filesystem::path dataPath = {});

// The Tesseract language-pack name of a BCP-47 tag ("de-DE" → "deu"), or absent.
std::optional<std::string> tesseractLanguage(const std::string& tag);

}  // namespace calverin::platform
