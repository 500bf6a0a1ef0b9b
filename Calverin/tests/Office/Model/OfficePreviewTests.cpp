// The Original view's pictures: a Word file's pages drawn by the installed office suite from a
// private copy (nothing left behind, the original and its folder untouched), the preview an iWork
// package carries, and a suite that hangs or refuses: it is stopped, and the package's own
// preview, or nothing, is shown instead.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../../Common/Model/SpinUntil.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Office/Model/OfficePreview.h"

namespace calverin::app {
namespace office_preview_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Dark pixels on a drawn page: something was drawn, not just a white sheet.
std::size_t inked(const platform::Image& image) {
  const platform::Image rgbx = image.converted(platform::Image::Format::rgbx8);
  std::size_t dark = 0;
  for (int y = 0; y < rgbx.height(); ++y) {
    const std::uint8_t* row = rgbx.row(y);
    for (int x = 0; x < rgbx.width(); ++x)
      if (row[x * 4] < 100 && row[x * 4 + 1] < 100 && row[x * 4 + 2] < 100) ++dark;
  }
  return dark;
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  return out;
}

struct Folder {
  testing::TempFolder dir;
  fs::path runtime = dir.path / "runtime";
  std::string before;
  Folder() {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) before = old;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~Folder() {
    if (before.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  }
  fs::path script(const std::string& name, const std::string& body) const {
    const fs::path path = dir.path / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
};

TEST(OfficePreview, AWordFilesPagesAreDrawnFromAPrivateCopy) {
  const auto suite = OfficePreview::installedConverter();
  if (!suite) GTEST_SKIP() << "no office suite installed";
  Folder f;
  const fs::path in = f.dir.path / "In";
  fs::create_directories(in);
  const fs::path docx = in / "Two pages.docx";
  const auto made =
      run("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); d.add_heading('Memo for Ann', 0); "
          "d.add_page_break(); d.add_paragraph('Second page'); d.save(sys.argv[1])\" " +
          quoted(docx));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string original = testing::readFile(docx);

  OfficePreview::Options options;
  options.pageWidth = 600;
  const auto preview = OfficePreview::make(docx, options);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->source, OfficePreview::Source::drawnPages);
  ASSERT_EQ(preview->pages.size(), 2u);
  EXPECT_EQ(preview->totalPages, 2);
  for (const auto& page : preview->pages) {
    EXPECT_EQ(page->width(), 600);
    EXPECT_GT(page->height(), page->width());  // an upright page
  }
  EXPECT_GT(inked(*preview->pages[0]), 500u);
  // The original is as it was, nothing joined it in its folder, and the suite's folder is gone.
  EXPECT_EQ(testing::readFile(docx), original);
  EXPECT_EQ(entries(in), std::vector<fs::path>{"Two pages.docx"});
  EXPECT_TRUE(entries(f.runtime).empty());
}

TEST(OfficePreview, AnIWorkPackageShowsThePreviewItCarries) {
  Folder f;
  const fs::path pages = f.dir.path / "Letter.pages";
  const auto made =
      run("/usr/bin/python3 -c \"import io,sys,zipfile; from PIL import Image; "
          "b=io.BytesIO(); Image.new('RGB',(300,420),(20,20,20)).save(b,'JPEG'); "
          "z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('Index/Document.iwa',b'x'); "
          "z.writestr('preview.jpg',b.getvalue()); z.close()\" " +
          quoted(pages));
  ASSERT_EQ(made.status, 0) << made.output;
  // Pages files are never given to the suite, even when one is named.
  OfficePreview::Options options;
  options.converter = f.script("suite", "touch " + quoted(f.dir.path / "ran") + "\nexit 1\n");
  const auto preview = OfficePreview::make(pages, options);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->source, OfficePreview::Source::packagePreview);
  ASSERT_EQ(preview->pages.size(), 1u);
  EXPECT_EQ(preview->pages[0]->width(), 300);
  EXPECT_EQ(preview->pages[0]->height(), 420);
  EXPECT_FALSE(fs::exists(f.dir.path / "ran"));
}

TEST(OfficePreview, ASuiteThatHangsIsStoppedAndTheThumbnailIsShown) {
  Folder f;
  // An OpenDocument text with a thumbnail of its own and nothing the suite would finish.
  const fs::path odt = f.dir.path / "Minutes.odt";
  const auto made =
      run("/usr/bin/python3 -c \"import io,sys,zipfile; from PIL import Image; "
          "b=io.BytesIO(); Image.new('RGB',(128,181),(0,0,0)).save(b,'PNG'); "
          "z=zipfile.ZipFile(sys.argv[1],'w'); "
          "z.writestr('mimetype','application/vnd.oasis.opendocument.text'); "
          "z.writestr('Thumbnails/thumbnail.png',b.getvalue()); z.close()\" " +
          quoted(odt));
  ASSERT_EQ(made.status, 0) << made.output;
  const fs::path pidFile = f.dir.path / "pid";
  OfficePreview::Options options;
  options.converter = f.script("suite", "echo $$ > " + quoted(pidFile) + "\nexec sleep 1000\n");
  options.deadline = std::chrono::milliseconds(500);
  const auto started = std::chrono::steady_clock::now();
  const auto preview = OfficePreview::make(odt, options);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->source, OfficePreview::Source::packagePreview);
  ASSERT_EQ(preview->pages.size(), 1u);
  EXPECT_EQ(preview->pages[0]->width(), 128);
  // The hung suite was killed and reaped, and its folder removed.
  ASSERT_TRUE(fs::exists(pidFile));
  const pid_t pid = std::stoi(testing::readFile(pidFile));
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(entries(f.runtime).empty());

