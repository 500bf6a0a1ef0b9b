/*
 * Signs detached content and PDFs with throwaway identities, then has the openssl, qpdf and pdfsig
 * command line tools judge the results beside the kit's own checks. The fixture makes the
 * authority, keys and PKCS#12 files once, in a scratch folder that its tests share and also write
 * their outputs to. A signature goes from signer() through a sign call to a file for the tools,
 * and back through CS::check with the authority as anchor. The failure tests pin the error kinds
 * and the wording of their messages.
 */
#include <calverin/kit/Audit/CertificateSignature.h>
#include <calverin/kit/Audit/PDFSignature.h>

#include <calverin/platform/SecretStore.h>

#include "../Writers/WriterTestSupport.h"
#include "AuditTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace signature_tests {

using namespace calverin::kit;
using namespace std::chrono_literals;
namespace CS = calverin::kit::CertificateSignature;
using writertest::readBytes;
using writertest::runTool;
using writertest::writeBytes;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A certificate authority and two identities made once with the openssl tool: "Clerk Signer",
// issued by the authority, and one whose certificate has no common name.
class Signatures : public ::testing::Test {
protected:
  static inline writertest::ScratchFolder* folder = nullptr;
  static void SetUpTestSuite() {
    folder = new writertest::ScratchFolder();
    const std::string d = folder->path.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    // Each step needs the files of earlier ones: the authority must exist before it can issue the
    // signer's certificate, and each key and certificate before they are packed. Joining with &&
    // stops at the first failure, so the one exit status tested below covers the whole chain.
    const std::string script =
        "cd " + d + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -subj '/CN=Test Authority' -days 3" +
        " && openssl req" + ec + "-keyout s.key -out s.csr -subj '/CN=Clerk Signer'" +
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out s.pem -days 3" +
        " && openssl pkcs12 -export -inkey s.key -in s.pem -out signer.p12 -passout pass:secret" +
        " && openssl req -x509" + ec + "-keyout n.key -out n.pem -subj '/O=No Name Ltd' -days 3" +
        " && openssl pkcs12 -export -inkey n.key -in n.pem -out noname.p12 -passout pass:other";
    const auto result = runTool(script);
    ASSERT_EQ(result.status, 0) << result.output;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static std::string path(const std::string& name) { return folder->file(name); }
  // Reads and opens the file again on each call, so every use gets an identity of its own.
  static CS::SigningIdentity signer() {
    return CS::SigningIdentity::fromPKCS12(readBytes(path("signer.p12")), "secret");
  }
  static CS::TrustAnchors authority() { return CS::TrustAnchors{false, {path("ca.pem")}, std::nullopt}; }
};

TEST_F(Signatures, DetachedCMSAsOpenSSLSeesIt) {
  const auto content = bytes("{\"report\":\"contents\"}");
  // The signing time is stored in whole seconds, so a signature made at 12:00:00.9 reads back as
  // 12:00:00, before the moment the test began. The two seconds of slack absorb that.
  const auto before = std::chrono::system_clock::now() - 2s;
  const auto signature = CS::sign(content, signer());
  writeBytes(path("report.json"), content);
  writeBytes(path("report.json.p7s"), signature);
  // The signature is detached, so openssl is given the content separately; -binary keeps it from
  // converting line endings, which would change the bytes being verified.
  const std::string verify = "openssl cms -verify -binary -inform DER -in " + path("report.json.p7s") + " -content " +
                             path("report.json") + " -CAfile " + path("ca.pem") + " -out /dev/null";
  const auto ok = runTool(verify);
  EXPECT_EQ(ok.status, 0) << ok.output;
  const auto printed = runTool("openssl cms -cmsout -print -inform DER -in " + path("report.json.p7s")).output;
  std::size_t certificates = 0;
  for (auto at = printed.find("d.certificate:"); at != std::string::npos; at = printed.find("d.certificate:", at + 1))
    ++certificates;
  // Only one certificate is embedded. The authority's is not sent along, so a verifier has to have
  // it already, as -CAfile and authority() provide.
  EXPECT_EQ(certificates, 1u) << printed;
  EXPECT_NE(printed.find("signingTime"), std::string::npos);
  EXPECT_EQ(printed.find("smimeCapabilities"), std::string::npos);
  EXPECT_EQ(printed.find("SMIMECapabilities"), std::string::npos);

  const auto check = CS::check(signature, content, authority());
  EXPECT_TRUE(check.signatureValid);
  EXPECT_TRUE(check.certificateTrusted);
  EXPECT_EQ(check.signer, "Clerk Signer");
  ASSERT_TRUE(check.signedAt);
  EXPECT_GE(*check.signedAt, before);
  EXPECT_LE(*check.signedAt, std::chrono::system_clock::now() + 2s);
  // Not trusted without the authority as an anchor.
  EXPECT_FALSE(CS::check(signature, content, CS::TrustAnchors{false, {}, std::nullopt}).certificateTrusted);

  // One changed byte fails in both.
  auto changed = content;
  // Flips the lowest bit of the first "e" in "report", giving "rdport": the length is unchanged
  // and only the digest can tell.
  changed[3] ^= 1;
  writeBytes(path("report.json"), changed);
  EXPECT_NE(runTool(verify).status, 0);
  const auto invalid = CS::check(signature, changed, authority());
  EXPECT_FALSE(invalid.signatureValid);
  // The signer is still named when the signature does not hold, so a name is no proof of validity;
  // read `signatureValid` first.
  EXPECT_EQ(invalid.signer, "Clerk Signer");
}

TEST_F(Signatures, UnreadableSignaturesAndWrongPassphrases) {
  try {
    CS::check(bytes("not a signature at all"), bytes("x"));
    ADD_FAILURE() << "random bytes were read as a signature";
  } catch (const CS::Failure& f) {
    EXPECT_EQ(f.kind(), CS::Failure::Case::unreadable);
    // The number in the parentheses is left open, and only the text around it is pinned.
    EXPECT_TRUE(f.description().starts_with("That is not a signature this computer can read (")) << f.description();
  }
  try {
    CS::SigningIdentity::fromPKCS12(readBytes(path("signer.p12")), "wrong");
    ADD_FAILURE() << "a wrong passphrase opened the identity";
  } catch (const CS::Failure& f) {
    // A passphrase that does not open the file is reported as a signing failure, not as an
    // unreadable signature.
    EXPECT_EQ(f.kind(), CS::Failure::Case::signing);
    EXPECT_TRUE(f.description().starts_with("The signature could not be made (")) << f.description();
    EXPECT_TRUE(
        f.description().ends_with("). Check the certificate is in date and its smart card, if any, is inserted."));
  }
  EXPECT_EQ(CS::Failure(CS::Failure::Case::unreadable, 0).description(),
            "That is not a signature this computer can read (error 0).");
}

TEST_F(Signatures, IdentitiesFromTheFolderAndKeyring) {
  calverin::platform::InMemorySecretStore store;
  // Passphrases are stored under the identity's file name, which is how identities() pairs a
  // secret with a file. Setting the same name again replaces the earlier passphrase.
  const auto set = [&](const std::string& file, const std::string& pass) {
    store.set(CS::passphraseService, file,
              calverin::platform::ByteView(reinterpret_cast<const std::uint8_t*>(pass.data()), pass.size()));
  };
  set("signer.p12", "secret");
  set("noname.p12", "other");
  auto found = CS::identities(store, folder->path);
  ASSERT_EQ(found.size(), 2u);
  // A subject without a common name gets this fixed text. The order here agrees with the file
  // names, noname.p12 before signer.p12, and not with the names shown.
  EXPECT_EQ(found[0].first, "Unnamed certificate");
  EXPECT_EQ(found[1].first, "Clerk Signer");
  set("noname.p12", "not its passphrase");
  // A file that its stored passphrase does not open is left out without an exception, and the
  // other identity is still offered.
  found = CS::identities(store, folder->path);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, "Clerk Signer");
  // An unavailable store likewise yields an empty list instead of an error.
  store.makeUnavailable(true);
  EXPECT_TRUE(CS::identities(store, folder->path).empty());
}

