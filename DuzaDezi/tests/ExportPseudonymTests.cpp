/*
 * Takes documents through replacing real values with placeholders and back again, using generated
 * Word files and one workbook. A Mapping ties the spellings of each entity to a placeholder;
 * Export::pseudonymize cleans each input, replaces the spellings in text and file name, and has
 * the result verified before it is delivered. Export::restore goes the other way with the same
 * mapping. The last test calls the verifier directly on hand-made outputs. Reading visible text
 * depends on a reader that is installed once for the process, so it must be set before the first
 * export or check.
 */
#include "ExportTestSupport.h"

#include "duzadezi/Clean.h"
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"
#include "duzadezi/Report.h"
#include "duzadezi/Export.h"

namespace export_pseudonym_tests {

using namespace duzadezi;
using namespace exporttest;

namespace {

using TC = CleanChoices::TrackedChanges;

// The text goes into the XML as it stands, so it must not hold characters such as "<" or "&". The
// space attribute keeps blanks at its edges.
std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A Word document of the given body and optional extra parts.
Bytes wordFile(const std::string& body, const std::vector<std::pair<std::string, std::string>>& extra = {},
               const std::string& moreTypes = "", const std::string& documentRels = "") {
  using namespace ooxmltest;
  // The smallest package for these tests has three parts: content types, root relationships and
  // the document. Extra parts and their declarations are passed separately, so a caller has to
  // supply both when the part is to be found through them.
  std::vector<std::pair<std::string, std::string>> parts{
      {"[Content_Types].xml", types(override("word/document.xml", mainType) + moreTypes)},
      {"_rels/.rels", rels(officeDocumentRel())},
      {"word/document.xml", document(body)}};
  // The document gets a relationships part only when a caller gives some, so plain files stay at
  // three parts.
  if (!documentRels.empty()) parts.push_back({"word/_rels/document.xml.rels", rels(documentRels)});
  parts.insert(parts.end(), extra.begin(), extra.end());
  return zipOf(parts);
}

// Two entities with three spellings between them, which is where the counts in the tests come
// from. The order matters: the first spelling of an entity is the one that restoring puts back.
Mapping janeMapping() {
  Mapping m;
  m.add("PERSON", {"Jane Doe", "J. Doe"});
  m.add("ORG", {"Acme Ltd"});
  return m;
}

CleanChoices everything() { return CleanChoices::sendingToTheOtherSide(TC::acceptAll); }

// Picks the overload that reads the output from its path, so the check covers the file on disk and
// not the bytes in memory.
Export::VerifyPseudonymized realVerifier() {
  return [](const fs::path& output, const Mapping& mapping, const CleanChoices& choices) {
    return Verifier::verifyPseudonymized(output, mapping, choices);
  };
}

// Joins each check to its result, as in "V-7:failed", so one comparison covers which checks ran,
// in what order and how they ended.
std::vector<std::string> ids(const Verification& v) {
  std::vector<std::string> out;
  for (const auto& c : v.checks) out.push_back(c.id + ":" + c.result);
  return out;
}

struct Fixture {
  TempDir dir;
  fs::path inputs = dir.path / "originals";
  fs::path out = dir.path / "out";
  Fixture() {
    fs::create_directories(inputs);
    // The function returns a reference to a setting that outlives the fixture. Setting it in the
    // constructor makes each test independent of which one ran first.
    Export::visibleContentReader() = Verifier::exportVisibleContentReader();
  }
  fs::path place(const std::string& name, const Bytes& bytes) {
    auto p = inputs / name;
    ooxmltest::writeFile(p, bytes);
    return p;
  }
};

}  // namespace

TEST(ExportPseudonymize, DeliversAVerifiedFileWithValuesReplacedInTextAndName) {
  Fixture f;
  const auto input = f.place("Jane Doe letter.docx",
                             wordFile(paragraph("Dear Jane Doe, Acme Ltd writes to J. Doe.") + paragraph("Regards")));
  const Bytes original = ooxmltest::readFile(input);
  const Mapping mapping = janeMapping();
  // After the choices come three optionals, the first of which is the project's name and the last
  // a suffix for the file name. The flag after them is keep-anyway.
  const auto outcomes = Export::pseudonymize({input}, f.out, mapping, everything(), std::string("Acme case"),
                                             std::nullopt, std::nullopt, false, realVerifier());
  ASSERT_EQ(outcomes.size(), 1u);
  const auto& o = outcomes[0];
  ASSERT_TRUE(o.url) << o.verification.toJSON().dump();
  EXPECT_EQ(o.url->filename(), "(PERSON-1) letter.docx");
  // Two spellings of the person and one organisation are replaced in the text. The name in the
  // file's title is replaced as well but isn't part of this count.
  EXPECT_EQ(o.replacements, 3);
  EXPECT_EQ(ids(o.verification), (std::vector<std::string>{"V-6:passed", "V-2:passed", "V-7:passed", "V-8:passed"}));
  // Counts spellings, not entities: the person has two and the organisation one.
  EXPECT_EQ(o.verification.checks[2].detail, "none of the 3 values in the mapping is anywhere in 3 parts");

  const std::string text = Export::text(ooxmltest::readFile(*o.url));
  // Both spellings of the person become the same placeholder, so the reader can still see that
  // they are one person. Paragraphs are joined by a line break.
  EXPECT_EQ(text, "Dear (PERSON-1), (ORG-1) writes to (PERSON-1).\nRegards");
  EXPECT_EQ(ooxmltest::readFile(input), original);
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{"(PERSON-1) letter.docx"});

