#include "duzadezi/Export.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "Verify/KeptText.h"
#include "Verify/ResidualScan.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <calverin/platform/AsciiText.h>

namespace duzadezi::Verifier {

namespace {

using calverin::platform::text::joined;

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Verification::Check check(std::string id, bool passed, std::string detail, bool limited = false) {
  return {std::move(id), limited ? "limited" : passed ? "passed" : "failed", std::move(detail)};
}

}  // namespace

namespace {

// The output read from `outputData` is checked against the source; the
// source's package and inventory are made here unless the caller has them.
Export::Verified verifyWithin(const Bytes& outputData, const Bytes& sourceBytes, const OfficePackage* knownPackage,
                              const VisibleContent* knownVisible, const Inventory* knownInventory, PartTrees& trees,
                              const CleanChoices& choices);

// One budget for the whole check: the output and the source are read again.
Export::Verified verifyAgainst(const Bytes& outputData, const Bytes& sourceBytes, const OfficePackage* knownPackage,
                               const VisibleContent* knownVisible, const Inventory* knownInventory, PartTrees& trees,
                               const CleanChoices& choices) {
  const std::uint64_t bytes =
      OperationBudget::archiveBytes(outputData) +
      (knownPackage ? OperationBudget::bytes(*knownPackage) : OperationBudget::archiveBytes(sourceBytes));
  return OperationBudget::run(bytes, [&] {
    return verifyWithin(outputData, sourceBytes, knownPackage, knownVisible, knownInventory, trees, choices);
  });
}

Export::Verified verifyWithin(const Bytes& outputData, const Bytes& sourceBytes, const OfficePackage* knownPackage,
                              const VisibleContent* knownVisible, const Inventory* knownInventory, PartTrees& trees,
                              const CleanChoices& choices) {
  Export::Verified verified;
  Verification& verification = verified.verification;
  std::map<std::string, Bytes> outputParts;
  std::optional<OfficePackage> output, read;
  // The trees outlive this verification (the export may verify again); those
  // of the buffers that end with it go with them.
  struct Forget {
    PartTrees& trees;
    std::vector<const std::map<std::string, Bytes>*> maps;
    // Buffers that may have gone by then: forgetting compares addresses only.
    std::vector<PartTrees::ByteView> buffers;
    ~Forget() {
      for (const auto* parts : maps)
        for (const auto& [name, bytes] : *parts) trees.forget(bytes);
      for (const PartTrees::ByteView bytes : buffers) trees.forget(bytes);
      // A large tree is not held past the verification that read it.
      trees.dropLarge();
    }
  } forget{trees, {&outputParts}, {}};
  std::vector<std::string> problems = structure(outputData, trees, outputParts);
  if (!problems.empty()) {
    verification.result = Verification::Result::failed;
    verification.checks.push_back(check("V-1", false, joined(problems, "; ")));
    return verified;
  }
  verification.checks.push_back(check("V-1", true, "archive, parts, relationships and references all resolve"));

  const OfficePackage* original = knownPackage;
  std::optional<Inventory> inspected;
  Inventory outputInventory;
  // A failure here is stated as a failed re-inspection, so that a failed
  // verification always carries its reason.
  const char* step = "the output could not be read: ";
  try {
    // The parts the structure check inflated are the output's: read once.
    for (const auto& [name, bytes] : outputParts) forget.buffers.emplace_back(bytes);
    output = OfficePackage::read(outputData, ZipArchive::Limits{}, outputParts);
    forget.maps.push_back(&output->parts);
    if (original == nullptr) {
      step = "the source could not be read: ";
      original = &read.emplace(OfficePackage::read(sourceBytes, ZipArchive::Limits{}));
      forget.maps.push_back(&read->parts);
    }
    if (knownInventory == nullptr) {
      step = "the source could not be inspected: ";
      inspected = Inspector::inspect(*original, std::nullopt, &trees);
    }
    step = "the output could not be inspected: ";
    outputInventory = Inspector::inspect(*output, std::nullopt, &trees);
  } catch (const std::exception& error) {
    verification.checks.push_back(check("V-2", false, step + std::string(error.what())));
    verification.result = Verification::Result::failed;
    return verified;
  }
  verified.outputFindings = outputInventory.findings;
  const Inventory& sourceInventory = inspected ? *inspected : *knownInventory;
  std::set<std::string> kept = keptCategories(choices);

  // V-2: a fresh inspection of the output finds nothing that was to go.
  std::vector<std::string> left;
  for (const Finding& finding : outputInventory.findings) {
    if (kept.count(finding.id) != 0 || finding.count <= 0) continue;
    left.push_back(finding.id + " \u00d7" + std::to_string(finding.count) + " in " + joined(finding.parts, ", "));
  }
  if (!left.empty()) {
    verification.checks.push_back(check("V-2", false, "still present: " + joined(left, "; ")));
  } else {
    // Findings about the file on disk rather than its package are not the
    // package reading's to count.
    std::size_t categories =
        std::count_if(sourceInventory.findings.begin(), sourceInventory.findings.end(), [&](const Finding& f) {
          return kept.count(f.id) == 0 && !(f.parts.size() == 1 && f.parts.front() == "(file)");
        });
    verification.checks.push_back(
        check("V-2", true, "re-inspection finds nothing left in " + std::to_string(categories) + " categories"));
  }

  // The output's passes run while its trees are the ones held, then the
  // source's, unless the caller read the source already.
  const VisibleContent::Reading reading = VisibleContent::readingFor(choices);
  const bool unhide = reading.unhidden;
  VisibleContent after = VisibleContent::read(*output, VisibleContent::Reading{}, &trees);
  // With the source's content known, no later pass reads a large part as a tree (the residual
  // scan reads the parts the trees accepted from their bytes): the output's goes before the scan
  // builds its counter and texts.
  if (knownVisible != nullptr) trees.dropLarge();
  std::optional<VisibleContent> before;
  const auto visibleBefore = [&]() -> const VisibleContent& {
    if (knownVisible == nullptr && !before) before = VisibleContent::read(*original, reading, &trees);
    // No later pass reads a large part as a tree: the one held goes before
    // the residual scan builds its texts.
    trees.dropLarge();
    return knownVisible != nullptr ? *knownVisible : *before;
  };

  // V-3: no removed value is left.
  std::map<std::string, std::vector<std::string>> ruleParts;
  for (const Finding& finding : sourceInventory.findings) {
    auto& parts = ruleParts[finding.id];
    parts.insert(parts.end(), finding.parts.begin(), finding.parts.end());
  }
  ResidualScan::Outcome outcome = ResidualScan::run(
      needles(sourceInventory, choices), *original, *output, std::function<ResidualScan::VisibleLines()>([&] {
        const VisibleContent& shown = visibleBefore();
        // Read line by line: the whole texts of a large document are never built.
        return ResidualScan::VisibleLines{[&shown](const auto& each) { shown.eachLine(each); },
                                          [&after](const auto& each) { after.eachLine(each); }};
      }),
      ruleParts, &trees, keptText(*output, after, &trees));

  // V-4: what a reader sees is unchanged apart from the chosen resolution.
  std::vector<std::string> differences = compare(visibleBefore(), after, unhide);
  if (!differences.empty())
    verification.checks.push_back(check("V-4", false, "differs in " + joined(differences, ", ")));
  else
    verification.checks.push_back(
        check("V-4", true, "visible content matches the original after the chosen resolution"));
  if (!outcome.residues.empty()) {
    std::set<std::string> unique(outcome.residues.begin(), outcome.residues.end());
    verification.checks.push_back(
        check("V-3", false,
              "removed values found in " + joined(std::vector<std::string>(unique.begin(), unique.end()), ", ")));
  } else {
    verification.checks.push_back(check("V-3", true,
                                        "0 residual matches across " + std::to_string(output->partNames.size()) +
                                            " parts; " + std::to_string(outcome.searched) + " values searched, " +
                                            std::to_string(outcome.skipped) + " too short or numeric to search",
                                        outcome.skipped > 0));
  }

  // V-5: every part kept could be examined.
  std::set<std::string> xml = ResidualScan::xmlParts(*output);
  static const char* const pictures[] = {".gif", ".tif", ".tiff", ".bmp", ".emf", ".wmf", ".webp"};
  const std::string reason = "picture metadata in this format is not examined";
  for (const std::string& name : output->partNames) {
    std::string low = ResidualScan::lowercased(name);
    const OfficePackage::Bytes* bytes = output->find(name);
    if (std::any_of(std::begin(pictures), std::end(pictures), [&](const char* ext) { return endsWith(low, ext); }) &&
        name.rfind("Pictures/", 0) != 0) {
      bool handled = false;
      if (bytes != nullptr) {
        try {
          handled = Images::strip(*bytes).has_value();
        } catch (const std::exception&) {
          handled = false;
        }
      }
      if (!handled) {
        verification.notExamined.push_back({name, reason});
        continue;
      }
    }
    std::optional<OfficePackage::Bytes> data;
    if (bytes != nullptr) data = *bytes;
    if (SVG::isUnread(name, data, xml)) verification.notExamined.push_back({name, reason});
  }
  if (!verification.notExamined.empty())
    verification.checks.push_back(
        check("V-5", true, std::to_string(verification.notExamined.size()) + " part(s) not fully examined", true));
  else
    verification.checks.push_back(check("V-5", true, "every part kept was examined"));

  std::stable_sort(verification.checks.begin(), verification.checks.end(),
                   [](const Verification::Check& a, const Verification::Check& b) { return checkIdLess(a.id, b.id); });
  auto any = [&](const char* result) {
    return std::any_of(verification.checks.begin(), verification.checks.end(),
                       [&](const Verification::Check& c) { return c.result == result; });
  };
  verification.result = any("failed")    ? Verification::Result::failed
                        : any("limited") ? Verification::Result::passedWithLimits
                                         : Verification::Result::passed;
  return verified;
}

std::optional<Bytes> readBack(const std::filesystem::path& output) {
  std::ifstream in(output, std::ios::binary);
  if (!in) return std::nullopt;
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

}  // namespace

Verification verifyClean(const Bytes& outputData, const Bytes& source, const CleanChoices& choices) {
  PartTrees trees;
  trees.keepLatestLarge(true);
  return verifyAgainst(outputData, source, nullptr, nullptr, nullptr, trees, choices).verification;
}

Export::Verified verifyClean(const Bytes& outputData, const Export::Source& source, const CleanChoices& choices) {
  // The source as the export read it counts only when read for these choices.
  const VisibleContent* known =
      source.visible != nullptr && source.visible->reading == VisibleContent::readingFor(choices)
          ? &source.visible->content
          : nullptr;
  return verifyAgainst(outputData, source.bytes, &source.package, known, &source.inventory, source.trees, choices);
}

Export::Verified verifyClean(const std::filesystem::path& output, const Export::Source& source,
                             const CleanChoices& choices) {
  std::optional<Bytes> data = readBack(output);
  if (!data) return {Verification::failed("V-1", "the output could not be read back from disk"), std::nullopt};
  return verifyClean(*data, source, choices);
}

Verification verifyClean(const std::filesystem::path& output, const Bytes& source, const CleanChoices& choices) {
  std::optional<Bytes> data = readBack(output);
  if (!data) return Verification::failed("V-1", "the output could not be read back from disk");
  return verifyClean(*data, source, choices);
}

Export::Verify cleanVerify() {
  return [](const Export::Path& output, const Export::Bytes& source, const CleanChoices& choices) {
    return verifyClean(output, source, choices);
  };
}

Export::VisibleContentReader exportVisibleContentReader() {
  return [](const OfficePackage& package) {
    VisibleContent content;
    switch (package.format) {
      case DocumentFormat::docx:
        content = VisibleContent::word(package, VisibleContent::Resolution::none);
        break;
      case DocumentFormat::xlsx:
        content = VisibleContent::excel(package);
        break;
      case DocumentFormat::odt:
        content = VisibleContent::odfText(package, VisibleContent::Resolution::none);
        break;
      case DocumentFormat::ods:
        content = VisibleContent::odfSheets(package, false);
        break;
      case DocumentFormat::iwork:
        throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
    }
    return Export::VisibleContent{std::move(content.lines), std::move(content.sheets)};
  };
}

}  // namespace duzadezi::Verifier
