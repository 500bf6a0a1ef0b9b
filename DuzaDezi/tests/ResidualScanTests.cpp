// Readings of a package and the scan for removed values left in a cleaned output.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Verify/ResidualScan.h"
#include "duzadezi/Zip/ZipArchive.h"

namespace residual_scan_tests {

namespace RS = duzadezi::ResidualScan;
using duzadezi::OfficePackage;
using Parts = std::vector<std::pair<std::string, std::string>>;
using Needles = std::map<std::string, std::vector<std::string>>;
using Strings = std::vector<std::string>;

namespace {

// Builds a package in memory, without a zip archive. The names are kept apart from the contents
// because partNames carries the package order, which the readings follow, while the map serves
// lookup by name.
OfficePackage package(const Parts& parts) {
  OfficePackage p;
  for (const auto& [name, content] : parts) {
    p.partNames.push_back(name);
    p.parts[name] = OfficePackage::Bytes(content.begin(), content.end());
  }
  return p;
}

// The contents below are parsed with namespaces, so each root element has to declare what it uses.
// W and ODF bind prefixes; S sets a default namespace, which also covers the unprefixed elements
// inside.
const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
const std::string S = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const std::string ODF =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";

// The body goes in as markup and is not escaped. Callers write &amp; and character references
// themselves, which lets them choose the exact form in which a value is stored.
std::string doc(const std::string& body) { return "<w:document " + W + "><w:body>" + body + "</w:body></w:document>"; }
std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// Picks the readings of one part and one kind in the order they were given. Raw readings are whole
// parts decoded from their bytes; the others are single texts taken from the XML.
Strings textsOf(const std::vector<RS::Reading>& readings, const std::string& part, bool raw) {
  Strings out;
  for (const auto& r : readings)
    if (r.part == part && r.raw == raw) out.push_back(r.text);
  return out;
}

bool has(const Strings& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// Every part the hardened parser accepts, parsed through the trees, as the
// verifier's inspection does before its residual scan.
void accept(duzadezi::PartTrees& trees, const OfficePackage& p) {
  for (const std::string& name : RS::xmlParts(p)) {
    try {
      trees.parse(p.parts.at(name), name);
    } catch (const std::exception&) {
      // refused parts stay raw
    }
  }
}

// The scan reading accepted parts from their bytes gives what reading them
// from trees gives.
RS::Outcome scan(const Needles& needles, const OfficePackage& source, const OfficePackage& output,
                 const std::optional<RS::Visible>& visible = std::nullopt,
                 const std::optional<std::map<std::string, std::vector<std::string>>>& rules = std::nullopt) {
  // The run without trees sets the expected outcome. The later runs get the same needles and
  // packages and differ in how the texts reach the scan, so every test that uses this helper also
  // compares these ways.
  const RS::Outcome fromTrees = RS::run(needles, source, output, visible, rules);
  duzadezi::PartTrees trees;
  // Both packages have to pass through the trees before the next run, since only parts recorded
  // there as accepted are read from their bytes.
  accept(trees, output);
  accept(trees, source);
  const RS::Outcome fromBytes = RS::run(needles, source, output, visible, rules, &trees);
  EXPECT_EQ(fromBytes, fromTrees);
  // The visible texts handed over line by line count as the joined texts do.
  if (visible) {
    const auto lines = [](const std::string& text) -> RS::Lines {
      // The returned function keeps its own copy of the text, so it does not depend on the
      // argument of the outer call.
      return [text](const std::function<void(const std::string&)>& each) {
        // Splits at line feeds and hands over the last line even if nothing follows. "dear
        // ann\nsmith" gives "dear ann" and "smith"; an empty text gives one empty line.
        for (std::size_t start = 0;;) {
          const std::size_t end = text.find('\n', start);
          // The line feed itself is not handed over. The scan has to count it between two lines,
          // or a value such as "ann\nsmith" would be missed in this form.
          each(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
          if (end == std::string::npos) break;
          start = end + 1;
        }
      };
    };
    // This form passes a function that supplies the lines when asked. It refers to the local names
    // here, so it may be called only while the run lasts.
    const RS::Outcome fromLines = RS::run(needles, source, output, std::function<RS::VisibleLines()>([&] {
                                            return RS::VisibleLines{lines(visible->expected), lines(visible->actual)};
                                          }),
                                          rules);
    EXPECT_EQ(fromLines, fromTrees);
  }
  return fromTrees;
}

}  // namespace

TEST(ResidualScanReadings, XMLPartsGiveTextsRawPartsGiveDecodings) {
  // The content type below declares this extension as XML, so the part is expected in both kinds:
  // once as its whole text and once as the single texts parsed from it.
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text font-family=\"Arial\">Ann Lee</text></svg>";
  // "PNG\1" then "Anna" in UTF-16LE: the whole is also a UTF-16LE text.
  const std::string picture(
      "PNG\x01"
      "A\0n\0n\0a\0",
      12);
  OfficePackage p = package({
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/></Types>"},
      {"word/document.xml", doc(para("Hello WORLD") + "<?mso-app ?><?x-note Kept Data?><!--Note-->")},
      {"word/media/a.svg", svg},
      {"word/media/b.png", picture},
      {"word/doctype.xml", "<!DOCTYPE x [<!ENTITY e \"v\">]><x>Secret</x>"},
  });
  auto readings = RS::readings(p, false);
  EXPECT_EQ(textsOf(readings, "word/document.xml", true), Strings{});
  // A processing instruction reads as its target and data with one space between, or as the target
  // alone when it has no data. Everything is in lower case, which is what makes the later search
  // ignore case.
  EXPECT_EQ(textsOf(readings, "word/document.xml", false),
            (Strings{"hello world", "mso-app", "x-note kept data", "note"}));
  EXPECT_EQ(textsOf(readings, "word/media/a.svg", true), Strings{RS::lowercased(svg)});
  // Attribute values are read like texts, but the namespace declaration on the root is not among
  // them.
  EXPECT_EQ(textsOf(readings, "word/media/a.svg", false), (Strings{"arial", "ann lee"}));
  // The picture bytes are twelve, four for the start and eight for the name, given as a length
  // because the literal contains zero bytes. Read as UTF-16LE they make six characters, of which
  // the last four are the name.
  Strings png = textsOf(readings, "word/media/b.png", true);
  ASSERT_EQ(png.size(), 2u);
  EXPECT_EQ(png[1].substr(png[1].size() - 4), "anna");
  // A part with a document type is refused by the parser. Its text must still be searchable, so it
  // appears as a raw reading.
  Strings refused = textsOf(readings, "word/doctype.xml", true);
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(refused[0].find("secret"), std::string::npos);
  // Readings follow package order.
  EXPECT_EQ(readings.front().part, "[Content_Types].xml");
}

TEST(ResidualScanReadings, JoinedTextsAndVocabulary) {
  // Holds values split over several elements next to values in one piece, and names such as fonts
  // and content types that the second kind of reading leaves out.
  OfficePackage p = package({
      {"xl/sharedStrings.xml", "<sst " + S +
                                   "><si><r><t>Jo</t></r><r><t>hn</t></r><rPh><t>ジョン</t></rPh></si>"
                                   "<si><t>Single</t></si></sst>"},
      {"xl/styles.xml",
       "<styleSheet " + S + "><fonts><font><name val=\"Calibri\"/><sz val=\"11\"/></font></fonts></styleSheet>"},
      {"word/document.xml", doc("<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Cambria\"/></w:rPr><w:t>An</w:t></w:r>"
                                "<w:r><w:tab/><w:t>na</w:t></w:r></w:p>")},
      {"content.xml", "<office:document-content " + ODF +
                          "><table:table-cell><text:p>One</text:p><text:p>Two</text:p>"
                          "</table:table-cell><table:table-cell><text:p>Plain</text:p></table:table-cell>"
                          "</office:document-content>"},
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
  });
  auto plain = RS::readings(p, false);
  Strings strings = textsOf(plain, "xl/sharedStrings.xml", false);
  // The two runs also give one joined text, "jo" and "hn" becoming "john". The phonetic text in
  // the same item stays out of it, or the name would not be found as a whole.
  EXPECT_TRUE(has(strings, "john"));
  // An item with one text gets no joined reading on top. Counting "single" twice would make one
  // stored value look like two.
  EXPECT_FALSE(has(strings, "single") && std::count(strings.begin(), strings.end(), "single") > 1);
  EXPECT_TRUE(has(textsOf(plain, "xl/styles.xml", false), "calibri"));
  EXPECT_TRUE(has(textsOf(plain, "word/document.xml", false), "cambria"));
  EXPECT_TRUE(has(textsOf(plain, "[Content_Types].xml", false), "application/xml"));
  Strings cells = textsOf(plain, "content.xml", false);
  // The paragraphs of a cell are joined with a line feed, while a cell with one paragraph is read
  // just once, as the next line counts.
  EXPECT_TRUE(has(cells, "one\ntwo"));
  EXPECT_EQ(std::count(cells.begin(), cells.end(), "plain"), 1);

  // With the second argument true, font names, sizes and content types are left out. The same
  // package is used, so the flag alone makes the difference.
  auto mapping = RS::readings(p, true);
  EXPECT_FALSE(has(textsOf(mapping, "xl/styles.xml", false), "calibri"));
  EXPECT_FALSE(has(textsOf(mapping, "xl/styles.xml", false), "11"));
  EXPECT_FALSE(has(textsOf(mapping, "word/document.xml", false), "cambria"));
  EXPECT_FALSE(has(textsOf(mapping, "[Content_Types].xml", false), "application/xml"));
  // The tab between the two runs stands for a space in the joined text: "an", a space, "na".
  EXPECT_TRUE(has(textsOf(mapping, "word/document.xml", false), "an na"));
  auto values = RS::values(p, true);
  // The values come one for each reading of the same mode, so neither list may drop or merge an
  // entry on its own.
  EXPECT_EQ(values.size(), mapping.size());
}

// An accepted part read from its bytes gives the texts its tree gives: the
// same texts, comments, instructions and attribute values, decoded and
// normalised as the parser does, and the same joined texts.
TEST(ResidualScanReadings, AcceptedPartsReadFromBytesAsFromTrees) {
  const std::string X = "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // Spreadsheet elements exist under two namespace names. Split texts have to be joined under
  // either, but not for an si element in no namespace or in a foreign one.
  const std::string strict = "xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"";
  // Each entry aims at a rule that a reader of bytes has to apply itself. A literal tab or line
  // end in an attribute becomes a space, so "t\tu\nv\r\nw\rz" reads "t u v w z", while &#10; stays
  // a line feed. In text, \r\n becomes \n. Nested items and cells test where a joined text begins
  // and ends.
  const std::vector<std::pair<const char*, std::string>> parts = {
      {"references", doc(para("J&#111;hn &#x53;MITH &amp; &lt;Co&gt; &quot;q&quot; &apos;a&apos; &#x1F600;"))},
      {"attributes", "<a " + W +
                         " w:v=\"Ann &amp; Lee\" b='x&#9;y' c=\"t\tu\nv\r\nw\rz\" d=\"a&#10;b&#13;c\" e=\"\""
                         " f = \"1>2\" xml:space=\"preserve\"><w:t xml:lang=\"en\"/></a>"},
      {"line ends", "<a>one\r\ntwo\rthree\n<!--c\r\nd\re--><?pi a\r\nb?><![CDATA[x\r\ny]]></a>"},
      {"around the root",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?before data?><!--top-->"
       "<a><?empty?><?pi   spaced  ?>x<![CDATA[<b>&amp;</b>]]>y<!---->z</a><!--after--><?end?>"},
      {"white space", "<a>  <b> </b>\n\t<c>&#32;&#10;</c> x </a>"},
      {"case", doc(para("ΟΔΥΣΣΕΥΣ İstanbul STRASSE Straße ǅ"))},
      {"shared strings", "<sst " + S +
                             "><si><r><t>Jo</t></r><r><t>hn</t></r><rPh><t>ジョン</t></rPh></si>"
                             "<si><t>Single</t></si><si>loose<t>a</t><r>b<t>c</t></r><rPh><t>d</t></rPh></si>"
                             "<si><t>one</t><rPh><t>two</t></rPh></si><si><t>x<![CDATA[y]]><b>z</b></t><t>w</t></si>"
                             "<si><r><t>outer</t><si><t>in</t><t>ner</t></si></r><t>last</t></si></sst>"},
      {"prefixed and strict", "<x:sst " + X +
                                  "><x:si><x:r><x:t>Pre</x:t></x:r><x:r><x:t>fixed</x:t></x:r></x:si>"
                                  "<si xmlns=\"\"><t>no</t><t>namespace</t></si></x:sst>"},
      {"strict namespace", "<sst " + strict +
                               "><si><r><t>Str</t></r><r><t>ict</t></r></si>"
                               "<is><t>in</t><t>line</t></is></sst>"},
      {"cells", "<office:document-content " + ODF +
                    "><table:table-cell><text:p>One</text:p><text:p>Two</text:p>"
                    "</table:table-cell><table:table-cell><text:p>Plain</text:p></table:table-cell>"
                    "<table:table-cell><text:p>A<text:span>B<text:tab/>C</text:span><text:s text:c=\"3\"/>D"
                    "<text:line-break/>E</text:p></table:table-cell>"
                    "<table:table-cell><text:h>H</text:h><text:p>P<!--c-->Q<![CDATA[R]]></text:p>"
                    "<table:table><table:table-cell><text:p>in</text:p><text:p>ner</text:p></table:table-cell>"
                    "</table:table><text:p><text:span><text:tab>T</text:tab><x:br " +
                    X +
                    ">U</x:br>V</text:span>"
                    "</text:p></table:table-cell><table:table-cell/><table:table-cell><text:p/></table:table-cell>"
                    "<table:table-cell><text:p><text:span/></text:p></table:table-cell></office:document-content>"},
      {"statistics", "<office:document-meta " + ODF +
                         "><office:meta><meta:document-statistic meta:page-count=\"12\" "
                         "meta:word-count=\"2024\">7</meta:document-statistic></office:meta></office:document-meta>"},
      {"default namespace changes",
       "<t " + S +
           "><si><t>A</t><t xmlns=\"urn:other\">B</t><t>C</t></si><o:si xmlns:o=\"urn:other\"><t>D</t>"
           "<t>E</t></o:si></t>"},
  };
  for (const auto& [what, content] : parts) {
    // The content stands under an .xml and a .bin name, and the comparison below covers the
    // readings of both.
    const OfficePackage p = package({{"part.xml", content}, {"part.bin", content}});
    duzadezi::PartTrees trees;
    accept(trees, p);
    // If the parser refused the entry, both sides would read it the same way and the comparison
    // would prove nothing. An entry added to the table has to be well formed.
    ASSERT_TRUE(trees.accepted(p.parts.at("part.xml"), "part.xml")) << what;
    // Each reading as one line, in an order of their own: only what is read counts.
    const auto lines = [](const std::vector<RS::Reading>& readings) {
      Strings out;
      // The part name and the raw mark are put into the line, so equal texts of different parts or
      // kinds are not taken for each other. Duplicates stay in the list and so have to agree in
      // number as well.
      for (const RS::Reading& r : readings) out.push_back(r.part + (r.raw ? " raw: " : ": ") + r.text);
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(lines(RS::readings(p, false, {}, &trees)), lines(RS::readings(p, false))) << what;
  }
}

// Every part of the real files of the corpora reads the same from its bytes
// as from its tree.
TEST(ResidualScanReadings, CorpusPartsReadFromBytesAsFromTrees) {
  namespace fs = std::filesystem;
  const auto lines = [](const std::vector<RS::Reading>& readings) {
    Strings out;
    for (const RS::Reading& r : readings) out.push_back(r.part + (r.raw ? " raw: " : ": ") + r.text);
    std::sort(out.begin(), out.end());
    return out;
  };
  // Counts the parts that really took the way through the bytes. Without the minimum at the end, a
  // corpus whose parts were all refused would let the test pass without comparing anything.
  int streamed = 0;
  for (const char* folder : {"office-mat2", "office-tika"}) {
    const fs::path dir = fs::path(CALVERIN_CORPORA_DIR) / folder;
    // The skip leaves the test at once. When the second folder is missing, the minimum at the end
    // is not checked either.
    if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
      static const std::set<std::string> office{".docx", ".docm", ".xlsx", ".xlsm", ".xltx",
                                                ".odt",  ".ods",  ".odf",  ".odg"};
      // The extension is compared as written, so a file named in capitals, such as .DOCX, is
      // passed over.
      if (office.count(entry.path().extension().string()) == 0) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const OfficePackage::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The package is created inside the try block but needed after it, and the optional carries
      // it across.
      std::optional<OfficePackage> p;
      try {
        p.emplace(OfficePackage::read(bytes, duzadezi::ZipArchive::Limits{}));
      } catch (const std::exception&) {
        continue;  // files the package reader refuses have no parts to read
      }
      duzadezi::PartTrees trees;
      accept(trees, *p);
      for (const std::string& name : RS::xmlParts(*p)) streamed += trees.accepted(p->parts.at(name), name) ? 1 : 0;
      EXPECT_EQ(lines(RS::readings(*p, false, {}, &trees)), lines(RS::readings(*p, false))) << entry.path();
    }
  }
  EXPECT_GT(streamed, 1000);
}

TEST(NeedleCounter, CountsLeftmostWithoutOverlapOfOneValue) {
  RS::NeedleCounter counter({"aaaa", "anna", "annabel"});
  std::map<int, int> counts;
  // Eight letters hold "aaaa" twice, at 0 and 4, and not five times as overlapping matches would
  // give. Different values may overlap: "annabel" counts for itself and for "anna". The number
  // handed back is the value's position in the constructor's list.
  counter.scan("aaaaaaaa joanna annabel", [&](int i) { ++counts[i]; });
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);  // inside joanna and at the start of annabel
  EXPECT_EQ(counts[2], 1);
}

// Counting a text handed over in pieces counts what the joined text holds,
// a value running over the end of a piece included, and no value twice.
TEST(NeedleCounter, CountsATextHandedOverInPiecesAsTheJoinedText) {
  const RS::NeedleCounter counter({"aaaa", "anna", "annabel", "ann\nsmith", "x"});
  // The pieces break values in the middle, one letter at a time, at a line feed and around empty
  // pieces. The last list joins to "annabel annabel annabelx", where no piece holds a whole
  // "annabel".
  const std::vector<Strings> texts = {
      {"aaaaaaaa joanna annabel"},
      {"aa", "aa", "aaaa", "", "a"},
      {"jo", "an", "na ann", "abel"},
      {"dear ann", "\n", "smith, x"},
      {"a", "n", "n", "a", "b", "e", "l"},
      {"", ""},
      {"annabe", "l annabel an", "nabel", "x"},
  };
  for (const Strings& pieces : texts) {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    // The lists keep the order in which matches are reported, so the stream has to agree with the
    // whole text in sequence as well as in number.
    std::vector<int> whole, streamed;
    counter.scan(joined, [&](int i) { whole.push_back(i); });
    RS::NeedleCounter::Stream stream(counter, [&](int i) { streamed.push_back(i); });
    for (const std::string& piece : pieces) stream.add(piece);
    // The stream may be compared only after finish, which marks the end of the last piece.
    stream.finish();
    EXPECT_EQ(streamed, whole) << joined;
  }
  std::vector<int> found;
  RS::NeedleCounter::Stream stream(counter, [&](int i) { found.push_back(i); });
  // Joined, this is "to ann\nsmith". It holds value 3 and nothing else, because the "ann" is
  // followed by a line feed and so does not make "anna".
  for (const char* piece : {"to ann", "\n", "smith"}) stream.add(piece);
  stream.finish();
  EXPECT_EQ(found, std::vector<int>{3});
}

namespace {

// The document comes first and the extra parts follow. An extra part with the document's name
// would replace its content, since the map keeps the later one.
OfficePackage docWith(const std::string& body, const Parts& extra = {}) {
  Parts parts{{"word/document.xml", doc(body)}};
  parts.insert(parts.end(), extra.begin(), extra.end());
  return package(parts);
}

}  // namespace

TEST(ResidualScanRun, SearchableValues) {
  struct Case {
    const char* what;
    Needles needles;
    OfficePackage source, output;
    // The text a reader should see and the text the reader does see. Both are written in lower
    // case here, like the readings they are counted with.
    std::optional<RS::Visible> visible;
    Strings residues;
  };
  // Two occurrences in the document and one in the properties make three, the number the cases
  // below start from.
  const OfficePackage threeTimes =
      docWith(para("Ann Smith") + para("Ann Smith"), {{"docProps/core.xml", "<c>Ann Smith</c>"}});
  // Occurrences allowed in the output are those of the source, less those listed as removed, less
  // those gone from the visible text, and at least zero. Listed once of three, two may stay. If
  // the visible text also drops from two to one, 3 - 1 - 1 leaves one. With one in the source and
  // two listed, 1 - 2 counts as zero, so a single leftover fails. Beyond the limit, each part
  // holding the value is named, in sorted order.
  std::vector<Case> cases = {
      {"case differs",
       {{"W-5", {"John Smith"}}},
       docWith(para("John Smith")),
       docWith(para("JOHN SMITH")),
       {},
       {"W-5 in word/document.xml"}},
      {"decomposed is another value",
       {{"W-5", {"Jos\u00e9"}}},
       docWith(para("Jos\u00e9")),
       docWith(para("Jose\u0301")),
       {},
       {}},
      {"inside a longer word",
       {{"W-5", {"Anna"}}},
       docWith(para("Anna")),
       docWith(para("Joanna")),
       {},
       {"W-5 in word/document.xml"}},
      {"two left of three pass",
       {{"W-1", {" Ann Smith\n"}}},
       threeTimes,
       docWith(para("Ann Smith"), {{"docProps/core.xml", "<c>Ann Smith</c>"}}),
       {},
       {}},
      {"three left of three fail, every part named",
       {{"W-1", {"Ann Smith"}}},
       threeTimes,
       threeTimes,
       {},
       {"W-1 in docProps/core.xml", "W-1 in word/document.xml"}},
      {"visible difference allows fewer",
       {{"W-4", {"Ann Smith"}}},
       threeTimes,
       docWith(para("Ann Smith")),
       RS::Visible{"ann smith ann smith", "ann smith"},
       {}},
      {"visible difference exceeded",
       {{"W-4", {"Ann Smith"}}},
       threeTimes,
       docWith(para("Ann Smith") + para("Ann Smith")),
       RS::Visible{"ann smith ann smith", "ann smith"},
       {"W-4 in word/document.xml"}},
      {"a value running over a line end of the visible text",
       {{"W-4", {"Ann\nSmith"}}},
       docWith(para("Ann\nSmith") + para("Ann\nSmith")),
       docWith(para("Dear"), {{"docProps/app.xml", "<a>ann\nsmith</a>"}}),
       RS::Visible{"dear ann\nsmith, ann\nsmith", "dear"},
       {"W-4 in docProps/app.xml"}},
      {"allowed below zero",
       {{"W-4", {"Ann Smith", "Ann Smith"}}},
       docWith(para("Ann Smith")),
       docWith(para("x"), {{"docProps/app.xml", "<a>ann smith</a>"}}),
       {},
       {"W-4 in docProps/app.xml"}},
      {"split by character references, case differs",
       {{"W-5", {"John Smith"}}},
       docWith(para("John Smith")),
       docWith(para("Jo&#104;n&#x20;SMITH")),
       {},
       {"W-5 in word/document.xml"}},
      {"in an attribute, through an entity",
       {{"W-5", {"Ann & Lee"}}},
       docWith(para("Ann &amp; Lee")),
       docWith(para("x"), {{"docProps/app.xml", "<a n=\"ANN &amp; LEE\"/>"}}),
       {},
       {"W-5 in docProps/app.xml"}},
      {"left in a part the clean did not change",
       {{"W-1", {"Ann Smith"}}},
       docWith(para("Ann"), {{"docProps/app.xml", "<a>Ann Smith</a>"}}),
       docWith(para("x"), {{"docProps/app.xml", "<a>Ann Smith</a>"}}),
       {},
       {"W-1 in docProps/app.xml"}},
      {"one value in two groups",
       {{"W-1", {"Ann Smith"}}, {"W-5", {"Ann Smith"}}},
       docWith(para("Ann Smith")),
       docWith(para("Ann Smith")),
       {},
       {"W-1 in word/document.xml", "W-5 in word/document.xml"}},
  };
  for (const Case& c : cases) {
    RS::Outcome outcome = scan(c.needles, c.source, c.output, c.visible);
    EXPECT_EQ(outcome.residues, c.residues) << c.what;
    // No value here is too common to be searched for, so an empty list of residues means that the
    // search passed and not that it was left out.
    EXPECT_EQ(outcome.skipped, 0) << c.what;
  }
  // Values of white space alone are dropped before counting: they appear neither as searched nor
  // as skipped.
  RS::Outcome blank = scan({{"W-1", {"  ", "\n"}}}, threeTimes, threeTimes);
  EXPECT_EQ(blank, RS::Outcome{});
}

// Short values follow stricter rules, since they easily occur by chance. They match as whole
// words, and what counts most is the part where their finding stood.
TEST(ResidualScanRun, ShortValues) {
  const std::string stats = "<office:document-meta " + ODF +
                            "><office:meta><meta:document-statistic meta:page-count=\"12\"/></office:meta>"
                            "</office:document-meta>";
  OfficePackage source =
      docWith(para("Bob") + para("Bobby"), {{"docProps/app.xml", "<a>2024</a>"}, {"meta.xml", stats}});
  // For each group, the parts in which its values were found.
  std::map<std::string, Strings> rules{
      {"W-5", {"word/document.xml"}}, {"W-1", {"docProps/app.xml"}}, {"X-9", {"word/document.xml"}}};
  // Bob only whole; 2024 not tiny; 12 tiny and only a statistic.
  {
    // "Bobby" stays in the output and must not count for "Bob". The source's document holds the
    // whole word once and it is listed once, so nothing may remain, and the one "bob" left is a
    // residue.
    OfficePackage output =
        docWith(para("Bobby") + para("bob"), {{"docProps/app.xml", "<a>x</a>"}, {"meta.xml", stats}});
    RS::Outcome outcome = scan({{"W-5", {"Bob"}}}, source, output, std::nullopt, rules);
    EXPECT_EQ(outcome.residues, Strings{"W-5 in word/document.xml"});
    EXPECT_EQ(outcome.searched, 1);
  }
  {
    // Not tiny, outside its rule parts: fails only where it grew.
    OfficePackage output = docWith(para("2024"), {{"docProps/app.xml", "<a>x</a>"}, {"meta.xml", stats}});
    EXPECT_EQ(scan({{"W-1", {"2024"}}}, source, output, std::nullopt, rules).residues,
              Strings{"W-1 in word/document.xml"});
    OfficePackage same = docWith(para("x"), {{"docProps/app.xml", "<a>x</a>"}, {"meta.xml", stats}});
    EXPECT_EQ(scan({{"W-1", {"2024"}}}, source, same, std::nullopt, rules).residues, Strings{});
  }
  {
    // Twice in the source's rule parts but listed once: skipped, even though still there.
    OfficePackage twice = docWith(para("Bob") + para("Bob"));
    RS::Outcome outcome = scan({{"W-5", {"Bob"}}}, twice, twice, std::nullopt, rules);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.searched, 0);
    EXPECT_EQ(outcome.residues, Strings{});
  }
  {
    // Tiny value outside the rule parts never fails; statistics never match.
    OfficePackage src = docWith(para("12"), {{"meta.xml", stats}});
    // The value has grown from 0 to 1 in a part outside its rule, which would fail for "2024" but
    // not for one of two digits. It still counts as searched.
    OfficePackage out = docWith(para("x"), {{"meta.xml", stats}, {"docProps/app.xml", "<a>12</a>"}});
    RS::Outcome outcome = scan({{"X-9", {"12"}}}, src, out, std::nullopt, rules);
    EXPECT_EQ(outcome.searched, 1);
    EXPECT_EQ(outcome.residues, Strings{});
    // Without rule parts every source part is a rule part.
    EXPECT_EQ(scan({{"X-9", {"12"}}}, src, docWith(para("12")), std::nullopt, std::nullopt).residues,
              Strings{"X-9 in word/document.xml"});
  }
}

// Values the clean could not have removed where their finding was (listed
// more often than they stand there, decoded from Base64, joined from several
// elements) and values the output shows its reader are not leftovers; the same
// value put back where it was found still is.
TEST(ResidualScanRun, OnlyWhatWasRemovedWhereItWasFoundCounts) {
  using RuleParts = std::map<std::string, std::vector<std::string>>;
  const std::string settings = "<s>PrinterSetup QUJD</s>";
  const std::string styles = "<styles><style name=\"Standard\"/><style name=\"Heading\"/></styles>";
  // "Standard" stands twice here, once as a style name and once in the settings, while "Heading"
  // stands only among the styles. The cases depend on these numbers.
  const OfficePackage odfSource =
      package({{"content.xml", "<c>Memo</c>"}, {"styles.xml", styles}, {"settings.xml", settings + "<p>Standard</p>"}});
  const OfficePackage odfOutput =
      package({{"content.xml", "<c>Memo</c>"}, {"styles.xml", styles}, {"settings.xml", "<s/>"}});
  const std::string sst = "<sst " + S + "><si><t>Afdeling Noord</t></si></sst>";
  // The sheet does not contain the value itself; the text is stored in the shared strings,
  // although the rule below names the sheet.
  const OfficePackage bookSource =
      package({{"xl/worksheets/sheet1.xml", "<worksheet " + S + "/>"}, {"xl/sharedStrings.xml", sst}});
  // The same value now stands inside the sheet as well, which makes two where the source had one.
  const OfficePackage bookPlanted =
      package({{"xl/worksheets/sheet1.xml", "<worksheet " + S + "><c><is><t>Afdeling Noord</t></is></c></worksheet>"},
               {"xl/sharedStrings.xml", sst}});
  struct Case {
    const char* what;
    Needles needles;
    // Several cases share a source, so they point to the packages above, which outlive the table.
    const OfficePackage* source;
    OfficePackage output;
    std::optional<RS::Visible> visible;
    RuleParts rules;
    Strings residues;
  };
  // No more can have been removed than stood in the rule part. "Standard" is listed twice but
  // stands once in the settings, so 2 - 1 leaves one allowed and the style name passes; put back
  // in the settings it makes two and fails. "Heading" never stood there, so its one style name
  // stays allowed. A shared string passes while the visible text shows it and fails once nothing
  // does.
  const std::vector<Case> cases = {
      {"listed twice, stands once where found: the style names stay",
       {{"O-7", {"Standard", "Standard"}}},
       &odfSource,
       odfOutput,
       {},
       {{"O-7", {"settings.xml"}}},
       {}},
      {"decoded from Base64: never stood where found",
       {{"O-7", {"Heading"}}},
       &odfSource,
       odfOutput,
       {},
       {{"O-7", {"settings.xml"}}},
       {}},
      {"put back where it was found",
       {{"O-7", {"Standard", "Standard"}}},
       &odfSource,
       package({{"content.xml", "<c>Memo</c>"}, {"styles.xml", styles}, {"settings.xml", "<p>Standard</p>"}}),
       {},
       {{"O-7", {"settings.xml"}}},
       {"O-7 in settings.xml", "O-7 in styles.xml"}},
      {"a decoded value planted where it was found",
       {{"O-7", {"Heading"}}},
       &odfSource,
       package({{"content.xml", "<c>Memo</c>"}, {"styles.xml", styles}, {"settings.xml", "<p>Heading</p>"}}),
       {},
       {{"O-7", {"settings.xml"}}},
       {"O-7 in settings.xml", "O-7 in styles.xml"}},
      {"one shared string shown by a visible cell",
       {{"X-5", {"Afdeling Noord"}}},
       &bookSource,
       bookSource,
       RS::Visible{"a1=afdeling noord", "a1=afdeling noord"},
       {{"X-5", {"xl/worksheets/sheet1.xml"}}},
       {}},
      {"the hidden value stored once more",
       {{"X-5", {"Afdeling Noord"}}},
       &bookSource,
       bookPlanted,
       RS::Visible{"a1=afdeling noord", "a1=afdeling noord"},
       {{"X-5", {"xl/worksheets/sheet1.xml"}}},
       {"X-5 in xl/sharedStrings.xml", "X-5 in xl/worksheets/sheet1.xml"}},
      {"the shared string left although no cell shows it",
       {{"X-5", {"Afdeling Noord"}}},
       &bookSource,
       bookSource,
       RS::Visible{"", ""},
       {{"X-5", {"xl/worksheets/sheet1.xml"}}},
       {"X-5 in xl/sharedStrings.xml"}},
  };
  for (const Case& c : cases) {
    RS::Outcome outcome = scan(c.needles, *c.source, c.output, c.visible, c.rules);
    EXPECT_EQ(outcome.residues, c.residues) << c.what;
  }
}

// A value left beyond what the source explains is too common to tell when
// every part holding it holds it only in text the output keeps on purpose,
// no more often than the source's part did; one occurrence anywhere else
// leaves it a residue, with every part holding it named.
TEST(ResidualScanRun, ValuesStandingOnlyInKeptTextAreTooCommonToTell) {
  using Kept = std::map<std::string, Strings>;
  using RuleParts = std::map<std::string, std::vector<std::string>>;
  const OfficePackage once = docWith(para("Ann Smith"));
  const OfficePackage twice = docWith(para("Ann Smith") + para("Ann Smith"));
  // The number stands in the text and the setting's name in an attribute, so a case can keep one
  // without the other.
  const OfficePackage settings = package({{"settings.xml", "<s><i n=\"ZoomFactor\">100</i></s>"}});
  struct Case {
    const char* what;
    Needles needles;
    OfficePackage source, output;
    std::optional<Kept> kept;  // absent: no kept text given
    RuleParts rules;
    Strings residues;
    long searched, skipped;
  };
  // Listed twice, standing once: the clean cannot have removed both, and
  // the count alone leaves one occurrence unexplained.
  const Needles listedTwice{{"W-4", {"Ann Smith", "Ann Smith"}}};
  // Each case allows no occurrence by count, so the kept text alone decides. It must belong to the
  // same part, hold the value as often as the output does, and not exceed what the source's part
  // held: two in the output against one kept fails, and so does two kept against one in the
  // source.
  const std::vector<Case> cases = {
      {"no kept text given", listedTwice, once, once, std::nullopt, {}, {"W-4 in word/document.xml"}, 1, 0},
      {"only in kept text", listedTwice, once, once, Kept{{"word/document.xml", {"Ann Smith"}}}, {}, {}, 0, 1},
      {"kept text of another part",
       listedTwice,
       once,
       once,
       Kept{{"word/styles.xml", {"Ann Smith"}}},
       {},
       {"W-4 in word/document.xml"},
       1,
       0},
      {"also in a part that keeps nothing",
       listedTwice,
       once,
       docWith(para("Ann Smith"), {{"docProps/app.xml", "<a>ann smith</a>"}}),
       Kept{{"word/document.xml", {"Ann Smith"}}},
       {},
       {"W-4 in docProps/app.xml", "W-4 in word/document.xml"},
       1,
       0},
      {"more often than the kept text holds it",
       {{"W-4", {"Ann Smith", "Ann Smith", "Ann Smith"}}},
       twice,
       twice,
       Kept{{"word/document.xml", {"Ann Smith"}}},
       {},
       {"W-4 in word/document.xml"},
       1,
       0},
      {"kept, but more often than the source's part held it",
       listedTwice,
       once,
       twice,
       Kept{{"word/document.xml", {"Ann Smith", "Ann Smith"}}},
       {},
       {"W-4 in word/document.xml"},
       1,
       0},
      {"a short value in its rule part, kept",
       {{"O-7", {"100"}}},
       settings,
       settings,
       Kept{{"settings.xml", {"100"}}},
       {{"O-7", {"settings.xml"}}},
       {},
       0,
       1},
      {"a short value in its rule part, not kept",
       {{"O-7", {"100"}}},
       settings,
       settings,
       Kept{{"settings.xml", {"ZoomFactor"}}},
       {{"O-7", {"settings.xml"}}},
       {"O-7 in settings.xml"},
       1,
       0},
  };
  for (const Case& c : cases) {
    // Left empty, this function says that no kept text is given at all, which the first case
    // relies on.
    RS::KeptText kept;
    if (c.kept)
      kept = [&c](const std::function<void(const std::string&, const std::string&)>& each) {
        // Hands over each kept text with the name of its part, since the same words kept in
        // another part excuse nothing.
        for (const auto& [part, texts] : *c.kept)
          for (const std::string& text : texts) each(part, text);
      };
    // An empty map in the table stands for no rules at all, so it is passed on as an absent value
    // and not as a map without entries.
    const auto rules = c.rules.empty() ? std::nullopt : std::optional<RuleParts>(c.rules);
    // The scan is called directly because the helper above takes no kept text. The comparison
    // between trees and bytes is therefore not made here.
    const RS::Outcome outcome = RS::run(c.needles, c.source, c.output, std::nullopt, rules, nullptr, kept);
    EXPECT_EQ(outcome.residues, c.residues) << c.what;
    // A value too common to tell moves from searched to skipped. The two counts show whether an
    // empty list of residues came from a search or from giving up on the value.
    EXPECT_EQ(outcome.searched, c.searched) << c.what;
    EXPECT_EQ(outcome.skipped, c.skipped) << c.what;
  }
}

// A removed value planted in each kind of part, in each form a part can hold
// it, is found there.
TEST(ResidualScanRun, LeftoversPlantedInEachKindOfPartAreFound) {
  // The root element is left open here, and each use adds the content and the closing tag.
  const std::string core =
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
  const OfficePackage source = docWith(para("Text"), {{"docProps/core.xml", core + "<dc:creator>Ann Lee</dc:creator>"
                                                                                   "</cp:coreProperties>"}});
  // A UTF-16LE part: the byte order mark, then each character followed by a zero byte, which is
  // enough for ASCII.
  std::string wide = "\xFF\xFE";
  for (char ch : std::string("<a>ANN LEE</a>")) wide += std::string{ch, '\0'};
  // Two bytes of another field come before the name and there is no byte order mark. The name
  // begins at an even offset, so it lines up with the two-byte units.
  std::string record = "\x01\x02";
  for (char ch : std::string("ann lee")) record += std::string{ch, '\0'};
  // The forms include references inside a word, an attribute, a comment, an instruction and a
  // CDATA section. In the shared strings "Ann " and "Lee" have to be joined, in the cell text:s
  // supplies the space, and the refused and binary parts are found through their raw readings. In
  // data.bin the first form, with its ampersand, is a different value and the second is the one
  // that counts.
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"word/document.xml", doc(para("A&#110;n&#x20;LEE"))},
      {"word/settings.xml", "<w:settings " + W + "><w:v w:val=\"ANN&#32;Lee\"/></w:settings>"},
      {"word/comments.xml", "<w:comments " + W + "><!-- ann lee --></w:comments>"},
      {"word/footnotes.xml", "<w:footnotes " + W + "><?author Ann Lee?></w:footnotes>"},
      {"customXml/item1.xml", "<root><![CDATA[Ann Lee]]></root>"},
      {"xl/sharedStrings.xml",
       "<sst " + S + "><si><r><t xml:space=\"preserve\">Ann </t></r><r><t>Lee</t></r></si></sst>"},
      {"content.xml", "<office:document-content " + ODF +
                          "><table:table-cell><text:p>Ann<text:s/><text:span>Lee</text:span></text:p>"
                          "</table:table-cell></office:document-content>"},
      {"word/_rels/document.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"r1\" Type=\"t\" Target=\"Ann Lee.docx\" TargetMode=\"External\"/></Relationships>"},
      {"xl/drawings/vmlDrawing1.vml",
       "<xml><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" alt=\"Ann Lee\"/></xml>"},
      {"word/embeddings/data.bin", "<?xml version=\"1.0\"?><data>Ann &amp; Lee; ann lee</data>"},
      {"word/refused.xml", "<!DOCTYPE a><a>Ann Lee</a>"},
      {"word/wide.xml", wide},
      {"word/printer.bin", record},
  };
  for (const auto& [name, content] : planted) {
    // The source holds the value once, as the creator, and it is listed once, so the output may
    // hold none. The creator is gone here, and what is found can come only from the planted part.
    const OfficePackage output =
        docWith(para("Text"), {{"docProps/core.xml", core + "</cp:coreProperties>"}, {name, content}});
    EXPECT_EQ(scan({{"W-1", {"Ann Lee"}}}, source, output).residues, Strings{"W-1 in " + name}) << name;
  }
}

