#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/FileWriter.h"
#include "calverin/platform/SpooledBytes.h"
#include "TempFolder.h"

using namespace calverin::platform;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> sample(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 7;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  return bytes;
}

std::size_t entryCount(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::vector<std::uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Bytes spooled into a file read back the same every way they are read (mapped, copied, streamed
// into a pending file, hashed), also after the mapped pages were let go, and like the same bytes
// held in memory; the file never has a name in its folder.
TEST(SpooledBytesTest, ReadBackTheSameEveryWayAndLeaveNoName) {
  TempFolder tmp;
  // Sizes around the writer's own buffer: empty, small, written in pieces, one write larger than it.
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const auto bytes = sample(size);
    SpoolWriter writer(tmp.path());
    std::size_t at = 0;
    for (const std::size_t piece : {std::size_t{3}, std::size_t{700'000}, std::size_t{1} << 21}) {
      const std::size_t n = std::min(piece, size - at);
      writer.write(std::span<const std::uint8_t>(bytes.data() + at, n));
      at += n;
    }
    writer.write(std::span<const std::uint8_t>(bytes.data() + at, size - at));
    EXPECT_EQ(writer.size(), size);
    const SpooledBytes spooled = writer.finish();
    EXPECT_EQ(entryCount(tmp.path()), 0u);
    EXPECT_TRUE(spooled.inFile());
    EXPECT_EQ(spooled.size(), size);
    EXPECT_TRUE(spooled == bytes);
    EXPECT_EQ(spooled.copy(), bytes);
    EXPECT_EQ(spooled.sha256(), crypto::sha256(bytes));
    spooled.releasePages();
    EXPECT_TRUE(std::equal(spooled.begin(), spooled.end(), bytes.begin(), bytes.end()));
    EXPECT_TRUE(spooled == SpooledBytes(bytes));
    EXPECT_EQ(SpooledBytes(bytes).sha256(), spooled.sha256());
    EXPECT_EQ(spooled.memory(), nullptr);
    ASSERT_NE(SpooledBytes(bytes).memory(), nullptr);
    EXPECT_EQ(*SpooledBytes(bytes).memory(), bytes);

    {
      PendingFile pending(tmp / "out.bin", 0644);
      pending.write(spooled);
      pending.commit();
    }
    EXPECT_EQ(readAll(tmp / "out.bin"), bytes);
    fs::remove(tmp / "out.bin");
  }
  // A copy shares the file, which goes with the last of them.
  SpooledBytes kept;
  {
    SpoolWriter writer(tmp.path());
    writer.write(std::string_view("shared"));
    const SpooledBytes first = writer.finish();
    kept = first;
  }
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "shared");
  EXPECT_FALSE(kept == SpooledBytes(std::vector<std::uint8_t>{'s', 'h', 'a', 'r', 'e', 'D'}));
  EXPECT_EQ(entryCount(tmp.path()), 0u);
}

// An output waits in its own folder, or while that is not made yet in the nearest one above it.
TEST(SpooledBytesTest, AnOutputWaitsInTheNearestFolderThatIsMade) {
  TempFolder tmp;
  fs::create_directories(tmp / "Out");
  std::ofstream(tmp / "Out" / "file") << "x";
  const struct {
    fs::path folder, waitsIn;
  } cases[] = {
      {tmp / "Out", tmp / "Out"},
      {tmp / "Out" / "Calverin Exports", tmp / "Out"},
      {tmp / "Out" / "a" / "b" / "c", tmp / "Out"},
      {tmp / "Out" / "file" / "under", tmp / "Out"},
      {fs::path("/"), fs::path("/")},
      {fs::path(), fs::path(".")},
  };
  for (const auto& c : cases) EXPECT_EQ(SpoolWriter::folderFor(c.folder), c.waitsIn) << c.folder;
  EXPECT_FALSE(fs::exists(tmp / "Out" / "a"));
}

// A folder the bytes cannot be held in is said at once, as a file error.
TEST(SpooledBytesTest, AFolderThatCannotHoldThemIsRefused) {
  TempFolder tmp;
  try {
    SpoolWriter writer(tmp / "missing");
    FAIL() << "spooled into a missing folder";
  } catch (const FileWriteError& error) {
    EXPECT_EQ(error.kind(), FileWriteError::Kind::folderUnavailable);
  }
}
