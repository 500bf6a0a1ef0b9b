// Developer tool: one unattended export the way a watched folder runs it. Opens a PDF or image,
// analyses it, redacts names, IBANs and every other deterministic finding, writes the output (or
// its volumes) beside nothing else, and prints the output record as JSON.
//
//   calverin-pipeline-run INPUT OUTPUT [--searchable] [--limit BYTES] [--compression lossless|compact|bilevel]
//                         [--findings] [--two-readings] [--pseudonymise] [--needs-attention FOLDER]
//                         [--unbox TEXT] [--second OUTPUT [--needs-attention FOLDER] [--unbox TEXT]]
//                         [--then INPUT OUTPUT [options as above] ...]
//
// OUTPUT is written in the format its name asks for: .pdf, .png (one page) or .tif/.tiff; an image
// keeps its input's resolution and is written in the fewest channels that hold its pixels.
// --findings adds each unit's findings and read lines to the JSON, for looking into what was boxed.
// --two-readings reads every page a second time with the recogniser's dictionary as its corrected
//   reading, as the engine once did, so the two can be compared (tools/scan-fixtures/compare-readings.py).
// --pseudonymise gives every finding a placeholder instead of a black box, as a batch does under a
//   pseudonymising profile whose rules pseudonymise every kind: each value its own label, numbered by
//   kind, the same on every page.
// --needs-attention names the folder that takes an output whose checks failed, as a watched folder's
//   needs-attention folder does; without it such an output is not kept.
// --unbox leaves the last box of the value TEXT unfilled, as a fault the checks must catch (the
//   export does not box a decided value its check reads outside the boxes, as it otherwise does).
// --second makes a second export of the same analysis to its OUTPUT, after the first is written;
//   --needs-attention and --unbox after it are that export's own. Its record is the JSON's "second".
//   Reading the file once saves a whole analysis when a test exports one page two ways.
// --then starts another file's export in the same process, with options of its own; the program,
//   its libraries and the text model are loaded once for all of them. With it the JSON is
//   {"runs": [...]}, one record per file in the order given, or {"error": TEXT} for a file that
//   could not be exported, and the exit status is 1 when any could not.
//
// Outputs are written under pending names and take their final names only when every volume of the
// document passed its checks; a failed output never lies under the name asked for. The volumes of a
// document take their names as one set, the first volume last; a run killed meanwhile leaves a set
// that the next run into the folder removes before it starts. Nothing replaces an existing file. An
// input that cannot be opened (encrypted, truncated) is refused and nothing is written. Every input
// must be a file, every output's folder and every needs-attention folder must exist and take files
// (tried, not read from permission bits), no output's name may be longer than its folder takes, and
// no output may exist yet or be named twice: these are checked for every file before any is read
// (status 64, the reason on stderr).
// The exit status is 0 only when every output passed and lies under its own name, 2 when the exports
// ran but an output did not pass (kept in its needs-attention folder or not at all; the JSON says
// which), 1 when a file could not be exported, 64 for a mistake in the arguments.
//
// Progress goes to stderr as the app shows it, a line a page: "Reading page N of M" while the file
// is read, "Writing page N of M" while each export is produced. A refused file or page is said
// there as the app says it.
//
// Names are found by the text model alone. The JSON's "textModel" names the model that read them;
// without one it is null, "textModelMissing" says why and a warning stands on stderr, and each
// output counts its pages read without a model ("unitsWithoutTextModel"), as their records say.
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Resources.h>
#include <calverin/platform/Sandbox.h>
#include <calverin/platform/Sanitizers.h>
#include <calverin/platform/Uuid.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

using namespace calverin;
using namespace calverin::kit;

#if CALVERIN_ADDRESS_SANITIZER
// fontconfig's own blocks; OpenSSL's per-thread error state of the shared pool's threads, which
// digest the pages read side by side and end during exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcrypto.so\n"; }
#endif

