/*
 * Checks a finished pseudonymized package and reports each check as passed or failed. The overload
 * that takes a path reads the file and hands its bytes to the other one, which does the work
 * inside OperationBudget::run. The checks go from structure to a second inspection, then to a scan
 * for values of the mapping, and end with the mapping's own consistency. A failure in the
 * structure or in reading ends the run at once, because the later checks need a package that can
 * be read.
 */
#include "duzadezi/Export.h"

#include "duzadezi/Detect.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "Pseudonymize/PartialValues.h"
#include "duzadezi/Verify.h"

#include <calverin/platform/AsciiText.h>

namespace duzadezi::Verifier {

namespace {

using calverin::platform::text::joined;

// One "failed" check decides the overall result, whatever its position. An empty list would count
// as passed, so the callers here hand over at least one check.
Verification resultOf(std::vector<Verification::Check> checks) {
  Verification v;
  v.checks = std::move(checks);
  v.result = Verification::Result::passed;
  for (const auto& c : v.checks)
    if (c.result == "failed") v.result = Verification::Result::failed;
  return v;
}

}  // namespace

static Verification verifyPseudonymizedWithin(const OfficePackage::Bytes& outputData, const Mapping& mapping,
                                              const CleanChoices& choices);

Verification verifyPseudonymized(const OfficePackage::Bytes& outputData, const Mapping& mapping,
                                 const CleanChoices& choices) {
  return OperationBudget::run(OperationBudget::archiveBytes(outputData),
                              [&] { return verifyPseudonymizedWithin(outputData, mapping, choices); });
}

static Verification verifyPseudonymizedWithin(const OfficePackage::Bytes& outputData, const Mapping& mapping,
                                              const CleanChoices& choices) {
  std::vector<Verification::Check> checks;
  std::vector<std::string> problems;
  try {
    problems = structure(outputData);
  } catch (const std::exception& e) {
    // An exception becomes an ordinary problem, so a package that makes structure() throw still
    // ends as a failed V-6 check and not as an exception to the caller.
    problems = {e.what()};
  }
  if (!problems.empty()) return resultOf({{"V-6", "failed", joined(problems, "; ")}});
  checks.push_back({"V-6", "passed", "archive, parts, relationships and references all resolve"});

  // Declared outside the try block because the scans below still need the package after the read
  // has succeeded.
  std::optional<OfficePackage> package;
  Inventory inventory;
  try {
    package = OfficePackage::read(outputData, Export::standardLimits());
    inventory = Inspector::inspect(*package, std::nullopt);
  } catch (const std::exception& e) {
    // A failure always names its reason: a failed check, never passing
    // checks under a failed result.
    checks.push_back({"V-2", "failed", std::string("the output could not be read or inspected: ") + e.what()});
    return resultOf(std::move(checks));
  }

  // Categories the user chose to keep are no failure. A finding that is not kept, with the id "x"
  // and a count of 3, is listed as "x ×3"; one with a count of 0 is ignored.
  const std::set<std::string> kept = keptCategories(choices);
  std::vector<std::string> left;
  for (const Finding& f : inventory.findings)
    if (!kept.count(f.id) && f.count > 0) left.push_back(f.id + " \u00D7" + std::to_string(f.count));
  if (left.empty())
    checks.push_back({"V-2", "passed", "re-inspection finds no hidden content"});
  else
    checks.push_back({"V-2", "failed", "still present: " + joined(left, ", ")});

  const std::vector<std::string> parts = MappingScan(mapping).parts(*package);
  // A value replaced only in part is not gone: its other words still stand beside the placeholder.
  const std::vector<std::string> partly = PartialValues(mapping).parts(*package);
  if (!parts.empty() || !partly.empty()) {
    std::vector<std::string> details;
    if (!parts.empty()) details.push_back("values from the mapping remain in " + joined(parts, ", "));
    if (!partly.empty())
      details.push_back("values from the mapping remain in part, beside a placeholder, in " + joined(partly, ", "));
    checks.push_back({"V-7", "failed", joined(details, "; ")});
  } else {
    // Counts spellings, not entities: two entities with 2 and 3 variants are reported as 5 values.
    std::size_t variants = 0;
    for (const auto& entity : mapping.entities) variants += entity.variants.size();
    checks.push_back({"V-7", "passed",
                      "none of the " + std::to_string(variants) + " values in the mapping is anywhere in " +
                          std::to_string(package->partNames.size()) + " parts"});
  }

  if (mapping.isConsistent())
    checks.push_back({"V-8", "passed", "each placeholder stands for one entity"});
  else
    checks.push_back({"V-8", "failed", "a placeholder or spelling is shared by two entities"});
  return resultOf(std::move(checks));
}

Verification verifyPseudonymized(const std::filesystem::path& output, const Mapping& mapping,
                                 const CleanChoices& choices) {
  OfficePackage::Bytes data;
  try {
    data = Export::readFile(output);
  } catch (...) {
    // A file that cannot be read shares the id V-6 with a broken structure, and no other check is
    // listed.
    return Verification::failed("V-6", "the output could not be read back from disk");
  }
  return verifyPseudonymized(data, mapping, choices);
}

}  // namespace duzadezi::Verifier
