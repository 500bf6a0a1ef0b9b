// Every XML part of the real Office files in the corpus parses, and what we
// write back is the same XML: lxml's canonical form of our output equals that
// of the original part.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "XMLTestSupport.h"
#include "duzadezi/XML/SafeXML.h"

namespace xml_corpus_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;
namespace fs = std::filesystem;

// Works in three stages: Python unpacks the parts, our code parses and rewrites each one, and lxml
// compares the two sets. Refused parts are checked against a fixed list, so a parser that becomes
// stricter or more lenient shows up here.
TEST(XMLCorpus, RealPartsRoundTripToTheSameCanonicalXML) {
  const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus not present";
  TempDir dir;
  // Two trees with the same layout, office file name and then part name. The comparing script
  // relies on this: it finds the original by swapping one folder for the other in the path.
  const fs::path original = dir.path / "original", ours = dir.path / "ours";
  // The ZIP layer is tested on its own; here Python's zipfile unpacks.
  std::string log;
  // Files that are not ZIP archives are skipped, and suffixes are compared in lower case. Each
  // archive gets a folder of its own, because part names such as content.xml occur in several of
  // them.
  ASSERT_EQ(python("import zipfile, glob, os\n"
                   "for f in sorted(glob.glob('" +
                       corpus.string() +
                       "/*')):\n"
                       "    if not zipfile.is_zipfile(f): continue\n"
                       "    for n in zipfile.ZipFile(f).namelist():\n"
                       "        if n.lower().endswith(('.xml', '.rels', '.rdf', '.svg')):\n"
                       "            p = os.path.join('" +
                       original.string() +
                       "', os.path.basename(f), n)\n"
                       "            os.makedirs(os.path.dirname(p), exist_ok=True)\n"
                       "            open(p, 'wb').write(zipfile.ZipFile(f).read(n))\n",
                   &log),
            0)
      << log;
  // What the corpus holds that no Office part should: empty parts, a declared
  // us-ascii encoding, non-XML bytes and broken content types.
  using Case = SafeXML::Failure::Case;
  // The keys are paths relative to the unpacked tree, for example
  // dirty.odt/Configurations2/accelerator/current.xml. A new corpus file with a part that cannot
  // be parsed needs an entry here with the expected kind.
  const std::map<std::string, Case> refused = {
      {"embedded_corrupted.docx/word/document.xml", Case::foreignEncoding},
      {"embedded_corrupted.docx/docProps/dirty.xml", Case::foreignEncoding},
      {"embedded_corrupted.odt/content.xml", Case::foreignEncoding},
      {"embedded_corrupted.odt/meta.xml", Case::foreignEncoding},
      {"embedded_corrupted.odt/Configurations2/accelerator/current.xml", Case::foreignEncoding},
      {"revision.odt/Configurations2/accelerator/current.xml", Case::foreignEncoding},
      {"dirty.odt/Configurations2/accelerator/current.xml", Case::foreignEncoding},
      {"embedded.odt/Configurations2/accelerator/current.xml", Case::foreignEncoding},
      {"office_revision_session_ids.docx/word/fontTable.xml", Case::foreignEncoding},
      {"weird_producer.odt/content.xml", Case::foreignEncoding},
      {"broken_xml_content_types.docx/[Content_Types].xml", Case::malformed},
      {"malformed_content_types.docx/[Content_Types].xml", Case::malformed},
  };
  // Unsigned like refused.size(), so the two can be compared below without a sign warning.
  std::size_t refusals = 0;
  int parsed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(original)) {
    if (!entry.is_regular_file()) continue;
    fs::path rel = fs::relative(entry.path(), original);
    Bytes input = readFile(entry.path());
    try {
      XMLDocument doc = SafeXML::parse(input, rel.string());
      // Runs only after a successful parse, so a refused part leaves no file in our tree and lxml
      // is never given it.
      fs::create_directories((ours / rel).parent_path());
      Bytes written = SafeXML::serialise(doc);
      writeFile(ours / rel, written);
      // Our own reader takes our output back, and writes it identically.
      EXPECT_EQ(SafeXML::serialise(SafeXML::parse(written, rel.string())), written) << rel;
      // Counted after the file has been written, because this number must equal the number of
      // files the script finds.
      ++parsed;
    } catch (const SafeXML::Failure& f) {
      // A refusal outside the list fails at once with the parser's message, and a listed one must
      // also have the right kind.
      auto it = refused.find(rel.string());
      if (it == refused.end())
        ADD_FAILURE() << f.what();
      else
        EXPECT_EQ(f.kind(), it->second) << f.what();
      // Counts unlisted refusals too. With 12 entries, a listed part that suddenly parses gives 11
      // and fails the comparison after the loop.
      ++refusals;
    }
  }
  EXPECT_EQ(refusals, refused.size());
  // A floor against a hollow pass: if unpacking found few or no parts, the loop would have nothing
  // to complain about.
  EXPECT_GT(parsed, 150);
  std::string result;
  // Canonical form evens out attribute order, quote style and the short form of empty elements, so
  // only differences in the XML itself are reported. The script prints the number of files and the
  // list of those that differ.
  int status = python(
      "import lxml.etree as e, os\n"
      "bad = []\n"
      "n = 0\n"
      "for root, _, files in os.walk('" +
          ours.string() +
          "'):\n"
          "    for f in files:\n"
          "        p = os.path.join(root, f)\n"
          "        o = p.replace('" +
          ours.string() + "', '" + original.string() +
          "')\n"
          "        a = e.tostring(e.parse(o), method='c14n')\n"
          "        b = e.tostring(e.parse(p), method='c14n')\n"
          "        n += 1\n"
          "        if a != b: bad.append(o)\n"
          "print(n, bad)\n",
      &result);
  EXPECT_EQ(status, 0) << result;
  // With 200 parsed parts the expected output is "200 []". The number shows that lxml compared
  // every file we wrote, and the empty list that none differed.
  EXPECT_EQ(result, std::to_string(parsed) + " []\n");
}

