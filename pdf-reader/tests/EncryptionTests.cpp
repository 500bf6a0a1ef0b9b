// Files encrypted by qpdf for every supported revision: they open with the user or the owner
// password, are refused without one, and decrypt to what qpdf reads from them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CorpusSupport.h"
#include "PdfBuilder.h"
#include "TempFolder.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/StandardSecurity.h"
#include "CalverinTestCorpora.h"

using namespace calverin;
using pdfreader::PasswordRole;

namespace {

// Returns what the command writes to standard output, or an empty string if the pipe can't be
// opened. The exit status is dropped, so callers judge by the text. The pipe's deleter waits for
// the child.
std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

// label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. r picks the key length and cipher flags, and v and r are also what the reader must
// report.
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
    // The file name spells out both passwords. The signature script run later gets this path and
    // no separate password.
    path_ = (dir_ / "enc,U=user,O=owner.pdf").string();
    const std::string source = std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/11-pages-with-labels.pdf";
    // Key length follows from the revision: 40 bits for 2, 128 for 3 and 4, 256 above. At 128 bits
    // the AES flag decides between 3 (off) and 4 (on), and 256 gives 6 unless --force-R5 is added.
    // For R4 the encryption part reads --encrypt user owner 128 --use-aes=y --.
    const std::string command = "qpdf --static-id " + GetParam().options + " --encrypt user owner " +
                                (GetParam().r == 2   ? "40"
                                 : GetParam().r <= 4 ? "128"
                                                     : "256") +
                                " " +
                                (GetParam().r == 3   ? "--use-aes=n "
                                 : GetParam().r == 4 ? "--use-aes=y "
                                                     : "") +
                                (GetParam().r == 5 ? "--force-R5 " : "") + "-- '" + source + "' '" + path_ + "'";
    // A fatal failure here keeps the test body from running without bytes_.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bytes_ = corpus::readFile(path_);
  }

  // The order of passwords matters: a position in this list is what PasswordSource::candidate
  // reports.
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
  // No password, a wrong one, and both right ones in the wrong case must fail alike, so case
  // counts.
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
  // Up to revision 4 the O entry holds the user password encrypted under a key made from the owner
  // password, so the owner can recover it. Revisions 5 and 6 store hashes instead; there the user
  // password is known because it was among the candidates.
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
  // Stops after six compared streams. Objects that aren't streams, and XRef and ObjStm streams,
  // which carry file structure, don't use up a place.
  for (std::size_t i = 0; i < reader->store().count() && compared < 6; ++i) {
    const auto entry = reader->store().entryAt(i);
    const pdf::ObjRef ref{reader->store().numberAt(i), entry.referenceGeneration()};
    pdf::Node node = reader->node(ref, fuel, tolerances);
    const auto* stream = std::get_if<pdf::PDFStream>(&node);
    if (!stream) continue;
    const pdf::PDFObject* type = stream->dict.value(std::string_view("Type"));
    if (type && (type->isName("XRef") || type->isName("ObjStm"))) continue;
    auto data = reader->streamData(ref, pdf::StreamRole::other, fuel, tolerances);
    // --filtered-stream-data makes qpdf undo the stream filters as well as the encryption, which
    // matches the decoded data on this side.
    const std::string expected = run("qpdf --password=owner --show-object=" + std::to_string(ref.num) +
                                     " --filtered-stream-data '" + path_ + "'");
    EXPECT_EQ(std::string(data->begin(), data->end()), expected) << "object " << ref.num;
    ++compared;
  }
  // Without this, a file in which no stream was found would pass with nothing compared.
  EXPECT_GT(compared, 0);
}

// qpdf refuses to write the RC4 revisions 2 and 3 unless --allow-weak-crypto is given. R4objstm
// and R6 also pack objects into object streams, where strings are covered by the encryption of the
// containing stream, not encrypted one by one.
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
  // Offers no password, so the corpus file must open with an empty user password.
  auto reader = pdfreader::SourceReader::read(bytes, {}, pdf::Limits::standard(), fuel, t);
  ASSERT_TRUE(reader->security().handler);
  EXPECT_EQ(reader->security().handler->facts().encryptMetadata, !plain);
  const pdf::PDFObject root = reader->resolve(*reader->trailer().value(std::string_view("Root")), fuel, t);
  auto metadata = reader->stream("Metadata", *root.asDict(), fuel, t);
  ASSERT_TRUE(metadata);
  // The reader notes the reference of a metadata stream stored in the clear, since decrypting it
  // like other streams would garble it. An encrypted one leaves the field empty.
  EXPECT_EQ(reader->security().plainMetadata.has_value(), plain);
  if (plain) {
    EXPECT_EQ(*reader->security().plainMetadata, metadata->first);
  }
  auto data = reader->streamData(metadata->first, pdf::StreamRole::xmp, fuel, t);
  const std::string expected =
      run("qpdf --show-object=" + std::to_string(metadata->first.num) + " --filtered-stream-data '" + path + "'");
  EXPECT_EQ(std::string(data->begin(), data->end()), expected);
  // Checks qpdf's output too; otherwise two empty results would compare equal and pass.
  EXPECT_NE(expected.find("<?xpacket"), std::string::npos);
}

}  // namespace

