// links: pdf_syntax
// Lexes and parses every indirect object of a large PDF found by a sequential scan, decodes
// every stream, and reports the time against `qpdf --check` on the same file in the same run.
// Usage: PdfSyntaxScanBench [file.pdf]   (without a file, a 3,000-page PDF is generated)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "../pdf-syntax/tests/CorpusSupport.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Inflate.h"

using namespace calverin::pdf;
using Clock = std::chrono::steady_clock;

namespace {

// Times the pdf-syntax library on one PDF against qpdf on the same file. main takes the file from
// the command line or writes a generated one to the temp folder, reads it into memory once and
// hands the bytes to scanAll, whose counts go into the report. best repeats each side and keeps
// its shortest run. A generated file has to stay on disk until the last qpdf run, because qpdf
// opens it by path while scanAll works on the bytes in memory.
struct Totals {
  // Each count is a subset of the one before: objects parsed without error, those of them with
  // stream data, and those streams whose filters ran to the end.
  std::size_t objects = 0, streams = 0, decoded = 0;
  std::uint64_t decodedBytes = 0;
};

Totals scanAll(const Bytes& data) {
  Totals t;
  // Built inside the call, so each timed run starts with a full budget. The same fuel object goes
  // to the scan and then to each decode.
  Fuel fuel(Limits::standard().operationBudget(data.size()));
  ToleranceCounter tolerances;
  const auto objects = corpus::scanAndParse(data, fuel, tolerances);
  for (const auto& o : objects) {
    if (o.error) continue;
    ++t.objects;
    if (!o.streamData) continue;
    ++t.streams;
    try {
      const auto range = *o.streamData;
      const Bytes out = FilterChain::decode(
          ByteSpan(data.data() + range.lower, static_cast<std::size_t>(range.count())),
          FilterChain::steps(*o.value->asDict(), tolerances), StreamRole::other, Limits::standard(), fuel, tolerances);
      // Reached only if decode did not throw: a FilterError leaves the stream counted in streams
      // but not here, and the loop goes on.
      ++t.decoded;
      t.decodedBytes += out.size();
    } catch (const FilterError&) {}
  }
  return t;
}

// A plain PDF of `pages` pages, each with its own Flate-compressed content stream.
Bytes generate(int pages) {
  std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  // Records the offset before writing, and numbers the object by how many offsets there are, so
  // the order of the calls decides which number each object gets.
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size());
    pdf += " 0 obj\n";
    pdf += body;
    pdf += "\nendobj\n";
  };
  const int first = 4;  // 1 catalog, 2 pages, 3 font, then page and content pairs
  object("<< /Type /Catalog /Pages 2 0 R >>");
  // The list is written before the pages exist, so it must predict their numbers: page i is object
  // 4 + 2i and its content 5 + 2i, which makes the third page 8 and its content 9.
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(first + 2 * i);
    kids += " 0 R ";
  }
  object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(first + 2 * i + 1) + " 0 R >>");
    std::string text = "BT /F1 11 Tf 72 720 Td 14 TL\n";
    for (int line = 0; line < 40; ++line) {
      text += "(Page ";
      text += std::to_string(i + 1);
      text += ", line ";
      text += std::to_string(line + 1);
      text += ": the quick brown fox jumps over the lazy dog) '\n";
    }
    text += "ET\n";
    const auto z = Flate::deflate(bytesOf(text));
    // /Length is the compressed size; the line break before endstream is not part of it.
    std::string body = "<< /Length " + std::to_string(z->size()) + " /Filter /FlateDecode >>\nstream\n";
    body.append(z->begin(), z->end());
    body += "\nendstream";
    object(body);
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t o : offsets) {
    // An xref entry must be exactly 20 bytes, so the space before the line break is needed: 10 + 1
    // + 5 + 1 + 1 + 1 + 1.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(pdf.begin(), pdf.end());
}

template <typename F>
double best(int runs, F&& f) {
  double bestSeconds = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    bestSeconds = std::min(bestSeconds, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return bestSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path file;
  if (argc > 1) {
    file = argv[1];
  } else {
    std::string name = "pdfsyntax-bench-";
    name += std::to_string(::getpid());
    name += ".pdf";
    file = std::filesystem::temp_directory_path() / name;
    const Bytes generated = generate(3000);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read back.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(generated.data()), static_cast<std::streamsize>(generated.size()));
  }
  const Bytes data = corpus::readFile(file);
  bool valid = false;
  corpus::runCommand("qpdf --check " + corpus::shellQuote(file.string()) + " >/dev/null 2>&1", &valid);
  std::printf("qpdf --check finds the file %s\n", valid ? "clean" : "damaged");
  Totals totals;
  const double ours = best(5, [&] { totals = scanAll(data); });
  const double qpdf =
      best(3, [&] { corpus::runCommand("qpdf --check " + corpus::shellQuote(file.string()) + " >/dev/null 2>&1"); });
  std::printf("file %s: %zu bytes, %zu objects, %zu streams (%zu decoded, %llu bytes)\n", file.filename().c_str(),
              data.size(), totals.objects, totals.streams, totals.decoded,
              static_cast<unsigned long long>(totals.decodedBytes));
  std::printf("scan+parse+decode %.3f s, qpdf --check %.3f s, ratio %.2f (below 1 is faster than qpdf)\n", ours, qpdf,
              ours / qpdf);
  if (argc <= 1) std::filesystem::remove(file);
  return 0;
}
