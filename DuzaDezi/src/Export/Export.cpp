#include "duzadezi/Export/Export.h"

#include "duzadezi/Pseudonymize/Mapping.h"
#include "duzadezi/Pseudonymize/MappingScan.h"
#include "duzadezi/Pseudonymize/Pseudonymizer.h"
#include "duzadezi/Pseudonymize/Restorer.h"
#include "duzadezi/Pseudonymize/TextRewriter.h"

#include "duzadezi/Detect/Inspector.h"
#include "duzadezi/Package/CleanError.h"

#include <calverin/platform/Executor.h>
#include <calverin/platform/Uuid.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace duzadezi {

namespace fs = std::filesystem;

Export::Failure::Failure(Case kind, std::string path, std::optional<Verification> verification)
    : kind_(kind), path_(std::move(path)), verification_(std::move(verification)) {
    switch (kind_) {
    case Case::outputFolderIsAnInputFolder:
        description_ = "The output folder can't be the folder an original is in (" + path_ +
                       "). Choose another, so a cleaned file is never confused with its original.";
        break;
    case Case::verificationFailed: description_ = "Verification failed, so the file was not delivered."; break;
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

std::system_error systemError(int code, const fs::path& path, const char* what) {
    return std::system_error(code, std::generic_category(), std::string(what) + " " + path.string());
}

// Standardised (".", ".." resolved) and with symbolic links resolved as far
// as the path exists.
fs::path normalised(const fs::path& p) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec) absolute = p;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> identity(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Keeps whole UTF-8 characters; drops separators, NUL and control characters.
std::string safeNamePart(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) break;
        char32_t cp = c;
        if (len == 2) cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
        if (c == '/' || c == '\\' || isControl(cp) || (len == 1 && c >= 0x80)) {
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
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// Writes a new hidden pending file in the folder, opened relative to the
// folder's descriptor and never following a link; flushed before return.
void writePending(int dirFd, const std::string& name, const Export::Bytes& data, const fs::path& shown) {
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw systemError(errno, shown, "cannot create");
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlinkat(dirFd, name.c_str(), 0);
            throw systemError(e, shown, "cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlinkat(dirFd, name.c_str(), 0);
        throw systemError(e, shown, "cannot flush");
    }
}

class Directory {
public:
    explicit Directory(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) throw systemError(errno, p, "cannot open folder");
    }
    ~Directory() { ::close(fd_); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Moves the pending file to its final name, never replacing anything there.
void moveIntoPlace(int dirFd, const std::string& pendingName, const fs::path& final) {
    const std::string finalName = final.filename().string();
    if (::renameat2(dirFd, pendingName.c_str(), dirFd, finalName.c_str(), RENAME_NOREPLACE) == 0) return;
    int e = errno;
    // File systems without the no-replace move: a hard link is just as
    // exclusive, and the pending name is then removed.
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) throw systemError(e, final, "cannot move the output to");
    if (::linkat(dirFd, pendingName.c_str(), dirFd, finalName.c_str(), 0) != 0)
        throw systemError(errno, final, "cannot move the output to");
    ::unlinkat(dirFd, pendingName.c_str(), 0);
}

std::string newPendingName() {
    return "." + calverin::platform::Uuid::random().toString() + Export::pendingSuffix;
}

} // namespace

Export::VisibleContentReader& Export::visibleContentReader() {
    static VisibleContentReader reader;
    return reader;
}

std::string Export::assembleText(const VisibleContent& content) {
    std::string out;
    auto joinLines = [&out](const std::vector<std::string>& lines, bool& first) {
        for (const auto& line : lines) {
            if (!first) out += '\n';
            out += line;
            first = false;
        }
    };
    if (content.sheets.empty()) {
        std::vector<std::string> keys;
        for (const char* lead : {"document.xml", "content.xml"})
            if (content.lines.count(lead)) keys.emplace_back(lead);
        for (const auto& [key, lines] : content.lines)
            if (key != "document.xml" && key != "content.xml") keys.push_back(key);
        bool first = true;
        for (const auto& key : keys) joinLines(content.lines.at(key), first);
        return out;
    }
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
    return assembleText(reader(package));
}

Export::Bytes Export::readFile(const Path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw systemError(errno, file, "cannot read");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw systemError(EINVAL, file, "not a regular file:");
    }
    Bytes data;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw systemError(e, file, "cannot read");
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

Export::Path Export::defaultFolder(const Path& input) { return input.parent_path() / defaultFolderName; }

void Export::checkFolder(const Path& folder, const std::vector<Path>& inputs) {
    fs::path resolved = normalised(folder);
    auto folderId = identity(resolved);
    for (const auto& input : inputs) {
        fs::path parent = normalised(normalised(input).parent_path());
        bool same = parent == resolved;
        if (!same && folderId) {
            auto id = identity(parent);
            same = id && id->device == folderId->device && id->inode == folderId->inode;
        }
        if (same) throw Failure::outputFolderIsAnInputFolder(resolved.string());
    }
}

std::string Export::outputName(const Path& input, DocumentFormat format, const std::optional<std::string>& suffix) {
    std::string name = input.filename().string();
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot != 0) name.resize(dot);
    if (suffix && !suffix->empty()) name += " " + *suffix;
    name = safeNamePart(name);
    while (!name.empty() && name.front() == '.') name.erase(0, 1);
    name = capBytes(std::move(name), maxNameBytes);
    if (name.empty()) name = "Document";
    return name + "." + std::string(fileExtension(format));
}

Export::Path Export::outputURL(const Path& input, DocumentFormat format, const Path& folder,
                               const std::optional<std::string>& suffix) {
    std::string name = outputName(input, format, suffix);
    std::string extension(fileExtension(format));
    std::string base = name.substr(0, name.size() - extension.size() - 1);
    Path candidate = folder / name;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = folder / (base + " " + std::to_string(n) + "." + extension);
    return candidate;
}

bool Export::makeFolder(const Path& folder) {
    std::error_code ec;
    bool existed = fs::exists(fs::symlink_status(folder, ec));
    fs::create_directories(folder, ec);
    if (ec) throw std::system_error(ec, "cannot create the folder " + folder.string());
    if (!fs::is_directory(folder)) throw systemError(ENOTDIR, folder, "not a folder:");
    return !existed;
}

void Export::discard(const Path& file, const Path& folder, bool made) noexcept {
    ::unlink(file.c_str());
    if (made) ::rmdir(folder.c_str());
}

Export::Outcome Export::clean(const Path& input, const Path& folder, const CleanChoices& choices,
                              const std::optional<std::string>& suffix, bool keepAnyway, bool unattended,
                              const Verify& verify, std::stop_token stop) {
    if (unattended && !(choices.recordsEveryChoice() && choices.allowUnattended)) {
        std::vector<Choice> open;
        for (Choice c : allChoices)
            if (!choices.answers(c)) open.push_back(c);
        throw CleanError::choiceRequired(open);
    }
    checkFolder(folder, {input});
    Bytes source = readFile(input);
    OfficePackage package = OfficePackage::read(source, standardLimits());
    Inventory inventory = Inspector::inspect(package, input);
    Cleaner::Result cleaned = Cleaner::clean(package, choices, inventory);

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
    std::string pendingName = newPendingName();
    Path pending = folder / pendingName;

    writePending(directory.fd(), pendingName, cleaned.data, pending);
    try {
        Verification verification = verify(pending, source, choices);
        bool failed = verification.result == Verification::Result::failed;
        bool deliver = keepAnyway || !failed;
        Report report = Report::make(input, source, package, inventory, deliver ? std::optional<Path>(final)
                                                                                : std::nullopt,
                                     cleaned.data, cleaned.format, choices, verification, failed && keepAnyway);
        if (unattended) report.unattended = true;
        calverin::platform::checkCancellation(stop);
        if (!deliver) {
            ::unlinkat(directory.fd(), pendingName.c_str(), 0);
            if (made) ::rmdir(folder.c_str());
            return {std::nullopt, verification, report, cleaned.convertedFormulas};
        }
        moveIntoPlace(directory.fd(), pendingName, final);
        return {final, verification, report, cleaned.convertedFormulas};
    } catch (...) {
        ::unlinkat(directory.fd(), pendingName.c_str(), 0);
        if (made) ::rmdir(folder.c_str());
        throw;
    }
}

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
            if (auto dot = stem.rfind('.'); dot != std::string::npos && dot != 0) {
                extension = stem.substr(dot);
                stem.resize(dot);
            }
            std::string renamed = names.replace(stem).text;
            std::replace(renamed.begin(), renamed.end(), '/', '-');
            const Path final = outputURL(Path(renamed + extension), cleaned.format, folder, suffix);

            const std::string pendingName = newPendingName();
            const Path pending = folder / pendingName;
            writePending(directory.fd(), pendingName, result.data, pending);
            try {
                Verification verification = verify(pending, mapping, choices);
                if (result.replacements == 0 &&
                    !MappingScan(mapping).parts(OfficePackage::read(cleaned.data, standardLimits())).empty())
                    verification = verification.failing("V-7", Verification::nothingReplaced);
                record.replacements = result.replacements;
                const bool failed = verification.result == Verification::Result::failed;
                const bool deliver = keepAnyway || !failed;
                Report report = Report::make(input, source, package, inventory,
                                             deliver ? std::optional<Path>(final) : std::nullopt, result.data,
                                             cleaned.format, choices, verification, failed && keepAnyway, record,
                                             model);
                calverin::platform::checkCancellation(stop);
                if (!deliver) {
                    ::unlinkat(directory.fd(), pendingName.c_str(), 0);
                    outcomes.push_back({input, std::nullopt, std::move(verification), result.replacements,
                                        std::move(report)});
                    continue;
                }
                moveIntoPlace(directory.fd(), pendingName, final);
                outcomes.push_back({input, final, std::move(verification), result.replacements, std::move(report)});
            } catch (...) {
                ::unlinkat(directory.fd(), pendingName.c_str(), 0);
                throw;
            }
        }
    } catch (...) {
        if (made) ::rmdir(folder.c_str());
        throw;
    }
    if (made) ::rmdir(folder.c_str()); // only when left empty
    return outcomes;
}

