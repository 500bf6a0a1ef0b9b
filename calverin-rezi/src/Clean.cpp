/*
 * Cleans documents into new outputs and prints what happened to them, and holds the option parsing
 * and summary printing that pseudonymize uses too. clean settles choices and destinations first,
 * then has worker threads prepare files ahead while its own thread delivers and reports them in
 * command-line order. The queue of futures ties the two sides together: its front belongs to the
 * file whose turn it is. A verification that fails does not stop the run but sets the exit status
 * to 2, while an exception ends it and stops the preparations still waiting.
 */
#include "CalverinRezi.h"

#include "CLIError.h"
#include "Escape.h"
#include "Verifying.h"

#include "duzadezi/Export.h"

#include "duzadezi/Formats/ODF/OpenDocumentRules.h"
#include "duzadezi/Formats/ODF/ODF.h"

#include <calverin/platform/Executor.h>
#include <calverin/platform/FileWriter.h>

#include <algorithm>
#include <deque>
#include <future>
#include <iostream>
#include <memory>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace calverin::rezi {

namespace fs = std::filesystem;
using duzadezi::CleanChoices;
using duzadezi::Verification;

// Later assignments win: the starting set comes first, then fixed answers, then the options given.
// An option that is absent leaves the starting answer alone, so --strict with --hidden-cells keep
// has the strict answers except for hidden cells.
CleanChoices CalverinRezi::choices(const Options& options) {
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
  // Decided by the flag alone, so --strict neither keeps nor drops the title by itself.
  answers.keepTitle = options.flag("keep-title");
  return answers;
}

// With --out all inputs share one folder; without it the folder is worked out from the input, so
// files from different places can go to different folders.
fs::path CalverinRezi::folder(const Options& options, const fs::path& input) {
  if (auto out = options.value("out")) return fs::absolute(fs::path(*out));
  return duzadezi::Export::defaultFolder(input);
}

void CalverinRezi::summarise(const fs::path& input, const std::optional<fs::path>& output,
                             const Verification& verification) {
  std::string status;
  switch (verification.result) {
    case Verification::Result::passed:
      status = "verified";
      break;
    case Verification::Result::passedWithLimits:
      status = "verified, with limits";
      break;
    case Verification::Result::failed:
      // A failed output has a path here when it was kept despite the failure, and none when it was
      // withheld.
      status = output ? "FAILED verification — kept anyway" : "FAILED verification — not delivered";
      break;
  }
  std::cout << escapedForTerminal(input.filename().string()) << " → "
            << (output ? escapedForTerminal(output->string()) : std::string("(nothing written)")) << "  [" << status
            << "]\n";
  for (const auto& check : verification.checks) {
    // Passed checks stay silent, so the lines under the status are what explains a limit or a
    // failure.
    if (check.result == "passed") continue;
    std::cout << "  " << check.id << ' ' << check.result << ": " << escapedForTerminal(check.detail) << '\n';
  }
  for (const auto& entry : verification.notExamined)
    std::cout << "  not examined: " << escapedForTerminal(entry.part) << " — " << escapedForTerminal(entry.reason)
              << '\n';
}

namespace {

// The count covers all names but at most eight are listed: 11 names print "11 formula(s)", eight
// names and then ", …".
void printConverted(const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::cout << "  " << names.size() << " formula(s) now hold their values: ";
  for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
    if (i > 0) std::cout << ", ";
    std::cout << escapedForTerminal(names[i]);
  }
  if (names.size() > 8) std::cout << ", …";
  std::cout << '\n';
}

void printFindingLines(const duzadezi::Report& report) {
  for (const auto& line : report.findings) {
    // A finding with nothing found has no line, and PKG-1 is left out here as it is in the text
    // form of inspect.
    if (line.found <= 0 || line.id == "PKG-1") continue;
    std::cout << "  " << padded(line.id, 6) << " removed " << line.removed << " of " << line.found;
    if (line.retained > 0) std::cout << ", kept " << line.retained;
    std::cout << "  " << escapedForTerminal(line.category) << '\n';
  }
}

// How many files are prepared at once: one per worker of the shared pool, as
// long as their estimated memory (parts, trees and output of each) fits in
// half the memory now free.
std::size_t preparedAtOnce(const std::vector<fs::path>& inputs) {
  const std::size_t workers = calverin::platform::ThreadPool::shared().size();
  const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell, and without a memory figure files are prepared one at a
  // time.
  if (pages <= 0 || pageSize <= 0) return 1;
  const double budget = static_cast<double>(pages) * static_cast<double>(pageSize) / 2;
  std::uintmax_t largest = 0;
  for (const auto& input : inputs) {
    std::error_code ec;
    const auto size = fs::file_size(input, ec);
    // A file whose size cannot be read does not count towards the estimate and raises no error
    // here; preparing it comes later.
    if (!ec) largest = std::max(largest, size);
  }
  // The largest input stands for all of them, at 60 times its size and never below 64 MiB. With 8
  // GiB free the budget is 4096 MiB; a largest file of 10 MiB counts as 600 MiB, which allows 6 at
  // once, or 4 if the pool has 4 workers.
  const double perFile = std::max(64.0 * 1024 * 1024, 60.0 * static_cast<double>(largest));
  // The lower bound of 1 lets a file too large for the budget still run, alone. The upper bound is
  // raised to at least 1 because clamp needs its bounds in order.
  return std::clamp<std::size_t>(static_cast<std::size_t>(budget / perFile), 1, std::max<std::size_t>(workers, 1));
}

}  // namespace

