/*
 * Keeps a batch of documents together with their analyses and hashes, and builds from them one
 * index of values on which review decisions are made. read() analyses waiting documents in chunks
 * on task groups and posts each outcome back; the index is then rebuilt from the stored analyses,
 * the recorded merges and the earlier decisions. Pseudonyms and approved regions are derived from
 * that index, so they belong after reading and deciding. The session's shared fields are reached
 * through executor_, while file reading and analysis run outside it, so slow work does not hold up
 * other calls.
 */
#include "calverin/kit/Batch/BatchSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <system_error>

#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit {

namespace fs = std::filesystem;

namespace {

// Owns one file descriptor and closes it on every way out of the scope, exceptions included.
// Copying is deleted because two owners would close the same number twice, and the second close
// could hit a descriptor opened in between.
class Descriptor {
public:
  // Accepts the negative result of a failed open. The destructor skips it, and the caller tests
  // get() before use.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

private:
  int fd_;
};

// Takes the error number as an argument, so errno is read at the call, before building the
// exception can change it.
[[noreturn]] void throwSystem(int error, const fs::path& url) {
  throw fs::filesystem_error("cannot read", url, std::error_code(error, std::generic_category()));
}

}  // namespace

// Hashes the bytes as they are read and analyses that same buffer, so the hash and the findings
// describe the same content even if the file changes on disk afterwards. Failures and cancellation
// leave as exceptions, which read() turns into a document state.
BatchSession::ReadResult BatchSession::readDocument(const fs::path& url, const DocumentAnalyser& analyser,
                                                    std::stop_token stop) {
  const auto& limits = pdf::Limits::standard();
  // Not blocking on open, so a pipe cannot hold the run; only a regular file is read.
  Descriptor file(::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) throwSystem(errno, url);
  struct stat info {};
  // Asks the open descriptor rather than the path, so the type and size belong to the very file
  // being read even if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) throwSystem(errno, url);
  if (!S_ISREG(info.st_mode)) throw LoaderError::unreadable();
  // Tested before the reserve below, so an oversized file is refused without allocating memory for
  // it.
  if (static_cast<std::uint64_t>(info.st_size) > limits.workingCopyBytes) throw LoaderError::unreadable();

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  platform::crypto::Sha256 digest;
  // One MiB per read (1 << 20 is 1,048,576 bytes). read() may return less, so only the first `got`
  // bytes of the buffer count.
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
    if (got < 0) {
      // A signal interrupted the call before any data arrived; this is not a read failure, so the
      // read is repeated.
      if (errno == EINTR) continue;
      throwSystem(errno, url);
    }
    if (got == 0) break;
    // The size taken earlier is only a snapshot. A file that grows while it is read is caught
    // here, before the piece is stored.
    if (bytes.size() + static_cast<std::size_t>(got) > limits.workingCopyBytes) throw LoaderError::unreadable();
    const platform::ByteView piece(chunk.data(), static_cast<std::size_t>(got));
    digest.update(piece);
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  const auto sum = digest.finish();
  platform::checkCancellation(stop);

  const LoadedDocument document =
      LoadedDocument::load(std::move(bytes), url.filename().string(), LoadedDocument::declaredTypeOf(url),
                           analyser.rasteriser, std::nullopt, static_cast<std::int64_t>(limits.workingCopyPages));
  ReadResult result;
  result.analyses = analyseUnits(analyser, document, stop);
  result.pageCount = document.pageCount;
  result.sha256 = platform::hexEncode(sum);
  return result;
}

