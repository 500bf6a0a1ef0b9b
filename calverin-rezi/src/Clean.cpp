#include "CalverinRezi.h"

#include "CLIError.h"
#include "Escape.h"
#include "Verifying.h"

#include "duzadezi/Export/Export.h"

#include <calverin/platform/FileWriter.h>

#include <iostream>

#include <sys/stat.h>

namespace calverin::rezi {

namespace fs = std::filesystem;
using duzadezi::CleanChoices;
using duzadezi::Verification;

CleanChoices CalverinRezi::choices(const Options& options)
{
    CleanChoices answers = options.flag("strict") ? CleanChoices::sendingToTheOtherSide(std::nullopt) : CleanChoices{};
    answers.keepTitle = false;
    answers.keepComments = false;
    answers.allowUnattended = false;

    if (auto value = options.value("tracked-changes")) {
        if (*value == "accept")
            answers.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
        else if (*value == "reject")
            answers.trackedChanges = CleanChoices::TrackedChanges::rejectAll;
        else
            throw CLIError("--tracked-changes is accept or reject");
    }
    if (auto value = options.value("hidden-sheets")) {
        if (*value == "remove")
            answers.hiddenSheets = CleanChoices::HiddenSheets::remove;
        else if (*value == "keep")
            answers.hiddenSheets = CleanChoices::HiddenSheets::keep;
        else
            throw CLIError("--hidden-sheets is remove or keep");
    }
    if (auto value = options.value("hidden-cells")) {
        if (*value == "clear")
            answers.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
        else if (*value == "unhide")
            answers.hiddenRowsAndColumns = CleanChoices::HiddenCells::unhide;
        else if (*value == "keep")
            answers.hiddenRowsAndColumns = CleanChoices::HiddenCells::keep;
        else
            throw CLIError("--hidden-cells is clear, unhide or keep");
    }
    if (auto value = options.value("invisible")) {
        if (*value == "remove")
            answers.invisibleContent = CleanChoices::Invisible::remove;
        else if (*value == "keep")
            answers.invisibleContent = CleanChoices::Invisible::keep;
        else
            throw CLIError("--invisible is remove or keep");
    }
    answers.keepTitle = options.flag("keep-title");
    return answers;
}

fs::path CalverinRezi::folder(const Options& options, const fs::path& input)
{
    if (auto out = options.value("out"))
        return fs::absolute(fs::path(*out));
    return duzadezi::Export::defaultFolder(input);
}

void CalverinRezi::summarise(const fs::path& input, const std::optional<fs::path>& output,
                             const Verification& verification)
{
    std::string status;
    switch (verification.result) {
    case Verification::Result::passed:
        status = "verified";
        break;
    case Verification::Result::passedWithLimits:
        status = "verified, with limits";
        break;
    case Verification::Result::failed:
        status = output ? "FAILED verification — kept anyway" : "FAILED verification — not delivered";
        break;
    }
    std::cout << escapedForTerminal(input.filename().string()) << " → "
              << (output ? escapedForTerminal(output->string()) : std::string("(nothing written)")) << "  ["
              << status << "]\n";
    for (const auto& check : verification.checks) {
        if (check.result == "passed")
            continue;
        std::cout << "  " << check.id << ' ' << check.result << ": " << escapedForTerminal(check.detail) << '\n';
    }
    for (const auto& entry : verification.notExamined)
        std::cout << "  not examined: " << escapedForTerminal(entry.part) << " — " << escapedForTerminal(entry.reason)
                  << '\n';
}

namespace {

void printConverted(const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    std::cout << "  " << names.size() << " formula(s) now hold their values: ";
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        if (i > 0)
            std::cout << ", ";
        std::cout << escapedForTerminal(names[i]);
    }
    if (names.size() > 8)
        std::cout << ", …";
    std::cout << '\n';
}

void printFindingLines(const duzadezi::Report& report)
{
    for (const auto& line : report.findings) {
        if (line.found <= 0 || line.id == "PKG-1")
            continue;
        std::cout << "  " << padded(line.id, 6) << " removed " << line.removed << " of " << line.found;
        if (line.retained > 0)
            std::cout << ", kept " << line.retained;
        std::cout << "  " << escapedForTerminal(line.category) << '\n';
    }
}

} // namespace

ExitCode CalverinRezi::clean(const Options& options)
{
    if (options.files.empty())
        throw CLIError("clean needs at least one file");
    const CleanChoices answers = choices(options);
    const auto suffix = options.value("suffix");
    const bool keepAnyway = options.flag("keep-anyway");
    bool anyFailed = false;

    for (const auto& word : options.files) {
        const fs::path input = fs::absolute(fs::path(word));
        const fs::path destination = folder(options, input);
        const auto outcome = duzadezi::Export::clean(input, destination, answers, suffix, keepAnyway, false,
                                                     &verifyCleanOutput);
        summarise(input, outcome.url, outcome.verification);
        printConverted(outcome.convertedFormulas);
        printFindingLines(outcome.report);
        if (options.flag("report") && outcome.url) {
            fs::path reportPath = *outcome.url;
            reportPath.replace_extension("report.json");
            const auto bytes = outcome.report.json();
            // Pending name, then a rename that never follows a link planted at the name. The
            // report is the user's file, made as any new file is (0666 less the umask).
            const mode_t mask = ::umask(0);
            ::umask(mask);
            calverin::platform::replaceFile(reportPath, std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                                            0666 & ~mask);
            std::cout << "  report: " << escapedForTerminal(reportPath.string()) << '\n';
        }
        if (outcome.verification.result == Verification::Result::failed)
            anyFailed = true;
    }
    return anyFailed ? 2 : 0;
}

} // namespace calverin::rezi
