/*
 * Covers saving an unfinished review and picking it up again. A document is known by the hash of
 * its bytes, from which a salt in the secret store derives the record name; the snapshot is stored
 * under that name in a folder of its own. The tests follow this path through saving, loading and
 * deletion, and pin the JSON form of a snapshot, including which damage is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Review/DocumentResume.h"
#include "TempFolder.h"

using namespace calverin::kit;
using namespace calverin::platform;
namespace fs = std::filesystem;
using Snapshot = DocumentResume::Snapshot;
using Entry = DocumentResume::Entry;

namespace {

// The order of the members matters: resume is built from secrets and folder, and folder from
// scratch, so each has to be declared after what it uses. The secret store lives in memory and is
// shared with resume, so a test can take a secret away or make the store fail.
struct Fixture {
  calverin::platform::testing::TempFolder scratch;
  fs::path folder = scratch.path() / "resume";
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  DocumentResume resume{SealedStore::Environment{secrets, folder}};
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Snapshot sample() {
  Snapshot s;
  s.documentName = "contract.pdf";
  // The half second can be held exactly in binary, so the check of the written number can use
  // plain equality.
  s.savedAt = fromReferenceDateSeconds(800000000.5);
  s.profileID = "standard";
  s.profileVersion = 3;
  s.pageCount = 2;
  s.currentIndex = 1;
  s.categoryRules = std::map<std::string, ReviewRules::Action>{{"iban", ReviewRules::Action::leave}};
  // The first box has a negative width: x 0.5 with width -0.1 spans 0.4 to 0.5. Between them the
  // two entries fill in each optional field at least once, and one of them is decided.
  s.units = {{0,
              true,
              {Entry("personal_name", {0.5, 0.5, -0.1, 0.1}, Decision::approved, "Art. 5", false,
                     DecisionOrigin::reviewer, std::nullopt, Handling::pseudonymise, "Person A", std::nullopt)}},
             {1,
              false,
              {Entry("manual_redaction", {0, 0, 1, 1}, Decision::undecided, std::nullopt, true, std::nullopt, true,
                     std::nullopt, std::nullopt, std::vector<int>{0, 0})}}};
  return s;
}

}  // namespace

TEST(DocumentResume, HashAndRecordName) {
  Fixture f;
  const std::string hash = DocumentResume::documentHash(bytesOf("same bytes"));
  EXPECT_EQ(hash, DocumentResume::documentHash(bytesOf("same bytes")));
  EXPECT_NE(hash, DocumentResume::documentHash(bytesOf("same bytez")));
  EXPECT_EQ(hash.size(), 64u);
  const std::string id = f.resume.recordID(hash);
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The record name is not the document hash, so a file name does not reveal which document it
  // belongs to without the salt.
  EXPECT_NE(id, hash);
  EXPECT_EQ(f.resume.recordID(hash), id);
  // The salt is made once; deleting it makes every record name new.
  f.secrets->remove(DocumentResume::service, DocumentResume::saltAccount);
  EXPECT_NE(f.resume.recordID(hash), id);
  // With the store out of reach the salt cannot be read, so naming a record throws. Removing one
  // stays silent in the same state.
  f.secrets->makeUnavailable(true);
  EXPECT_THROW((void)f.resume.recordID(hash), ResumeError);
  EXPECT_NO_THROW(f.resume.remove(hash));
}

TEST(DocumentResume, SnapshotRoundTripAndJSONForm) {
  Fixture f;
  const Snapshot s = sample();
  const std::string hash = DocumentResume::documentHash(bytesOf("doc"));
  // A document with nothing saved gives an empty result, not an error.
  EXPECT_FALSE(f.resume.load(hash));
  f.resume.save(s, hash);
  EXPECT_EQ(f.resume.load(hash), s);
  EXPECT_EQ(f.resume.storedCount(), 1u);

  const nlohmann::json json = s;
  EXPECT_EQ(json.at("savedAt").get<double>(), 800000000.5);
  // The box is written in its normal form, with the left edge at 0.4 and a width of 0.1.
  EXPECT_EQ(json.at("units")[0].at("entries")[0].at("bounds"), (nlohmann::json{0.4, 0.5, 0.1, 0.1}));
  // Optional fields without a value are left out of the JSON, in the snapshot as well as in its
  // entries.
  EXPECT_FALSE(json.contains("handlingMode"));
  EXPECT_FALSE(json.at("units")[0].at("entries")[0].contains("marksText"));
  EXPECT_EQ(json.at("units")[0].at("entries")[0].at("origin"), "reviewer");
  EXPECT_EQ(json.at("categoryRules"), (nlohmann::json{{"iban", "leave"}}));

  auto damaged = json;
  // Stored names are case-sensitive: "Reviewer" is not "reviewer" and makes the whole snapshot
  // unreadable.
  damaged["units"][0]["entries"][0]["origin"] = "Reviewer";
  EXPECT_THROW((void)damaged.get<Snapshot>(), DecodingError);
  damaged = json;
  damaged.erase("pageCount");
  EXPECT_THROW((void)damaged.get<Snapshot>(), DecodingError);
  // A save date the clock cannot hold is refused, not converted into some other date.
  for (const double seconds : {1e300, -1e300, 9.0e9, -9.0e9}) {
    damaged = json;
    damaged["savedAt"] = seconds;
    EXPECT_THROW((void)damaged.get<Snapshot>(), DecodingError) << seconds;
  }
  damaged = json;
  damaged["handlingMode"] = "hybrid";
  damaged["units"][1]["entries"][0]["marksText"] = false;
  // Three numbers do not make a box. The snapshot still loads, and rect() returns an empty
  // rectangle for this entry.
  damaged["units"][1]["entries"][0]["bounds"] = {1, 2, 3};
  const auto read = damaged.get<Snapshot>();
  EXPECT_EQ(read.handlingMode, HandlingMode::hybrid);
  EXPECT_EQ(read.units[1].entries[0].marksText, false);
  EXPECT_EQ(read.units[1].entries[0].rect(), calverin::detect::Rect{});
}

TEST(DocumentResume, WorkWorthKeeping) {
  Snapshot s;
  s.units = {{0,
              true,
              {Entry("personal_name", {0, 0, 1, 1}, Decision::undecided, "Art. 5", false, DecisionOrigin::preapproved,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt)}}};
  // A page that was viewed, a suggested reason and a preapproved origin do not count as work while
  // the entry is undecided.
  EXPECT_FALSE(s.hasWork());
  EXPECT_EQ(s.decidedCount(), 0);
  s.handlingMode = HandlingMode::hybrid;
  EXPECT_TRUE(s.hasWork());
  // Resets the mode, so that the next check depends on the placeholder name alone.
  s.handlingMode.reset();
  s.units[0].entries[0].placeholderName = "A";
  EXPECT_TRUE(s.hasWork());
  // Of the two sample entries one is approved and the other undecided, which counts as 1.
  EXPECT_EQ(sample().decidedCount(), 1);
}

TEST(DocumentResume, RemoveAllKeepsTheSaltAndReceiptsTheRest) {
  Fixture f;
  // Deleting with nothing saved still gives a receipt. It counts 0 reviews but lists two items,
  // the key part and the file part.
  auto empty = f.resume.removeAll();
  EXPECT_EQ(empty.kind, DeletionReceipt::Kind::savedReviews);
  EXPECT_EQ(empty.count, 0);
  EXPECT_TRUE(empty.allDeleted());
  EXPECT_EQ(empty.items.size(), 2u);

  f.resume.save(sample(), DocumentResume::documentHash(bytesOf("one")));
  f.resume.save(sample(), DocumentResume::documentHash(bytesOf("two")));
  EXPECT_EQ(f.resume.storedFiles().size(), 2u);
  auto receipt = f.resume.removeAll();
  EXPECT_EQ(receipt.count, 2);
  EXPECT_TRUE(receipt.allDeleted());
  EXPECT_EQ(f.resume.storedCount(), 0u);
  // Saving had put a key beside the salt in the store. The key is gone, while the salt stays, so a
  // document keeps its record name.
  EXPECT_EQ(f.secrets->size(), 1u);  // only the salt
  EXPECT_TRUE(f.secrets->get(DocumentResume::service, DocumentResume::saltAccount));
  const std::string json = receipt.json();
  // The time of deletion differs from run to run, so the text is compared before and after it
  // instead of as a whole.
  EXPECT_EQ(json.rfind("{\"count\":2,\"deletedAt\":\"", 0), 0u) << json;
  EXPECT_NE(
      json.find(R"("items":[{"deleted":true,"part":"key"},{"deleted":true,"part":"file"}],"kind":"saved-reviews"})"),
      std::string::npos)
      << json;
  EXPECT_EQ(DeletionReceipt::fromJSON(json).count, 2);
}