// Analyses pages in parallel yet returns them in page order: each worker writes to the slot of its
// page number, and a slot left empty shows that the page was never reached.
std::vector<UnitAnalysis> BatchSession::analyseUnits(const DocumentAnalyser& analyser, const LoadedDocument& document,
                                                     std::stop_token stop) {
  const std::int64_t count = std::max<std::int64_t>(document.pageCount, 0);
  // At least one worker, but no more than there are pages. A limit of 4 with 2 pages gives 2
  // workers, a limit of 0 gives 1, and a document without pages starts none.
  const std::int64_t workers = std::min(std::max<std::int64_t>(analyser.maximumInFlightUnits, 1), count);
  std::vector<std::optional<UnitAnalysis>> units(static_cast<std::size_t>(count));
  std::atomic<std::int64_t> next{0};
  {
    // Each worker takes the next unit in turn, so no more than `workers` units (and their
    // page images) are held at once; the scheduler bounds recognition across the process.
    platform::TaskGroup group(stop);
    for (std::int64_t w = 0; w < workers; ++w) {
      group.run([&](std::stop_token unitStop) {
        // The atomic increment hands out each page number once. With 3 pages and 2 workers, they
        // take 0 and 1, the first to finish takes 2, and the draws of 3 and 4 end both loops.
        for (std::int64_t i = next++; i < count; i = next++) {
          platform::checkCancellation(unitStop);
          // Drawing and text-layer reading happen before the slot is taken, never inside it.
          const auto [image, dpi] = document.image(i);
          const std::vector<TextLayerWord> words = document.words(i);
          platform::checkCancellation(unitStop);
          // Needs no lock: no two workers share a slot, and the vector keeps its size while the
          // group runs.
          units[static_cast<std::size_t>(i)] = analyser.analyseUnit(i, image, dpi, words);
        }
      });
    }
    // The tasks hold references to this function's locals, so they must be finished before the
    // slots are read.
    group.wait();
  }
  platform::checkCancellation(stop);
  std::vector<UnitAnalysis> ordered;
  ordered.reserve(units.size());
  for (auto& unit : units) {
    // A unit no worker reached means the run was stopped; never hand on a partial list.
    if (!unit) throw platform::CancellationError();
    ordered.push_back(std::move(*unit));
  }
  // Runs after all pages are in, since it takes the complete list in page order.
  return DocumentAnalyser::propagate(std::move(ordered));
}

// Builds the session without a reader first, because the analyser is made from the stored
// profile_. The reader shares ownership of the analyser, so a copy of the reader keeps it alive.
BatchSession::BatchSession(std::string batchID, int concurrency, RedactionProfile profile)
    : BatchSession(std::move(batchID), concurrency, profile, nullptr) {
  analyser_ = std::make_shared<const DocumentAnalyser>(profile_.makeAnalyser());
  reader_ = [analyser = analyser_](const BatchDocument& document, std::stop_token stop) {
    return readDocument(document.url, *analyser, stop);
  };
}

// Concurrency is raised to at least 1 because read() advances by it: a step of 0 would never reach
// the end of the waiting list.
BatchSession::BatchSession(std::string batchID, int concurrency, RedactionProfile profile, Reader reader)
    : batchID_(std::move(batchID)),
      profile_(std::move(profile)),
      concurrency_(std::max(concurrency, 1)),
      reader_(std::move(reader)) {}

// This and the getters below return copies made on the executor, so a caller holds a snapshot that
// later changes do not touch.
std::vector<BatchDocument> BatchSession::documents() const {
  return executor_.run([&] { return documents_; });
}
// Replaces the list only. Stored analyses and the index stay as they are until the next rebuild,
// which passes over analyses whose document is no longer listed.
void BatchSession::setDocuments(std::vector<BatchDocument> documents) {
  executor_.run([&] { documents_ = std::move(documents); });
}
EntityIndex BatchSession::entities() const {
  return executor_.run([&] { return entities_; });
}
void BatchSession::setEntities(EntityIndex entities) {
  executor_.run([&] { entities_ = std::move(entities); });
}
RedactionProfile BatchSession::profile() const {
  return executor_.run([&] { return profile_; });
}
// Stored analyses are not filtered again. The new review rules reach the index at the next
// rebuild, and the analyser made in the constructor stays in use.
void BatchSession::setProfile(RedactionProfile profile) {
  executor_.run([&] { profile_ = std::move(profile); });
}
std::optional<Pseudonyms> BatchSession::pseudonyms() const {
  return executor_.run([&] { return pseudonyms_; });
}
void BatchSession::setPseudonyms(Pseudonyms pseudonyms) {
  executor_.run([&] { pseudonyms_ = std::move(pseudonyms); });
}
void BatchSession::clearPseudonyms() {
  executor_.run([&] { pseudonyms_.reset(); });
}
std::vector<BatchSession::Merge> BatchSession::merges() const {
  return executor_.run([&] { return merges_; });
}
// The list is replayed at the next rebuild; the current index does not change here.
void BatchSession::setMerges(std::vector<Merge> merges) {
  executor_.run([&] { merges_ = std::move(merges); });
}