TEST_F(Signatures, SignedPDFAsTheRealToolsSeeIt) {
  const std::string original = audittest::hostilePDF({});
  // A fixed time makes the date in the file predictable: 1 March 2025, 09:05:07 UTC must appear as
  // D:20250301090507Z, with every part zero-padded.
  const auto at = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 9h + 5min + 7s;
  const auto signedPDF = PDFSignature::sign(bytes(original), signer(), at);
  // Has to stop the test on failure, because the comparison below reads as many bytes of the
  // signed file as the original has.
  ASSERT_GT(signedPDF.size(), original.size());
  // The update is appended and the original bytes stay untouched in front of it, so the offsets in
  // the old cross-reference table still hold.
  EXPECT_TRUE(std::equal(original.begin(), original.end(), signedPDF.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  const std::string text(signedPDF.begin(), signedPDF.end());
  EXPECT_NE(text.find("/M (D:20250301090507Z)"), std::string::npos);
  EXPECT_NE(text.find("/Annots [6 0 R]"), std::string::npos);
  EXPECT_NE(text.find("/AcroForm << /Fields [6 0 R] /SigFlags 3 >>"), std::string::npos);
  // "startxref" and its line break take ten characters, and stoul stops after the digits that
  // follow. The new trailer must point back to that table, or readers would lose the original
  // objects.
  EXPECT_NE(
      text.find("/Prev " + std::to_string(std::stoul(original.substr(original.rfind("startxref") + 10))) + "  >>"),
      std::string::npos);

  writeBytes(path("signed.pdf"), signedPDF);
  const auto qpdf = runTool("qpdf --check " + path("signed.pdf"));
  EXPECT_EQ(qpdf.status, 0) << qpdf.output;
  EXPECT_NE(qpdf.output.find("No syntax or stream encoding errors found"), std::string::npos) << qpdf.output;
  const auto pdfsig = runTool("pdfsig " + path("signed.pdf"));
  EXPECT_NE(pdfsig.output.find("Signature is Valid"), std::string::npos) << pdfsig.output;

  // The range excludes exactly "<", the digits and ">", and the contents read back are the signer's.
  const auto range = PDFSignature::byteRange(signedPDF);
  ASSERT_TRUE(range);
  ASSERT_EQ(range->size(), 4u);
  EXPECT_EQ((*range)[2] - (*range)[1], static_cast<std::int64_t>(PDFSignature::contentsDigits + 2));
  // The second covered part must run to the last byte, so that nothing can follow the signature
  // uncovered.
  EXPECT_EQ((*range)[2] + (*range)[3], static_cast<std::int64_t>(signedPDF.size()));
  const auto contents = PDFSignature::signatureContents(signedPDF);
  ASSERT_TRUE(contents);
  // Rebuilds what was signed by joining the parts on either side of the gap. The contents cannot
  // cover themselves, so checking the whole file would fail.
  std::vector<std::uint8_t> covered(signedPDF.begin(), signedPDF.begin() + (*range)[1]);
  covered.insert(covered.end(), signedPDF.begin() + (*range)[2], signedPDF.end());
  EXPECT_TRUE(CS::check(*contents, covered, authority()).signatureValid);
  EXPECT_FALSE(PDFSignature::signatureContents(bytes(original)));

  // Signed once, refused the second time.
  try {
    PDFSignature::sign(signedPDF, signer(), at);
    ADD_FAILURE() << "signed twice";
  } catch (const PDFSignature::Failure& f) {
    EXPECT_EQ(f, PDFSignature::Failure::unreadable("the file already has forms or annotations"));
  }
}

TEST_F(Signatures, PDFStructureTheUpdateNeeds) {
  // Returns "signed" when nothing is thrown, so a PDF that is accepted by mistake shows up as a
  // mismatch with the expected reason.
  const auto failure = [&](const std::string& pdf) -> std::string {
    try {
      PDFSignature::sign(bytes(pdf), signer(), std::chrono::system_clock::now());
    } catch (const PDFSignature::Failure& f) {
      return f.reason();
    }
    return "signed";
  };
  EXPECT_EQ(failure("%PDF-1.7\n1 0 obj\n<< /Type /XRef >>\nstream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n"),
            "no trailer");
  std::string crOnly = audittest::hostilePDF({});
  // Swaps a single byte, so every offset in the file still holds and only the line ending before
  // object 3 differs.
  crOnly.replace(crOnly.find("\n3 0 obj"), 1, "\r");
  EXPECT_EQ(failure(crOnly), "object 3");

  // A nested page tree: the widget goes on the first page leaf, not the intermediate node.
  audittest::PDFText nested;
  nested.add("<< /Type /Catalog /Pages 2 0 R >>");
  nested.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  nested.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
  nested.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>");
  const auto signedNested = PDFSignature::sign(bytes(nested.finish()), signer(), std::chrono::system_clock::now());
  const std::string text(signedNested.begin(), signedNested.end());
  // Objects are numbered in the order added, so the page is 4 and the widget takes the next
  // number, 5. The double space marks where the new entry follows the page's original text.
  EXPECT_NE(text.find("4 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200]  /Annots [5 0 R] >>"),
            std::string::npos);
  writeBytes(path("nested.pdf"), signedNested);
  EXPECT_NE(runTool("pdfsig " + path("nested.pdf")).output.find("Signature is Valid"), std::string::npos);

  audittest::PDFText leafless;
  leafless.add("<< /Type /Catalog /Pages 2 0 R >>");
  // The node lists itself as its only child, so the search for a first page has to end by itself
  // instead of going round for ever.
  leafless.add("<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
  EXPECT_EQ(failure(leafless.finish()), "no first page");
  audittest::PDFText noPages;
  noPages.add("<< /Type /Catalog >>");
  EXPECT_EQ(failure(noPages.finish()), "no pages");
}

}  // namespace

}  // namespace signature_tests