// Binary parts hold UTF-16 names among other fields: a record with an odd
// last byte or an unpaired surrogate is still searched for them.
TEST(ResidualScanRun, UTF16NamesInBinaryRecordsAreFound) {
  // Builds 36 bytes of name, then the unit D801, a high surrogate, followed by 0041, which is no
  // low surrogate, and a single byte at the end. The total of 41 is odd, and strict decoding of
  // the whole would fail.
  std::string record;
  for (char ch : std::string("Jan Jansen Printer")) record += std::string{ch, '\0'};
  record += std::string("\x01\xD8\x41\x00", 4) + "\x07";
  const OfficePackage source = package({{"xl/printerSettings/printerSettings1.bin", record}});
  const Needles needles{{"X-18", {"Jan Jansen Printer"}}};
  const std::map<std::string, std::vector<std::string>> rules{{"X-18", {"xl/printerSettings/printerSettings1.bin"}}};
  // The source serves as its own output: one occurrence, listed once, still in its rule part, so
  // it has to be reported.
  EXPECT_EQ(scan(needles, source, source, std::nullopt, rules).residues,
            Strings{"X-18 in xl/printerSettings/printerSettings1.bin"});
  // With the part gone the output is an empty package, and an output without parts holds no
  // residue.
  EXPECT_EQ(scan(needles, source, package({}), std::nullopt, rules).residues, Strings{});
}

}  // namespace residual_scan_tests