std::string Export::pseudonymizedText(const Bytes& data, const Mapping& mapping, const CleanChoices& choices) {
    const Cleaner::Result cleaned = Cleaner::clean(OfficePackage::read(data, standardLimits()), choices);
    const Pseudonymizer::Result result =
        Pseudonymizer::pseudonymize(OfficePackage::read(cleaned.data, standardLimits()), mapping);
    std::string shown = text(result.data);
    const MappingScan scan(mapping);
    if (scan.found(std::string_view(shown))) throw Failure::valuesRemainInText();
    if (result.replacements > 0) return shown;
    if (!scan.parts(OfficePackage::read(cleaned.data, standardLimits())).empty()) throw Failure::valuesRemainInText();
    return shown;
}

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
    const std::string pendingName = newPendingName();
    const Path pending = folder / pendingName;
    writePending(directory.fd(), pendingName, restored.data, pending);
    RestoreOutcome outcome{input, std::nullopt, {}, restored.exact, std::move(restored.tolerant),
                           std::move(restored.unknown)};
    try {
        Bytes written;
        try {
            written = readFile(pending);
        } catch (...) {
        }
        outcome.verification = Restorer::verify(written, mapping);
        if (outcome.verification.result == Verification::Result::failed) {
            ::unlinkat(directory.fd(), pendingName.c_str(), 0);
            return outcome;
        }
        moveIntoPlace(directory.fd(), pendingName, final);
        outcome.url = final;
        return outcome;
    } catch (...) {
        ::unlinkat(directory.fd(), pendingName.c_str(), 0);
        throw;
    }
}

} // namespace duzadezi