// Each entry gets a fresh random ID, so the same path added twice gives two independent documents.
void BatchSession::add(const std::vector<fs::path>& urls) {
  executor_.run([&] {
    for (const auto& url : urls) {
      BatchDocument document;
      document.id = platform::Uuid::random().toString();
      document.url = url;
      document.name = url.filename().string();
      documents_.push_back(std::move(document));
    }
  });
}

// The analyses and hash go with the document, and the index is rebuilt in the same executor call,
// so no other executor call sees values from a document already removed.
void BatchSession::remove(const std::string& documentID) {
  executor_.run([&] {
    std::erase_if(documents_, [&](const BatchDocument& d) { return d.id == documentID; });
    analyses_.erase(documentID);
    hashes_.erase(documentID);
    rebuildHere();
  });
}

// Empty for a document with no stored analyses, for instance one not read yet. That differs from a
// present but empty list, which means it was read and had no pages.
std::optional<std::vector<UnitAnalysis>> BatchSession::analyses(const std::string& documentID) const {
  return executor_.run([&]() -> std::optional<std::vector<UnitAnalysis>> {
    auto found = analyses_.find(documentID);
    if (found == analyses_.end()) return std::nullopt;
    return found->second;
  });
}

std::optional<std::string> BatchSession::hash(const std::string& documentID) const {
  return executor_.run([&]() -> std::optional<std::string> {
    auto found = hashes_.find(documentID);
    if (found == hashes_.end()) return std::nullopt;
    return found->second;
  });
}

// Does not enter the executor itself, so call it from inside an executor call. The index holds
// only until the list changes, which is why read() looks it up again for every outcome.
std::optional<std::size_t> BatchSession::documentIndex(const std::string& id) const {
  for (std::size_t i = 0; i < documents_.size(); ++i)
    if (documents_[i].id == id) return i;
  return std::nullopt;
}

// Works through the documents waiting at the time of the call; ones added later need another call.
// Ten waiting documents with a concurrency of 4 are read as 4, 4 and 2, and each chunk waits for
// its slowest document before the next starts.
void BatchSession::read(const Progress& progress, std::stop_token stop) {
  std::vector<std::string> waiting;
  executor_.run([&] {
    for (const auto& document : documents_)
      if (document.state.kind == BatchDocumentState::Kind::waiting) waiting.push_back(document.id);
  });
  const int total = static_cast<int>(waiting.size());
  // Touched only inside executor calls once the children run, so a plain int is enough. The
  // children hold it by reference, and the wait at the end of each chunk keeps it in scope for
  // them.
  int done = 0;
  for (std::size_t start = 0; start < waiting.size(); start += static_cast<std::size_t>(concurrency_)) {
    if (stop.stop_requested()) return;
    const std::size_t end = std::min(waiting.size(), start + static_cast<std::size_t>(concurrency_));
    // Taken under the executor; the children work on copies and never touch the session's fields.
    std::vector<BatchDocument> chunk;
    executor_.run([&] {
      for (std::size_t i = start; i < end; ++i) {
        auto at = documentIndex(waiting[i]);
        if (!at) continue;  // removed meanwhile
        documents_[*at].state = BatchDocumentState::analysing();
        chunk.push_back(documents_[*at]);
      }
      if (progress) progress(done, total);
    });
    {
      platform::TaskGroup group(stop);
      for (const auto& document : chunk) {
        group.run([this, document, &done, total, &progress, stop](std::stop_token childStop) {
          ReadOutcome outcome;
          try {
            // Runs outside the executor, so other session calls can proceed during a long read.
            outcome = reader_(document, childStop);
          } catch (...) {
            // Kept as a value, so one unreadable document becomes a failed state and the others in
            // its chunk carry on.
            outcome = std::current_exception();
          }
          // Recorded in the order the children finish, each on the executor.
          executor_.run([&] {
            auto at = documentIndex(document.id);
            if (!at) return;  // removed while it was read: the outcome is dropped
            // An error that arrives after a stop request is taken as the stop's doing: the
            // document waits again and is not counted as done. A read that succeeded despite the
            // stop is still recorded.
            if (std::holds_alternative<std::exception_ptr>(outcome) && stop.stop_requested()) {
              documents_[*at].state = BatchDocumentState::waiting();
            } else {
              apply(outcome, *at);
              ++done;
            }
            if (progress) progress(done, total);
          });
        });
      }
      group.wait();
    }
    executor_.run([&] {
      // A stop skips children that had not started: their documents wait again instead of
      // staying "analysing" with nothing reading them.
      for (const auto& document : chunk) {
        auto at = documentIndex(document.id);
        if (at && documents_[*at].state.kind == BatchDocumentState::Kind::analysing)
          documents_[*at].state = BatchDocumentState::waiting();
      }
      // Once per chunk rather than per document, so the index grows as the batch proceeds without
      // being rebuilt for every outcome.
      rebuildHere();
    });
  }
}

