/*
 * Checks how Word::resolveTrackedChanges turns a marked-up document into a plain one, by accepting
 * or by rejecting its changes. Small helpers build runs and marks as strings, and resolve parses a
 * body, applies one decision and returns the count, the text and the serialised body. Most cases
 * run the same body in both directions, since what one keeps the other drops. Tests that need
 * their own namespaces or expect a refusal call the function directly.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/CleanError.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// The text goes in unescaped, so it must not contain markup characters.
std::string r(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
// Deleted text sits in w:delText rather than w:t, so rejecting a deletion has to rename the
// element as well as remove the mark around it.
std::string dr(const std::string& text) { return "<w:r><w:delText>" + text + "</w:delText></w:r>"; }
std::string ins(const std::string& inner) { return "<w:ins w:id=\"1\" w:author=\"I\">" + inner + "</w:ins>"; }
std::string del(const std::string& inner) { return "<w:del w:id=\"2\" w:author=\"D\">" + inner + "</w:del>"; }

struct Resolved {
  std::int64_t count;
  std::string text;
  std::string body;
};

// Parses the body anew on each call, so an accepted and a rejected result both start from the same
// markup.
Resolved resolve(const std::string& body, bool accept) {
  auto doc = wordBody(body);
  // The root refers into doc, so changes made through it show up when bodyOf reads doc afterwards.
  auto root = *doc.rootElement();
  auto count = Word::resolveTrackedChanges(root, accept);
  return {count, root.allText(), bodyOf(doc)};
}

}  // namespace

TEST(TrackedChanges, NoMarksChangeNothing) {
  auto res = resolve("<w:p>" + r("plain") + "</w:p>", true);
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(res.body, "<w:p><w:r><w:t>plain</w:t></w:r></w:p>");
}

TEST(TrackedChanges, InsertionsAndDeletions) {
  const std::string body = "<w:p>" + r("a ") + ins(r("new ")) + del(dr("old ")) + r("z") + "</w:p>";
  auto accepted = resolve(body, true);
  // One for the insertion and one for the deletion, and the same number when rejecting.
  EXPECT_EQ(accepted.count, 2);
  EXPECT_EQ(accepted.text, "a new z");
  EXPECT_EQ(accepted.body.find("delText"), std::string::npos);
  EXPECT_EQ(accepted.body.find("w:ins"), std::string::npos);

  auto rejected = resolve(body, false);
  EXPECT_EQ(rejected.count, 2);
  EXPECT_EQ(rejected.text, "a old z");
  // The restored run carries w:t where it had w:delText, and the inserted run is gone together
  // with its mark.
  EXPECT_EQ(rejected.body, "<w:p><w:r><w:t>a </w:t></w:r><w:r><w:t>old </w:t></w:r><w:r><w:t>z</w:t></w:r></w:p>");
}

TEST(TrackedChanges, RejectedDeletionKeepsItsOwnPrefix) {
  // The run binds the prefix x to the Word namespace on itself, so the renamed elements must take
  // x from their own element and not assume w.
  auto doc = parseXML(std::string("<w:document ") + wordNamespaces +
                      "><w:body><w:p><w:del><x:r xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/"
                      "2006/main\"><x:delText>gone</x:delText><x:delInstrText>AUTHOR</x:delInstrText></x:r>"
                      "</w:del></w:p></w:body></w:document>");
  auto root = *doc.rootElement();
  Word::resolveTrackedChanges(root, false);
  auto s = bodyOf(doc);
  EXPECT_NE(s.find("<x:t>gone</x:t>"), std::string::npos) << s;
  EXPECT_NE(s.find("<x:instrText>AUTHOR</x:instrText>"), std::string::npos) << s;
  // The namespace the moved run uses is still declared: the output parses.
  EXPECT_NO_THROW(parseXML(serialise(doc)));
}

TEST(TrackedChanges, NestedMarks) {
  // A deletion inside an insertion: accepting drops "gone " and keeps the rest. Rejecting removes
  // the insertion with everything in it, so the inner deletion is not restored, as that text was
  // not there before the insertion.
  const std::string body = "<w:p>" + ins(r("keep ") + del(dr("gone ")) + r("end")) + "</w:p>";
  auto accepted = resolve(body, true);
  EXPECT_EQ(accepted.text, "keep end");
  auto rejected = resolve(body, false);
  EXPECT_EQ(rejected.text, "");
  EXPECT_EQ(rejected.body, "<w:p/>");
}

TEST(TrackedChanges, DeletedParagraphMarkJoinsParagraphs) {
  // A w:del inside the paragraph's own w:rPr marks the paragraph end as deleted, not its text.
  const std::string body = "<w:p><w:pPr><w:jc w:val=\"left\"/><w:rPr><w:del w:id=\"3\"/></w:rPr></w:pPr>" +
                           r("first ") + "</w:p><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + r("second") + "</w:p>";
  auto accepted = resolve(body, true);
  EXPECT_EQ(accepted.count, 1);
  // The merged paragraph takes the properties of the second one, so "center" survives and "left"
  // goes, while the runs keep their order.
  EXPECT_EQ(accepted.body,
            "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>first </w:t></w:r><w:r><w:t>second</w:t>"
            "</w:r></w:p>");
  auto rejected = resolve(body, false);
  EXPECT_EQ(rejected.body.find("w:del"), std::string::npos);
  EXPECT_NE(rejected.body.find("</w:p><w:p>"), std::string::npos);  // still two paragraphs

  // Before a table, or at the end, nothing merges.
  auto beforeTable = resolve("<w:p><w:pPr><w:rPr><w:del/></w:rPr></w:pPr>" + r("x") + "</w:p><w:tbl/>", true);
  // With a table next there is no paragraph to join. The mark is still removed, which leaves an
  // empty w:rPr behind.
  EXPECT_EQ(beforeTable.body, "<w:p><w:pPr><w:rPr/></w:pPr><w:r><w:t>x</w:t></w:r></w:p><w:tbl/>");
}

TEST(TrackedChanges, RowsAndNumbering) {
  // Builds a one-cell row whose mark sits in w:trPr and so applies to the row as a whole.
  auto row = [](const std::string& text, const std::string& mark) {
    return "<w:tr><w:trPr>" + mark + "</w:trPr><w:tc><w:p>" + r(text) + "</w:p></w:tc></w:tr>";
  };
  const std::string table =
      "<w:tbl>" + row("kept", "") + row("inserted", "<w:ins/>") + row("deleted", "<w:del/>") + "</w:tbl>";
  // Accepting removes the row marked deleted and unmarks the inserted one; rejecting does the
  // reverse. Two marked rows give a count of 2 and the unmarked row adds nothing.
  auto accepted = resolve(table, true);
  EXPECT_EQ(accepted.text, "keptinserted");
  EXPECT_EQ(accepted.count, 2);
  auto rejected = resolve(table, false);
  EXPECT_EQ(rejected.text, "keptdeleted");
  EXPECT_EQ(rejected.body.find("w:del"), std::string::npos);

  // An insertion mark within w:numPr concerns the numbering alone: accepting strips the mark,
  // rejecting takes out the whole w:numPr and leaves the paragraph.
  const std::string numbered =
      "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:ins/></w:numPr></w:pPr>" + r("item") + "</w:p>";
  EXPECT_NE(resolve(numbered, true).body.find("<w:numPr><w:ilvl w:val=\"0\"/></w:numPr>"), std::string::npos);
  EXPECT_EQ(resolve(numbered, false).body.find("numPr"), std::string::npos);
}

TEST(TrackedChanges, PropertyChanges) {
  // The change element stores the former properties. Accepting discards that record, so bold
  // stays; rejecting puts the stored italic in place of bold.
  const std::string body =
      "<w:p><w:r><w:rPr><w:b/><w:rPrChange w:id=\"5\"><w:rPr><w:i/></w:rPr></w:rPrChange>"
      "</w:rPr><w:t>x</w:t></w:r></w:p>";
  EXPECT_EQ(resolve(body, true).body, "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r></w:p>");
  EXPECT_EQ(resolve(body, false).body, "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:t></w:r></w:p>");

  // A rejected paragraph change keeps the mark's run properties and section.
  const std::string para =
      "<w:p><w:pPr><w:jc w:val=\"right\"/><w:rPr><w:b/></w:rPr>"
      "<w:pPrChange><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:pPrChange></w:pPr></w:p>";
  EXPECT_EQ(resolve(para, false).body, "<w:p><w:pPr><w:jc w:val=\"left\"/><w:rPr><w:b/></w:rPr></w:pPr></w:p>");

  const std::string grid =
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"10\"/><w:tblGridChange><w:tblGrid>"
      "<w:gridCol w:w=\"20\"/><w:gridCol w:w=\"30\"/></w:tblGrid></w:tblGridChange>"
      "</w:tblGrid></w:tbl>";
  // The stored grid replaces the current one in full, so one column of 10 becomes two of 20 and
  // 30.
  EXPECT_EQ(resolve(grid, false).body,
            "<w:tbl><w:tblGrid><w:gridCol w:w=\"20\"/><w:gridCol w:w=\"30\"/></w:tblGrid></w:tbl>");
}

TEST(TrackedChanges, MoveRangesGoUncounted) {
  const std::string body =
      "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/>"
      "<w:moveFrom>" +
      r("moved") +
      "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/></w:p>"
      "<w:p><w:moveToRangeStart w:id=\"2\" w:name=\"m\"/><w:moveTo>" +
      r("moved") + "</w:moveTo><w:moveToRangeEnd w:id=\"2\"/></w:p>";
  auto accepted = resolve(body, true);
  // The moveFrom and the moveTo count, while the four range markers are removed without adding to
  // the total.
  EXPECT_EQ(accepted.count, 2);
  // The paragraph the text moved out of stays as an empty one; rejecting empties the other
  // paragraph instead.
  EXPECT_EQ(accepted.body, "<w:p/><w:p><w:r><w:t>moved</w:t></w:r></w:p>");
  auto rejected = resolve(body, false);
  EXPECT_EQ(rejected.body, "<w:p><w:r><w:t>moved</w:t></w:r></w:p><w:p/>");
}

TEST(TrackedChanges, RefusalsComeBeforeAnyChange) {
  // An insertion that could be resolved comes ahead of the refused cell change. Had the work begun
  // before the refusal was raised, the comparison with the earlier body would show it.
  const std::string cell = "<w:p>" + ins(r("x")) +
                           "</w:p><w:tbl><w:tr><w:tc><w:tcPr><w:cellIns/></w:tcPr>"
                           "</w:tc></w:tr></w:tbl>";
  for (bool accept : {true, false}) {
    auto doc = wordBody(cell);
    auto before = bodyOf(doc);
    try {
      Word::resolveTrackedChanges(*doc.rootElement(), accept);
      ADD_FAILURE() << "cell change not refused";
    } catch (const CleanError& e) {
      EXPECT_NE(std::string(e.what()).find("a table cell inserted, deleted or merged"), std::string::npos);
    }
    EXPECT_EQ(bodyOf(doc), before);
  }
  const std::string numbering = "<w:p><w:pPr><w:numPr><w:numberingChange w:original=\"1\"/></w:numPr></w:pPr></w:p>";
  // A numbering change can be accepted and counts as one; it is the rejection that is refused.
  EXPECT_EQ(resolve(numbering, true).count, 1);
  auto doc = wordBody(numbering);
  EXPECT_THROW(Word::resolveTrackedChanges(*doc.rootElement(), false), CleanError);
}

TEST(TrackedChanges, UnwrappedContentKeepsNamespacesDeclaredOnTheMark) {
  // The prefix q is declared on the w:ins, which accepting removes, yet the run inside uses it on
  // an attribute. The declaration has to move along with the content.
  auto doc = parseXML(std::string("<w:document ") + wordNamespaces +
                      "><w:body><w:p><w:ins xmlns:q=\"urn:example:q\"><w:r q:flag=\"1\"><w:t>x</w:t></w:r>"
                      "</w:ins></w:p></w:body></w:document>");
  Word::resolveTrackedChanges(*doc.rootElement(), true);
  auto again = parseXML(serialise(doc));  // well-formed: q is declared where it is used
  auto run = again.rootElement()->descendants(ooxml::wordNS, "r").front();
  EXPECT_EQ(run.value("urn:example:q", "flag"), "1");
}
