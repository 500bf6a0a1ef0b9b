#pragma once
// Delivering Office outputs: the export itself, and the verification of cleaned and of
// pseudonymised outputs it runs before an output gets its name.

#include "duzadezi/Clean.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Model/Verification.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Report.h"
#include "duzadezi/Verify.h"
#include "duzadezi/XML/PartTrees.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Turning one Office file into a delivered output: the folder rule, names,
// the pending file, the caller's verification, then a move into place that
// never replaces anything, or a discard. The original is only ever read.
namespace duzadezi {

class Mapping;

struct Export {
  using Bytes = OfficePackage::Bytes;
  using Path = std::filesystem::path;

  // The error of the export operations; the description is the message the
  // person reads.
  class Failure : public std::exception {
  public:
    enum class Case { outputFolderIsAnInputFolder, verificationFailed, valuesRemainInText };
    static Failure outputFolderIsAnInputFolder(std::string path);
    static Failure verificationFailed(Verification verification);
    static Failure valuesRemainInText();

    Case kind() const noexcept { return kind_; }
    const std::string& path() const noexcept { return path_; }
    const std::optional<Verification>& verification() const noexcept { return verification_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const Failure& a, const Failure& b) noexcept {
      return a.kind_ == b.kind_ && a.path_ == b.path_ && a.verification_ == b.verification_;
    }

  private:
    Failure(Case kind, std::string path, std::optional<Verification> verification);
    Case kind_;
    std::string path_;
    std::optional<Verification> verification_;
    std::string description_;
  };

  struct Outcome {
    std::optional<Path> url;
    Verification verification;
    Report report;
    std::vector<std::string> convertedFormulas;
  };

  // The caller's verification of a written pending output: its location,
  // the input's bytes and the choices. It never throws; a failed check is a
  // failed Verification.
  using Verify = std::function<Verification(const Path& output, const Bytes& source, const CleanChoices&)>;

  // What the export already holds of the input when it asks for the
  // verification: its bytes, the package read from them, its inventory and
  // the parsed trees of its parts, so the source is read and inspected once.
  // What a reader of the source sees, read for a clean's choices.
  struct SourceView {
    duzadezi::VisibleContent::Reading reading;
    duzadezi::VisibleContent content;
    // Read through the trees an inspection of the package left.
    static SourceView read(const OfficePackage& package, const CleanChoices& choices, PartTrees& trees);
  };
  struct Source {
    const Bytes& bytes;
    const OfficePackage& package;
    const Inventory& inventory;
    PartTrees& trees;
    // Read from the inspection's trees before cleaning took them, so that the
    // source is parsed once; the verifier reads the source itself when this
    // is absent or was read for other choices.
    const SourceView* visible;
  };
  // A verification with the findings its re-inspection of the output made,
  // which the report then uses instead of inspecting the output again.
  struct Verified {
    Verification verification;
    std::optional<std::vector<Finding>> outputFindings;
  };
  using VerifyKnown = std::function<Verified(const Path& output, const Source& source, const CleanChoices&)>;

  static constexpr const char* defaultFolderName = "Calverin Exports";
  static constexpr const char* pendingSuffix = ".calverin-pending";
  // Output names are capped so that the numbered form still fits a file
  // system name (255 bytes).
  static constexpr std::size_t maxNameBytes = 200;

  static ZipArchive::Limits standardLimits() { return {}; }

  // Whole file into memory, refusing anything but a regular file.
  static Bytes readFile(const Path& file);

  static Path defaultFolder(const Path& input);
  // Refuses a folder that is the folder of one of the inputs. Folders are
  // compared as the same directory on disk (device and inode), so links,
  // "." and ".." cannot get round the rule; the error names the resolved path.
  static void checkFolder(const Path& folder, const std::vector<Path>& inputs);
  // The input's name without its last extension, " suffix" when given, and
  // the format's extension. Separators, control characters and a leading dot
  // are dropped from the name so that it always stays inside the folder.
  static std::string outputName(const Path& input, DocumentFormat format,
                                const std::optional<std::string>& suffix = std::nullopt);
  static Path outputURL(const Path& input, DocumentFormat format, const Path& folder,
                        const std::optional<std::string>& suffix = std::nullopt);
  // True when this call created the folder.
  static bool makeFolder(const Path& folder);
  // Never fails: removes the file, and the folder when made and left empty.
  static void discard(const Path& file, const Path& folder, bool made) noexcept;

  // What a reader of a document sees, by story part or by sheet, as the
  // visible-content readers of verification give it.
  struct VisibleContent {
    std::map<std::string, std::vector<std::string>> lines;
    std::vector<std::string> sheets;  // workbooks: visible sheets in order
  };
  // The visible-content reader for an opened package (verification fills
  // it in; resolution none, hidden content left out). Until it is installed,
  // text(of:) refuses with a clear error.
  using VisibleContentReader = std::function<VisibleContent(const OfficePackage&)>;
  static VisibleContentReader& visibleContentReader();

  // The plain text of a document. Throws UnsupportedFormat (iWork and
  // unreadable packages), the reader's errors, and std::logic_error when no
  // reader is installed.
  static std::string text(const Bytes& data);
  // Lines of document.xml, then content.xml, then other keys in order; or,
  // with sheets, "# name" blocks separated by an empty line.
  static std::string assembleText(const VisibleContent& content);

