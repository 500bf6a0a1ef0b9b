// What mat2 still reports in cleaned outputs. Every key it may name is listed
// here with the reason it stays; anything else is a leftover the cleaning
// should have removed.

#include "RunSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include "CalverinTestCorpora.h"

using namespace rezitest;

namespace {

// Keys mat2 reports that the cleaning keeps on purpose.
const std::set<std::string> justified = {
    // The ZIP writer records every entry as made on an MS-DOS host, the same
    // for every file; mat2 calls any host but Unix "Weird".
    "create_system",
    // Application properties other than company, manager, template, editing
    // time, hyperlink base and part names: the program's name and version,
    // document statistics and layout flags. They describe the software and the
    // visible text, not a person.
    "Application",
    "AppVersion",
    "Characters",
    "CharactersWithSpaces",
    "Lines",
    "Pages",
    "Paragraphs",
    "Words",
    "DocSecurity",
    "HyperlinksChanged",
    "LinksUpToDate",
    "ScaleCrop",
    "SharedDoc",
    // Picture chunks needed to draw the picture at its size and transparency.
    "PixelUnits",
    "PixelsPerUnitX",
    "PixelsPerUnitY",
    "TransparentColor",
};

}  // namespace

TEST(Clean, Mat2FindsNothingTheCleaningRemoves) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  if (std::system("command -v mat2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "mat2 is not installed";
  TempFolder folder;
  const std::vector<std::string> names{"dirty.docx", "comment.docx", "dirty_with_nsid.docx", "revision.docx",
                                       "dirty.odt",  "revision.odt", "dangling_rels.xlsx"};
  std::vector<std::string> words{"clean"};
  for (const auto& name : names) {
    const fs::path target = folder.path() / "in" / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(corpus(name), target);
    words.push_back(target.string());
  }
  for (const char* w : {"--out", "out", "--strict", "--tracked-changes", "accept"}) words.emplace_back(w);
  const auto result = run(words, folder.path());
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  for (const auto& name : names) {
    const fs::path output = folder.path() / "out" / name;
    ASSERT_TRUE(fs::exists(output)) << name;
    const fs::path listing = folder.path() / (name + ".mat2");
    const std::string command = "mat2 --show '" + output.string() + "' > '" + listing.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    std::istringstream lines(slurp(listing));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("Metadata for") != std::string::npos) continue;
      const auto colon = line.find(':');
      ASSERT_NE(colon, std::string::npos) << name << ": " << line;
      std::string key = line.substr(0, colon);
      key.erase(0, key.find_first_not_of(' '));
      EXPECT_TRUE(justified.count(key)) << name << " still carries " << line;
    }
  }
}
