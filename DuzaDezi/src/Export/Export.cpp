/*
 * Delivers cleaned, pseudonymized or restored copies of documents into a folder that must not be
 * the folder of an original. Each run checks the folder, reads and transforms the input in memory,
 * writes the result to a pending file, reads that back for verification and gives it its final
 * name only if the verdict, or the caller's wish to keep it anyway, allows. Cleaning is split in
 * two: preparing does the work that needs no output folder, and delivering does the rest from the
 * prepared state. The folder is checked again once it exists, and a folder made by a cleaning or
 * pseudonymizing run is removed if it ends up empty.
 */
#include "duzadezi/Export.h"

#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/Pseudonymizer.h"

#include "duzadezi/Detect.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/OperationBudget.h"

#include <calverin/platform/Executor.h>
#include <calverin/platform/Text.h>
#include <calverin/platform/FileWriter.h>

#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace duzadezi {

namespace fs = std::filesystem;

// Builds the message once from the kind; only the folder case puts the path in it, and the
// verification is kept for the caller to read.
Export::Failure::Failure(Case kind, std::string path, std::optional<Verification> verification)
    : kind_(kind), path_(std::move(path)), verification_(std::move(verification)) {
  switch (kind_) {
    case Case::outputFolderIsAnInputFolder:
      description_ = "The output folder can't be the folder an original is in (" + path_ +
                     "). Choose another, so a cleaned file is never confused with its original.";
      break;
    case Case::verificationFailed:
      description_ = "Verification failed, so the file was not delivered.";
      break;
    case Case::valuesRemainInText:
      description_ = "A value from the project is still in this file's text, so nothing was copied.";
      break;
  }
}

Export::Failure Export::Failure::outputFolderIsAnInputFolder(std::string path) {
  return Failure(Case::outputFolderIsAnInputFolder, std::move(path), std::nullopt);
}
Export::Failure Export::Failure::verificationFailed(Verification v) {
  return Failure(Case::verificationFailed, "", std::move(v));
}
Export::Failure Export::Failure::valuesRemainInText() { return Failure(Case::valuesRemainInText, "", std::nullopt); }

