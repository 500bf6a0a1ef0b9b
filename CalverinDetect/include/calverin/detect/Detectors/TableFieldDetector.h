#pragma once
// Personal data in tables: every cell under a column header that names a kind of personal data
// (the form labels) is a finding of that kind, whatever the cell says.
#include <calverin/detect/Models/Detector.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calverin::detect {

// Table structure of a page. Boxes are normalised with the origin at the bottom left, as a
// document recogniser reports them.
struct RecognizedTable {
  struct Cell {
    int firstColumn = 0;
    int lastColumn = 0;  // inclusive
    std::string transcript;
    Rect boundingBox;
  };
  std::vector<std::vector<Cell>> rows;
};

class TableRecogniser {
public:
  virtual ~TableRecogniser() = default;
  // May throw; the detector passes the error on unchanged.
  virtual std::vector<RecognizedTable> tables(const PageImage& image, const OCRResult& reading,
                                              const std::vector<std::string>& languages) const = 0;
};

// Builds tables from the page reading alone: lines of blocks under a header line become rows,
// and each block joins the header column it overlaps most.
std::shared_ptr<const TableRecogniser> geometricTableRecogniser();

class TableFieldDetector final : public Detector {
public:
  explicit TableFieldDetector(std::string id = "TableFieldDetector",
                              std::shared_ptr<const TableRecogniser> recogniser = geometricTableRecogniser())
      : id_(std::move(id)), recogniser_(std::move(recogniser)) {}

  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  static bool looksTabular(const OCRResult& reading, const EngineConfiguration& configuration);
  // The header text as it is compared with the labels.
  static std::string normalisedHeader(const std::string& text);

private:
  std::string id_;
  std::shared_ptr<const TableRecogniser> recogniser_;
};

}  // namespace calverin::detect