// Called by read() from within an executor call and enters the executor again, so the executor has
// to allow nested runs. The index must come from documentIndex() in that same outer call, or it
// could name another document.
void BatchSession::apply(const ReadOutcome& outcome, std::size_t index) {
  executor_.run([&] {
    if (index >= documents_.size()) return;
    BatchDocument& document = documents_[index];
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      document.state = BatchDocumentState::failed(LoaderError::message(*error));
      return;
    }
    const auto& result = std::get<ReadResult>(outcome);
    std::vector<UnitAnalysis> kept;
    kept.reserve(result.analyses.size());
    std::int64_t findings = 0;
    for (const auto& analysis : result.analyses) {
      // The rules run before counting, so detectionCount is the number of findings kept, not the
      // number the analyser reported.
      kept.push_back(profile_.reviewRules.apply(analysis));
      findings += static_cast<std::int64_t>(kept.back().detections.size());
    }
    analyses_[document.id] = std::move(kept);
    hashes_[document.id] = result.sha256;
    document.pageCount = result.pageCount;
    document.detectionCount = findings;
    document.state = BatchDocumentState::reviewable();
  });
}

void BatchSession::rebuild() {
  executor_.run([&] { rebuildHere(); });
}

// Builds a new index instead of patching the old one, and the order matters: documents first, then
// merges, so that IDs and occurrence counts are final when earlier decisions are matched to them,
// and the rules last. Must run on the executor.
void BatchSession::rebuildHere() {
  struct Remembered {
    std::optional<bool> approved;
    int occurrences = 0;
    std::optional<DecisionOrigin> origin;
    bool inBulk = false;
  };
  // Earlier decisions are keyed by value ID. If an ID occurs twice, try_emplace keeps the first.
  std::map<std::string, Remembered> remembered;
  for (const auto& entity : entities_.entities)
    remembered.try_emplace(entity.id,
                           Remembered{entity.approved, entity.occurrenceCount(), entity.origin, entity.inBulk});

  EntityIndex index;
  for (const auto& document : documents_) {
    auto found = analyses_.find(document.id);
    if (found == analyses_.end()) continue;
    index.add(found->second, document.id, document.name);
  }
  // Replayed in the order they were made, since a later merge may build on the result of an
  // earlier one.
  for (const auto& merge : merges_) index.merge(merge.from, merge.into);
  // Decisions return only to values that still exist under the same ID. One left visible at 3
  // occurrences that now has 5 becomes undecided again, while one marked for redaction at 3 stays
  // so at 5.
  for (auto& entity : index.entities) {
    auto found = remembered.find(entity.id);
    if (found == remembered.end()) continue;
    const Remembered& was = found->second;
    if (!was.approved) continue;
    if (was.origin && isRuleOrigin(*was.origin)) continue;  // the rules decide these again
    // A value left visible loses that decision once it gains an occurrence nobody has seen.
    if (!*was.approved && was.occurrences < entity.occurrenceCount()) continue;
    entity.approved = was.approved;
    entity.origin = was.origin;
    entity.inBulk = was.inBulk;
  }
  index.setRules(profile_.reviewRules);  // also applies them to every value, in index order
  entities_ = std::move(index);
}