  ASSERT_TRUE(o.report.pseudonymization);
  const auto& record = *o.report.pseudonymization;
  EXPECT_EQ(record.method, "consistent-placeholders");
  EXPECT_EQ(record.domain, "project");
  // The report holds a hash of the project's name, not the name.
  EXPECT_EQ(record.projectHash, Report::hash(std::string_view("Acme case")));
  EXPECT_EQ(record.keyProtection, "aes-256-gcm, key in this computer's keyring");
  // Here entities are counted, so the person counts once in spite of two spellings.
  EXPECT_EQ(record.entitiesByType, (std::map<std::string, std::int64_t>{{"ORG", 1}, {"PERSON", 1}}));
  EXPECT_EQ(record.replacements, 3);
  EXPECT_TRUE(o.report.output.nameHash);
}

TEST(ExportPseudonymize, AValueOverTwoParagraphsIsReplacedAndRestoredLineByLineAndAnyLineLeftFailsV7) {
  Fixture f;
  // A letter made by python-docx, and a workbook made by openpyxl, whose address stands on two
  // paragraphs or cells, as the suggestions offer it: one value with the break inside.
  struct Case {
    std::string name, make, read;
  };
  const std::vector<Case> cases{
      {"letter.docx",
       "import docx, sys\n"
       "d = docx.Document()\n"
       "for line in ['Aan', 'Prinsengracht 263', '1016 GV Amsterdam', 'Groet']:\n"
       "    d.add_paragraph(line)\n"
       "d.save(sys.argv[1])\n",
       "import docx, sys\n"
       "print('|'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))\n"},
      {"sheet.xlsx",
       "import openpyxl, sys\n"
       "wb = openpyxl.Workbook()\n"
       "for line in ['Aan', 'Prinsengracht 263', '1016 GV Amsterdam', 'Groet']:\n"
       "    wb.active.append([line])\n"
       "wb.save(sys.argv[1])\n",
       "import openpyxl, sys\n"
       "print('|'.join(str(r[0].value) for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows()))\n"},
  };
  // Writing the script to a file avoids quoting Python inside a shell command. The stream is a
  // temporary, so it is closed and flushed before the command starts. The pair that comes back is
  // exit status first, output second.
  const auto python = [&f](const std::string& script, const fs::path& file) {
    const auto code = f.dir.path / "script.py";
    std::ofstream(code) << script;
    return ooxmltest::run("/usr/bin/python3 '" + code.string() + "' '" + file.string() + "' 2>&1");
  };
  Mapping mapping;
  // The value keeps its placeholder; each of its lines stands under one of its own.
  EXPECT_EQ(mapping.add("ADDRESS", {"Prinsengracht 263\n1016 GV Amsterdam"}), "(ADDRESS-1)");
  // Adding one value with a line break made three entities: the whole value as number 1 and its
  // two lines as numbers 2 and 3.
  ASSERT_EQ(mapping.entities.size(), 3u);
  EXPECT_EQ(mapping.entities[1].variants, std::vector<std::string>{"Prinsengracht 263"});
  EXPECT_EQ(mapping.entities[2].variants, std::vector<std::string>{"1016 GV Amsterdam"});
  for (const Case& c : cases) {
    const auto input = f.inputs / c.name;
    const auto [made, said] = python(c.make, input);
    ASSERT_EQ(made, 0) << said;
    const auto outcomes = Export::pseudonymize({input}, f.out, mapping, everything(), std::nullopt, std::nullopt,
                                               std::nullopt, false, realVerifier());
    ASSERT_EQ(outcomes.size(), 1u);
    const auto& o = outcomes[0];
    ASSERT_TRUE(o.url) << c.name << o.verification.toJSON().dump();
    // One replacement for each line. The whole value matches nowhere, because no single paragraph
    // or cell holds it, and so placeholder 1 does not appear in the output.
    EXPECT_EQ(o.replacements, 2) << c.name;
    const auto [status, read] = python(c.read, *o.url);
    ASSERT_EQ(status, 0) << read;
    EXPECT_EQ(read, "Aan|(ADDRESS-2)|(ADDRESS-3)|Groet\n") << c.name;

    // Restoring gives back each paragraph's own line, never the whole value in each.
    const auto restored = Export::restore(*o.url, f.dir.path / "restored", mapping, "(restored)");
    ASSERT_TRUE(restored.url) << c.name << restored.verification.toJSON().dump();
    // With a placeholder per line, restoring has an exact answer for each paragraph. Had both
    // carried placeholder 1, each would have got the full two-line value back.
    EXPECT_TRUE(restored.unknown.empty()) << c.name;
    const auto [back, original] = python(c.read, *restored.url);
    ASSERT_EQ(back, 0) << original;
    EXPECT_EQ(original, "Aan|Prinsengracht 263|1016 GV Amsterdam|Groet\n") << c.name;
  }

  // An output where only one of the lines was replaced never verifies, whichever line stayed.
  for (const std::string left : {"1016 GV Amsterdam", "Prinsengracht 263"}) {
    // The placeholder of the whole value is present, yet one line still stands in the text. That
    // must fail V-7 alone, because the package and the cleaning are in order.
    const Bytes partly = wordFile(paragraph("(ADDRESS-1)") + paragraph(left));
    const Verification v = Verifier::verifyPseudonymized(partly, mapping, everything());
    EXPECT_EQ(v.result, Verification::Result::failed) << left;
    EXPECT_EQ(ids(v), (std::vector<std::string>{"V-6:passed", "V-2:passed", "V-7:failed", "V-8:passed"})) << left;
  }
}

