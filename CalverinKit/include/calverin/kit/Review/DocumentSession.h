#pragma once
// The document under review and the two questions the review asks of its pages: what a page
// looks like, and which words its own text layer holds. One session per open review; its work
// runs one item at a time, and PDF page access goes wherever the loaded document sends it.
//
// `Document` is the loaded input. It provides
//   std::pair<platform::Image, double> image(std::int64_t index) const   // raster and resolution
//   std::vector<Word> words(std::int64_t index) const                    // empty for images
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <calverin/platform/Executor.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

class WorkingDocumentError : public std::runtime_error {
public:
  enum class Kind { unknownPage };
  WorkingDocumentError() : std::runtime_error("no document is open for this page"), kind_(Kind::unknownPage) {}
  Kind kind() const noexcept { return kind_; }
  friend bool operator==(const WorkingDocumentError& a, const WorkingDocumentError& b) noexcept {
    return a.kind_ == b.kind_;
  }

private:
  Kind kind_;
};

template <typename Document>
struct WorkingDocument {
  std::shared_ptr<const Document> primary;
};

template <typename Document>
class DocumentSession {
public:
  using Word = typename decltype(std::declval<const Document&>().words(std::int64_t{}))::value_type;

  explicit DocumentSession(WorkingDocument<Document> working) : working_(std::move(working)) {}

  // Set at creation and never changed: readable from any thread without waiting.
  const WorkingDocument<Document>& working() const noexcept { return working_; }

  std::pair<platform::Image, double> render(std::int64_t page) {
    return executor_.run([&] {
      if (!working_.primary) throw WorkingDocumentError();
      return working_.primary->image(page);
    });
  }

  // Every failure (no document, an image document, no such page) answers no words.
  std::vector<Word> textLayer(std::int64_t page) {
    return executor_.run([&]() -> std::vector<Word> {
      if (!working_.primary) return {};
      try {
        return working_.primary->words(page);
      } catch (...) {
        return {};
      }
    });
  }

private:
  const WorkingDocument<Document> working_;
  platform::SerialExecutor executor_;
};

}  // namespace calverin::kit