TEST(EncryptMetadataTests, ClearMetadataIsReadWithoutDecryption) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  expectMetadataAsQpdf("V4-aes-clearmeta.pdf", true);
  expectMetadataAsQpdf("V4-clearmeta.pdf", true);
  expectMetadataAsQpdf("V4-aes.pdf", false);
}

namespace {

std::string hex(const pdf::Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Copies nothing, so b must outlive the span.
pdf::ByteSpan spanOf(const pdf::SecureBytes& b) { return pdf::ByteSpan(b.data(), b.size()); }

// A one-page file under RC4 with a 40-bit key and revision 3's checks (V 1, R 3), as other writers
// make it; its user password is `user`, its owner password is not derivable from O.
std::string rc4Revision3(const std::string& user, const std::string& text) {
  // The ID, O and P values enter the file key, so the same values must be written into the trailer
  // and the encryption dictionary. With one of them changed, the reader would derive another key
  // and refuse the password.
  const pdf::Bytes id(16, 0x5A);
  const pdf::Bytes owner(32, 0x6F);
  const std::int32_t p = -532;
  const pdf::Bytes password(user.begin(), user.end());
  const pdf::SecureBytes key = pdf::StandardKeys::fileKey(password, owner, p, id, 3, 5, true);
  // Builds U for revision 3: the MD5 digest of the padding string and the ID, encrypted with RC4
  // under the file key and then 19 more times under variants of it.
  pdf::SecureBytes check = pdf::Digest::secure(pdf::Digest::Algorithm::md5, {pdf::StandardKeys::padding, id});
  check = pdf::RC4::applySecure(spanOf(key), spanOf(check));
  for (std::uint8_t i = 1; i <= 19; ++i) {
    // Starts from the file key each round, not from the previous round's key; round 3 uses the
    // file key with each byte XORed with 3.
    pdf::SecureBytes round = key;
    for (auto& b : round) b ^= i;
    check = pdf::RC4::applySecure(spanOf(round), spanOf(check));
  }
  pdf::Bytes u(check.begin(), check.end());
  // The digest has 16 bytes and U must have 32. For revision 3 the last 16 are arbitrary padding,
  // zeros here.
  u.resize(32, 0);
  // text goes into a literal string unescaped, so it must not hold backslashes or unbalanced
  // parentheses.
  const std::string content = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
  // The object number 4 and generation 0 are part of this key and must match the number the stream
  // gets below. The content is the one thing to encrypt, as the other objects hold no strings
  // outside the encryption dictionary.
  const pdf::SecureBytes objectKey = pdf::StandardKeys::objectKey(spanOf(key), 4, 0, false);
  const pdf::Bytes sealed = pdf::RC4::apply(spanOf(objectKey), testpdf::bytes(content));
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
              "R >> >> >>")
      .stream(4, "<< >>", std::string(sealed.begin(), sealed.end()))
      .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .object(6, "<< /Filter /Standard /V 1 /R 3 /Length 40 /P " + std::to_string(p) + " /O <" + hex(owner) + "> /U <" +
                     hex(u) + "> >>");
  return b.xref("<< /Size 7 /Root 1 0 R /Encrypt 6 0 R /ID [<" + hex(id) + "> <" + hex(id) + ">] >>");
}

std::shared_ptr<pdfreader::SourceReader> openBytes(const std::string& file, const std::vector<std::string>& passwords,
                                                   pdf::Fuel& fuel) {
  std::vector<pdf::SecureBytes> candidates;
  for (const auto& p : passwords) candidates.push_back(pdf::secureCopy(pdf::bytesOf(p)));
  pdf::ToleranceCounter tolerances;
  auto bytes = std::make_shared<const pdf::Bytes>(file.begin(), file.end());
  return pdfreader::SourceReader::read(bytes, candidates, pdf::Limits::standard(), fuel, tolerances);
}

}  // namespace