// Whitespace is what a careless reader or writer loses first, so the samples have leading and
// trailing spaces, tabs, a line break and values that are a single space. The libraries' own view
// of the text is compared, not the XML.
TEST(XMLCorpus, WordAndExcelReadOurPartsWithTheirWhitespace) {
  TempDir dir;
  const std::string d = dir.path.string();
  // Receives the output of the script, shown if it fails. The doubled backslashes in the script
  // leave the escapes to Python, so the accented letter and the euro sign are made there and this
  // source stays plain ASCII.
  std::string log;
  // python-docx and openpyxl write the files; every XML part is unpacked.
  ASSERT_EQ(python("import docx, openpyxl, zipfile, os\n"
                   "doc = docx.Document()\n"
                   "doc.add_paragraph('  two leading spaces')\n"
                   "doc.add_paragraph('tab\\there and trailing  ')\n"
                   "doc.add_paragraph(' ')\n"
                   "doc.add_paragraph('Zo\\u00eb \\u20ac <&> \"q\"')\n"
                   "t = doc.add_table(rows=1, cols=2)\n"
                   "t.cell(0, 0).text = ' a '\n"
                   "doc.save('" +
                       d +
                       "/in.docx')\n"
                       "wb = openpyxl.Workbook()\n"
                       "ws = wb.active\n"
                       "ws['A1'] = ' '\n"
                       "ws['A2'] = '\\t x \\t'\n"
                       "ws['A3'] = 'line\\nbreak'\n"
                       "ws['B1'] = 42\n"
                       "wb.save('" +
                       d +
                       "/in.xlsx')\n"
                       "for f in ('in.docx', 'in.xlsx'):\n"
                       "    z = zipfile.ZipFile('" +
                       d +
                       "/' + f)\n"
                       "    for n in z.namelist():\n"
                       "        if n.endswith(('.xml', '.rels')):\n"
                       "            p = os.path.join('" +
                       d +
                       "/parts', f, n)\n"
                       "            os.makedirs(os.path.dirname(p), exist_ok=True)\n"
                       "            open(p, 'wb').write(z.read(n))\n",
                   &log),
            0)
      << log;
  int parts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path / "parts")) {
    if (!entry.is_regular_file()) continue;
    Bytes in = readFile(entry.path());
    // Overwrites each part in place, so the rebuilding script picks up our version from the same
    // path. SafeXML::Failure is not caught: every part these libraries write has to parse, and a
    // refusal fails the test.
    writeFile(entry.path(), SafeXML::serialise(SafeXML::parse(in, entry.path().filename().string())));
    ++parts;
  }
  // Makes sure that parts were really rewritten. With an empty folder the script below would copy
  // everything from the source archives and still pass.
  EXPECT_GT(parts, 10);
  // The packages are rebuilt with our parts and read by the libraries that made them.
  std::string result;
  // Rebuilds each archive in its original order, taking our bytes where a part was unpacked and
  // the source bytes for the rest, such as images. The name is made from the suffix: in.docx
  // without its first two letters gives out.docx.
  int status = python(
      "import docx, openpyxl, zipfile, os\n"
      "for f in ('in.docx', 'in.xlsx'):\n"
      "    src = zipfile.ZipFile('" +
          d +
          "/' + f)\n"
          "    out = zipfile.ZipFile('" +
          d +
          "/out' + f[2:], 'w', zipfile.ZIP_DEFLATED)\n"
          "    for n in src.namelist():\n"
          "        p = os.path.join('" +
          d +
          "/parts', f, n)\n"
          "        out.writestr(n, open(p, 'rb').read() if os.path.exists(p) else src.read(n))\n"
          "    out.close()\n"
          "a = [p.text for p in docx.Document('" +
          d +
          "/in.docx').paragraphs]\n"
          "b = [p.text for p in docx.Document('" +
          d +
          "/out.docx').paragraphs]\n"
          "print(a == b, repr(b[:3]))\n"
          "print(docx.Document('" +
          d +
          "/out.docx').tables[0].cell(0, 0).text == ' a ')\n"
          "ws = openpyxl.load_workbook('" +
          d +
          "/out.xlsx').active\n"
          "print([ws['A1'].value, ws['A2'].value, ws['A3'].value, ws['B1'].value])\n",
      &result);
  EXPECT_EQ(status, 0) << result;
  // Only the first three paragraphs are printed. The fourth, with the accented letter, the euro
  // sign and the markup characters, is covered by the leading True, which compares all paragraphs
  // of both files. The second True is for the table cell with its outer spaces.
  EXPECT_EQ(result,
            "True ['  two leading spaces', 'tab\\there and trailing  ', ' ']\nTrue\n"
            "[' ', '\\t x \\t', 'line\\nbreak', 42]\n");
}

}  // namespace xml_corpus_tests