namespace {

std::string outcomeText(const VerificationOutcome& outcome) {
  switch (outcome.kind) {
    case VerificationOutcome::Kind::passed:
      return "passed";
    case VerificationOutcome::Kind::failed:
      return "failed";
    case VerificationOutcome::Kind::notRun:
      return "notRun: " + outcome.reason;
  }
  return "";
}

// One export asked for: where its output goes, where a failed one goes, which value to leave open.
struct Export {
  std::filesystem::path output;
  std::optional<std::filesystem::path> needsAttention;
  std::optional<std::string> unbox;
};

// One file read and exported (once, or twice with --second).
struct Run {
  std::filesystem::path input;
  std::vector<Export> exports;
  bool searchable = false;
  bool findings = false;
  bool twoReadings = false;
  bool pseudonymise = false;
  std::optional<std::int64_t> limit;
  PDFImageCompression compression = PDFImageCompression::lossless;
};

// The format an output's name asks for: .pdf, .png (a single page) or .tif/.tiff, in any case.
std::optional<DocumentFormat> formatNamed(const std::filesystem::path& output) {
  std::string extension = output.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".pdf") return DocumentFormat::pdf;
  if (extension == ".png") return DocumentFormat::png;
  if (extension == ".tif" || extension == ".tiff") return DocumentFormat::tiff;
  return std::nullopt;
}

// Whether a file can be made in the folder: tried, since permission bits say nothing for a folder
// that refuses the system administrator (a read-only or foreign file system). The file has no
// name while it exists where the system allows it, and a short hidden one elsewhere.
bool takesFiles(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  const std::filesystem::path probe = folder / (".calverin-pipeline-run-" + std::to_string(::getpid()));
  fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Why the arguments cannot be carried out, before anything is read: an input that is missing or
// no file, a folder that is missing, not a folder or cannot be written to, an output that already
// exists or is named twice. Empty when they can.
std::optional<std::string> argumentProblem(const std::vector<Run>& runs) {
  namespace fs = std::filesystem;
  const auto folderProblem = [](const fs::path& folder, const std::string& what) -> std::optional<std::string> {
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (!fs::exists(status)) return what + " " + folder.string() + " does not exist";
    if (!fs::is_directory(status)) return what + " " + folder.string() + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0 || !takesFiles(folder))
      return what + " " + folder.string() + " cannot be written to";
    return std::nullopt;
  };
  std::vector<fs::path> named;
  for (const Run& run : runs) {
    // A name that is no file is a mistake in the arguments; a file that opens as no document is
    // that file's own failure: the others of a --then list are still exported, and its record
    // says why.
    std::error_code error;
    const auto input = fs::status(run.input, error);
    if (!fs::exists(input)) return "the input " + run.input.string() + " does not exist";
    if (!fs::is_regular_file(input)) return "the input " + run.input.string() + " is not a file";
    for (const Export& job : run.exports) {
      const fs::path folder = job.output.has_parent_path() ? job.output.parent_path() : fs::path(".");
      if (auto problem = folderProblem(folder, "the folder of the output " + job.output.string() + ",")) return problem;
      // The output is written in the format its name says, so the name must say one.
      if (!formatNamed(job.output))
        return "the output " + job.output.string() + " must end in .pdf, .png, .tif or .tiff";
      if (fs::exists(fs::symlink_status(job.output, error)))
        return "the output " + job.output.string() + " already exists, and nothing is replaced";
      const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
      if (longest > 0 && job.output.filename().string().size() > static_cast<std::size_t>(longest))
        return "the name of the output " + job.output.string() + " is longer than its folder takes";
      // The same file asked for twice: the second would find the first and be refused after all
      // the work before it.
      const fs::path whole = fs::weakly_canonical(fs::absolute(job.output, error), error);
      if (std::find(named.begin(), named.end(), whole) != named.end())
        return "the output " + job.output.string() + " is named twice";
      named.push_back(whole);
      if (job.needsAttention)
        if (auto problem = folderProblem(*job.needsAttention, "the needs-attention folder")) return problem;
    }
  }
  return std::nullopt;
}

