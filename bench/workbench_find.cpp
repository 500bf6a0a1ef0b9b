// The Find tab's search on a large document: typing "ann" letter by letter until the match list
// shows every match (the model's search and the list model's refill, all on the GUI thread), and a
// custom pattern with nested repetition, over 500 pages with a name on every line. Also writes the
// same document as a PDF, so the shell script can time pdfgrep on it in the same run.
// Usage: workbench_find <pdf-to-write> (prints milliseconds: typing, longest stall, pattern, matches)
// links: calverin_app_views
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>

#include "Review/Model/ReviewModel.h"
#include "Review/Views/Workbench/FindMatchList.h"

using namespace calverin;
using namespace calverin::app;

namespace {

constexpr int kPages = 500, kLines = 40;

const std::vector<std::string>& names() {
  static const std::vector<std::string> n{"Ann Smith",   "Joanne Bell", "Hannah Lee", "Bob Ray",
                                          "Annual Fund", "Carl Dunn",   "Dana Ito",   "Ann-Marie Fox"};
  return n;
}

std::string lineText(int page, int line) {
  return "Letter " + std::to_string(page * kLines + line) + " from " + names()[(page + line) % names().size()] +
         " about the case.";
}

// Helvetica widths are not needed here: words get even boxes along the line.
std::vector<std::shared_ptr<ReviewUnit>> pages() {
  std::vector<std::shared_ptr<ReviewUnit>> out;
  for (int p = 0; p < kPages; ++p) {
    kit::UnitAnalysis a;
    a.index = p;
    a.pixelSize = {1224, 1584};
    a.renderedAtDPI = 144;
    for (int l = 0; l < kLines; ++l) {
      double x = 0.1;
      const std::string text = lineText(p, l);
      std::size_t start = 0;
      while (start < text.size()) {
        auto end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const double width = 0.009 * static_cast<double>(word.size());
        a.textLayer.push_back({word, detect::Rect{x, 0.05 + 0.022 * l, width, 0.015}});
        x += width + 0.006;
        start = end + 1;
      }
    }
    out.push_back(std::make_shared<ReviewUnit>(a));
  }
  return out;
}

void writePdf(const std::string& path) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < kPages; ++p) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(5 + 2 * p) + " 0 R >>");
    std::string content = "BT /F1 11 Tf 50 760 Td 17 TL\n";
    for (int l = 0; l < kLines; ++l) content += "(" + lineText(p, l) + ") Tj T*\n";
    content += "ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const auto xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char row[21];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", o);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  writePdf(argv[1]);
  ManualScheduler clock;
  ReviewModel::Environment env;
  env.scheduler = &clock;
  ReviewModel model(env);
  model.setUnits(pages());
  // Opening a document folds each page's words for find on the pool while the page is analysed;
  // done here before the clock starts, as it would be by the time the review shows.
  for (const auto& unit : model.units()) model.foldedWords(*unit);
  model.setPhase(Phase::reviewing());
  model.setFindWholeWords(false);  // as pdfgrep: "ann" inside Joanne, Hannah and Annual too
  FindMatchListModel list(model);
  QObject::connect(&model, &ReviewModel::matchesChanged, &list, &FindMatchListModel::sync);

  // Each keystroke is its own turn of the event loop; the search runs when the pause is over.
  double longest = 0;
  const auto typingStart = std::chrono::steady_clock::now();
  for (const char* typed : {"a", "an", "ann"}) {
    const auto start = std::chrono::steady_clock::now();
    model.setSearchTerm(QString::fromLatin1(typed));
    clock.advance(ReviewModel::searchDelay);  // the pause itself is not work
    longest = std::max(longest, ms(std::chrono::steady_clock::now() - start));
  }
  const double typing = ms(std::chrono::steady_clock::now() - typingStart);
  const auto shown = list.rowCount();

  model.setFindMode(FindMode::custom());
  const auto patternStart = std::chrono::steady_clock::now();
  model.setCustomPattern(QStringLiteral("(a+)+$"));
  clock.advance(ReviewModel::searchDelay);
  const double pattern = ms(std::chrono::steady_clock::now() - patternStart);
  longest = std::max(longest, pattern);
  std::printf("%.1f %.1f %.1f %d %zu\n", typing, longest, pattern, shown, model.matches().size());
  return 0;
}