TEST(ExportPseudonymize, NamesEmptyListsAndNoProject) {
  Fixture f;
  // No inputs: nothing happens and no folder is left behind.
  EXPECT_TRUE(Export::pseudonymize({}, f.out, janeMapping(), everything(), std::nullopt, std::nullopt, std::nullopt,
                                   false, realVerifier())
                  .empty());
  // With no inputs the call must not leave an empty folder behind either.
  EXPECT_FALSE(fs::exists(f.out));

  // A "/" produced by rewriting the name becomes "-"; no project, no hash.
  Mapping slashed;
  // The type becomes part of the placeholder, so rewriting the file name brings in a slash that
  // would otherwise be read as a folder.
  slashed.add("CASE/REF", {"Smith"});
  const auto input = f.place("Smith file.docx", wordFile(paragraph("Smith")));
  const auto outcomes = Export::pseudonymize({input}, f.out, slashed, everything(), std::nullopt, std::nullopt,
                                             std::string("final"), false, realVerifier());
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].url);
  EXPECT_EQ(outcomes[0].url->filename(), "(CASE-REF-1) file final.docx");
  ASSERT_TRUE(outcomes[0].report.pseudonymization);
  // The record of the replacement is still there without a project; only the hash is missing.
  EXPECT_FALSE(outcomes[0].report.pseudonymization->projectHash);
}

