// Files encrypted by qpdf for every supported revision: they open with the user or the owner
// password, are refused without one, and decrypt to what qpdf reads from them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CorpusSupport.h"
#include "TempFolder.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "CalverinTestCorpora.h"

using namespace calverin;
using pdfreader::PasswordRole;

namespace {

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

struct Revision {
  std::string label;
  std::string options;
  int v;
  int r;
};

class QpdfEncrypted : public ::testing::TestWithParam<Revision> {
protected:
  void SetUp() override {
    CALVERIN_SKIP_WITHOUT_CORPORA();
    path_ = (dir_ / "enc,U=user,O=owner.pdf").string();
    const std::string source = std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/11-pages-with-labels.pdf";
    const std::string command = "qpdf --static-id " + GetParam().options + " --encrypt user owner " +
                                (GetParam().r == 2   ? "40"
                                 : GetParam().r <= 4 ? "128"
                                                     : "256") +
                                " " +
                                (GetParam().r == 3   ? "--use-aes=n "
                                 : GetParam().r == 4 ? "--use-aes=y "
                                                     : "") +
                                (GetParam().r == 5 ? "--force-R5 " : "") + "-- '" + source + "' '" + path_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bytes_ = corpus::readFile(path_);
  }

  std::shared_ptr<pdfreader::SourceReader> open(std::vector<std::string> passwords, pdf::Fuel& fuel) {
    std::vector<pdf::SecureBytes> candidates;
    for (const auto& p : passwords) candidates.push_back(pdf::secureCopy(pdf::bytesOf(p)));
    pdf::ToleranceCounter tolerances;
    return pdfreader::SourceReader::read(bytes_, candidates, pdf::Limits::standard(), fuel, tolerances);
  }

  calverin::platform::testing::TempFolder dir_;
  std::string path_;
  std::shared_ptr<const pdf::Bytes> bytes_;
};

TEST_P(QpdfEncrypted, RefusedWithoutTheRightPassword) {
  for (const auto& passwords : std::vector<std::vector<std::string>>{{}, {"wrong"}, {"User", "OWNER"}}) {
    pdf::Fuel fuel(pdf::Fuel::unbounded);
    try {
      open(passwords, fuel);
      FAIL() << "opened without the password";
    } catch (const pdf::PDFFailure& f) {
      EXPECT_EQ(f, pdf::PDFFailure::needsPassword(pdf::PasswordKind::open));
    }
  }
}

TEST_P(QpdfEncrypted, UserAndOwnerPasswordsOpenIt) {
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  auto asUser = open({"user"}, fuel);
  const auto& user = asUser->security().handler->facts();
  EXPECT_EQ(user.v, GetParam().v);
  EXPECT_EQ(user.r, GetParam().r);
  EXPECT_EQ(user.role, PasswordRole::user);
  EXPECT_EQ(user.openedBy, pdfreader::PasswordSource::candidate(0));
  EXPECT_EQ(user.ownerPassword, pdfreader::PasswordKnowledge::unknown);

  // The owner password wins even when the user password comes first.
  auto asOwner = open({"user", "owner"}, fuel);
  const auto& handler = *asOwner->security().handler;
  EXPECT_EQ(handler.facts().role, PasswordRole::owner);
  EXPECT_EQ(handler.facts().openedBy, pdfreader::PasswordSource::candidate(1));
  EXPECT_EQ(handler.facts().userPassword, pdfreader::PasswordKnowledge::known);
  if (GetParam().r <= 4) {
    ASSERT_TRUE(handler.recoveredUserPassword());
    EXPECT_EQ(handler.recoveredUserPassword()->bytes(), pdf::secureCopy(pdf::bytesOf("user")));
  } else {
    EXPECT_FALSE(handler.recoveredUserPassword());
  }
}

TEST_P(QpdfEncrypted, ObjectsAndStreamsMatchQpdf) {
  std::vector<pdf::SecureBytes> owner{pdf::secureCopy(pdf::bytesOf("owner"))};
  const corpus::Summary ours = corpus::summarise(bytes_, owner, true);
  ASSERT_EQ(ours.outcome, "opened");
  const std::string theirs =
      run("python3 '" + std::string(CALVERIN_SOURCE_DIR) + "/tools/pdf-reader/qpdf-signatures.py' '" + path_ + "'");
  std::string mine;
  for (const auto& line : ours.lines) mine += line + "\n";
  EXPECT_EQ(mine, theirs);

  // Decrypted and decoded stream data equals qpdf's.
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  auto reader = open({"owner"}, fuel);
  pdf::ToleranceCounter tolerances;
  int compared = 0;
  for (std::size_t i = 0; i < reader->store().count() && compared < 6; ++i) {
    const auto entry = reader->store().entryAt(i);
    const pdf::ObjRef ref{reader->store().numberAt(i), entry.referenceGeneration()};
    pdf::Node node = reader->node(ref, fuel, tolerances);
    const auto* stream = std::get_if<pdf::PDFStream>(&node);
    if (!stream) continue;
    const pdf::PDFObject* type = stream->dict.value(std::string_view("Type"));
    if (type && (type->isName("XRef") || type->isName("ObjStm"))) continue;
    auto data = reader->streamData(ref, pdf::StreamRole::other, fuel, tolerances);
    const std::string expected = run("qpdf --password=owner --show-object=" + std::to_string(ref.num) +
                                     " --filtered-stream-data '" + path_ + "'");
    EXPECT_EQ(std::string(data->begin(), data->end()), expected) << "object " << ref.num;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Revisions, QpdfEncrypted,
                         ::testing::Values(Revision{"R2", "--allow-weak-crypto", 1, 2},
                                           Revision{"R3", "--allow-weak-crypto", 2, 3}, Revision{"R4", "", 4, 4},
                                           Revision{"R4objstm", "--object-streams=generate", 4, 4},
                                           Revision{"R5", "", 5, 5}, Revision{"R6", "--object-streams=generate", 5, 6}),
                         [](const auto& info) { return info.param.label; });

}  // namespace

namespace {

// The catalog's Metadata stream of a corpus file, as this reader decodes it and as qpdf does.
void expectMetadataAsQpdf(const std::string& name, bool plain) {
  const std::string path = std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/" + name;
  auto bytes = corpus::readFile(path);
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  pdf::ToleranceCounter t;
  auto reader = pdfreader::SourceReader::read(bytes, {}, pdf::Limits::standard(), fuel, t);
  ASSERT_TRUE(reader->security().handler);
  EXPECT_EQ(reader->security().handler->facts().encryptMetadata, !plain);
  const pdf::PDFObject root = reader->resolve(*reader->trailer().value(std::string_view("Root")), fuel, t);
  auto metadata = reader->stream("Metadata", *root.asDict(), fuel, t);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(reader->security().plainMetadata.has_value(), plain);
  if (plain) {
    EXPECT_EQ(*reader->security().plainMetadata, metadata->first);
  }
  auto data = reader->streamData(metadata->first, pdf::StreamRole::xmp, fuel, t);
  const std::string expected =
      run("qpdf --show-object=" + std::to_string(metadata->first.num) + " --filtered-stream-data '" + path + "'");
  EXPECT_EQ(std::string(data->begin(), data->end()), expected);
  EXPECT_NE(expected.find("<?xpacket"), std::string::npos);
}

}  // namespace

TEST(EncryptMetadataTests, ClearMetadataIsReadWithoutDecryption) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  expectMetadataAsQpdf("V4-aes-clearmeta.pdf", true);
  expectMetadataAsQpdf("V4-clearmeta.pdf", true);
  expectMetadataAsQpdf("V4-aes.pdf", false);
}
