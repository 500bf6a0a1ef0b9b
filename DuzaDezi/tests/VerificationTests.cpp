// Cleaned outputs verified against their source: a sound clean passes, and
// leftovers are caught by the check that asks about them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Zip/ZipArchive.h"

using namespace duzadezi;
using Bytes = OfficePackage::Bytes;

namespace {

Bytes fixture(const std::string& path) {
  // A file that cannot be opened gives empty Bytes and no error here, so a wrong path shows up
  // later, when the bytes are read as a package.
  std::ifstream in(std::filesystem::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures" / path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes cleaned(const Bytes& source, const CleanChoices& choices) {
  OfficePackage package = OfficePackage::read(source, ZipArchive::Limits{});
  // The cleaner works from an inventory, so the package is inspected first and both steps see the
  // same content.
  return Cleaner::clean(package, choices, Inspector::inspect(package, std::nullopt)).data;
}

// The strictest answers used in these tests. Passing nullopt leaves the question of tracked
// changes unanswered, which differs from accepting or rejecting them. Fields not set here, such as
// keepComments, stay at their defaults.
CleanChoices everythingRemoved(
    std::optional<CleanChoices::TrackedChanges> tracked = CleanChoices::TrackedChanges::acceptAll) {
  CleanChoices choices;
  choices.trackedChanges = tracked;
  choices.hiddenSheets = CleanChoices::HiddenSheets::remove;
  choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  choices.invisibleContent = CleanChoices::Invisible::remove;
  return choices;
}

std::vector<std::string> ids(const Verification& v) {
  std::vector<std::string> out;
  for (const auto& c : v.checks) out.push_back(c.id);
  return out;
}

// The pointer leads into v.checks, so v must outlive it and the argument should not be a
// temporary. An id that is not there gives nullptr.
const Verification::Check* checkOf(const Verification& v, const std::string& id) {
  for (const auto& c : v.checks)
    if (c.id == id) return &c;
  return nullptr;
}

// Every failed verification names at least one failed check.
void expectExplained(const Verification& v) {
  if (v.result == Verification::Result::failed) {
    EXPECT_FALSE(v.failures().empty());
  }
}

}  // namespace

TEST(CleanVerification, CleanOutputsPass) {
  for (const char* name : {"word/hidden-content.docx", "word/tracked-changes.docx", "excel/hidden.xlsx"}) {
    Bytes source = fixture(name);
    CleanChoices choices = everythingRemoved();
    Verification v = Verifier::verifyClean(cleaned(source, choices), source, choices);
    // Compared with failed rather than passed, because a result with limits is acceptable too.
    EXPECT_NE(v.result, Verification::Result::failed) << name;
    // The five checks must be there in this order, whatever their results.
    EXPECT_EQ(ids(v), (std::vector<std::string>{"V-1", "V-2", "V-3", "V-4", "V-5"})) << name;
    expectExplained(v);
  }
}

TEST(CleanVerification, LeftoversAreCaught) {
  {
    // A clean that kept the comments, judged against answers that remove them.
    Bytes source = fixture("word/hidden-content.docx");
    CleanChoices keep = everythingRemoved();
    keep.keepComments = true;
    // The output is made with one set of answers and judged by another, which simulates a cleaner
    // that missed something.
    Verification v = Verifier::verifyClean(cleaned(source, keep), source, everythingRemoved());
    EXPECT_EQ(v.result, Verification::Result::failed);
    // The count of 2 covers both parts named. V-2 looks for the category itself, while V-3 looks
    // for the removed values and finds them in the comments part alone.
    EXPECT_EQ(checkOf(v, "V-2")->detail, "still present: W-5 \u00d72 in word/document.xml, word/comments.xml");
    EXPECT_EQ(checkOf(v, "V-3")->detail, "removed values found in W-5 in word/comments.xml");
    expectExplained(v);
  }
  {
    // A clean that kept the hidden sheets.
    Bytes source = fixture("excel/hidden.xlsx");
    CleanChoices keep = everythingRemoved();
    keep.hiddenSheets = CleanChoices::HiddenSheets::keep;
    Verification v = Verifier::verifyClean(cleaned(source, keep), source, everythingRemoved());
    EXPECT_EQ(v.result, Verification::Result::failed);
    EXPECT_EQ(checkOf(v, "V-2")->detail,
              "still present: X-4 \u00d72 in xl/worksheets/sheet3.xml, xl/worksheets/sheet4.xml");
    // V-3 names one part more than V-2 does: a value belonging to the hidden sheets also stands in
    // the workbook part.
    EXPECT_EQ(checkOf(v, "V-3")->detail,
              "removed values found in X-4 in xl/workbook.xml, X-4 in xl/worksheets/sheet3.xml, X-4 in "
              "xl/worksheets/sheet4.xml");
    // The same output passes when the answers keep hidden sheets.
    EXPECT_NE(Verifier::verifyClean(cleaned(source, keep), source, keep).result, Verification::Result::failed);
  }
  {
    // Nothing cleaned at all: tracked deletions, metadata and the visible text all fail.
    Bytes source = fixture("word/tracked-changes.docx");
    // The source stands in for its own output, so nothing at all has been removed.
    Verification v = Verifier::verifyClean(source, source, everythingRemoved());
    EXPECT_EQ(v.result, Verification::Result::failed);
    // rfind with position 0 tests for a prefix, so whatever follows the semicolon is left open.
    EXPECT_EQ(checkOf(v, "V-2")->detail.rfind("still present: W-4 \u00d79 in word/document.xml; ", 0), 0u);
    EXPECT_EQ(checkOf(v, "V-3")->detail,
              "removed values found in W-1 in docProps/core.xml, W-2 in docProps/app.xml, W-4 in word/document.xml");
    // The source is compared as it would read with its changes accepted, so the unresolved output
    // differs from it in seven lines.
    EXPECT_EQ(checkOf(v, "V-4")->detail, "differs in document.xml (7 lines)");
  }
  {
    // A clean output whose core properties came back from the source.
    Bytes source = fixture("word/tracked-changes.docx");
    CleanChoices choices = everythingRemoved();
    OfficePackage output = OfficePackage::read(cleaned(source, choices), ZipArchive::Limits{});
    OfficePackage original = OfficePackage::read(source, ZipArchive::Limits{});
    // Puts one original part back into an otherwise cleaned package, so the failures below can be
    // traced to that part.
    output.set("docProps/core.xml", *original.find("docProps/core.xml"));
    Verification v = Verifier::verifyClean(output.write(), source, choices);
    EXPECT_EQ(v.result, Verification::Result::failed);
    // The prefix stops before the number, so the test does not depend on how many properties the
    // fixture has.
    EXPECT_EQ(checkOf(v, "V-2")->detail.rfind("still present: W-1 \u00d7", 0), 0u) << checkOf(v, "V-2")->detail;
    EXPECT_EQ(checkOf(v, "V-3")->detail, "removed values found in W-1 in docProps/core.xml");
  }
}

TEST(CleanVerification, UnsoundOrUnreadableOutputs) {
  Bytes source = fixture("word/hidden-content.docx");
  Verification notZip = Verifier::verifyClean(Bytes{'x', 'y'}, source, everythingRemoved());
  // Bytes that do not open as a package end the verification at V-1: the later checks have nothing
  // to read and are not listed.
  ASSERT_EQ(notZip.checks.size(), 1u);
  EXPECT_EQ(notZip.checks[0].id, "V-1");
  EXPECT_EQ(notZip.checks[0].result, "failed");
  EXPECT_EQ(notZip.result, Verification::Result::failed);

  // This form takes a path and reads the output from disk. An absent file is reported as a failed
  // verification rather than thrown.
  Verification missing =
      Verifier::verifyClean(std::filesystem::path("/nonexistent/out.docx"), source, everythingRemoved());
  EXPECT_EQ(missing, Verification::failed("V-1", "the output could not be read back from disk"));
}

TEST(CleanVerification, KeptCategoriesAndNeedles) {
  CleanChoices unanswered;
  // A question without an answer counts as keeping, so the verifier does not demand that these
  // categories be gone.
  EXPECT_EQ(Verifier::keptCategories(unanswered),
            (std::set<std::string>{"S-1", "S-2", "S-7", "W-23", "W-9", "X-20", "X-4", "X-5", "X-6", "X-7"}));
  // X-20 is counted as kept even under the strictest answers.
  EXPECT_EQ(Verifier::keptCategories(everythingRemoved()), std::set<std::string>{"X-20"});

  Inventory inventory;
  // Keys start with a category and may go on after a slash with the kind of evidence. The last key
  // has stray slashes and must still come out as W-7.
  inventory.evidence = {{"W-4/inserted", {"added"}}, {"W-4/deleted", {"dropped"}}, {"W-5", {"comment text"}},
                        {"W-5/authors", {"Alice"}},  {"O-1/title", {"Plan"}},      {"X-4", {"Secret"}},
                        {"/W-7//x", {"rsid"}}};
  // Needles are the values that must not turn up in the output. With changes accepted, "dropped"
  // should be gone while "added" is now ordinary text, so W-4 lists the former alone. Alice is not
  // listed either while the comments themselves are removed.
  auto accept = Verifier::needles(inventory, everythingRemoved());
  EXPECT_EQ(
      accept,
      (std::map<std::string, std::vector<std::string>>{
          {"O-1", {"Plan"}}, {"W-4", {"dropped"}}, {"W-5", {"comment text"}}, {"W-7", {"rsid"}}, {"X-4", {"Secret"}}}));
  CleanChoices keep = everythingRemoved(CleanChoices::TrackedChanges::rejectAll);
  keep.keepComments = true;
  keep.keepTitle = true;
  keep.hiddenSheets = CleanChoices::HiddenSheets::keep;
  // Rejecting swaps the W-4 value to "added". Keeping comments swaps the W-5 value from the
  // comment text to the author, who must still go. The kept title and hidden sheets drop out
  // altogether.
  EXPECT_EQ(Verifier::needles(inventory, keep), (std::map<std::string, std::vector<std::string>>{
                                                    {"W-4", {"added"}}, {"W-5", {"Alice"}}, {"W-7", {"rsid"}}}));
  // Without a decision on tracked changes neither side is known to be removed, so W-4 has no
  // entry.
  EXPECT_EQ(Verifier::needles(inventory, everythingRemoved(std::nullopt)).count("W-4"), 0u);
}

// Visible content is compared by composed forms: a precomposed and a decomposed
// spelling are the same line, whether ASCII lines stand beside them or not.
TEST(CleanVerification, VisibleContentComparesComposedForms) {
  using Lines = std::map<std::string, std::vector<std::string>>;
  // One comparison: the lines before and after, whether added lines are tolerated, and the
  // differences expected, where an empty list means equal.
  struct Case {
    const char* name;
    Lines before, after;
    bool extraAllowed;
    std::vector<std::string> differences;
  };
  // The same word in two encodings: the first has é as one code point, the second an e followed by
  // the combining acute accent U+0301.
  const std::string cafe = "A1=Caf\xC3\xA9", cafeDecomposed = "A1=Cafe\xCC\x81";
  // Keys are compared in composed form as well as lines. Where extra lines are allowed, one may
  // even come first, as A0=new does. In the last case a single line is gone, yet two are reported,
  // so the number is not simply the count of lost lines.
  const std::vector<Case> cases = {
      {"same lines", {{"sheet:S", {"A1=x", cafe}}}, {{"sheet:S", {"A1=x", cafe}}}, false, {}},
      {"decomposed line", {{"sheet:S", {cafe, "A2=y"}}}, {{"sheet:S", {cafeDecomposed, "A2=y"}}}, false, {}},
      {"decomposed key", {{"sheet:Caf\xC3\xA9", {"A1=x"}}}, {{"sheet:Cafe\xCC\x81", {"A1=x"}}}, false, {}},
      {"changed ASCII line",
       {{"sheet:S", {"A1=x", "A2=y"}}},
       {{"sheet:S", {"A1=x", "A2=z"}}},
       false,
       {"sheet:S (1 line)"}},
      {"changed accented line", {{"sheet:S", {cafe}}}, {{"sheet:S", {"A1=Caf\xC3\xA8"}}}, false, {"sheet:S (1 line)"}},
      {"missing lines",
       {{"document.xml", {"a", "b", "c"}}},
       {{"document.xml", {"a"}}},
       false,
       {"document.xml (2 lines)"}},
      {"extra lines allowed on sheets", {{"sheet:S", {cafe}}}, {{"sheet:S", {"A0=new", cafeDecomposed}}}, true, {}},
      {"a line gone is not allowed",
       {{"sheet:S", {cafe, "A2=y"}}},
       {{"sheet:S", {"A2=y"}}},
       true,
       {"sheet:S (2 lines)"}},
  };
  for (const Case& c : cases) {
    VisibleContent before, after;
    before.lines = c.before;
    after.lines = c.after;
    EXPECT_EQ(Verifier::compare(before, after, c.extraAllowed), c.differences) << c.name;
  }
}

// The export reads what the source shows before cleaning; the verifier takes
// that reading only when it was made for the choices it verifies against.
TEST(CleanVerification, SourceReadForTheSameChoicesIsTheOneCompared) {
  const Bytes source = fixture("word/tracked-changes.docx");
  const OfficePackage package = OfficePackage::read(source, ZipArchive::Limits{});
  const CleanChoices accept = everythingRemoved(CleanChoices::TrackedChanges::acceptAll);
  const CleanChoices reject = everythingRemoved(CleanChoices::TrackedChanges::rejectAll);
  PartTrees trees;
  // Inspecting also fills trees, which the source view and the verification below both use, so
  // this has to come before them.
  const Inventory inventory = Inspector::inspect(package, std::nullopt, &trees);
  const Bytes output = cleaned(source, accept);
  const Export::SourceView read = Export::SourceView::read(package, accept, trees);
  const auto reading = read.reading;
  Export::SourceView altered = read;
  // A marker paragraph: if the verifier compares against this view, V-4 must fail, since the
  // output cannot contain it.
  altered.content.lines["document.xml"].push_back("a paragraph the source never had");
  Export::SourceView forOtherChoices = altered;
  // The content stays altered and just the label changes to the rejecting choices, so a pass shows
  // that the view was set aside.
  forOtherChoices.reading = VisibleContent::readingFor(reject);
  // If both choices gave the same reading, the last case would be no different from the altered
  // one before it.
  ASSERT_NE(forOtherChoices.reading, reading);

  const struct {
    const char* name;
    const Export::SourceView* view;
    // True where the marker paragraph should show up as a difference. It is false for the
    // unaltered view too, because that one passes whether it is used or not.
    bool comparedAgainst;
  } cases[] = {{"none", nullptr, false},
               {"read for these choices", &read, false},
               {"altered, for these choices", &altered, true},
               {"altered, for other choices", &forOtherChoices, false}};
  for (const auto& c : cases) {
    // The verification is copied out of the returned object, so visible below points into a record
    // that lasts for the whole pass of the loop.
    const Verification v =
        Verifier::verifyClean(output, Export::Source{source, package, inventory, trees, c.view}, accept).verification;
    const Verification::Check* visible = checkOf(v, "V-4");
    ASSERT_NE(visible, nullptr) << c.name;
    EXPECT_EQ(visible->result, c.comparedAgainst ? "failed" : "passed") << c.name;
    // The overall result fails exactly when V-4 does, so no other check is upset by the view
    // passed in.
    EXPECT_EQ(v.result == Verification::Result::failed, c.comparedAgainst) << c.name;
  }
}
