// links: duzadezi
// Cleans and verifies a large Word document and a large Excel workbook made here
// (each over 50 MB of XML once unpacked) and reports how long verification takes
// against cleaning. Cleaning is what the export does before verifying: inspect,
// read what the source shows, then clean; verification is the full clean-output
// verification of the result, given the source as the export holds it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <cstdint>
#include <string>
#include <vector>

#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Export.h"
#include "duzadezi/Zip/ZipArchive.h"
#include "duzadezi/Zip/ZipWriter.h"

namespace {

using Bytes = duzadezi::OfficePackage::Bytes;
// CALVERIN_BENCH_XML_MB makes smaller or larger files (default 52 MiB of XML each).
std::size_t targetXMLSize() {
  const char* mb = std::getenv("CALVERIN_BENCH_XML_MB");
  // atoi gives 0 for text that is not a number, and max raises 0 or a negative value to 1, so the
  // target is at least 1 MiB.
  return static_cast<std::size_t>(mb ? std::max(1, std::atoi(mb)) : 52) * 1024 * 1024;
}
const std::size_t targetXML = targetXMLSize();

// Varied words keep the deflate ratio of the parts within the reading limits.
struct Words {
  // A fixed start value makes each run generate the same words, and so the same documents.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const char* const vocabulary[16] = {"alpha",  "budget",  "client",  "delta",   "estimate", "figure",
                                      "growth", "harbour", "invoice", "journal", "ledger",   "margin",
                                      "notice", "order",   "profit",  "quarter"};
  std::string next(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      // One step of a linear congruential generator; the unsigned product wraps at 64 bits by
      // design. The low bits of such a generator repeat after short cycles, so the word and its
      // number are taken from higher bits. With 16 words and 1,000 numbers there are 16,000
      // different tokens.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      if (i > 0) out += ' ';
      out += vocabulary[(state >> 33) % 16];
      out += std::to_string((state >> 40) % 1000);
    }
    return out;
  }
};

// The strings below are built from this one while the program starts. Initialisation follows the
// order of definition within a file, so this must stay above them.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Left without its closing tag: each document adds the overrides for its own parts and then closes
// Types. relsOpen works the same way.
const std::string typesOpen =
    declaration +
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
const std::string relsOpen =
    declaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string officeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string coreXML =
    declaration +
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Large benchmark file</dc:title>"
    "<dc:creator>Alice Author</dc:creator><cp:lastModifiedBy>Bob Editor</cp:lastModifiedBy></cp:coreProperties>";

// The values go in unescaped, so callers must pass text without quotes, ampersands or angle
// brackets.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

struct Made {
  Bytes data;
  // Total size of the parts before compression, which zip adds up; the size of data is that of the
  // finished archive.
  std::size_t xmlBytes = 0;
};

Made zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  duzadezi::ZipWriter writer;
  Made made;
  for (const auto& [name, text] : parts) {
    writer.add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
               duzadezi::ZipWriter::Method::deflated);
    made.xmlBytes += text.size();
  }
  made.data = writer.finish();
  return made;
}

// Paragraphs of visible text with hidden runs, tracked changes and comments among them.
Made largeWord() {
  Words words;
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  std::string document = declaration + "<w:document xmlns:w=\"" + w + "\"><w:body>";
  std::string comments = declaration + "<w:comments xmlns:w=\"" + w + "\">";
  int comment = 0;
  // The size is checked between paragraphs, so the text ends with a whole paragraph just past the
  // target. Only the main document counts towards it; the comments part comes on top.
  for (std::size_t n = 0; document.size() < targetXML; ++n) {
    document += "<w:p><w:r><w:t xml:space=\"preserve\">" + words.next(12) + " </w:t></w:r>";
    // The remainders spread the special content: hidden runs at n = 3, 13, 23, tracked changes at
    // n = 7, 32, 57 and comments at n = 11, 111. No n satisfies two of the conditions, so a
    // paragraph has at most one kind.
    if (n % 10 == 3) document += "<w:r><w:rPr><w:vanish/></w:rPr><w:t>hidden " + words.next(3) + "</w:t></w:r>";
    // The insertion takes id 2n and the deletion 2n + 1, so no two changes share an id: n = 7
    // gives 14 and 15, n = 32 gives 64 and 65.
    if (n % 25 == 7)
      document += "<w:ins w:id=\"" + std::to_string(2 * n) + "\" w:author=\"Carol\"><w:r><w:t>added " + words.next(2) +
                  "</w:t></w:r></w:ins><w:del w:id=\"" + std::to_string(2 * n + 1) +
                  "\" w:author=\"Carol\"><w:r><w:delText>removed " + words.next(2) + "</w:delText></w:r></w:del>";
    // The reference in the text and the entry in the comments part must carry the same id, so the
    // counter moves on only after both are written.
    if (n % 100 == 11) {
      document += "<w:r><w:commentReference w:id=\"" + std::to_string(comment) + "\"/></w:r>";
      comments += "<w:comment w:id=\"" + std::to_string(comment) +
                  "\" w:author=\"Dave Reviewer\" w:initials=\"DR\"><w:p><w:r><w:t>note " + words.next(4) +
                  "</w:t></w:r></w:p></w:comment>";
      ++comment;
    }
    document += "</w:p>";
  }
  document += "<w:sectPr/></w:body></w:document>";
  comments += "</w:comments>";
  // A part's path has to agree in three places: its name in the archive, its content type override
  // and the relationship that leads to it. Relationship targets are relative to the folder of the
  // part they belong to, which is why comments.xml stands there without word/.
  return zip(
      {{"[Content_Types].xml",
        typesOpen +
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "<Override PartName=\"/word/comments.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/></Types>"},
       {"_rels/.rels", relsOpen + rel("rId1", officeRel + "officeDocument", "word/document.xml") +
                           rel("rId2",
                               "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                               "core-properties",
                               "docProps/core.xml") +
                           "</Relationships>"},
       {"docProps/core.xml", coreXML},
       {"word/_rels/document.xml.rels",
        relsOpen + rel("rId1", officeRel + "comments", "comments.xml") + "</Relationships>"},
       {"word/document.xml", document},
       {"word/comments.xml", comments}});
}