namespace {

// Gives a pointer that can be written through, or null for an unknown ID. It is valid only until
// the entity list changes.
EntityIndex::Entity* firstEntity(EntityIndex& index, const std::string& id) {
  for (auto& entity : index.entities)
    if (entity.id == id) return &entity;
  return nullptr;
}

}  // namespace

void BatchSession::markRedacted(const std::string& value) {
  executor_.run([&] { entities_.setApproved(true, value); });
}

void BatchSession::markLeftVisible(const std::string& value) {
  executor_.run([&] { entities_.setApproved(false, value); });
}

// Passing no decision also clears the origin and the bulk mark, so an undecided value never
// carries traces of an earlier choice. An unknown value is ignored.
void BatchSession::decide(const std::string& value, std::optional<bool> approved, std::optional<DecisionOrigin> origin,
                          bool inBulk) {
  executor_.run([&] {
    auto* entity = firstEntity(entities_, value);
    if (!entity) return;
    entity->approved = approved;
    entity->origin = approved ? origin : std::nullopt;
    entity->inBulk = approved ? inBulk : false;
  });
}

void BatchSession::clearDecision(const std::string& value) { decide(value, std::nullopt, std::nullopt, false); }

// An empty map returns at once and leaves every value as it is.
void BatchSession::decideRemaining(bool approved, const std::map<std::string, int>& counts) {
  if (counts.empty()) return;
  executor_.run([&] { entities_.decideRemaining(approved, counts); });
}

// Changes the current index and also records the pair, because the next rebuild starts from the
// analyses and would otherwise lose the merge. Refused pairs are not recorded.
void BatchSession::merge(const std::string& from, const std::string& into) {
  executor_.run([&] {
    const auto* source = entities_.entity(from);
    const auto* target = entities_.entity(into);
    // Comparing the pointers also catches two different IDs that lead to the same entity.
    if (!source || !target || source == target) return;
    // A value with spellings never joins one without any (a finding that carries no text).
    if (source->spellings.empty() != target->spellings.empty()) return;
    entities_.merge(from, into);
    merges_.push_back(Merge{from, into});
  });
}

void BatchSession::splitBySpelling(const std::string& value) {
  executor_.run([&] {
    const auto* entity = entities_.entity(value);
    if (!entity || entity->spellings.size() < 2) return;
    entities_.split(value);
    // Forget the merges that built the value, and those into values merged into it, so that the
    // next rebuild does not join them again.
    std::set<std::string> built{value};
    // Searches from the start after each erase, because a newly added ID may match a merge already
    // passed. With A into B and B into C, splitting C first drops B into C and adds B, then drops
    // A into B.
    for (;;) {
      auto found = std::find_if(merges_.begin(), merges_.end(), [&](const Merge& m) { return built.contains(m.into); });
      if (found == merges_.end()) break;
      built.insert(found->from);
      merges_.erase(found);
    }
  });
}

// True means pseudonymise and false means redact. A category without a rule, or whose rule is to
// ask or leave, takes the fallback.
bool BatchSession::categoryAction(const EntityIndex::Entity& input, bool fallback) const {
  return executor_.run([&] {
    auto rule = profile_.reviewRules.categories.find(std::string(detect::rawValue(input.category)));
    if (rule == profile_.reviewRules.categories.end()) return fallback;
    switch (rule->second) {
      case ReviewRules::Action::pseudonymise:
        return true;
      case ReviewRules::Action::redact:
        return false;
      case ReviewRules::Action::ask:
      case ReviewRules::Action::leave:
        break;
    }
    return fallback;
  });
}

// Replaces the whole set, including one given through setPseudonyms(). Values merged, split or
// newly read afterwards are not covered until this is called again.
void BatchSession::assignPseudonyms(bool fallback) {
  executor_.run([&] {
    const auto inputs = entities_.pseudonymInputs();
    pseudonyms_ = Pseudonyms(
        inputs, [&](const EntityIndex::Entity& entity) { return categoryAction(entity, fallback); }, {}, nullptr);
  });
}

