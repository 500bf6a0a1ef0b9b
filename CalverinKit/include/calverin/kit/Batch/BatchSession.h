#pragma once
// One batch: a set of PDFs, scans and images read together and then reviewed value by value
// across every document. The session is an actor: every operation runs on its own serial
// executor, one at a time. A reading run hands its documents to a task group and waits outside
// the executor, so decisions, merges, adding and removing go on while documents are read.
// A batch lives in memory only; nothing of it is written to disk.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Review/SealedStore.h>
#include <calverin/platform/Executor.h>

namespace calverin::kit {

struct BatchDocumentState {
  enum class Kind { waiting, analysing, reviewable, reviewed, exported, failed };
  Kind kind = Kind::waiting;
  // The output's SHA-256 for `exported`, the user-facing reason for `failed`, else empty.
  std::string payload;

  static BatchDocumentState waiting() { return {Kind::waiting, {}}; }
  static BatchDocumentState analysing() { return {Kind::analysing, {}}; }
  static BatchDocumentState reviewable() { return {Kind::reviewable, {}}; }
  static BatchDocumentState reviewed() { return {Kind::reviewed, {}}; }
  static BatchDocumentState exported(std::string outputSHA256) { return {Kind::exported, std::move(outputSHA256)}; }
  static BatchDocumentState failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
  friend bool operator==(const BatchDocumentState&, const BatchDocumentState&) = default;
};

struct BatchDocument {
  std::string id;
  std::filesystem::path url;
  std::string name;
  BatchDocumentState state;
  std::int64_t pageCount = 0;
  std::int64_t detectionCount = 0;
  std::int64_t approvedCount = 0;
  friend bool operator==(const BatchDocument&, const BatchDocument&) = default;
};

class BatchSession {
public:
  struct Merge {
    std::string from;
    std::string into;
    friend bool operator==(const Merge&, const Merge&) = default;
  };

  // What one document's reading gave: its unit analyses, page count and the SHA-256 of the
  // bytes that were read (64 lower-case hex digits).
  struct ReadResult {
    std::vector<UnitAnalysis> analyses;
    std::int64_t pageCount = 0;
    std::string sha256;
  };
  // A success, or the error that ended the reading.
  using ReadOutcome = std::variant<ReadResult, std::exception_ptr>;
  // Reads one document off the session; throws on failure. The session's own reader loads the
  // file and analyses it; tests and tools may pass another.
  using Reader = std::function<ReadResult(const BatchDocument& document, std::stop_token stop)>;
  using Progress = std::function<void(int done, int total)>;

  struct SurroundingWords {
    std::string before;
    std::string match;
    std::string after;
    friend bool operator==(const SurroundingWords&, const SurroundingWords&) = default;
  };

  static constexpr const char* savedDirectory = "Batches";
  static constexpr const char* savedService = "com.tollerbylab.calverin.batch";

  // A concurrency below 1 reads one document at a time.
  BatchSession(std::string batchID, int concurrency, RedactionProfile profile);
  BatchSession(std::string batchID, int concurrency, RedactionProfile profile, Reader reader);
  BatchSession(const BatchSession&) = delete;
  BatchSession& operator=(const BatchSession&) = delete;

  const std::string& batchID() const noexcept { return batchID_; }
  int concurrency() const noexcept { return concurrency_; }

  std::vector<BatchDocument> documents() const;
  void setDocuments(std::vector<BatchDocument> documents);
  EntityIndex entities() const;
  void setEntities(EntityIndex entities);
  RedactionProfile profile() const;
  // Changes the review rules later steps read; the analyser stays as it was made.
  void setProfile(RedactionProfile profile);
  std::optional<Pseudonyms> pseudonyms() const;
  void setPseudonyms(Pseudonyms pseudonyms);
  void clearPseudonyms();
  std::vector<Merge> merges() const;
  void setMerges(std::vector<Merge> merges);

  // One waiting document per file, in order; the same file twice makes two documents.
  void add(const std::vector<std::filesystem::path>& urls);
  // Drops the document, its analyses and hash, and rebuilds the index.
  void remove(const std::string& documentID);
  std::optional<std::vector<UnitAnalysis>> analyses(const std::string& documentID) const;
  std::optional<std::string> hash(const std::string& documentID) const;

  // Reads every waiting document, `concurrency` at a time, rebuilding the index after each chunk.
  // Call it from a task of its own (never from the session's executor). A stop ends the run
  // before the next chunk; documents whose reading was stopped go back to waiting.
  void read(const Progress& progress = nullptr, std::stop_token stop = {});
  // Records one document's outcome at `index` of the documents.
  void apply(const ReadOutcome& outcome, std::size_t index);
  void rebuild();

  void markRedacted(const std::string& value);
  void markLeftVisible(const std::string& value);
  void decide(const std::string& value, std::optional<bool> approved, std::optional<DecisionOrigin> origin,
              bool inBulk);
  void clearDecision(const std::string& value);
  // Decides every undecided value whose occurrence count is still the one the caller saw.
  void decideRemaining(bool approved, const std::map<std::string, int>& counts);
  void merge(const std::string& from, const std::string& into);
  void splitBySpelling(const std::string& value);

  // Whether values of the input's category are pseudonymised under the profile's review rules.
  bool categoryAction(const EntityIndex::Entity& input, bool fallback) const;
  void assignPseudonyms(bool fallback);
  std::map<int, std::vector<ApprovedRegion>> approvals(const std::string& documentID,
                                                       const std::optional<std::string>& reasonCode,
                                                       UndecidedPolicy undecided) const;
  // One entry per occurrence: up to four words before, the covered words, up to four after.
  std::vector<std::optional<SurroundingWords>> surroundingWords(
      const std::vector<EntityIndex::Occurrence>& occurrences) const;

  // Empties the sealed store of saved batches: nothing ever survives the app.
  static void removeSaved(const SealedStore::Environment& environment);
  static void removeSaved();

  // The session's own reading of one file: whole-file read with a streamed SHA-256, load under
  // the standard page limit, analysis.
  static ReadResult readDocument(const std::filesystem::path& url, const DocumentAnalyser& analyser,
                                 std::stop_token stop);
  // A document's units as the batch reads them: up to the analyser's maximumInFlightUnits at a
  // time (each in a recognition slot of the analyser's scheduler), listed in unit order, then
  // propagation over all of them. Throws the first unit's failure; CancellationError when `stop`
  // is requested.
  static std::vector<UnitAnalysis> analyseUnits(const DocumentAnalyser& analyser, const LoadedDocument& document,
                                                std::stop_token stop);

private:
  std::optional<std::size_t> documentIndex(const std::string& id) const;
  void rebuildHere();

  mutable platform::SerialExecutor executor_;
  const std::string batchID_;
  std::vector<BatchDocument> documents_;
  EntityIndex entities_;
  RedactionProfile profile_;
  std::optional<Pseudonyms> pseudonyms_;
  const int concurrency_;
  std::shared_ptr<const DocumentAnalyser> analyser_;
  Reader reader_;
  std::map<std::string, std::vector<UnitAnalysis>> analyses_;
  std::map<std::string, std::string> hashes_;
  std::vector<Merge> merges_;
};

}  // namespace calverin::kit