// One visible sheet of strings and numbers with hidden rows, and one hidden sheet.
Made largeExcel() {
  Words words;
  const std::string s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // The last 2,000 of the 20,000 shared strings are kept for hidden rows: these draw from 18000 to
  // 19999, visible rows from 0 to 17999.
  const std::size_t distinct = 20000, reserved = 2000;
  std::string strings = declaration + "<sst xmlns=\"" + s + "\" count=\"" + std::to_string(distinct) +
                        "\" uniqueCount=\"" + std::to_string(distinct) + "\">";
  // Cells refer to a shared string by its position in this list, so index 0 is the first one
  // added.
  for (std::size_t i = 0; i < distinct; ++i) strings += "<si><t>" + words.next(3) + "</t></si>";
  strings += "</sst>";
  std::string sheet = declaration + "<worksheet xmlns=\"" + s + "\"><sheetData>";
  // The finished string table counts towards the target together with the growing sheet. Rows
  // start at 1, as cell references do.
  for (std::size_t r = 1; sheet.size() + strings.size() < targetXML; ++r) {
    const std::string row = std::to_string(r);
    // Rows 50, 150, 250 and so on, one in a hundred.
    const bool hiddenRow = r % 100 == 50;
    sheet += "<row r=\"" + row + "\"" + (hiddenRow ? " hidden=\"1\"" : "") + ">";
    for (char c = 'A'; c <= 'F'; ++c) {
      // One step per cell feeds both the string index and the number below, so a cell uses up the
      // same share of the sequence whichever kind it is.
      words.state = words.state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Hidden rows have strings of their own: a string shared with a visible cell stays in
      // the shared strings, and the residual scan counts it as a removed value left behind.
      const std::size_t index = hiddenRow ? distinct - reserved + (words.state >> 33) % reserved
                                          : (words.state >> 33) % (distinct - reserved);
      // The character code of A is 65, so columns A, C and E get shared strings and B, D and F get
      // numbers. The decimals come from the row: row 100 ends in .3, as 100 % 97 is 3.
      if (c % 2 == 1)
        sheet += std::string("<c r=\"") + c + row + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
      else
        sheet += std::string("<c r=\"") + c + row + "\"><v>" + std::to_string((words.state >> 30) % 100000) + "." +
                 std::to_string(r % 97) + "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // The text is stored inline in the cell, so it adds nothing to the shared strings and exists
  // only in the hidden sheet's own part.
  const std::string hidden = declaration + "<worksheet xmlns=\"" + s +
                             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Salary of Erin Example"
                             "</t></is></c></row></sheetData></worksheet>";
  const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  // The workbook names its sheets by rId1 and rId2, and its relationships part must map these ids
  // to sheet1.xml and sheet2.xml. The namespace bound to the r prefix is officeRel without its
  // final slash, hence the substr.
  return zip(
      {{"[Content_Types].xml",
        typesOpen +
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
            sheetType +
            "\"/>"
            "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" +
            sheetType +
            "\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>"},
       {"_rels/.rels",
        relsOpen + rel("rId1", officeRel + "officeDocument", "xl/workbook.xml") +
            rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                "docProps/core.xml") +
            "</Relationships>"},
       {"docProps/core.xml", coreXML},
       {"xl/workbook.xml",
        declaration + "<workbook xmlns=\"" + s + "\" xmlns:r=\"" + officeRel.substr(0, officeRel.size() - 1) +
            "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
            "<sheet name=\"Payroll\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", relsOpen + rel("rId1", officeRel + "worksheet", "worksheets/sheet1.xml") +
                                          rel("rId2", officeRel + "worksheet", "worksheets/sheet2.xml") +
                                          rel("rId3", officeRel + "sharedStrings", "sharedStrings.xml") +
                                          "</Relationships>"},
       {"xl/worksheets/sheet1.xml", sheet},
       {"xl/worksheets/sheet2.xml", hidden},
       {"xl/sharedStrings.xml", strings}});
}

// CALVERIN_BENCH_SAVE names a folder to keep the generated files in, for other tools to read.
const Made& saved(const Made& made, const char* name) {
  if (const char* folder = std::getenv("CALVERIN_BENCH_SAVE"))
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(made.data.data()), static_cast<std::streamsize>(made.data.size()));
  // Hands back the reference it was given, so a caller that passes a temporary must copy the
  // result in the same statement, as the static Made variables below do.
  return made;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration starts again from the packed bytes with an empty tree store, so no parse carries
// over from the one before. The two phases are summed separately, because the benchmark's own time
// covers both together.
void cleanAndVerify(benchmark::State& state, const Made& made) {
  const auto choices = duzadezi::CleanChoices::sendingToTheOtherSide(duzadezi::CleanChoices::TrackedChanges::acceptAll);
  double clean = 0, verify = 0, parses = 0;
  std::string result;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const auto package = duzadezi::OfficePackage::read(made.data, duzadezi::ZipArchive::Limits{});
    // As the export does: the source's trees are shared by inspection and verification.
    duzadezi::PartTrees trees;
    const auto inventory = duzadezi::Inspector::inspect(package, std::nullopt, &trees);
    const auto visible = duzadezi::Export::SourceView::read(package, choices, trees);
    // Sets a bound of 8 MiB before cleaning, within the cleaning time. The same store goes on to
    // the verification, so this bound can affect how many parts have to be parsed again there.
    trees.shrinkTo(std::size_t{8} << 20);
    const auto cleaned = duzadezi::Cleaner::clean(package, choices, inventory);
    clean += seconds(start);
    start = std::chrono::steady_clock::now();
    // The store's count already includes the parses made for inspection and the source view; only
    // the difference belongs to the verification.
    const std::size_t parsedBefore = trees.parses();
    const auto verification =
        duzadezi::Verifier::verifyClean(
            cleaned.data, duzadezi::Export::Source{made.data, package, inventory, trees, &visible}, choices)
            .verification;
    verify += seconds(start);
    parses += static_cast<double>(trees.parses() - parsedBefore);
    // Assigned anew in each iteration, so the label shows the outcome of the last one. Checks that
    // did not pass are appended, with their detail cut to 200 characters.
    result = std::string(duzadezi::rawValue(verification.result));
    for (const auto& check : verification.checks)
      if (check.result != "passed") result += "; " + check.id + " " + check.result + ": " + check.detail.substr(0, 200);
    benchmark::DoNotOptimize(verification);
  }
  const double n = static_cast<double>(state.iterations());
  // Decimal megabytes, while the target is set in MiB: the default of 52 MiB shows as about 54.5.
  state.counters["xml_MB"] = static_cast<double>(made.xmlBytes) / 1e6;
  state.counters["clean_s"] = clean / n;
  state.counters["verify_s"] = verify / n;
  // Ratio of the summed times, equal to the ratio of the two averages; below 1 means verifying
  // took less time than cleaning.
  state.counters["verify_to_clean"] = verify / clean;
  state.counters["verify_parses"] = parses / n;  // XML parses the verification ran
  state.SetLabel("verification " + result);
}

void BM_Word(benchmark::State& state) {
  // Static, so the document is built once even if the library calls this function again, and
  // before the timed loop starts.
  static const Made made = saved(largeWord(), "large.docx");
  cleanAndVerify(state, made);
}
void BM_Excel(benchmark::State& state) {
  static const Made made = saved(largeExcel(), "large.xlsx");
  cleanAndVerify(state, made);
}
BENCHMARK(BM_Word)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Excel)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace

// The same allocator settings as calverin-rezi: trees of large parts are freed
// node by node, and fast bins would keep those nodes apart until a larger
// request sorts them all; freed memory is kept up to a bound for the next tree.
int main(int argc, char** argv) {
  // These settings must come before the benchmarks run, which is why the program has its own main
  // instead of the library's macro.
  mallopt(M_MXFAST, 0);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Requests below 32 MiB are normally served from the heap, where freed memory can be used again;
  // larger ones may get a mapping of their own, which goes back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Removes the options the library knows from argv, so whatever is left over is reported as
  // unrecognised and ends the program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
