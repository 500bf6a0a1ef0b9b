// The inventory over files made with pikepdf and qpdf: each hidden carrier is found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CorpusSupport.h"
#include "TempFolder.h"
#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Support/Tolerances.h"

namespace inventory_tests {

using namespace calverin::pdfreader;

namespace {

// Both statics are initialised on the first call. The folder comes first because the script writes
// into it, and its destructor runs at program exit, so returned paths stay usable throughout the
// tests.
const std::filesystem::path& fixtures() {
  // Made once per test program and removed when it ends.
  static const calverin::platform::testing::TempFolder dir;
  // If the script fails, the exception leaves this static uninitialised, so the next call runs the
  // script again instead of handing out an empty folder.
  static const bool made = [] {
    const std::string command = std::string("/usr/bin/python3 ") + CALVERIN_SOURCE_DIR +
                                "/tools/pdf-reader/make-inventory-fixtures.py " + dir.path().string();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("fixture script failed");
    return true;
  }();
  (void)made;
  return dir.path();
}

std::shared_ptr<const PDFFile> openFixture(const std::string& name) {
  return PDFFile::open(corpus::readFile((fixtures() / name).string()), {}, calverin::pdf::Limits::standard());
}

// Collects standard output only and ignores the exit status. A command that cannot be started
// gives an empty string, which then fails the caller's comparison.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  // fgets takes at most 255 characters at a time; longer lines are joined again by the appending
  // loop.
  char buf[256];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) ::pclose(p);
  return out;
}

}  // namespace

TEST(Inventory, FindsEachCarrier) {
  struct Case {
    const char* file;
    Carriers carriers;
    std::int64_t redactMarks;
  };
  // The whole Carriers value is compared, so a zero is a claim too: a carrier reported in the
  // wrong place fails the row. The labels.pdf row expects nothing at all.
  const std::vector<Case> cases = {
      {"scripts.pdf", {0, 0, 0, 6, 0, 0, 0}, 0}, {"attachments.pdf", {1, 0, 4, 0, 0, 0, 0}, 0},
      {"layers.pdf", {0, 0, 0, 0, 2, 0, 0}, 0},  {"annotations.pdf", {7, 0, 0, 1, 0, 0, 0}, 1},
      {"form.pdf", {0, 2, 0, 0, 0, 0, 0}, 0},    {"outline.pdf", {0, 0, 0, 0, 0, 5, 0}, 0},
      {"labels.pdf", {0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto f = openFixture(c.file);
    EXPECT_EQ(f->report().carriers, c.carriers) << f->report().canonicalText();
    EXPECT_EQ(f->report().foreignRedactMarks, c.redactMarks);
    EXPECT_TRUE(f->report().unreadable.empty()) << f->report().canonicalText();
    EXPECT_FALSE(f->report().divergenceRisk) << f->report().canonicalText();
  }
}

TEST(Inventory, FormFieldsXFAAndOutlineOnDemand) {
  auto form = openFixture("form.pdf");
  EXPECT_EQ(form->report().xfa, XFAKind::dynamicForm);
  auto fields = form->terminalFields();
  // Fatal, because the lines below index into the list. Full names join parent and child with a
  // dot, as in "person.name".
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].fullName, "person.name");
  EXPECT_EQ(fields[1].fullName, "person.agree");
  ASSERT_TRUE(fields[0].da.has_value());
  EXPECT_EQ(form->annotationDicts(0).size(), 3u);

  // The file pointer is a temporary that goes away after this statement; the nodes are held by
  // value and remain usable.
  auto outline = openFixture("outline.pdf")->outlineNodes();
  ASSERT_EQ(outline.size(), 5u);
  std::vector<std::string> titles;
  for (const auto& n : outline) titles.push_back(n.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Child A", "Child B", "Third"}));
  EXPECT_TRUE(outline[1].open);
  // The parent is an index into the same flat list, where children follow their parent: "Child A"
  // at 2 points to "Second" at 1.
  EXPECT_EQ(outline[2].parent, std::optional<std::size_t>(1));
}

TEST(Inventory, ClaimsAndPrivateKeys) {
  auto f = openFixture("claims.pdf");
  EXPECT_EQ(f->report().conformanceClaims, (std::set<Claim>{Claim::pdfA(2, "B")})) << f->report().canonicalText();
  // at() throws when the key is absent, so a missing key fails the test instead of reading as
  // zero.
  EXPECT_EQ(f->report().privateKeys.at("Calverin:Private"), 2);
}

TEST(Inventory, PageCountsAndLabelsAgreeWithQpdfAndPikepdf) {
  for (const char* name : {"labels.pdf", "outline.pdf", "form.pdf"}) {
    SCOPED_TRACE(name);
    const std::string path = (fixtures() / name).string();
    auto f = openFixture(name);
    // The command's output ends in a newline, so one is added to our count before comparing.
    EXPECT_EQ(std::to_string(f->pageCount()) + "\n", run("qpdf --show-npages " + path));
    std::string ours;
    for (const auto& p : f->pages()) {
      std::string text;
      // Rebuilds the label text from prefix, style and number. Only the styles handled here add a
      // number, and a roman numeral above 2 becomes "?", so a fixture using one needs this code
      // extended.
      if (p.label) {
        text = p.label->prefix.value_or("");
        if (p.label->style == PageLabel::Style::decimal) text += std::to_string(p.label->number);
        if (p.label->style == PageLabel::Style::lowerRoman)
          text += p.label->number == 1 ? "i" : p.label->number == 2 ? "ii" : "?";
      } else {
        // A page without a label shows its position counted from 1. The pointer difference gives
        // the index, so the third page yields 2 + 1 = 3.
        text = std::to_string(&p - f->pages().data() + 1);
      }
      ours += text + "\n";
    }
    // The script holds real line breaks because Python does not accept a for statement after a
    // semicolon on the same line.
    EXPECT_EQ(ours, run("/usr/bin/python3 -c \"import pikepdf,sys\npdf = pikepdf.open(sys.argv[1])\nfor p in "
                        "pdf.pages: print(p.label)\" " +
                        path));
  }
}

}  // namespace inventory_tests
