// The metadata kinds of image files, against what exiftool and pngcheck see in fixtures that
// exiftool itself wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <calverin/kit/Intake/ImageMetadata.h>

#include "TempFolder.h"
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>

using namespace calverin;
using namespace calverin::kit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The program's private folder, removed when it ends.
std::filesystem::path folder() {
  // Built on the first call and shared by the tests that run in this process, so a file name used
  // twice means the later test overwrites the earlier file. Names must differ wherever an earlier
  // file is still needed.
  static const platform::testing::TempFolder shared;
  return shared.path();
}

std::string run(const std::string& command) {
  std::string output;
  // Only the command's standard output comes back. The exit status is not looked at, so a tool
  // that is not installed shows up as an empty string, the same as a pipe that could not be
  // opened.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector rather than an error; the HEIC test relies
  // on this to notice that no file was written.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // tool is started on the path. An existing file is replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

platform::Image picture() {
  platform::Image image(64, 48, platform::Image::Format::rgbx8);
  image.fill(240, 230, 220);
  image.fillRect(8, 8, 20, 10, 30, 60, 90);
  return image;
}

// The kinds exiftool reports, in the order and spelling of the check.
std::vector<std::string> exiftoolKinds(const std::filesystem::path& file) {
  // `-G1` puts the specific group before the tag, as in `ExifIFD:ExposureTime`, and `-a` keeps
  // duplicate tags. Empty output is not valid JSON, so the parse throws and the test fails instead
  // of reporting no kinds.
  const auto listing = nlohmann::json::parse(run("exiftool -j -G1 -a '" + file.string() + "'"));
  std::set<std::string> seen;
  for (const auto& [key, value] : listing.at(0).items()) {
    (void)value;
    const auto colon = key.find(':');
    // Keys without a group, such as `SourceFile`, say nothing about metadata.
    if (colon == std::string::npos) continue;
    const std::string group = key.substr(0, colon), tag = key.substr(colon + 1);
    if (group == "GPS") seen.insert("gps");
    if (group == "IPTC") seen.insert("iptc");
    // Colour space and pixel size describe the picture itself, so they do not count as Exif on
    // their own. Tags in `IFD0`, such as Artist, match none of these groups and add no kind.
    if (group == "ExifIFD" && tag != "ColorSpace" && tag != "ExifImageWidth" && tag != "ExifImageHeight")
      seen.insert("exif");
    // A prefix test, because the specific group carries the XMP namespace: `XMP-dc:Creator`
    // arrives here as group `XMP-dc`.
    if (group.rfind("XMP", 0) == 0) seen.insert("xmp");
    // The PNG group also holds header fields such as the image width, so just these text keywords
    // count; otherwise a plain PNG would report `pngText`.
    if (group == "PNG" &&
        std::set<std::string>{"Comment", "Description", "Author", "Copyright", "Software", "Title"}.count(tag)) {
      seen.insert("pngText");
    }
  }
  // The set is sorted by name, which would put `exif` first. The tests compare vectors, where
  // order matters, so the kinds are copied out in the fixed order. `trailingBytes` is never among
  // them.
  std::vector<std::string> out;
  for (const char* kind : {"gps", "iptc", "exif", "xmp", "pngText"}) {
    if (seen.count(kind)) out.emplace_back(kind);
  }
  return out;
}

}  // namespace

TEST(ImageMetadata, KindsMatchExiftoolOnFixturesItWrote) {
  const auto dir = folder();
  const Bytes png = ImageWriter::encode({picture()}, ImageOutputFormat::png);
  const Bytes jpeg = MinimalPDFWriter::jpegData(picture());
  struct Case {
    std::string name;
    // Points at `png` or `jpeg` above, which outlive the table.
    const Bytes* base;
    std::string arguments;
    std::vector<std::string> kinds;
  };
  const std::vector<Case> cases{
      {"plain.png", &png, "", {}},
      {"plain.jpg", &jpeg, "", {}},
      {"gps.jpg", &jpeg, "-GPSLatitude=52.37 -GPSLatitudeRef=N", {"gps"}},
      {"creator.jpg", &jpeg, "-XMP-dc:Creator='Maria Jansen'", {"xmp"}},
      {"keywords.jpg", &jpeg, "-IPTC:Keywords=dossier", {"iptc"}},
      {"exposure.jpg", &jpeg, "-ExposureTime=1/100", {"exif"}},
      {"all.jpg",
       &jpeg,
       "-GPSLatitude=52.37 -GPSLatitudeRef=N -IPTC:Keywords=dossier -ExposureTime=1/100 -XMP-dc:Creator=M",
       {"gps", "iptc", "exif", "xmp"}},
      {"comment.png", &png, "-PNG:Comment='call me'", {"pngText"}},
      {"creator.png", &png, "-XMP-dc:Creator='Maria Jansen'", {"xmp"}},
      {"gps.png", &png, "-GPSLatitude=52.37 -GPSLatitudeRef=N", {"gps"}},
  };
  for (const auto& c : cases) {
    const auto path = dir / c.name;
    writeFile(path, *c.base);
    // The arguments go to the shell as they stand, so their own quotes group values with spaces.
    // The file is changed in place, and must be read again afterwards.
    if (!c.arguments.empty()) run("exiftool -q -overwrite_original " + c.arguments + " '" + path.string() + "'");
    const auto kinds = imageMetadataKinds(readFile(path), 0);
    // The fixed list is needed beside the comparison with exiftool: had the tags not been written,
    // both readers would agree on an empty list.
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(kinds, exiftoolKinds(path)) << c.name << " as exiftool sees it";
  }
}