// A file whose user password is empty opens without one, whatever its permissions say; one with
// a real user password still asks for it.
TEST(EmptyUserPassword, RC4FilesOfEitherRevisionOpenWithoutAPassword) {
  calverin::platform::testing::TempFolder dir;
  struct Case {
    std::string label;
    std::string file;
    int v;
    int r;
  };
  // The built file comes first and is there even without the corpora; the checks after the loop
  // rely on it being at the front.
  std::vector<Case> cases{{"V1R3", rc4Revision3("", "Hello"), 1, 3}};
  if (calverinTestCorporaPresent()) {
    const std::string source = std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/11-pages-with-labels.pdf";
    for (const auto& [bits, v, r] : std::vector<std::tuple<std::string, int, int>>{{"40", 1, 2}, {"128", 2, 3}}) {
      const std::string out = (dir / ("empty-" + bits + ".pdf")).string();
      // The quoted empty string is the user password. 40 bits gives revision 2, 128 without AES
      // gives 3.
      const std::string command = "qpdf --static-id --allow-weak-crypto --encrypt '' owner " + bits +
                                  (bits == "128" ? " --use-aes=n" : "") + " -- '" + source + "' '" + out + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      const auto bytes = corpus::readFile(out);
      cases.push_back({"qpdf" + bits, std::string(bytes->begin(), bytes->end()), v, r});
    }
    for (const char* name : {"testPDF_no_extract_no_accessibility_owner_empty.pdf",
                             "testPDF_no_extract_yes_accessibility_owner_empty.pdf"}) {
      const std::string path = std::string(CALVERIN_CORPORA_DIR) + "/pdf-tika/" + name;
      if (!std::filesystem::exists(path)) continue;
      const auto bytes = corpus::readFile(path);
      cases.push_back({name, std::string(bytes->begin(), bytes->end()), 1, 3});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pdf::Fuel fuel(pdf::Fuel::unbounded);
    std::shared_ptr<pdfreader::SourceReader> reader;
    ASSERT_NO_THROW(reader = openBytes(c.file, {}, fuel));
    const auto& facts = reader->security().handler->facts();
    EXPECT_EQ(facts.v, c.v);
    EXPECT_EQ(facts.r, c.r);
    EXPECT_EQ(facts.role, PasswordRole::user);
    // The empty password is a source of its own, distinct from a position in the candidate list,
    // and the user password is reported as empty, not as known.
    EXPECT_EQ(facts.openedBy, pdfreader::PasswordSource::empty());
    EXPECT_EQ(facts.userPassword, pdfreader::PasswordKnowledge::empty);
  }

  // The invented file reads as qpdf reads it.
  const std::string path = (dir / "v1r3.pdf").string();
  {
    // The inner block closes the file, so the data is written out before qpdf reads it.
    std::ofstream out(path, std::ios::binary);
    out << cases.front().file;
  }
  EXPECT_NE(run("qpdf --show-encryption '" + path + "'").find("Supplied password is user password"), std::string::npos);
  // qpdf decrypts the built file first, and the reader is then held to the same text. A mistake in
  // the key steps that builder and reader share would show up against qpdf.
  const std::string expected = run("qpdf --show-object=4 --filtered-stream-data '" + path + "'");
  EXPECT_EQ(expected, "BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  pdf::ToleranceCounter tolerances;
  auto reader = openBytes(cases.front().file, {}, fuel);
  auto data = reader->streamData(pdf::ObjRef{4, 0}, pdf::StreamRole::other, fuel, tolerances);
  EXPECT_EQ(std::string(data->begin(), data->end()), expected);
}

TEST(EmptyUserPassword, RC4Revision3WithAUserPasswordStillAsksForIt) {
  const std::string file = rc4Revision3("secret", "Hidden");
  // The real password isn't empty, so opening with the empty one must fail too. A different
  // capital is enough to be refused.
  for (const auto& passwords : std::vector<std::vector<std::string>>{{}, {"wrong"}, {"Secret"}}) {
    pdf::Fuel fuel(pdf::Fuel::unbounded);
    try {
      openBytes(file, passwords, fuel);
      ADD_FAILURE() << "opened without the password";
    } catch (const pdf::PDFFailure& f) {
      EXPECT_EQ(f, pdf::PDFFailure::needsPassword(pdf::PasswordKind::open));
    }
  }
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  auto reader = openBytes(file, {"secret"}, fuel);
  const auto& facts = reader->security().handler->facts();
  EXPECT_EQ(facts.role, PasswordRole::user);
  EXPECT_EQ(facts.openedBy, pdfreader::PasswordSource::candidate(0));
  EXPECT_EQ(facts.userPassword, pdfreader::PasswordKnowledge::known);
}
