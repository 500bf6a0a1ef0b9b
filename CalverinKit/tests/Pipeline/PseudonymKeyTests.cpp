/*
 * Seals pseudonym assignments under a passphrase, opens them again, and keeps the sealed bytes as
 * files in a scratch folder. The sealing tests share one list of assignments and check which kind
 * of error each bad input raises; the store test writes arbitrary single bytes, since saving and
 * listing don't depend on a valid seal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "calverin/kit/Pipeline/PseudonymKey.h"
#include "calverin/platform/PassphraseSeal.h"
#include "TempFolder.h"

namespace pseudonym_key_tests {

using namespace calverin::kit;
using namespace calverin::platform;
namespace fs = std::filesystem;
using Kind = PseudonymError::Kind;

namespace {

const std::vector<Pseudonyms::Assignment> kAssignments{
    {"(PERSON-1)", "personal_name", "Jane Doe", {"JANE DOE", "Jane Doe"}},
    {"(CLIENT)", "organisation_name", "Acme", {"Acme"}}};

// ADD_FAILURE is used because gtest's ASSERT macros can't be used in a function that returns a
// value. The kind returned after it only completes the function; no test here expects sealFailed.
// Exceptions of another type pass through to gtest.
Kind failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const PseudonymError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no PseudonymError";
  return Kind::sealFailed;
}

// The scratch member must stay above path, whose initialiser reads it. The keys subfolder is not
// created here, so the store first meets a folder that doesn't exist.
struct Folder {
  calverin::platform::testing::TempFolder scratch;
  fs::path path = scratch.path() / "keys";
};

void setTime(const fs::path& path, std::time_t when) {
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

}  // namespace

TEST(PseudonymKey, SealsAndOpensWithAndWithoutPlaces) {
  const std::string passphrase = "correct horse battery";
  const Bytes plain = PseudonymKey::seal(kAssignments, {}, passphrase);
  const auto envelope = nlohmann::json::parse(plain.begin(), plain.end());
  EXPECT_FALSE(envelope.contains("kind"));
  EXPECT_EQ(envelope.at("iterations"), 600000);
  // Without places the sealed content is a bare JSON array with the label as first key; the 22
  // characters compared end at the label's closing quote.
  const Bytes inner = PassphraseSeal::open(plain, passphrase, std::nullopt);
  EXPECT_EQ(std::string(inner.begin(), inner.end()).substr(0, 22), R"j([{"label":"(PERSON-1)")j");
  const auto opened = PseudonymKey::open(plain, passphrase);
  EXPECT_EQ(opened.assignments, kAssignments);
  EXPECT_TRUE(opened.places.empty());

  // Four bytes are enough for the picture, as the round trip compares bytes and never decodes
  // them.
  const std::vector<PseudonymKey::Place> places{
      {"sha256:" + std::string(64, 'a'), 2, {0.1, 0.2, 0.3, 0.04}, {0x89, 'P', 'N', 'G'}}};
  const Bytes withPlaces = PseudonymKey::seal(kAssignments, places, passphrase);
  const auto both = PseudonymKey::open(withPlaces, passphrase);
  EXPECT_EQ(both.places, places);
  EXPECT_EQ(both.assignments, kAssignments);

  EXPECT_EQ(failure([&] { (void)PseudonymKey::open(plain, "another passphrase"); }), Kind::wrongPassphrase);
  EXPECT_EQ(failure([&] { (void)PseudonymKey::open(Bytes{'{', '}'}, passphrase); }), Kind::notAKeyFile);
  EXPECT_EQ(failure([&] { (void)PseudonymKey::open(Bytes(plain.begin(), plain.begin() + 40), passphrase); }),
            Kind::notAKeyFile);
  // Sealed under the right passphrase but with a kind of its own, so the refusal comes as
  // notAKeyFile and not as wrongPassphrase.
  const Bytes mapping = PassphraseSeal::seal(Bytes{'[', ']'}, passphrase, std::string("office-mapping"));
  EXPECT_EQ(failure([&] { (void)PseudonymKey::open(mapping, passphrase); }), Kind::notAKeyFile);
}

TEST(PseudonymKey, PassphraseLengthInCharacters) {
  EXPECT_EQ(failure([] { (void)PseudonymKey::seal(kAssignments, {}, "elevenchars"); }), Kind::passphraseTooShort);
  // Eleven letters and one letter with a combining accent: twelve characters.
  EXPECT_NO_THROW((void)PseudonymKey::seal(kAssignments, {},
                                           "elevenchars"
                                           "e\u0301"));
}

TEST(PseudonymKeyStore, SavesWithoutReplacingListsNewestFirstAndDeletes) {
  Folder folder;
  const PseudonymKeyStore store(folder.path);
  EXPECT_TRUE(store.keys().empty());
  const auto first = store.save(Bytes{1}, "Report");
  const auto second = store.save(Bytes{2}, "Report");
  EXPECT_EQ(first.filename(), "Report.pseudonym-key.json");
  EXPECT_EQ(second.filename(), "Report.pseudonym-key 2.json");
  struct stat info {};
  ASSERT_EQ(::stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Times are set by hand because two saves in quick succession could carry the same one; the
  // second file is made 100 seconds newer and must be listed first.
  setTime(first, 1000000000);
  setTime(second, 1000000100);
  // Neither file may be listed: one lacks the key suffix, the other differs from it only in letter
  // case.
  std::ofstream(folder.path / "notes.json") << "{}";
  std::ofstream(folder.path / "Other.pseudonym-key.JSON") << "{}";
  auto keys = store.keys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].url, second);
  EXPECT_EQ(keys[0].name, "Report");
  EXPECT_EQ(keys[1].name, "Report");

  // Both get the same time, later than the two reports, so they lead the list and the tie puts B
  // before A.
  const auto a = store.save(Bytes{3}, "A"), b = store.save(Bytes{4}, "B");
  setTime(a, 2000000000);
  setTime(b, 2000000000);
  keys = store.keys();
  EXPECT_EQ(keys[0].name, "B");
  EXPECT_EQ(keys[1].name, "A");

  const auto receipt = store.remove(keys[0]);
  EXPECT_EQ(receipt.kind, DeletionReceipt::Kind::pseudonymKey);
  EXPECT_FALSE(receipt.count);
  EXPECT_TRUE(receipt.allDeleted());
  EXPECT_TRUE(store.remove(keys[0]).allDeleted());  // already gone
  EXPECT_THROW((void)store.save(Bytes{5}, "../escape"), std::invalid_argument);
}

}  // namespace pseudonym_key_tests