TEST(ExportPseudonymize, NothingReplacedThoughValuesRemainFailsV7) {
  Fixture f;
  // A bookmark named after the person: the rewriter leaves bookmark names,
  // so nothing is replaced, yet the cleaned file holds the value.
  const auto kept = f.place("kept.docx", wordFile("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"Jane Doe\"/><w:r>"
                                                  "<w:t>No names in the text</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>"
                                                  "</w:p>"));
  Mapping mapping;
  mapping.add("PERSON", {"Jane Doe"});
  const auto outcomes = Export::pseudonymize({kept}, f.out, mapping, everything(), std::nullopt, std::nullopt,
                                             std::nullopt, false, realVerifier());
  ASSERT_EQ(outcomes.size(), 1u);
  // A count of zero is no proof that the file is free of values, so it is not enough to pass. The
  // outcome has to fail because the bookmark still holds the name.
  EXPECT_EQ(outcomes[0].replacements, 0);
  EXPECT_EQ(outcomes[0].verification.result, Verification::Result::failed);
  const auto failures = outcomes[0].verification.failures();
  ASSERT_FALSE(failures.empty());
  // The failure about nothing being replaced is the last in the list, and its detail is a fixed
  // text that callers can compare with.
  EXPECT_EQ(failures.back().id, "V-7");
  EXPECT_EQ(failures.back().detail, Verification::nothingReplaced);
  EXPECT_FALSE(outcomes[0].url);
  EXPECT_FALSE(fs::exists(f.out));

  // A value running across two paragraphs is no paragraph's text, so the
  // rewriter leaves it, but the document's visible text still shows it.
  const auto input = f.place("split.docx", wordFile(paragraph("Signed by Jane") + paragraph("Doe")));
  // The text preview refuses it, whatever the parts scan says: the joined
  // visible text holds the value.
  try {
    // The first paragraph ends with the first name and the second starts with the surname. In the
    // joined text only a line break stands between them, and it counts like the space in the
    // mapped value.
    Export::pseudonymizedText(ooxmltest::readFile(input), mapping, everything());
    ADD_FAILURE() << "expected valuesRemainInText";
  } catch (const Export::Failure& e) {
    EXPECT_EQ(e.kind(), Export::Failure::Case::valuesRemainInText);
    EXPECT_EQ(e.description(), "A value from the project is still in this file's text, so nothing was copied.");
  }

  // A document with no value of the mapping: zero replacements, no V-7
  // failure; the caller's verification alone decides.
  const auto plain = f.place("plain.docx", wordFile(paragraph("Nothing personal here")));
  const auto clean = Export::pseudonymize({plain}, f.out, mapping, everything(), std::nullopt, std::nullopt,
                                          std::nullopt, false, realVerifier());
  ASSERT_EQ(clean.size(), 1u);
  EXPECT_EQ(clean[0].replacements, 0);
  // Zero replacements is a pass here, because none of the values is in the file. The preview
  // returns the text unchanged for the same reason.
  EXPECT_EQ(clean[0].verification.result, Verification::Result::passed);
  EXPECT_TRUE(clean[0].url);
  EXPECT_EQ(Export::pseudonymizedText(ooxmltest::readFile(plain), mapping, everything()), "Nothing personal here");
}

TEST(ExportPseudonymize, ASecondInputThatCannotBeOpenedStopsTheCall) {
  Fixture f;
  const auto first = f.place("first.docx", wordFile(paragraph("Jane Doe")));
  const auto second = f.place("second.docx", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
  const auto third = f.place("third.docx", wordFile(paragraph("Jane Doe again")));
  // Inputs are handled one after the other, and each is delivered before the next is opened. The
  // first output therefore stays in the folder, the second throws, and the third is never reached.
  EXPECT_ANY_THROW(Export::pseudonymize({first, second, third}, f.out, janeMapping(), everything(), std::nullopt,
                                        std::nullopt, std::nullopt, false, realVerifier()));
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{"first.docx"});
  // The folder rule holds for every input.
  EXPECT_THROW(Export::pseudonymize({first}, f.inputs, janeMapping(), everything(), std::nullopt, std::nullopt,
                                    std::nullopt, false, realVerifier()),
               Export::Failure);
}

