#include "calverin/kit/Batch/BatchExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <system_error>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/platform/FileWriter.h>

namespace calverin::kit::BatchExport {

namespace fs = std::filesystem;

int Result::writtenCount() const noexcept {
  return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                        [](const auto& entry) { return entry.second.kind == Outcome::Kind::written; }));
}

namespace {

// Names tried for one file before giving up; far more than a folder of outputs holds.
constexpr int kMaximumNumberedNames = 100'000;

void deleteFiles(const std::vector<fs::path>& files, std::vector<fs::path>& notDeleted) {
  for (const auto& file : files) {
    std::error_code error;
    if (!fs::remove(file, error) && error && error != std::errc::no_such_file_or_directory) notDeleted.push_back(file);
  }
}

// The name a file would get in `folder` now: the Part's target choice, used for the name that a
// needs-attention file keeps.
std::string freeName(const std::string& name, const fs::path& folder) {
  for (int n = 1; n <= kMaximumNumberedNames; ++n) {
    const std::string candidate = OutputFolder::numberedName(name, n);
    struct stat info {};
    if (::lstat((folder / candidate).c_str(), &info) != 0 && errno == ENOENT) return candidate;
  }
  return name;
}

// "needs-attention" inside the export folder, made when missing. Something else under that name
// (a link to elsewhere, a file) is refused rather than written through.
fs::path needsAttentionFolder(const fs::path& folder, bool& created) {
  const std::string name(OutputFolder::needsAttentionName);
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    throw platform::FileWriteError(platform::FileWriteError::Kind::folderUnavailable, folder, errno,
                                   "the export folder cannot be opened");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{parent};
  if (::mkdirat(parent, name.c_str(), 0777) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    throw platform::FileWriteError(platform::FileWriteError::Kind::folderUnavailable, folder / name, errno,
                                   "the needs-attention folder cannot be made");
  }
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
    throw platform::FileWriteError(platform::FileWriteError::Kind::destinationNotRegular, folder / name, ENOTDIR,
                                   "the needs-attention folder is not a plain folder");
  return folder / name;
}

}  // namespace

namespace {

// Documents produced at once. Production is the slow part (rendering, reading and checking each
// page); the batch's reading takes the same number at a time, and it bounds the memory held by
// finished outputs waiting for their turn to be written.
std::size_t documentsAtOnce() { return std::clamp<std::size_t>(platform::ThreadPool::shared().size(), 1, 4); }

// One document's production, done ahead of its turn.
struct Produced {
  std::int64_t pagesBefore = 0;  // what the producer was told
  std::vector<Item> items;
  std::exception_ptr error;
  bool ran = false;
};

}  // namespace

Result run(const std::vector<BatchDocument>& documents, const fs::path& folder, const Producer& produce,
           const Progress& progress, std::stop_token stop) {
  Result result;
  // What an earlier run into this folder left when it was stopped for good.
  platform::sweepPendingFiles(folder);
  platform::sweepPendingFiles(folder / std::string(OutputFolder::needsAttentionName));
  std::vector<std::optional<std::vector<GuaranteeRecord>>> guaranteeLists;
  std::int64_t pages = 0;  // pages produced for the documents already taken, in order
  bool madeNeedsAttention = false;

  auto stopNow = [&]() {
    std::vector<fs::path> notDeleted = result.notDeleted;
    for (const auto& [id, outcome] : result.outcomes) deleteFiles(outcome.urls(), notDeleted);
    if (madeNeedsAttention) {
      std::error_code ignored;
      fs::remove(folder / std::string(OutputFolder::needsAttentionName), ignored);  // only when empty
    }
    throw Stopped(std::move(notDeleted));
  };

  // Names, records and progress follow the documents' order; only the production runs ahead.
  auto take = [&](const BatchDocument& document, Produced& produced) {
    std::vector<fs::path> written;
    try {
      if (produced.error) std::rethrow_exception(produced.error);
      if (!produced.ran) platform::checkCancellation(stop);
      std::vector<Item> items = std::move(produced.items);
      platform::checkCancellation(stop);
      for (const auto& item : items) pages += static_cast<std::int64_t>(item.output.record.units.size());

      std::optional<std::string> problem;
      for (const auto& item : items) {
        if ((problem = item.output.record.problems())) break;
      }
      // The volumes of a document take their names as one set, so a run stopped part-way never
      // leaves some of them standing as if they were the whole.
      std::vector<platform::SpooledBytes> volumes;
      std::vector<std::string> names;
      for (const auto& item : items) {
        volumes.push_back(item.output.data);
        // A name from a template or a Bates label is one file name inside the folder, no more.
        const std::string name = DocumentPipeline::safeFileName(item.fileName);
        names.push_back(problem ? freeName(name, folder) : name);
      }
      const fs::path target = problem ? needsAttentionFolder(folder, madeNeedsAttention) : folder;
      written = OutputFolder::writeFreeSet(std::span<const platform::SpooledBytes>(volumes), names, target);
      result.outcomes[document.id] = problem ? Outcome::needsAttention(written, *problem) : Outcome::written(written);
      for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& output = items[k].output;
        result.files[output.record.documentID] = written[k];
        result.documents.push_back(output.record);
        guaranteeLists.emplace_back(output.guarantees);
        result.places.insert(result.places.end(), output.places.begin(), output.places.end());
      }
    } catch (...) {
      const auto error = std::current_exception();
      deleteFiles(written, result.notDeleted);
      if (stop.stop_requested()) stopNow();
      result.outcomes[document.id] = Outcome::failed(LoaderError::message(error));
    }
  };

  // A window of documents in production, in the documents' order: the first is taken as soon as
  // it is done and the next document starts in its place, so no core waits for the slowest of a
  // round. A document is told the pages before it. Ahead of time that is a guess from the page
  // counts the batch read; a guess proved wrong (a document before it failed, or gave other
  // pages) is thrown away, with every guess made after it, and the document produced again with
  // the true count. A document without a page count (none was read) leaves nothing to guess
  // from: the ones after it wait until it is taken.
  struct InFlight {
    std::size_t index = 0;
    Produced produced;
    // Declared last, so it is stopped and waited for before the production it fills goes.
    std::unique_ptr<platform::TaskGroup> group;
  };
  std::deque<std::unique_ptr<InFlight>> window;
  const std::size_t width = documentsAtOnce();
  std::size_t started = 0;  // documents next .. started - 1 are in the window
  std::size_t next = 0;
  auto start = [&](std::size_t index, std::int64_t pagesBefore) {
    auto entry = std::make_unique<InFlight>();
    entry->index = index;
    entry->produced.pagesBefore = pagesBefore;
    entry->group = std::make_unique<platform::TaskGroup>(stop);
    entry->group->run([&produce, &document = documents[index], &produced = entry->produced](std::stop_token token) {
      produced.ran = true;
      try {
        produced.items = produce(document, produced.pagesBefore, token);
      } catch (...) {
        produced.error = std::current_exception();
      }
    });
    window.push_back(std::move(entry));
  };
  while (next < documents.size()) {
    if (stop.stop_requested()) stopNow();
    while (window.size() < width && started < documents.size()) {
      std::int64_t before = pages;
      if (!window.empty()) {
        const InFlight& last = *window.back();
        const std::int64_t count = documents[last.index].pageCount;
        if (count <= 0) break;
        before = last.produced.pagesBefore + count;
      }
      start(started++, before);
    }
    InFlight& first = *window.front();
    first.group->wait();  // the task keeps its own error: one failure stops no other document
    if (stop.stop_requested()) stopNow();
    if (first.produced.pagesBefore != pages) {
      window.clear();  // stops and waits for the productions made on the wrong guess
      started = next;
      continue;
    }
    take(documents[next], first.produced);
    window.pop_front();
    ++next;
    if (progress) progress(static_cast<int>(next));
  }
  if (stop.stop_requested()) stopNow();
  result.guarantees = GuaranteeRecord::merged(guaranteeLists);
  return result;
}

