#pragma once
// The "Original" view of an Office file: its pages as the file lays them out, or the preview the
// package carries itself. The pages are drawn by the office suite installed on this computer,
// started headless with a throwaway profile that runs no macros, on a private copy of the file,
// in a private folder that is removed afterwards; the app's own network filter is inherited by it.
// The drawn PDF is rendered on the page-rendering thread. Pages, Numbers and Keynote files show
// the preview they carry, as the suite cannot lay them out faithfully.
#include <QObject>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "calverin/platform/Image.h"
#include "calverin/platform/Uuid.h"

namespace calverin::app {

struct OfficePreview {
  enum class Source { drawnPages, packagePreview };
  Source source = Source::drawnPages;
  // Pages in order, drawn to fit `Options::pageWidth`.
  std::vector<std::shared_ptr<const platform::Image>> pages;
  // The document's page count when more were laid out than are shown.
  int totalPages = 0;

  struct Options {
    // The suite's program; none: the first of the usual install places that exists. A test
    // names another or turns drawing off with an empty path.
    std::optional<std::filesystem::path> converter;
    std::chrono::milliseconds deadline = std::chrono::seconds(120);
    int pageWidth = 900;
    int maxPages = 20;
  };

  // Nothing when no picture of the file can be had (no suite, a refusal, and no preview in the
  // package). Never throws; a stop ends the work and gives nothing.
  static std::optional<OfficePreview> make(const std::filesystem::path& file, const Options& options,
                                           std::stop_token stop = {});
  // The suite's program at its usual places, when installed.
  static std::optional<std::filesystem::path> installedConverter();
  // Removes the private folders that apps which have ended (were killed, crashed) left behind with
  // a copy of a document and its drawn pages; folders of running apps stay. How many went.
  static int removeLeftovers();
  // The preview image or PDF a package carries (iWork's preview, OpenDocument's and Office's
  // thumbnail), drawn; nothing when it has none.
  static std::optional<OfficePreview> packagePreview(const std::vector<std::uint8_t>& bytes, const Options& options);
};

// One picture per file, made once, one file at a time off the main thread. `ready` comes on the
// main thread when a file's picture (or the news that there is none) is in.
class OfficePreviews : public QObject {
  Q_OBJECT
public:
  using Id = platform::Uuid;
  explicit OfficePreviews(OfficePreview::Options options = {}, QObject* parent = nullptr);
  ~OfficePreviews() override;

  // Starts making the file's picture unless it is made or being made; a file asked for later
  // waits, and only the latest such file waits.
  void request(const Id& id, const std::filesystem::path& file);
  bool isMaking(const Id& id) const { return running_ && running_->id == id; }
  bool isDone(const Id& id) const { return done_.count(id) != 0; }
  // The picture once made; none while making or when there is none.
  const OfficePreview* preview(const Id& id) const;
  // Lets go of every picture (made, being made or waiting) of a file not among `listed`.
  void retain(const std::vector<Id>& listed);

signals:
  void ready(const calverin::platform::Uuid& id);

private:
  struct Job {
    Id id;
    std::filesystem::path file;
    std::stop_source stop;
  };
  void start(Job job);

  OfficePreview::Options options_;
  std::shared_ptr<Job> running_;
  std::optional<Job> waiting_;
  std::map<Id, std::optional<OfficePreview>> done_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace calverin::app