ExitCode CalverinRezi::clean(const Options& options) {
  if (options.files.empty()) throw CLIError("clean needs at least one file");
  // Read before any input is touched, so a mistyped option value ends the command with nothing
  // written.
  const CleanChoices answers = choices(options);
  const auto suffix = options.value("suffix");
  const bool keepAnyway = options.flag("keep-anyway");
  bool anyFailed = false;

  std::vector<fs::path> inputs, destinations;
  for (const auto& word : options.files) {
    // Inputs and destinations grow together, so one index serves both vectors.
    inputs.push_back(fs::absolute(fs::path(word)));
    destinations.push_back(folder(options, inputs.back()));
  }
  const duzadezi::Export::VerifyKnown verify(&verifyCleanOutputOf);

  // Files are read, inspected, cleaned and verified several at once, which
  // writes nothing; each is then delivered, reported and counted in the
  // order given. An error stops the files after it as it would one by one:
  // their preparations are cancelled and none of them is delivered.
  using Prepared = std::unique_ptr<duzadezi::Export::Prepared>;
  // Zero means no look-ahead: a single file is prepared on this thread and the pool is not asked.
  const std::size_t width = inputs.size() > 1 ? preparedAtOnce(inputs) : 0;
  if (width > 0 && !duzadezi::OpenDocumentRules::installed().inspect)
    duzadezi::ODF::installRules();  // installed once, before any worker looks
  std::stop_source stopping;
  std::deque<std::future<Prepared>> ahead;
  std::size_t next = 0;
  // Tops the queue up to width. With width 3 and five files the first call submits files 0 to 2;
  // once file 0 is taken off, the next call adds file 3. One file being delivered plus two waiting
  // keeps the total at three.
  const auto launch = [&] {
    while (width > 0 && next < inputs.size() && ahead.size() < width) {
      const fs::path input = inputs[next], destination = destinations[next];
      const std::stop_token stop = stopping.get_token();
      // The task owns copies of all it uses, including the verifier whose address it passes on, so
      // it does not depend on this loop's variables.
      ahead.push_back(calverin::platform::ThreadPool::shared().submit([input, destination, answers, verify, stop] {
        return duzadezi::Export::prepareClean(input, destination, answers, false, &verify, stop);
      }));
      ++next;
    }
  };
  // Must be declared after stopping and ahead, so that it is destroyed before them. When get or
  // deliverClean throws, it asks the queued tasks to stop and waits for them, so none is still
  // running once clean has been left. After a normal run the queue is empty and there is nothing
  // to wait for.
  struct StopAll {
    std::stop_source& stopping;
    std::deque<std::future<Prepared>>& ahead;
    ~StopAll() {
      stopping.request_stop();
      for (auto& future : ahead)
        if (future.valid()) future.wait();
    }
  } stopAll{stopping, ahead};

  std::set<fs::path> reported;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const fs::path& input = inputs[i];
    const fs::path& destination = destinations[i];
    Prepared prepared;
    if (width > 0) {
      launch();
      // The queue is never empty here: files are submitted in order and one is taken per turn, so
      // if nothing is waiting, launch has just submitted file i.
      std::future<Prepared> mine = std::move(ahead.front());
      ahead.pop_front();
      // An exception thrown in the worker comes out here, in the turn of its own file, after the
      // earlier files were delivered and reported.
      prepared = mine.get();
    } else {
      // No verifier goes in here; deliverClean below is handed it in both cases.
      prepared = duzadezi::Export::prepareClean(input, destination, answers, false, nullptr);
    }
    const auto outcome =
        duzadezi::Export::deliverClean(*prepared, destination, answers, suffix, keepAnyway, false, verify);
    // Lets this file's prepared data go before the next turn submits more work, which keeps to the
    // memory estimate.
    prepared.reset();
    summarise(input, outcome.url, outcome.verification);
    printConverted(outcome.convertedFormulas);
    printFindingLines(outcome.report);
    // A report is named after its output, so a file that was not delivered gets none.
    if (options.flag("report") && outcome.url) {
      fs::path reportPath = *outcome.url;
      reportPath.replace_extension("report.json");
      // Outputs that differ only in extension (book.docx, book.xlsx) would share
      // one report name, and the later report replace the earlier: the later
      // one is named after its whole file name instead.
      if (reported.count(reportPath) != 0) reportPath = fs::path(outcome.url->string() + ".report.json");
      reported.insert(reportPath);
      const auto bytes = outcome.report.json();
      // Pending name, then a rename that never follows a link planted at the name. The
      // report is the user's file, made as any new file is (0666 less the umask).
      const mode_t mask = ::umask(0);
      ::umask(mask);
      calverin::platform::replaceFile(reportPath, std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                                      0666 & ~mask);
      std::cout << "  report: " << escapedForTerminal(reportPath.string()) << '\n';
    }
    // Counts a failed output even when --keep-anyway kept it, so scripts still see status 2.
    if (outcome.verification.result == Verification::Result::failed) anyFailed = true;
  }
  return anyFailed ? 2 : 0;
}

}  // namespace calverin::rezi