TEST(ImageMetadata, TiffDirectoriesAsExiftoolAndTiffinfoSeeThem) {
  const auto dir = folder();
  // Two pages written by our own writer; exiftool adds its tags to the first directory only.
  const Bytes twoPages = ImageWriter::encode({picture(), picture()}, ImageOutputFormat::tiff);
  struct Case {
    std::string name;
    std::string arguments;
    std::vector<std::string> kinds;
  };
  const std::vector<Case> cases{
      {"plain.tif", "", {}},
      {"gps.tif", "-GPSLatitude=52.37 -GPSLatitudeRef=N", {"gps"}},
      {"keywords.tif", "-IPTC:Keywords=dossier", {"iptc"}},
      {"exposure.tif", "-ExposureTime=1/100", {"exif"}},
      {"creator.tif", "-XMP-dc:Creator='Maria Jansen'", {"xmp"}},
      {"all.tif",
       "-GPSLatitude=52.37 -GPSLatitudeRef=N -IPTC:Keywords=dossier -ExposureTime=1/100 -XMP-dc:Creator=M",
       {"gps", "iptc", "exif", "xmp"}},
  };
  for (const auto& c : cases) {
    const auto path = dir / c.name;
    writeFile(path, twoPages);
    if (!c.arguments.empty()) run("exiftool -q -overwrite_original " + c.arguments + " '" + path.string() + "'");
    // `grep -c` prints the count and a newline. Two directories must still be there after the
    // edit, or the check of page 1 below would prove nothing about a second page.
    ASSERT_EQ(run("tiffinfo '" + path.string() + "' | grep -c '^=== TIFF directory'"), "2\n") << c.name;
    const Bytes bytes = readFile(path);
    EXPECT_EQ(imageMetadataKinds(bytes, 0), c.kinds) << c.name;
    EXPECT_EQ(imageMetadataKinds(bytes, 0), exiftoolKinds(path)) << c.name << " as exiftool sees it";
    EXPECT_TRUE(imageMetadataKinds(bytes, 1).empty()) << c.name << ": the second page carries nothing";
    EXPECT_TRUE(imageMetadataKinds(bytes, 2).empty()) << c.name << ": no third page";
  }
  // A camera's TIFF from the shared corpus.
  for (const char* name : {"clean.tif", "dirty.tiff"}) {
    const auto path = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2" / name;
    // The corpus is optional; a missing file is skipped without failing.
    if (!std::filesystem::exists(path)) continue;
    EXPECT_EQ(imageMetadataKinds(readFile(path), 0), exiftoolKinds(path)) << name;
  }
  // Damaged directories give nothing and never throw: a cut file, and a first directory offset
  // pointing past the end.
  const Bytes all = readFile(dir / "all.tif");
  // A TIFF header takes 8 bytes, so 12 bytes keep it whole and cut the file just after it. The
  // file read here is the one the last case of the loop above left behind.
  EXPECT_TRUE(imageMetadataKinds(Bytes(all.begin(), all.begin() + 12), 0).empty());
  Bytes wild = all;
  // Bytes 4 to 7 hold the offset of the first directory. FF FF FF 7F reads as 0x7FFFFFFF in
  // little-endian order and 0xFFFFFF7F in big-endian order, both far beyond this small file.
  wild[4] = wild[5] = wild[6] = 0xFF;
  wild[7] = 0x7F;
  EXPECT_TRUE(imageMetadataKinds(wild, 0).empty());
}

