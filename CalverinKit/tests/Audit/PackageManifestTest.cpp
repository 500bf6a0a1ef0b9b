/*
 * Fills temporary package folders, builds their SHA-256 manifests and compares the text, then lets
 * the real sha256sum verify a written one. The first test covers line order, escaped names,
 * duplicates and taken manifest names. The second covers an empty list, a folder reached through a
 * link, and paths that do not belong to the package and must stop the write before anything is
 * left behind.
 */
#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Audit/PackageManifest.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(PackageManifestTest, SortedLinesThatSha256sumAccepts) {
  TempDir dir;
  const fs::path package = dir.path / "package";
  fs::create_directories(package / "sub folder");
  writeFile(package / "a.txt", "a");
  writeFile(package / "B.txt", "b");
  writeFile(package / "sub folder" / "c.pdf", "%PDF");
  // A backslash or line feed in a name would break the one-line format. sha256sum's convention is
  // to escape it and to start the line with a backslash, which the expected text for this file
  // shows.
  writeFile(package / "odd\\name.txt", "x");
  writeFile(package / "two\nlines.txt", "y");
  // The list is unsorted and names a.txt twice, so sorting and the handling of duplicates are both
  // exercised.
  const std::vector<fs::path> files{package / "a.txt",         package / "sub folder" / "c.pdf", package / "B.txt",
                                    package / "odd\\name.txt", package / "two\nlines.txt",       package / "a.txt"};
  const std::string text = PackageManifest::text(files, package);
  // A search from the back limited to position 0 is a prefix test: B.txt has to be the very first
  // line.
  EXPECT_EQ(text.rfind("3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d  B.txt\n", 0), 0u);
  EXPECT_NE(text.find("\\2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881  odd\\\\name.txt\n"),
            std::string::npos);
  EXPECT_NE(text.find("  two\\nlines.txt\n"), std::string::npos);
  // Scalar order: "B" before "a"; the duplicate gives two identical lines.
  const auto b = text.find("  B.txt\n"), a = text.find("  a.txt\n");
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(b, a);
  EXPECT_NE(text.find("  a.txt\n", a + 1), std::string::npos);
  EXPECT_NE(text.find("  sub folder/c.pdf\n"), std::string::npos);

  const fs::path manifest = PackageManifest::write(files, package, "batch");
  EXPECT_EQ(manifest.filename(), "batch.sha256");
  EXPECT_EQ(readFile(manifest), text);
  // The names are relative to the package, so the tool has to run inside it. With --strict a badly
  // formed line fails too, not only a wrong hash.
  const auto check = run("cd " + quoted(package) + " && sha256sum -c --strict batch.sha256");
  EXPECT_EQ(check.status, 0) << check.output;

  // A taken name is left alone; a changed file fails the check.
  const fs::path second = PackageManifest::write(files, package, "batch");
  EXPECT_EQ(second.filename(), "batch 2.sha256");
  EXPECT_EQ(readFile(manifest), text);
  writeFile(package / "B.txt", "changed");
  EXPECT_NE(run("cd " + quoted(package) + " && sha256sum -c --quiet batch.sha256").status, 0);
}

TEST(PackageManifestTest, EmptyListsLinksAndStrangers) {
  TempDir dir;
  // The folder's name looks like a file's. Used as the manifest's name below, it keeps ".pdf" and
  // gains ".sha256" behind it.
  const fs::path package = dir.path / "report.pdf";
  fs::create_directories(package);
  // With no files the text is a single line feed, not an empty string.
  EXPECT_EQ(PackageManifest::text({}, package), "\n");
  writeFile(package / "r.json", "{}");
  writeFile(dir.path / "outside.txt", "no");

  // The folder reached through a link: both sides are resolved before they are compared.
  fs::create_directory_symlink(package, dir.path / "link");
  const std::vector<fs::path> viaLink{dir.path / "link" / "r.json"};
  EXPECT_NE(PackageManifest::text(viaLink, package).find("  r.json\n"), std::string::npos);
  EXPECT_EQ(PackageManifest::write(viaLink, package, "report.pdf").filename(), "report.pdf.sha256");

  // A file outside the folder, the folder itself and a missing file are refused alike, and the
  // error names the culprit. The valid r.json listed before each of them does not lead to a
  // partial manifest.
  for (const fs::path& stranger : {dir.path / "outside.txt", package, package / "missing.txt"}) {
    const std::vector<fs::path> files{package / "r.json", stranger};
    try {
      PackageManifest::write(files, package, "other");
      FAIL() << stranger;
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.path1(), stranger);
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(fs::exists(package / "other.sha256"));
  }
  // Only the manifest written above and the package's file are in the folder: no pending file left.
  EXPECT_EQ(std::distance(fs::directory_iterator(package), fs::directory_iterator{}), 2);
}

}  // namespace
}  // namespace calverin::kit