std::map<int, std::vector<ApprovedRegion>> BatchSession::approvals(const std::string& documentID,
                                                                   const std::optional<std::string>& reasonCode,
                                                                   UndecidedPolicy undecided) const {
  return executor_.run([&] {
    // A missing reason code is passed on as an empty string. The pointer refers to the session's
    // own pseudonyms, which cannot change during this executor call.
    return entities_.approvedRegions(documentID, reasonCode.value_or(std::string()), {},
                                     pseudonyms_ ? &*pseudonyms_ : nullptr, undecided);
  });
}

namespace {

// Gives recognised regions and text-layer words one shape, so that around() can search either.
struct Word {
  std::string text;
  detect::Rect bounds;
};

// The overlap must be more than half of the word's own area. A word of 40 by 10 needs over 200, so
// an occurrence covering exactly its left half does not count, and a word without area is never
// covered.
bool covers(const detect::Rect& occurrence, const detect::Rect& word) {
  const auto overlap = word.intersection(occurrence);
  if (!overlap) return false;
  return overlap->area() > word.width * word.height * 0.5;
}

// Both ends are included, and a range whose end lies before its start gives an empty string.
// around() relies on this at the edges of a page: with first at 0 it asks for 0 to -1.
std::string joined(const std::vector<Word>& words, std::ptrdiff_t from, std::ptrdiff_t to) {
  std::string out;
  for (std::ptrdiff_t i = from; i <= to; ++i) {
    if (!out.empty()) out += ' ';
    out += words[static_cast<std::size_t>(i)].text;
  }
  return out;
}

// Takes up to four words on either side, in list order. With ten words and a match on 5 and 6, the
// parts are 1 to 4, 5 to 6 and 7 to 9. Words lying between the first and last match are included
// even if they are not covered themselves.
std::optional<BatchSession::SurroundingWords> around(const std::vector<Word>& words, const detect::Rect& bounds) {
  std::ptrdiff_t first = -1, last = -1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!covers(bounds, words[i].bounds)) continue;
    if (first < 0) first = static_cast<std::ptrdiff_t>(i);
    last = static_cast<std::ptrdiff_t>(i);
  }
  if (first < 0) return std::nullopt;
  const auto end = static_cast<std::ptrdiff_t>(words.size()) - 1;
  return BatchSession::SurroundingWords{joined(words, std::max<std::ptrdiff_t>(0, first - 4), first - 1),
                                        joined(words, first, last), joined(words, last + 1, std::min(last + 4, end))};
}

}  // namespace

// Returns one entry per occurrence in the same order, so callers can pair them by position. An
// entry is empty when the document, the page or a covered word cannot be found.
std::vector<std::optional<BatchSession::SurroundingWords>> BatchSession::surroundingWords(
    const std::vector<EntityIndex::Occurrence>& occurrences) const {
  return executor_.run([&] {
    std::vector<std::optional<SurroundingWords>> result;
    result.reserve(occurrences.size());
    for (const auto& occurrence : occurrences) {
      std::optional<SurroundingWords> entry;
      auto stored = analyses_.find(occurrence.documentID);
      if (stored != analyses_.end()) {
        auto unit = std::find_if(stored->second.begin(), stored->second.end(),
                                 [&](const UnitAnalysis& u) { return u.index == occurrence.unitIndex; });
        if (unit != stored->second.end()) {
          std::vector<Word> recognised, layer;
          for (const auto& region : unit->textRegions) recognised.push_back({region.text, region.bounds});
          for (const auto& word : unit->textLayer) layer.push_back({word.text, word.bounds});
          entry = around(recognised, occurrence.bounds);
          // The text layer is consulted only when no recognised region matches, so the words of
          // one entry always come from a single source.
          if (!entry) entry = around(layer, occurrence.bounds);
        }
      }
      result.push_back(std::move(entry));
    }
    return result;
  });
}

// Works on the saved directory and service, not on the fields of a session in memory. The
// environment is a parameter, so a caller can supply one other than the system's.
void BatchSession::removeSaved(const SealedStore::Environment& environment) {
  // A cutoff a day ahead: every record written before now goes, with its key.
  SealedStore::sweep(savedDirectory, savedService, -1, environment);
}

void BatchSession::removeSaved() { removeSaved(SealedStore::Environment::system()); }

}  // namespace calverin::kit