TEST(ImageMetadata, BytesAfterTheEndAsPngcheckSeesThem) {
  const auto dir = folder();
  Bytes png = ImageWriter::encode({picture()}, ImageOutputFormat::png);
  const auto clean = dir / "clean.png";
  writeFile(clean, png);
  EXPECT_TRUE(imageMetadataKinds(png, 0).empty());
  EXPECT_EQ(run("pngcheck '" + clean.string() + "'").find("additional data"), std::string::npos);
  // Going through a string leaves out the literal's closing zero, so exactly 8 bytes are added.
  for (char c : std::string("appended")) png.push_back(static_cast<std::uint8_t>(c));
  const auto tail = dir / "tail.png";
  writeFile(tail, png);
  EXPECT_EQ(imageMetadataKinds(png, 0), std::vector<std::string>{"trailingBytes"});
  EXPECT_TRUE(imageMetadataKinds(png, 1).empty());  // no such image
  // Here the words must be present, which also shows that pngcheck ran; the clean file above needs
  // them absent.
  EXPECT_NE(run("pngcheck '" + tail.string() + "'").find("additional data after IEND"), std::string::npos);

  Bytes jpeg = MinimalPDFWriter::jpegData(picture());
  EXPECT_TRUE(imageMetadataKinds(jpeg, 0).empty());  // ends with FF D9
  // One zero byte after the end marker is enough to count as a tail.
  jpeg.push_back(0);
  EXPECT_EQ(imageMetadataKinds(jpeg, 0), std::vector<std::string>{"trailingBytes"});

  // TIFF files are not scanned for a tail; bytes that are no image give nothing.
  Bytes tiff = ImageWriter::encode({picture()}, ImageOutputFormat::tiff);
  tiff.push_back('x');
  EXPECT_TRUE(imageMetadataKinds(tiff, 0).empty());
  EXPECT_TRUE(imageMetadataKinds(Bytes{'n', 'o', 'p', 'e'}, 0).empty());
}

// A HEIC input keeps its Exif and XMP as items beside the picture; they are found as in a JPEG
// that carries the same tags.
TEST(ImageMetadata, HeicItemsAsExiftoolSeesThem) {
  const auto dir = folder();
  const auto png = dir / "heic-source.png";
  writeFile(png, ImageWriter::encode({picture()}, ImageOutputFormat::png));
  const auto plain = dir / "plain.heic";
  run("heif-enc -q 60 '" + png.string() + "' -o '" + plain.string() + "'");
  // Read once, before the loop, because the case named `plain` writes to this same path. Each case
  // then starts from these untouched bytes.
  const Bytes heic = readFile(plain);
  ASSERT_FALSE(heic.empty()) << "heif-enc could not write a HEIC file";
  const Bytes jpeg = MinimalPDFWriter::jpegData(picture());
  struct Case {
    std::string name;
    std::string arguments;
    std::vector<std::string> kinds;
  };
  // Artist adds no kind of its own, so the `gps-artist` case still expects `gps` alone.
  const std::vector<Case> cases{
      {"plain", "", {}},
      {"gps-artist", "-GPSLatitude=52.37 -GPSLatitudeRef=N -Artist='Maria Jansen'", {"gps"}},
      {"creator", "-XMP-dc:Creator='Maria Jansen'", {"xmp"}},
      {"all", "-GPSLatitude=52.37 -GPSLatitudeRef=N -ExposureTime=1/100 -XMP-dc:Creator=M", {"gps", "exif", "xmp"}},
  };
  for (const auto& c : cases) {
    const auto heicPath = dir / (c.name + ".heic");
    // The suffix keeps these files apart from the JPEG fixtures of the first test, which has a
    // `creator.jpg` in the same folder.
    const auto jpegPath = dir / (c.name + "-heic.jpg");
    writeFile(heicPath, heic);
    writeFile(jpegPath, jpeg);
    // Both files get identical arguments, so a difference in the last comparison of kinds comes
    // from the container and not from the tags.
    if (!c.arguments.empty()) {
      run("exiftool -q -overwrite_original " + c.arguments + " '" + heicPath.string() + "'");
      run("exiftool -q -overwrite_original " + c.arguments + " '" + jpegPath.string() + "'");
    }
    const auto kinds = imageMetadataKinds(readFile(heicPath), 0);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(kinds, exiftoolKinds(heicPath)) << c.name << " as exiftool sees it";
    EXPECT_EQ(kinds, imageMetadataKinds(readFile(jpegPath), 0)) << c.name << " against the same tags in a JPEG";
    EXPECT_TRUE(imageMetadataKinds(readFile(heicPath), 1).empty()) << c.name << ": there is no second image";
  }
}
