/*
 * Extracts the text of produced PDFs and writes it to text files beside the production. Paths are
 * planned first from the document table, in numbered subfolders; writing then reads each output,
 * extracts its text on the page-rendering thread and commits the file under a free name. The
 * writer returns the paths really used, which can differ from the planned ones, so later steps
 * should use its result. If one document fails, the text files already written in that call are
 * removed.
 */
#include <calverin/kit/Evidence/ProductionText.h>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/PdfRenderer.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace calverin::kit::ProductionText {

namespace fs = std::filesystem;

namespace {

std::string padded(std::int64_t number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// Brings CRLF, lone CR and lone LF to CRLF. A CR takes a following LF with it, so "a\r\nb" keeps
// one line break instead of two.
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Gives nullopt if the PDF cannot be opened, is locked, has no pages or has no visible text on any
// page, so a purely scanned document gets no text file.
std::optional<std::string> extract(std::string_view pdf) {
  auto document = platform::PdfRenderer::open(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()));
  if (!document || document->isLocked()) return std::nullopt;
  const int pages = document->pageCount();
  if (pages <= 0) return std::nullopt;
  std::vector<std::string> texts;
  bool any = false;
  for (int i = 0; i < pages; ++i) {
    std::string text = document->pageText(i);
    // The library ends every page with a form feed of its own; the separator below is ours.
    if (!text.empty() && text.back() == '\f') text.pop_back();
    if (!blank(text)) any = true;
    // Blank pages are kept as well, so the form feeds still mark the right page numbers.
    texts.push_back(crlf(text));
  }
  if (!any) return std::nullopt;
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += "\r\n\f";
    out += texts[i];
  }
  return out + "\r\n";
}

// A relative path of safe components only: nothing may leave the folder it is written under.
bool isSafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // Running up to and including the end makes a trailing slash produce an empty component, which
  // safeComponent refuses, just as it does for "a//b".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (!safeComponent(std::string_view(path).substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("The produced file " + file.string() + " cannot be read.");
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("The produced file " + file.string() + " cannot be read.");
  return s.str();
}

}  // namespace

// Puts 2000 documents in a folder: indexes 0 to 1999 give "0001", and 2000 gives "0002".
std::string folderName(std::int64_t index) { return padded(index / 2000 + 1, 4); }

std::optional<std::string> safeComponent(std::string_view label) {
  // Refusing a leading dot also rules out "." and "..".
  if (label.empty() || label.front() == '.' || label.size() > 240) return std::nullopt;
  // The bytes are read as unsigned, since a signed char would put UTF-8 bytes from 0x80 up below
  // 0x20 and refuse them.
  for (unsigned char c : label) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return std::string(label);
}

std::map<std::string, std::string> textPaths(const RedactionReportV3& report, const EvidenceContext& context) {
  std::map<std::string, std::string> out;
  for (const auto& row : EvidenceTable::documents(report, context)) {
    std::optional<std::string> name;
    if (row.firstBates) name = safeComponent(*row.firstBates);
    // Without a usable Bates label the document number names the file: number 12 gives
    // "DOC-000012".
    if (!name) name = "DOC-" + padded(row.number, 6);
    out[row.documentID] = std::string(folder) + "/" + folderName(row.number - 1) + "/" + *name + ".txt";
  }
  return out;
}

std::optional<std::string> textOfPDF(std::string_view pdf) {
  // The rendering library is not thread-safe: its work runs on the one page-rendering thread.
  if (PageRenderingActor::isCurrent()) return extract(pdf);
  // Waiting for the result also keeps the caller's bytes alive while the captured view is used.
  return PageRenderingActor::shared().submit([pdf] { return extract(pdf); }).get();
}

std::map<std::string, std::string> writeTextFiles(const std::map<std::string, fs::path>& outputs,
                                                  const std::map<std::string, std::string>& paths,
                                                  const fs::path& into) {
  std::map<std::string, std::string> written;
  std::vector<fs::path> created;
  try {
    for (const auto& [documentID, output] : outputs) {  // ascending by document ID
      auto path = paths.find(documentID);
      if (path == paths.end()) continue;
      if (!isSafeRelative(path->second)) {
        throw std::invalid_argument("The text path \u201C" + path->second + "\u201D would leave the export folder.");
      }
      const auto text = textOfPDF(readWhole(output));
      // A document without text gets no entry in the result, just like one without a planned path.
      if (!text) continue;
      const fs::path target = into / path->second;
      fs::create_directories(target.parent_path());
      // A text file already there belongs to an earlier production: it is kept, never replaced.
      platform::PendingFile pending(target, 0644);
      pending.write(*text);
      const fs::path final = OutputFolder::commitFree(pending, target.filename().string(), target.parent_path());
      created.push_back(final);
      // Keeps the planned folder part but takes the file name actually committed, which may differ
      // if the planned one was taken.
      const std::string relative =
          path->second.substr(0, path->second.size() - target.filename().string().size()) + final.filename().string();
      written[documentID] = relative;
    }
  } catch (...) {
    for (const auto& file : created) {
      // The error code keeps a failed removal from throwing and hiding the original exception.
      // Created folders stay.
      std::error_code ec;
      fs::remove(file, ec);
    }
    throw;
  }
  return written;
}

}  // namespace calverin::kit::ProductionText