  // A stop ends the wait at once and gives nothing.
  std::stop_source stop;
  options.deadline = std::chrono::minutes(5);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  EXPECT_FALSE(OfficePreview::make(odt, options, stop.get_token()));
  stopper.join();
  EXPECT_TRUE(entries(f.runtime).empty());
}

// Whether a process has ended (a zombie nobody reaps counts as ended).
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The app killed while the suite draws a file's pages: the suite goes with it, and the copy of the
// document it left in the runtime folder is removed when the app starts again, while the folder of
// an app still drawing stays.
TEST(OfficePreview, TheSuiteEndsWithTheAppAndWhatItLeftIsRemovedAtTheNextStart) {
  Folder f;
  const fs::path docx = f.dir.path / "Contract.docx";
  testing::writeFile(docx, "PK not really a package");
  const fs::path pidFile = f.dir.path / "pid";
  OfficePreview::Options options;
  options.converter = f.script("suite", "echo $$ > " + quoted(pidFile) + ".new && mv " + quoted(pidFile) + ".new " +
                                            quoted(pidFile) + "\nexec sleep 1000\n");
  options.deadline = std::chrono::minutes(10);
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  if (app == 0) {
    (void)OfficePreview::make(docx, options);
    ::_exit(0);
  }
  ASSERT_TRUE(testing::spinUntil([&] { return fs::exists(pidFile); }, 60));
  const pid_t suite = std::stoi(testing::readFile(pidFile));
  ASSERT_EQ(entries(f.runtime).size(), 1u);
  const fs::path left = f.runtime / entries(f.runtime).front();
  EXPECT_TRUE(fs::exists(left / "document.docx"));
  ::kill(app, SIGKILL);
  ::waitpid(app, nullptr, 0);
  EXPECT_TRUE(testing::spinUntil([&] { return ended(suite); }, 60)) << "the suite outlived the app";
  if (!ended(suite)) ::kill(suite, SIGKILL);

  // This process drawing another file at the same time: its folder is in use and stays.
  fs::remove(pidFile);
  std::stop_source stop;
  std::thread drawing([&] { (void)OfficePreview::make(docx, options, stop.get_token()); });
  ASSERT_TRUE(testing::spinUntil([&] { return fs::exists(pidFile); }, 60));
  ASSERT_EQ(entries(f.runtime).size(), 2u);
  EXPECT_EQ(OfficePreview::removeLeftovers(), 1);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(entries(f.runtime).size(), 1u);
  stop.request_stop();
  drawing.join();
  EXPECT_TRUE(entries(f.runtime).empty());
  EXPECT_EQ(OfficePreview::removeLeftovers(), 0);
}

TEST(OfficePreview, NoSuiteAndNoPreviewGiveNothingAndTheCacheSaysSo) {
  Folder f;
  const fs::path docx = f.dir.path / "Plain.docx";
  // python-docx's template carries a thumbnail; this file goes without.
  const auto made =
      run("/usr/bin/python3 -c \"import docx,io,sys,zipfile; d=docx.Document(); d.add_paragraph('x'); "
          "b=io.BytesIO(); d.save(b); src=zipfile.ZipFile(b); out=zipfile.ZipFile(sys.argv[1],'w'); "
          "[out.writestr(i, src.read(i)) for i in src.infolist() if 'thumbnail' not in i.filename]; "
          "out.close()\" " +
          quoted(docx));
  ASSERT_EQ(made.status, 0) << made.output;
  OfficePreview::Options options;
  options.converter = fs::path();  // drawing turned off
  EXPECT_FALSE(OfficePreview::make(docx, options));

  OfficePreviews previews(options);
  const auto id = platform::Uuid::random();
  std::vector<platform::Uuid> ready;
  QObject::connect(&previews, &OfficePreviews::ready, [&](const platform::Uuid& which) { ready.push_back(which); });
  previews.request(id, docx);
  EXPECT_TRUE(previews.isMaking(id));
  ASSERT_TRUE(testing::spinUntil([&] { return !ready.empty(); }));
  EXPECT_EQ(ready, std::vector<platform::Uuid>{id});
  EXPECT_TRUE(previews.isDone(id));
  EXPECT_EQ(previews.preview(id), nullptr);
  previews.request(id, docx);  // made once
  EXPECT_FALSE(previews.isMaking(id));
  // A file that left the list is forgotten; one still listed is kept.
  const auto other = platform::Uuid::random();
  previews.request(other, docx);
  ASSERT_TRUE(testing::spinUntil([&] { return previews.isDone(other); }));
  previews.retain({other});
  EXPECT_FALSE(previews.isDone(id));
  EXPECT_TRUE(previews.isDone(other));
}

}  // namespace
}  // namespace office_preview_tests
}  // namespace calverin::app