  // Throws CleanError::choiceRequired, Failure, UnsupportedFormat, the
  // errors of reading, cleaning, writing and moving, and
  // calverin::platform::CancellationError when `stop` was requested.
  static Outcome clean(const Path& input, const Path& folder, const CleanChoices& choices,
                       const std::optional<std::string>& suffix, bool keepAnyway, bool unattended, const Verify& verify,
                       std::stop_token stop = {});
  static Outcome clean(const Path& input, const Path& folder, const CleanChoices& choices,
                       const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                       const VerifyKnown& verify, std::stop_token stop = {});

  // The first half of clean, which writes nothing and so may run for several
  // inputs at once: the checks, the reading, inspection and cleaning, and
  // (with `verifyAhead`) the verification of the cleaned bytes read back from
  // an unnamed file in memory. Throws what clean throws before it writes.
  struct Prepared {
    Path input;
    Bytes source;
    OfficePackage package;
    PartTrees trees;
    Inventory inventory;
    std::optional<SourceView> visible;
    Cleaner::Result cleaned;
    std::optional<Verified> verified;
  };
  static std::unique_ptr<Prepared> prepareClean(const Path& input, const Path& folder, const CleanChoices& choices,
                                                bool unattended, const VerifyKnown* verifyAhead,
                                                std::stop_token stop = {});
  // The second half: the folder, the pending output, the verification, the
  // report and the move into place, exactly as clean does them. A
  // verification made ahead stands only when the pending output reads back
  // as the very bytes it verified; otherwise the output is verified here.
  static Outcome deliverClean(Prepared& prepared, const Path& folder, const CleanChoices& choices,
                              const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                              const VerifyKnown& verify, std::stop_token stop = {});

  // --- pseudonymised and restored files ---

  struct PseudonymOutcome {
    Path input;
    std::optional<Path> url;  // absent when discarded
    Verification verification;
    std::int64_t replacements = 0;
    Report report;
  };
  struct RestoreOutcome {
    Path input;
    std::optional<Path> url;  // absent when verification failed
    Verification verification;
    std::int64_t exact = 0;
    std::vector<std::string> tolerant;
    std::vector<std::string> unknown;
  };
  // The caller's verification of a written pseudonymised file; never throws.
  using VerifyPseudonymized = std::function<Verification(const Path& output, const Mapping&, const CleanChoices&)>;

  // Cleans each input, then pseudonymises it under the mapping, one after
  // another; outputs delivered for earlier inputs stay when a later one
  // fails. Values of the mapping in a file's name are replaced in the output
  // name too. `model` is the text model's record for the report.
  static std::vector<PseudonymOutcome> pseudonymize(const std::vector<Path>& inputs, const Path& folder,
                                                    const Mapping& mapping, const CleanChoices& choices,
                                                    const std::optional<std::string>& project,
                                                    const std::optional<nlohmann::json>& model,
                                                    const std::optional<std::string>& suffix, bool keepAnyway,
                                                    const VerifyPseudonymized& verify, std::stop_token stop = {});
  // The visible text of the cleaned and pseudonymised document; throws
  // Failure::valuesRemainInText when a value of the mapping is still in it.
  static std::string pseudonymizedText(const Bytes& data, const Mapping& mapping, const CleanChoices& choices);
  // Puts the real values back; delivered only when the restored file verifies.
  static RestoreOutcome restore(const Path& input, const Path& folder, const Mapping& mapping,
                                const std::string& suffix);
};

}  // namespace duzadezi

// Verification of a cleaned Office output against the file it was cleaned from.
// Its file form fits the export's verify operation as it stands.
namespace duzadezi::Verifier {

// Checks V-1 to V-5; never throws.
Verification verifyClean(const Bytes& outputData, const Bytes& source, const CleanChoices& choices);

// Reads the output back from disk first; an unreadable file fails V-1.
Verification verifyClean(const std::filesystem::path& output, const Bytes& source, const CleanChoices& choices);

// The same with the source as the export already holds it: it is neither
// read nor inspected again, and the output's parts whose bytes equal the
// source's are parsed once. The output's findings come back for the report.
Export::Verified verifyClean(const Bytes& outputData, const Export::Source& source, const CleanChoices& choices);
Export::Verified verifyClean(const std::filesystem::path& output, const Export::Source& source,
                             const CleanChoices& choices);

// The export's verify operation for cleaned outputs.
Export::Verify cleanVerify();

// The export's visible-content reader: content as stored, by the package's format.
Export::VisibleContentReader exportVisibleContentReader();

}  // namespace duzadezi::Verifier

// Verification of a pseudonymised Office output on its own: a sound package,
// nothing left that the answers remove, no real value of the project left,
// and one entity behind each placeholder.
namespace duzadezi {
class Mapping;
}

namespace duzadezi::Verifier {

// Checks V-6, V-2, V-7 and V-8 in that order; never throws.
Verification verifyPseudonymized(const OfficePackage::Bytes& outputData, const Mapping& mapping,
                                 const CleanChoices& choices);

// Reads the output back from disk first; an unreadable file fails V-6.
Verification verifyPseudonymized(const std::filesystem::path& output, const Mapping& mapping,
                                 const CleanChoices& choices);

}  // namespace duzadezi::Verifier