RedactionReportV3 Result::makeReport(const ReportInputs& inputs) const {
  RedactionReportV3 report;
  report.generatedAt = inputs.generatedAt;
  report.tool = inputs.tool;
  report.profile = ProfileRecord{inputs.profile.id, inputs.profile.name, inputs.profile.version,
                                 inputs.profile.allowUnattended && inputs.profile.acknowledgedUnattendedOn.has_value()};
  report.review = ReviewRecord::interactive(documents);
  report.documents = documents;
  std::vector<std::optional<std::string>> codes;
  for (const auto& document : documents) {
    auto own = document.reasonCodes();
    codes.insert(codes.end(), own.begin(), own.end());
  }
  report.reasonCodeSet = ReasonCodeSet::reportRecord(inputs.reasonCodeSet, codes);
  report.guarantees = guarantees;
  report.pseudonymKeyWritten = inputs.pseudonymKeyWritten;
  report.pseudonymisation = inputs.pseudonymisation;
  report.signOff = inputs.signOff;
  report.disclosure = inputs.disclosure;
  report.job = inputs.job;
  return RedactionReportV3::assembled(std::move(report));
}

Carried carried(const ApprovedRegion& region, const std::vector<detect::DetectionResult>& detections) {
  const auto id = platform::Uuid::parse(region.id);
  if (!id) return Carried{Carried::Box{region.bounds}};
  auto found = std::find_if(detections.begin(), detections.end(), [&](const detect::DetectionResult& d) {
    return d.id() == *id && d.category() != detect::PIICategory::unreadText;
  });
  if (found == detections.end()) return Carried{Carried::Box{region.bounds}};
  const detect::Rect& own = found->bounds();
  const detect::Rect& box = region.bounds;
  const bool contains =
      own.minX() <= box.minX() && own.minY() <= box.minY() && box.maxX() <= own.maxX() && box.maxY() <= own.maxY();
  if (contains) return Carried{Carried::Finding{*id, std::nullopt}};
  return Carried{Carried::Finding{*id, own.united(box)}};
}

bool mostlyCovers(const detect::Rect& a, const detect::Rect& b) {
  const auto overlap = a.intersection(b);
  if (!overlap || b.width <= 0 || b.height <= 0) return false;
  return overlap->width * overlap->height >= 0.9 * (b.width * b.height);
}

std::map<int, std::vector<ApprovedRegion>> mergeCarried(const std::map<int, std::vector<ApprovedRegion>>& held,
                                                        const std::map<int, std::vector<ApprovedRegion>>& brought) {
  constexpr double grow = 1e-6;
  auto result = held;
  for (const auto& [page, regions] : brought) {
    const auto heldHere = held.find(page);
    const std::vector<ApprovedRegion> none;
    const auto& already = heldHere == held.end() ? none : heldHere->second;
    auto& list = result[page];
    for (const auto& region : regions) {
      const auto& b = region.bounds;
      const bool covered = std::any_of(already.begin(), already.end(), [&](const ApprovedRegion& h) {
        const auto& r = h.bounds;
        return r.minX() - grow <= b.minX() && r.minY() - grow <= b.minY() && b.maxX() <= r.maxX() + grow &&
               b.maxY() <= r.maxY() + grow;
      });
      if (!covered) list.push_back(region);
    }
  }
  return result;
}

}  // namespace calverin::kit::BatchExport