TEST(ExportPseudonymize, FailedVerificationDiscardsUnlessKeptAnyway) {
  Fixture f;
  const auto input = f.place("letter.docx", wordFile(paragraph("Jane Doe")));
  FakeVerifier fake(FakeVerifier::failed());
  // Fits the fake verifier, which expects source bytes, to a callback that gets a mapping instead.
  // The mapping is dropped and empty bytes are passed, as only the output path matters here.
  const auto verify = [&fake](const fs::path& output, const Mapping&, const CleanChoices& choices) {
    return fake.function()(output, {}, choices);
  };
  auto outcomes = Export::pseudonymize({input}, f.out, janeMapping(), everything(), std::nullopt, std::nullopt,
                                       std::nullopt, false, verify);
  ASSERT_EQ(outcomes.size(), 1u);
  // The output existed while it was being verified and is gone afterwards, along with the folder
  // the call had made.
  EXPECT_TRUE(fake.pendingExisted);
  EXPECT_FALSE(fs::exists(fake.seen));
  EXPECT_FALSE(outcomes[0].url);
  EXPECT_FALSE(fs::exists(f.out));
  outcomes = Export::pseudonymize({input}, f.out, janeMapping(), everything(), std::nullopt, std::nullopt, std::nullopt,
                                  true, verify);
  // The same failed verdict with the last flag set: the file is delivered, and the report says it
  // was kept anyway.
  ASSERT_TRUE(outcomes[0].url);
  EXPECT_TRUE(outcomes[0].report.verification.keptAnyway);
}

TEST(ExportRestore, PutsRealValuesBackAndVerifies) {
  Fixture f;
  const std::string body = paragraph("Dear Jane Doe,") + paragraph("Acme Ltd and J. Doe agree.");
  const auto input = f.place("letter.docx", wordFile(body));
  const Mapping mapping = janeMapping();
  const auto pseudonymised = Export::pseudonymize({input}, f.out, mapping, everything(), std::nullopt, std::nullopt,
                                                  std::nullopt, false, realVerifier());
  ASSERT_TRUE(pseudonymised.at(0).url);
  const fs::path restoredFolder = f.dir.path / "restored";
  // The input is the pseudonymised file, and the last argument becomes the suffix of the restored
  // one. No verifier is passed; restore returns its own verification.
  const auto restored = Export::restore(*pseudonymised[0].url, restoredFolder, mapping, "(restored)");
  ASSERT_TRUE(restored.url) << restored.verification.toJSON().dump();
  EXPECT_EQ(restored.url->filename(), "letter (restored).docx");
  // The three placeholders stand in the text exactly as the mapping writes them, so none needed a
  // tolerant match and none was unknown.
  EXPECT_EQ(restored.exact, 3);
  EXPECT_TRUE(restored.tolerant.empty());
  EXPECT_TRUE(restored.unknown.empty());
  // Each placeholder gives back its entity's first spelling.
  EXPECT_EQ(Export::text(ooxmltest::readFile(*restored.url)), "Dear Jane Doe,\nAcme Ltd and Jane Doe agree.");

  // A placeholder the project does not know is reported. A placeholder
  // left where the walk does not write (a custom property) fails the
  // verification: nothing is delivered, the records still come back.
  const std::string custom =
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><property "
      "fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Client\"><vt:lpwstr>(PERSON-1)"
      "</vt:lpwstr></property></Properties>";
  const auto unknown =
      f.place("unknown.docx", wordFile(paragraph("(PERSON-9) and (PERSON-1)"), {{"docProps/custom.xml", custom}}));
  const auto refused = Export::restore(unknown, restoredFolder, mapping, "(restored)");
  EXPECT_EQ(refused.verification.result, Verification::Result::failed) << refused.verification.toJSON().dump();
  EXPECT_FALSE(refused.url);
  // The placeholder in the body was put back and counted, although the file is refused because of
  // the one left in the property.
  EXPECT_EQ(refused.exact, 1);
  EXPECT_EQ(refused.unknown, std::vector<std::string>{"(PERSON-9)"});
  // Only the earlier restored file is there, so the refused one left nothing behind.
  EXPECT_EQ(folderNames(restoredFolder), std::vector<std::string>{"letter (restored).docx"});
}