// The value an option takes, by what it names: said when the option ends the command line.
std::string valueOf(std::string_view option) {
  if (option == "--limit") return "a number of bytes";
  if (option == "--compression") return "lossless, compact or bilevel";
  if (option == "--needs-attention") return "a folder";
  if (option == "--unbox") return "a text";
  if (option == "--second") return "an output file";
  if (option == "--then") return "an input and an output file";
  return {};
}

// Whether every output of a record passed and lies under the name asked for.
bool allDelivered(const nlohmann::ordered_json& record) {
  const auto delivered = [](const nlohmann::ordered_json& outputs) {
    return std::all_of(outputs.begin(), outputs.end(), [](const nlohmann::ordered_json& o) {
      return o.value("passed", false) && o["writtenTo"].is_string() && o["writtenTo"] == o["file"];
    });
  };
  if (!record.contains("outputs") || !delivered(record["outputs"])) return false;
  return !record.contains("second") || delivered(record["second"]["outputs"]);
}

// Every finding given a placeholder, as a batch under a profile whose rules pseudonymise every
// kind decides them: grouped into values by the index, one label a value.
ReviewedDocument pseudonymised(const std::vector<UnitAnalysis>& analyses, std::int64_t pageCount) {
  std::map<std::string, ReviewRules::Action> every;
  for (const auto category : detect::allPIICategories())
    every.emplace(std::string(detect::rawValue(category)), ReviewRules::Action::pseudonymise);
  const ReviewRules rules(std::move(every), {}, {});
  const EntityIndex index({EntityIndex::DocumentAnalyses{"DOCUMENT", "document", analyses}}, rules);
  const Pseudonyms pseudonyms(index.pseudonymInputs());
  return ReviewedDocument::fromAnalyses(
      pageCount, analyses, index.approvedRegions("DOCUMENT", {}, {}, &pseudonyms, UndecidedPolicy::handle));
}

Run runOf(const char* input, const char* output) {
  Run run;
  run.input = input;
  run.exports.push_back(Export{output, std::nullopt, std::nullopt});
  return run;
}

// Reads run.input, exports it and gives its record; a file that cannot be read or exported throws.
nlohmann::ordered_json exportFile(const Run& run);

}  // namespace