namespace {

// Takes the error code as an argument, so callers pass errno before the text is built and
// something else can change it.
std::system_error systemError(int code, const fs::path& path, const char* what) {
  return std::system_error(code, std::generic_category(), std::string(what) + " " + path.string());
}

// Standardised (".", ".." resolved) and with symbolic links resolved as far
// as the path exists.
fs::path normalised(const fs::path& p) {
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  // Without a usable current folder the path is taken as given.
  if (ec) absolute = p;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  // If links cannot be resolved, dots are still removed, but from the text of the path alone.
  return ec ? absolute.lexically_normal() : resolved;
}

// Device and inode together name one folder however its path is spelled, which catches two paths
// that differ as text but lead to the same place.
struct Identity {
  dev_t device;
  ino_t inode;
};

// Follows symbolic links, and gives nothing for a path that is missing, cannot be read or is not a
// folder.
std::optional<Identity> identity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// Covers the C0 controls, DEL and the C1 range from 0x80 to 0x9F, so U+0085 is a control character
// and U+00A0 is not.
bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Keeps whole UTF-8 characters; drops separators, NUL and control characters.
std::string safeNamePart(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Ill-formed bytes are dropped like separators: a name must be valid UTF-8.
    const calverin::platform::text::Utf8Unit unit = calverin::platform::text::decodeUtf8(text, i);
    const std::size_t len = unit.length;
    const auto cp = static_cast<char32_t>(unit.scalar);
    // Dropped characters are not replaced: "a/b" becomes "ab".
    if (!unit.valid() || cp == U'/' || cp == U'\\' || isControl(cp)) {
      i += len;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

// Cuts at a character boundary.
std::string capBytes(std::string text, std::size_t max) {
  text.resize(calverin::platform::text::utf8Prefix(text, max).size());
  return text;
}

// Owns an open descriptor of the output folder, so that files made through it land in that very
// folder even if its path comes to name another one.
class Directory {
public:
  // O_DIRECTORY makes the open fail when the path is not a folder.
  explicit Directory(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) throw systemError(errno, p, "cannot open folder");
  }
  ~Directory() { ::close(fd_); }
  // A copy would close the same descriptor twice.
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

// An output before its verification, in the platform's pending file: where the file system
// allows an unnamed file in the output folder, read back through its descriptor and linked to its
// final name only once verified, so that a run killed before the verdict leaves nothing behind;
// elsewhere a hidden pending file, locked while its run lives, that the next run into the folder
// removes if its run died. Created as any new file is (0666 less the umask): the delivered output
// is the user's document.
class PendingOutput {
public:
  PendingOutput(int dirFd, const fs::path& final, const Export::Bytes& data) {
    // Leftovers of dead runs are cleared before this run adds its own file.
    calverin::platform::sweepPendingFiles(final.parent_path());
    try {
      file_.emplace(dirFd, final, 0666, calverin::platform::PendingFile::LessUmask{});
      file_->write(std::span<const std::uint8_t>(data.data(), data.size()));
    } catch (const calverin::platform::FileWriteError& error) {
      // A half-written file is let go before the error leaves; the caller sees one kind of
      // exception, naming the folder.
      file_.reset();
      throw systemError(error.errorNumber(), final.parent_path(), "cannot create");
    }
  }

  // Where the output can be read back before it has its name.
  fs::path path() const { return file_->pendingPath(); }

  // Gives the output its final name; never replaces anything there.
  void commit(const fs::path& final) {
    bool named = false;
    // commitAs reports a refusal by returning false, which is passed on as EEXIST; any other
    // trouble arrives as an exception carrying its own number.
    int error = EEXIST;
    try {
      named = file_->commitAs(final.filename().string());
    } catch (const calverin::platform::FileWriteError& failure) {
      error = failure.errorNumber();
    }
    if (!named) throw systemError(error, final, "cannot move the output to");
  }

  // Called from catch blocks, so it must not throw, and it does nothing when no file is held.
  void discard() noexcept {
    if (file_) file_->discard();
  }

private:
  std::optional<calverin::platform::PendingFile> file_;
};

}  // namespace

// One reader for the whole process, returned by reference so that it can be assigned. It is empty
// until then, and asking for a document's text fails with a logic_error.
Export::VisibleContentReader& Export::visibleContentReader() {
  static VisibleContentReader reader;
  return reader;
}

std::string Export::assembleText(const VisibleContent& content) {
  std::string out;
  // The flag first is shared by successive calls, so a line break goes between lines, also where
  // one part ends and the next begins, but never before the first.
  auto joinLines = [&out](const std::vector<std::string>& lines, bool& first) {
    for (const auto& line : lines) {
      if (!first) out += '\n';
      out += line;
      first = false;
    }
  };
  if (content.sheets.empty()) {
    std::vector<std::string> keys;
    // The main part leads, whichever of the two names it has; headers, notes and other parts
    // follow in the map's order.
    for (const char* lead : {"document.xml", "content.xml"})
      if (content.lines.count(lead)) keys.emplace_back(lead);
    for (const auto& [key, lines] : content.lines)
      if (key != "document.xml" && key != "content.xml") keys.push_back(key);
    bool first = true;
    for (const auto& key : keys) joinLines(content.lines.at(key), first);
    return out;
  }
  // Sheets A and B holding the lines x and y give "# A", x, an empty line, "# B", y. A sheet
  // without lines keeps its heading.
  for (std::size_t i = 0; i < content.sheets.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += "# " + content.sheets[i] + "\n";
    if (auto it = content.lines.find("sheet:" + content.sheets[i]); it != content.lines.end()) {
      bool first = true;
      joinLines(it->second, first);
    }
  }
  return out;
}

std::string Export::text(const Bytes& data) {
  OfficePackage package = OfficePackage::read(data, standardLimits());
  if (package.format == DocumentFormat::iwork) throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
  const auto& reader = visibleContentReader();
  if (!reader) throw std::logic_error("no visible-content reader is installed");
  return OperationBudget::run(package, [&] { return assembleText(reader(package)); });
}

Export::Bytes Export::readFile(const Path& file) { return OfficePackage::readFile(file); }

Export::Path Export::defaultFolder(const Path& input) { return input.parent_path() / defaultFolderName; }

// Throws if the folder is the one an input lies in. It is called before the folder is made and
// again afterwards: at first a new folder has no identity, so only paths can be compared.
void Export::checkFolder(const Path& folder, const std::vector<Path>& inputs) {
  fs::path resolved = normalised(folder);
  auto folderId = identity(resolved);
  for (const auto& input : inputs) {
    // The input is resolved first, so for a symbolic link the folder compared is the one the real
    // file is in.
    fs::path parent = normalised(normalised(input).parent_path());
    bool same = parent == resolved;
    if (!same && folderId) {
      auto id = identity(parent);
      same = id && id->device == folderId->device && id->inode == folderId->inode;
    }
    if (same) throw Failure::outputFolderIsAnInputFolder(resolved.string());
  }
}

// The extension comes from the detected format, not from the input's name: "report.v2.odt" read as
// docx with the suffix "clean" gives "report.v2 clean" and the docx extension.
std::string Export::outputName(const Path& input, DocumentFormat format, const std::optional<std::string>& suffix) {
  std::string name = input.filename().string();
  // A dot in first place starts a hidden name, not an extension, so ".notes" is kept here and
  // loses its dot further down.
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) name.resize(dot);
  if (suffix && !suffix->empty()) name += " " + *suffix;
  // Runs after the suffix is added, as that too may hold separators, and before leading dots are
  // removed, as dropping a character can bring a dot to the front.
  name = safeNamePart(name);
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  // The limit is applied before the extension is added, so a long name never loses its extension.
  name = capBytes(std::move(name), maxNameBytes);
  if (name.empty()) name = "Document";
  return name + "." + std::string(fileExtension(format));
}

Export::Path Export::outputURL(const Path& input, DocumentFormat format, const Path& folder,
                               const std::optional<std::string>& suffix) {
  std::string name = outputName(input, format, suffix);
  std::string extension(fileExtension(format));
  // The extra 1 is the dot before the extension.
  std::string base = name.substr(0, name.size() - extension.size() - 1);
  Path candidate = folder / name;
  std::error_code ec;
  // Tries "name", then "name 2", "name 3" and so on. A dangling link counts as taken. The name is
  // only free at this moment; the commit still refuses one taken since.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = folder / (base + " " + std::to_string(n) + "." + extension);
  return candidate;
}

bool Export::makeFolder(const Path& folder) {
  std::error_code ec;
  // Has to be asked before the folder is created, since the answer tells callers whether they may
  // remove it after a failure.
  bool existed = fs::exists(fs::symlink_status(folder, ec));
  fs::create_directories(folder, ec);
  if (ec) throw std::system_error(ec, "cannot create the folder " + folder.string());
  if (!fs::is_directory(folder)) throw systemError(ENOTDIR, folder, "not a folder:");
  return !existed;
}

void Export::discard(const Path& file, const Path& folder, bool made) noexcept {
  ::unlink(file.c_str());
  // rmdir refuses a folder that is not empty, so other files in it are never lost.
  if (made) ::rmdir(folder.c_str());
}

Export::Outcome Export::clean(const Path& input, const Path& folder, const CleanChoices& choices,
                              const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                              const Verify& verify, std::stop_token stop) {
  // Adapts a verifier that knows only the source's bytes to the richer signature; it has no
  // findings of the output to hand on.
  const VerifyKnown known = [&verify](const Path& output, const Source& source, const CleanChoices& answers) {
    return Verified{verify(output, source.bytes, answers), std::nullopt};
  };
  return clean(input, folder, choices, suffix, keepAnyway, unattended, known, std::move(stop));
}

Export::Outcome Export::clean(const Path& input, const Path& folder, const CleanChoices& choices,
                              const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                              const VerifyKnown& verify, std::stop_token stop) {
  std::unique_ptr<Prepared> prepared = prepareClean(input, folder, choices, unattended, nullptr, stop);
  return deliverClean(*prepared, folder, choices, suffix, keepAnyway, unattended, verify, std::move(stop));
}

// Does everything up to the cleaned bytes without touching the output folder beyond checking it.
// With verifyAhead it also tries to verify those bytes in memory.
std::unique_ptr<Export::Prepared> Export::prepareClean(const Path& input, const Path& folder,
                                                       const CleanChoices& choices, bool unattended,
                                                       const VerifyKnown* verifyAhead, std::stop_token stop) {
  // An unattended run needs every choice recorded and the permission to run so. If only the
  // permission is missing, the exception carries an empty list.
  if (unattended && !(choices.recordsEveryChoice() && choices.allowUnattended)) {
    std::vector<Choice> open;
    for (Choice c : allChoices)
      if (!choices.answers(c)) open.push_back(c);
    throw CleanError::choiceRequired(open);
  }
  checkFolder(folder, {input});
  auto prepared = std::make_unique<Prepared>();
  prepared->input = input;
  prepared->source = readFile(input);
  prepared->package = OfficePackage::read(prepared->source, standardLimits(), stop);
  // Every part parsed from here on looks at the stop while it is read.
  prepared->trees.setStop(stop);
  // The source's parts are parsed once, for the inspection here and for
  // the verifier's reading of the source; cleaning edits trees of its own.
  // A large part's tree is kept for the cleaning to take over and edit.
  prepared->trees.keepLatestLarge(true);
  prepared->inventory = Inspector::inspect(prepared->package, input, &prepared->trees);
  calverin::platform::checkCancellation(stop);
  // What the source shows is read while the inspection's trees are held.
  prepared->visible = SourceView::read(prepared->package, choices, prepared->trees);
  calverin::platform::checkCancellation(stop);
  // Cleaning looks at the source's trees and builds its own only for the
  // parts it edits: large source trees are not held beside those (the
  // verifier reads such parts again).
  prepared->trees.shrinkTo(std::size_t{8} << 20);
  // The inventory is passed on, so cleaning does not inspect the package again.
  prepared->cleaned = Cleaner::clean(prepared->package, choices, prepared->inventory, &prepared->trees, stop);
  if (verifyAhead != nullptr) {
    calverin::platform::checkCancellation(stop);
    // A file in memory gives the verifier a path to read without anything reaching the output
    // folder. If it cannot be made or filled, verified stays empty and delivery does the
    // verification.
    const int fd = ::memfd_create("calverin-output", MFD_CLOEXEC);
    if (fd >= 0) {
      const Bytes& data = prepared->cleaned.data;
      std::size_t done = 0;
      // write may take fewer bytes than offered: done moves on by what was taken, an interrupted
      // call is repeated, and any other failure ends the loop with done short of the size.
      while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      if (done == data.size())
        prepared->verified = (*verifyAhead)(fs::path("/proc/self/fd") / std::to_string(fd),
                                            Source{prepared->source, prepared->package, prepared->inventory,
                                                   prepared->trees, prepared->visible ? &*prepared->visible : nullptr},
                                            choices);
      ::close(fd);
    }
  }
  return prepared;
}

Export::SourceView Export::SourceView::read(const OfficePackage& package, const CleanChoices& choices,
                                            PartTrees& trees) {
  // The reading is stored beside the content, so a verifier can tell whether the content was read
  // for the same choices.
  const auto reading = duzadezi::VisibleContent::readingFor(choices);
  return {reading, duzadezi::VisibleContent::read(package, reading, &trees)};
}

// Writes the prepared bytes, verifies them and commits or discards the file. A failed verification
// without keepAnyway is a normal result with no path, not an exception; exceptions are for errors
// and cancellation.
Export::Outcome Export::deliverClean(Prepared& prepared, const Path& folder, const CleanChoices& choices,
                                     const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                                     const VerifyKnown& verify, std::stop_token stop) {
  const Path& input = prepared.input;
  const Bytes& source = prepared.source;
  const OfficePackage& package = prepared.package;
  const Inventory& inventory = prepared.inventory;
  const Cleaner::Result& cleaned = prepared.cleaned;
  // The verification reads the source's parts again, under this run's stop.
  prepared.trees.setStop(stop);
  bool made = makeFolder(folder);
  // The folder may have been swapped since the check: test it again, now
  // that it exists, and hold it open so every later step lands in it.
  try {
    checkFolder(folder, {input});
  } catch (...) {
    if (made) ::rmdir(folder.c_str());
    throw;
  }
  Directory directory(folder);
  Path final = outputURL(input, cleaned.format, folder, suffix);
  std::optional<PendingOutput> pending;
  try {
    pending.emplace(directory.fd(), final, cleaned.data);
    calverin::platform::checkCancellation(stop);
    // Taken out of the prepared state, so an early verdict serves one delivery and a second one
    // verifies anew.
    std::optional<Verified> ahead = std::move(prepared.verified);
    prepared.verified.reset();
    if (ahead) {
      // The verified bytes must be the very bytes on disk.
      Bytes written;
      try {
        written = readFile(pending->path());
      } catch (const std::exception&) {
        written.clear();
      }
      // Any difference, or a file that cannot be read back, drops the early verdict and leads to a
      // full verification below.
      if (written != cleaned.data) ahead.reset();
    }
    Verified verified = ahead ? std::move(*ahead)
                              : verify(pending->path(),
                                       Source{source, package, inventory, prepared.trees,
                                              prepared.visible ? &*prepared.visible : nullptr},
                                       choices);
    Verification& verification = verified.verification;
    bool failed = verification.result == Verification::Result::failed;
    bool deliver = keepAnyway || !failed;
    // The report names an output path only if the file is to be delivered, and marks one kept in
    // spite of a failure.
    Report report = Report::make(input, source, package, inventory, deliver ? std::optional<Path>(final) : std::nullopt,
                                 cleaned.data, cleaned.format, choices, verification, failed && keepAnyway,
                                 verified.outputFindings, std::nullopt, std::nullopt);
    if (unattended) report.unattended = true;
    // The last look at the stop: once the file is committed, the run can no longer be cancelled.
    calverin::platform::checkCancellation(stop);
    if (!deliver) {
      // Comes before rmdir, since a pending file lying in the folder would keep it from being
      // removed.
      pending->discard();
      if (made) ::rmdir(folder.c_str());
      return {std::nullopt, verification, report, cleaned.convertedFormulas};
    }
    pending->commit(final);
    return {final, verification, report, cleaned.convertedFormulas};
  } catch (...) {
    if (pending) pending->discard();
    if (made) ::rmdir(folder.c_str());
    throw;
  }
}

// Handles the inputs one after another, each cleaned, pseudonymized, verified and committed before
// the next is read. An exception ends the run, but files committed before it stay.
std::vector<Export::PseudonymOutcome> Export::pseudonymize(const std::vector<Path>& inputs, const Path& folder,
                                                           const Mapping& mapping, const CleanChoices& choices,
                                                           const std::optional<std::string>& project,
                                                           const std::optional<nlohmann::json>& model,
                                                           const std::optional<std::string>& suffix, bool keepAnyway,
                                                           const VerifyPseudonymized& verify, std::stop_token stop) {
  checkFolder(folder, inputs);
  const Replacer names(mapping);
  const bool made = makeFolder(folder);
  std::vector<PseudonymOutcome> outcomes;
  try {
    // The folder may have been swapped since the check.
    checkFolder(folder, inputs);
    Directory directory(folder);
    // Shared by all reports of the run: the project hash and the entity counts stay the same,
    // while replacements is set anew for each input.
    Report::Pseudonymization record;
    if (project) record.projectHash = Report::hash(std::string_view(*project));
    for (const auto& entity : mapping.entities) ++record.entitiesByType[entity.type];

    for (const Path& input : inputs) {
      const Bytes source = readFile(input);
      const OfficePackage package = OfficePackage::read(source, standardLimits());
      const Inventory inventory = Inspector::inspect(package, input);
      const Cleaner::Result cleaned = Cleaner::clean(package, choices, inventory);
      const Pseudonymizer::Result result =
          Pseudonymizer::pseudonymize(OfficePackage::read(cleaned.data, standardLimits()), mapping, stop);

      // A value of the mapping in the file's name must not reach the output's name.
      std::string stem = input.filename().string(), extension;
      // Only the stem goes through the replacer. The extension is put back afterwards because
      // outputName cuts at the last dot, and would otherwise take "a.b" from "a.b.docx" down to
      // "a".
      if (auto dot = stem.rfind('.'); dot != std::string::npos && dot != 0) {
        extension = stem.substr(dot);
        stem.resize(dot);
      }
      std::string renamed = names.replace(stem).text;
      // A slash brought in by a replacement would split the path and leave only the piece behind
      // it as the name: "A/B" becomes "A-B".
      std::replace(renamed.begin(), renamed.end(), '/', '-');
      const Path final = outputURL(Path(renamed + extension), cleaned.format, folder, suffix);

      PendingOutput pending(directory.fd(), final, result.data);
      {
        Verification verification = verify(pending.path(), mapping, choices);
        // No replacement is fine for a file that holds no value of the mapping; if the scan still
        // finds one in the cleaned parts, the verification is turned into a failure.
        if (result.replacements == 0 &&
            !MappingScan(mapping).parts(OfficePackage::read(cleaned.data, standardLimits())).empty())
          verification = verification.failing("V-7", Verification::nothingReplaced);
        record.replacements = result.replacements;
        const bool failed = verification.result == Verification::Result::failed;
        const bool deliver = keepAnyway || !failed;
        Report report =
            Report::make(input, source, package, inventory, deliver ? std::optional<Path>(final) : std::nullopt,
                         result.data, cleaned.format, choices, verification, failed && keepAnyway, record, model);
        calverin::platform::checkCancellation(stop);
        if (!deliver) {
          pending.discard();
          outcomes.push_back({input, std::nullopt, std::move(verification), result.replacements, std::move(report)});
          continue;
        }
        pending.commit(final);
        outcomes.push_back({input, final, std::move(verification), result.replacements, std::move(report)});
      }
    }
  } catch (...) {
    if (made) ::rmdir(folder.c_str());
    throw;
  }
  if (made) ::rmdir(folder.c_str());  // only when left empty
  return outcomes;
}

// Gives the text for copying and writes no file. The shown text must be free of mapping values,
// whatever was replaced.
std::string Export::pseudonymizedText(const Bytes& data, const Mapping& mapping, const CleanChoices& choices) {
  const Cleaner::Result cleaned = Cleaner::clean(OfficePackage::read(data, standardLimits()), choices);
  const Pseudonymizer::Result result =
      Pseudonymizer::pseudonymize(OfficePackage::read(cleaned.data, standardLimits()), mapping);
  std::string shown = text(result.data);
  const MappingScan scan(mapping);
  if (scan.found(std::string_view(shown))) throw Failure::valuesRemainInText();
  if (result.replacements > 0) return shown;
  // With nothing replaced, the parts are searched as well, since a value may sit where the shown
  // text does not reach.
  if (!scan.parts(OfficePackage::read(cleaned.data, standardLimits())).empty()) throw Failure::valuesRemainInText();
  return shown;
}

// Puts the original values back through the mapping. There is no keepAnyway here: a failed
// verification leaves the outcome without a url and the file without its final name.
Export::RestoreOutcome Export::restore(const Path& input, const Path& folder, const Mapping& mapping,
                                       const std::string& suffix) {
  checkFolder(folder, {input});
  const Bytes source = readFile(input);
  const OfficePackage package = OfficePackage::read(source, standardLimits());
  Restorer::FileResult restored = Restorer::restore(package, mapping);
  makeFolder(folder);
  checkFolder(folder, {input});
  Directory directory(folder);
  const Path final = outputURL(input, package.format, folder, suffix);
  PendingOutput pending(directory.fd(), final, restored.data);
  RestoreOutcome outcome{
      input, std::nullopt, {}, restored.exact, std::move(restored.tolerant), std::move(restored.unknown)};
  // If reading back fails, this stays empty and the verdict is made on no bytes at all.
  Bytes written;
  try {
    written = readFile(pending.path());
  } catch (...) {}
  outcome.verification = Restorer::verify(written, mapping);
  if (outcome.verification.result == Verification::Result::failed) return outcome;
  pending.commit(final);
  outcome.url = final;
  return outcome;
}

}  // namespace duzadezi