TEST(VerifyPseudonymized, ChecksTheOutputAlone) {
  // This test makes no fixture, so it has to install the reader itself.
  Export::visibleContentReader() = Verifier::exportVisibleContentReader();
  const Mapping mapping = janeMapping();
  const CleanChoices choices = everything();

  // A spelling left in the body fails V-7 naming the part, even though the
  // other checks pass.
  const Bytes left = wordFile(paragraph("(PERSON-1) met J. Doe"));
  Verification v = Verifier::verifyPseudonymized(left, mapping, choices);
  EXPECT_EQ(v.result, Verification::Result::failed);
  EXPECT_EQ(ids(v), (std::vector<std::string>{"V-6:passed", "V-2:passed", "V-7:failed", "V-8:passed"}));
  // The detail names the part and not the value, so the message does not repeat what was meant to
  // be hidden.
  EXPECT_EQ(v.checks[2].detail, "values from the mapping remain in word/document.xml");
  EXPECT_TRUE(v.notExamined.empty());

  // Two entities sharing a spelling fail V-8 whatever the output holds.
  Mapping shared = mapping;
  // The last entity is the organisation, which now also carries the person's name in lower case.
  // The clash must be found in spite of the different case.
  shared.entities.back().variants.push_back("jane doe");
  v = Verifier::verifyPseudonymized(wordFile(paragraph("(PERSON-1)")), shared, choices);
  // V-7 passes, since the output holds no real value. V-8 looks at the mapping itself: a shared
  // spelling would leave it open which entity a placeholder stands for.
  EXPECT_EQ(ids(v), (std::vector<std::string>{"V-6:passed", "V-2:passed", "V-7:passed", "V-8:failed"}));
  EXPECT_EQ(v.checks[3].detail, "a placeholder or spelling is shared by two entities");

  // A comment left fails V-2 unless the answers keep comments.
  using namespace ooxmltest;
  // A complete comment: the range and its reference in the body, the comments part, its content
  // type and its relationship.
  const Bytes commented = wordFile(
      "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>(PERSON-1)</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
      "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>",
      {{"word/comments.xml", "<w:comments " + std::string(wordNamespaces) +
                                 "><w:comment w:id=\"0\" w:author=\"Reviewer\"><w:p><w:r><w:t>check</w:t></w:r>"
                                 "</w:p></w:comment></w:comments>"}},
      override("word/comments.xml", wmlType("comments")), rel("rId5", "comments", "comments.xml"));
  v = Verifier::verifyPseudonymized(commented, mapping, choices);
  ASSERT_EQ(v.checks.size(), 4u);
  EXPECT_EQ(v.checks[1].result, "failed");
  // Searching backwards from position 0 tests for a prefix, so the count after the sign is left
  // open.
  EXPECT_EQ(v.checks[1].detail.rfind("still present: W-5 \u00D7", 0), 0u) << v.checks[1].detail;
  // The same bytes pass with choices that keep comments, so V-2 measures the output against the
  // answers given and not against a fixed list.
  v = Verifier::verifyPseudonymized(commented, mapping, CleanChoices::sendingToAColleague(TC::acceptAll));
  EXPECT_EQ(v.checks[1].result, "passed") << v.checks[1].detail;

  // A broken package gives V-6 alone; an unreadable file says so.
  v = Verifier::verifyPseudonymized(Bytes{'P', 'K', 3, 4, 0}, mapping, choices);
  // The bytes start like a zip but end at once. Without a package that opens, the other checks
  // have nothing to work on, so V-6 stands alone.
  ASSERT_EQ(v.checks.size(), 1u);
  EXPECT_EQ(v.checks[0].id, "V-6");
  EXPECT_EQ(v.checks[0].result, "failed");
  // A missing file is reported as a failed check and not thrown, so the caller gets a verdict
  // either way.
  v = Verifier::verifyPseudonymized(fs::path("/nonexistent/out.docx"), mapping, choices);
  EXPECT_EQ(ids(v), std::vector<std::string>{"V-6:failed"});
  EXPECT_EQ(v.checks[0].detail, "the output could not be read back from disk");
}

}  // namespace export_pseudonym_tests