// The source tree's resources, for a run from the build folder (a file generated there).
const char* calverinTreeResources();

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: calverin-pipeline-run INPUT OUTPUT [--searchable] [--limit BYTES] "
                 "[--compression lossless|compact|bilevel] [--findings] [--two-readings] [--pseudonymise] "
                 "[--needs-attention FOLDER] [--unbox TEXT] "
                 "[--second OUTPUT [--needs-attention FOLDER] [--unbox TEXT]] [--then INPUT OUTPUT [options] ...]\n";
    return 64;
  }
  // Recognition runs one thread per page image; OpenMP reads its limit only when it loads, and
  // the allocator its tunables, so the tool starts itself again with both in place. Page-sized
  // buffers are mapped fresh (below): in huge pages each faults in 2 MB at a time, not 4 KB.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const bool hugeMappings =
      tunables != nullptr && std::string_view(tunables).find("glibc.malloc.hugetlb") != std::string_view::npos;
  // Started again once at most, whatever the system makes of the tunables.
  if ((!std::getenv("OMP_THREAD_LIMIT") || !hugeMappings) && !std::getenv("CALVERIN_PIPELINE_RESTARTED")) {
    setenv("CALVERIN_PIPELINE_RESTARTED", "1", 1);
    setenv("OMP_THREAD_LIMIT", "1", 0);
    const std::string withHuge = tunables != nullptr && *tunables != '\0'
                                     ? std::string(tunables) + ":glibc.malloc.hugetlb=1"
                                     : std::string("glibc.malloc.hugetlb=1");
    setenv("GLIBC_TUNABLES", withHuge.c_str(), 1);
    execv("/proc/self/exe", argv);
  }
  // Pages are read and produced on many threads at once, and each thread that allocates would get
  // an allocation arena of its own, which keeps the most any of its pages ever held: together
  // several hundred megabytes that no page uses any more. Two arenas serve them all.
  mallopt(M_ARENA_MAX, 2);
  // Every buffer of a page's size or more is a mapping of its own, handed back whole when freed.
  // Left to the arenas, the few long-lived blocks each page leaves (its encoded image, its
  // records) land in the holes of freed page buffers and pin them: memory grew by megabytes a
  // page through a long document while the live heap grew by less than one.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  // Documents are read with the network switched off, as in the app.
  platform::sandbox::denyNetworkOrSay("calverin-pipeline-run");
  std::vector<Run> runs{runOf(argv[1], argv[2])};
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    Run& run = runs.back();
    if (a == "--searchable")
      run.searchable = true;
    else if (a == "--findings")
      run.findings = true;
    else if (a == "--two-readings")
      run.twoReadings = true;
    else if (a == "--pseudonymise")
      run.pseudonymise = true;
    else if (a == "--limit" && i + 1 < argc) {
      const std::string text = argv[++i];
      std::int64_t bytes = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
      if (error != std::errc() || end != text.data() + text.size() || bytes <= 0) {
        std::cerr << "calverin-pipeline-run: --limit takes a number of bytes, not " << text << "\n";
        return 64;
      }
      run.limit = bytes;
    } else if (a == "--needs-attention" && i + 1 < argc)
      run.exports.back().needsAttention = argv[++i];
    else if (a == "--unbox" && i + 1 < argc)
      run.exports.back().unbox = argv[++i];
    else if (a == "--second" && i + 1 < argc && run.exports.size() == 1)
      run.exports.push_back(Export{argv[++i], std::nullopt, std::nullopt});
    else if (a == "--then" && i + 2 < argc) {
      runs.push_back(runOf(argv[i + 1], argv[i + 2]));
      i += 2;
    } else if (a == "--compression" && i + 1 < argc) {
      const auto c = pdfImageCompressionFromRaw(argv[++i]);
      if (!c) {
        std::cerr << "calverin-pipeline-run: --compression takes lossless, compact or bilevel\n";
        return 64;
      }
      run.compression = *c;
    } else if (a == "--second" && run.exports.size() > 1) {
      std::cerr << "calverin-pipeline-run: --second is given once for each input\n";
      return 64;
    } else if (const std::string wanted = valueOf(a); !wanted.empty()) {
      std::cerr << "calverin-pipeline-run: " << a << " takes " << wanted << "\n";
      return 64;
    } else {
      std::cerr << "calverin-pipeline-run: unknown argument " << a << "\n";
      return 64;
    }
  }
  // What a run stopped for good left in these folders goes first: pending files, and a set of
  // volumes that never took all its names.
  for (const Run& run : runs)
    for (const Export& job : run.exports) {
      platform::sweepPendingFiles(job.output.has_parent_path() ? job.output.parent_path() : ".");
      if (job.needsAttention) platform::sweepPendingFiles(*job.needsAttention);
    }
  // A folder that is not there is said now, not after a long analysis.
  if (const auto problem = argumentProblem(runs)) {
    std::cerr << "calverin-pipeline-run: " << *problem << "\n";
    return 64;
  }
  // Names are read by the text model, as in the app, which loads it at start.
  try {
    if (const auto folder = platform::Resources::locate().findFolder("TextModel")) {
      detect::TextModel::registerDirectory(*folder);
      detect::TextModel::prepareInBackground();
    }
  } catch (const platform::ResourceError&) {}

  if (runs.size() == 1) {
    try {
      const auto record = exportFile(runs.front());
      std::cout << record.dump(2) << "\n";
      return allDelivered(record) ? 0 : 2;
    } catch (const std::exception& error) {
      // As the app says it: a refused page, an unreadable file.
      std::cerr << LoaderError::message(error) << "\n";
      return 1;
    }
  }
  // Every file is tried, whatever became of the ones before it.
  nlohmann::ordered_json all{{"runs", nlohmann::ordered_json::array()}};
  int status = 0;
  for (const Run& run : runs) {
    try {
      all["runs"].push_back(exportFile(run));
      if (status == 0 && !allDelivered(all["runs"].back())) status = 2;
    } catch (const std::exception& error) {
      all["runs"].push_back({{"error", LoaderError::message(error)}});
      status = 1;
    }
  }
  std::cout << all.dump(2) << "\n";
  return status;
}

namespace {

nlohmann::ordered_json exportFile(const Run& run) {
  const std::filesystem::path& input = run.input;
  const bool searchable = run.searchable;
  const bool findings = run.findings;
  const std::vector<Export>& exports = run.exports;
  const std::optional<std::int64_t>& limit = run.limit;
  const PDFImageCompression compression = run.compression;

  const auto started = std::chrono::steady_clock::now();
  const auto& limits = pdf::Limits::standard();
  PDFRasteriser rasteriser{300, {200, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  nlohmann::ordered_json out;
  {
    const LoadedDocument document =
        LoadedDocument::load(input, rasteriser, std::nullopt, static_cast<std::int64_t>(limits.workingCopyPages));
    detect::EngineConfiguration configuration = detect::EngineConfiguration::defaultConfiguration();
    configuration.correctedReadingOfItsOwn = run.twoReadings;
    auto analyser = std::make_shared<const DocumentAnalyser>(rasteriser, detect::AnalysisOptions::defaultOptions(), 4,
                                                             configuration, RecognitionScheduler::shared());
    // Progress as the app shows it, one line a page on stderr. Nothing here shows a page's
    // thumbnail: each is let go as its page is handed on, so a long document holds none of them.
    if (document.pageCount > 0) std::cerr << "Reading page 1 of " << document.pageCount << "\n";
    const auto analyses =
        analyser->analyse(document, {}, [](UnitAnalysis& unit, std::int64_t done, std::int64_t count) {
          unit.thumbnail = platform::Image();
          // What a page's reading freed stays with the allocator, scattered between what later
          // pages keep: given back every few pages, the process grows with what it holds, not
          // with the page count.
          if (done % 16 == 0) malloc_trim(0);
          if (done < count) std::cerr << "Reading page " << done + 1 << " of " << count << "\n";
        });
    const auto analysed = std::chrono::steady_clock::now();
    if (findings) {
      auto box = [](const detect::Rect& r) { return nlohmann::ordered_json::array({r.x, r.y, r.width, r.height}); };
      out["findings"] = nlohmann::ordered_json::array();
      for (const auto& unit : analyses) {
        nlohmann::ordered_json u{{"unit", unit.index},
                                 {"detections", nlohmann::ordered_json::array()},
                                 {"regions", nlohmann::ordered_json::array()}};
        for (const auto& d : unit.detections)
          u["detections"].push_back({{"id", d.id().toString()},
                                     {"category", std::string(detect::rawValue(d.category()))},
                                     {"text", d.matchedText().value_or("")},
                                     {"detector", d.detectorID()},
                                     {"confidence", d.confidence()},
                                     {"bounds", box(d.bounds())}});
        for (const auto& r : unit.textRegions) u["regions"].push_back({{"text", r.text}, {"bounds", box(r.bounds)}});
        out["findings"].push_back(std::move(u));
      }
    }

    // One export of the analysis: produced, written under its name when it passed (or to the
    // needs-attention folder), and its outputs' records.
    const auto produceAndWrite = [&](const Export& job) {
      // The model that read the names goes into every page's record, as the app's exports record it;
      // a page without one was read without it.
      const bool modelRead = analyser->configuration().enabledTiers.count(detect::DetectionTier::fuzzy) > 0;
      // A box left open on purpose is a fault the checks must catch, not one production mends.
      const DocumentPipeline pipeline(
          {.rasteriser = rasteriser,
           .verification = VerificationPass(RecognitionScheduler::shared()),
           .compression = compression,
           .recognitionLanguages = analyser->recognitionLanguages(),
           .recordInputHash = true,
           .searchableOutput = searchable,
           .analyser = analyser,
           .textModel = modelRead ? analyser->textModelRecord() : std::nullopt,
           .boxValuesTheCheckReads = !job.unbox,
           // The written file waits, unnamed, in the folder it goes to.
           .spoolFolder = job.output.has_parent_path() ? job.output.parent_path() : std::filesystem::path(".")});
      const ReviewRules rules({{"personal_name", ReviewRules::Action::redact}, {"iban", ReviewRules::Action::redact}},
                              {}, {});
      ProductionPlan plan;
      plan.documentID = platform::Uuid::random().toString();
      plan.volumeLimit = limit;
      plan.progress = [](std::int64_t done, std::int64_t count) {
        if (done % 16 == 0) malloc_trim(0);
        std::cerr << "Writing page " << done << " of " << count << "\n";
      };
      // Written in the format the output's name asks for, whatever the input was.
      const DocumentFormat format = formatNamed(job.output).value_or(document.outputFormat);
      plan.format = format;
      plan.leaveBoxOpen = job.unbox;
      const auto outputs = produceReviewed(
          pipeline, document,
          run.pseudonymise ? pseudonymised(analyses, document.pageCount)
                           : ReviewedDocument::unattended(analyses, nullptr, rules, std::nullopt, std::nullopt),
          plan);
      const std::filesystem::path& output = job.output;
      const auto names =
          DocumentPipeline::volumeFileNames(output.filename().string(), static_cast<std::int64_t>(outputs.size()));
      // Every volume is written under a pending name first; the document takes its final names only
      // when all of them passed, and otherwise goes to the needs-attention folder or nowhere. As in a
      // watched folder, a page with lines that could not be read passes nobody's eye: no pass.
      const auto passed = [](const DocumentPipeline::Output& o) { return o.passed() && !o.record.coverageProblems(); };
      const bool allPassed = std::all_of(outputs.begin(), outputs.end(), passed);
      const std::optional<std::filesystem::path> folder =
          allPassed ? std::optional(output.parent_path()) : job.needsAttention;
      std::vector<platform::PendingFile> pending;
      if (folder) {
        for (std::size_t v = 0; v < outputs.size(); ++v) {
          pending.emplace_back(*folder / names[v], 0644);
          pending.back().write(outputs[v].data);
        }
        // The volumes take their names as one set: all of them, or none once the folder is swept.
        platform::commitSet(pending);
      }
      nlohmann::ordered_json records = nlohmann::ordered_json::array();
      for (std::size_t v = 0; v < outputs.size(); ++v) {
        const auto& o = outputs[v];
        nlohmann::ordered_json entry;
        entry["file"] = (output.parent_path() / names[v]).string();
        if (folder)
          entry["writtenTo"] = pending[v].destination().string();
        else
          entry["writtenTo"] = nullptr;
        entry["bytes"] = o.data.size();
        // What was written: the format, and for an image each page's colour and resolution as
        // read back from the bytes.
        entry["format"] = o.record.outputContainer.format;
        if (format != DocumentFormat::pdf) {
          entry["images"] = nlohmann::ordered_json::array();
          for (const auto& image : ImageWriter::describe(
                   o.data, format == DocumentFormat::png ? ImageOutputFormat::png : ImageOutputFormat::tiff)) {
            entry["images"].push_back({{"colour", std::string(rawValue(image.colour))},
                                       {"width", image.width},
                                       {"height", image.height},
                                       {"dpi", image.dpi ? nlohmann::ordered_json(*image.dpi) : nullptr},
                                       {"compression", image.compression}});
          }
        }
        entry["outputSHA256"] = o.record.outputSHA256;
        entry["passed"] = passed(o);
        if (auto problem = o.problem())
          entry["problem"] = *problem;
        else if (auto unread = o.record.coverageProblems())
          entry["problem"] = *unread;
        // Lines that could not be read, page by page.
        entry["unreadLines"] = nlohmann::ordered_json::array();
        for (const auto& u : o.record.units)
          if (u.coverage && (u.coverage->unreadLineCount > 0 || u.coverage->patternsSkipped > 0))
            entry["unreadLines"].push_back({{"page", u.unit.pageIndex ? *u.unit.pageIndex + 1 : 0},
                                            {"lines", u.coverage->unreadLineCount},
                                            {"patternsSkipped", u.coverage->patternsSkipped}});
        entry["containerAllowlist"] = o.record.outputContainer.allowlistPassed;
        // Names are found by the text model alone: pages read without it are counted, never passed over.
        const auto withoutModel = std::count_if(o.record.units.begin(), o.record.units.end(),
                                                [](const UnitRecord& u) { return !u.detection.model; });
        entry["unitsWithoutTextModel"] = withoutModel;
        entry["units"] = nlohmann::ordered_json::array();
        for (const auto& u : o.record.units) {
          nlohmann::ordered_json unit{
              {"approved", u.detection.approvedCount},
              {"found", u.detection.countsByCategory},
              {"beforeWrite", outcomeText(u.verification.outcome)},
              {"afterWrite", outcomeText(u.verificationAfterWrite.outcome)},
              {"textLayer",
               u.textLayerVerification ? outcomeText(u.textLayerVerification->outcome) : std::string("none")}};
          // What a check failed, for looking into a failed page: a region of the page that still
          // reads, or the place on the page where a value was read outside every box.
          nlohmann::ordered_json failed = nlohmann::ordered_json::array();
          const auto add = [&](const char* check, const VerificationOutcome& outcome) {
            for (const auto& ref : outcome.regions) {
              nlohmann::ordered_json f{{"check", check}, {"region", ref.regionID}, {"category", ref.category}};
              if (!ref.bounds.empty()) f["read at"] = ref.bounds;
              for (const auto& region : u.detection.approvedRegions)
                if (!ref.regionID.empty() && region.id == ref.regionID) f["bounds"] = region.bounds;
              failed.push_back(std::move(f));
            }
          };
          add("beforeWrite", u.verification.outcome);
          add("afterWrite", u.verificationAfterWrite.outcome);
          if (u.textLayerVerification) add("textLayer", u.textLayerVerification->outcome);
          if (!failed.empty()) unit["failed"] = std::move(failed);
          entry["units"].push_back(std::move(unit));
        }
        records.push_back(std::move(entry));
      }
      return records;
    };

    // Whether names were looked for at all: the model that read them, or why there was none.
    if (const auto model = analyser->textModelRecord()) {
      out["textModel"] = {{"id", model->id}, {"sha256", model->sha256}};
    } else {
      out["textModel"] = nullptr;
      const std::string why = detect::TextModel::loadFailure().value_or("no model folder was found");
      out["textModelMissing"] = why;
      std::cerr << "warning: the text model did not load (" << why << "); names were not looked for\n";
    }
    out["outputs"] = produceAndWrite(exports.front());
    const auto produced = std::chrono::steady_clock::now();
    if (exports.size() > 1) {
      out["second"] = {{"outputs", produceAndWrite(exports.back())},
                       {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - produced).count()}};
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out["seconds"] = {{"analysis", std::chrono::duration<double>(analysed - started).count()},
                      {"production", std::chrono::duration<double>(produced - analysed).count()},
                      {"total", std::chrono::duration<double>(produced - started).count()}};
    out["peakRSSKiB"] = usage.ru_maxrss;
  }
  return out;
}

}  // namespace
