// The document check on real files: generated PDFs compared with what pdftotext and pdfdetach
// see, an image, a FIFO, Office files with their real report, audit records and certificate
// signatures made and judged by openssl.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include "../../../../CalverinKit/tests/Evidence/EvidenceTestSupport.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/vision/TextRecognizer.h"
#include "CalverinTestCorpora.h"
#include "Check/Model/CheckFindings.h"
#include "Check/Model/DocumentCheck.h"
#include "CheckFixtures.h"
#include "duzadezi/Export.h"

namespace calverin::app {
namespace {

using namespace checktesting;
using CheckFindings::Group;
using CheckFindings::Tint;

// Reads the given words on every page (unit boxes), so a leak can be planted where a report
// records a redaction without running the real recogniser.
class FixedWords final : public platform::TextRecognizer {
public:
  // The boxes are fractions of the page, x and y first, then width and height. They stay that way
  // here and become pixels only when a page is read.
  explicit FixedWords(std::vector<std::pair<std::string, detect::Rect>> words) : words_(std::move(words)) {}
  // Neither the pixels nor the request are looked at; the same words come back for whatever image
  // is passed. Each box is scaled by the image's own size, so one fixture works at any rendering
  // resolution: on an image 1000 pixels wide, x 0.58 with width 0.15 becomes 580 with width 150.
  // An empty word list gives a result with no lines, which stands for a page where nothing can be
  // read.
  platform::RecognitionResult recognize(const platform::Image& image,
                                        const platform::RecognitionRequest&) const override {
    platform::RecognitionResult result;
    for (const auto& [text, box] : words_) {
      platform::RecognizedLine line;
      line.text = text;
      line.candidates = {text};
      line.box = {box.x * image.width(), box.y * image.height(), box.width * image.width(),
                  box.height * image.height()};
      line.confidence = 0.95f;
      result.lines.push_back(line);
    }
    return result;
  }
  // SignedReport records "en" as its recognition language, so the two have to stay in step.
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }

private:
  std::vector<std::pair<std::string, detect::Rect>> words_;
};

// Runs one check to its end and returns the model for inspection.
struct Checked {
  // Held by pointer, so the check keeps its address when this struct is moved, and tests can still
  // ask it for results after the run.
  std::unique_ptr<DocumentCheck> check;
  std::vector<Group> groups;
};

// Without a report or signature the optionals are empty, and they are passed on as such. Default
// services can be given as {}. The function returns a value, so it has to use EXPECT: the ASSERT
// macros of GoogleTest work only in functions returning void. Callers therefore test for an
// outcome themselves before they read it.
Checked runCheck(DocumentCheck::Services services, const fs::path& file, std::optional<fs::path> report = {},
                 std::optional<fs::path> signature = {}) {
  Checked out{std::make_unique<DocumentCheck>(std::move(services)), {}};
  out.check->setFileURL(file);
  out.check->setReportURL(report);
  out.check->setSignatureURL(signature);
  out.check->startCheck();
  // A run must count as running as soon as it is started, even for a file that turns out to be
  // unreadable. If a refusal were reported inside startCheck, this line would fail for all the
  // refusal cases.
  EXPECT_TRUE(out.check->running());
  EXPECT_TRUE(spinUntil([&] { return !out.check->running(); }));
  // The groups are worded from the outcome, so they are built after the run has ended and not
  // before.
  out.groups = CheckFindings::groups(*out.check, CheckFindings::Wording::english());
  return out;
}

// Keeps the order of the lines, because the Office tests pick sentences by index.
std::vector<QString> texts(const Group& group) {
  std::vector<QString> all;
  for (const auto& line : group.lines) all.push_back(line.text);
  return all;
}

// Case is ignored so that a fragment such as "script" is found wherever it stands in a sentence or
// word. An empty part would match the first line it meets, so a caller needs a real fragment to
// prove anything.
bool mentions(const Group& group, const QString& part) {
  for (const auto& line : group.lines)
    if (line.text.contains(part, Qt::CaseInsensitive)) return true;
  return false;
}

TEST(DocumentCheck, PDFsOnTheirOwnAgreeWithPopplerTools) {
  const PDFs& files = pdfs();
  ASSERT_TRUE(fs::exists(files.attached)) << files.log;
  // What the tools see: the name is still in the leak's text layer; the image-only page has none;
  // pdfdetach lists the attached note.
  EXPECT_NE(run("pdftotext " + quoted(files.leak) + " -").find("Jansen"), std::string::npos);
  // pdftotext ends pages with a form feed even when they hold no text, so whitespace is removed
  // before comparing with the empty string.
  EXPECT_EQ(run("pdftotext " + quoted(files.imageOnly) + " - | tr -d '[:space:]'"), "");
  EXPECT_NE(run("pdfdetach -list " + quoted(files.attached)).find("notes.txt"), std::string::npos);

  struct Case {
    fs::path file;
    bool onlyImages;
    QString mentioned;  // a finding naming this, or empty for none
    Tint worst;
  };
  // The attached and script files are both made from the image-only PDF, yet they expect
  // onlyImages to be false. Their page is the same picture; the attachment or the opening action
  // alone is enough to lose that verdict. The script is rated a warning, while the hidden text and
  // the attachment are rated a danger.
  const std::vector<Case> cases = {
      {files.leak, false, "under", Tint::danger},
      {files.imageOnly, true, "", Tint::success},
      {files.attached, false, "attach", Tint::danger},
      {files.script, false, "script", Tint::warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    // No services and no report, so the outcome comes from the PDF alone and is found in anyCheck.
    const auto checked = runCheck({}, c.file);
    ASSERT_TRUE(checked.check->anyCheck().has_value()) << checked.check->problem().value_or("").toStdString();
    EXPECT_EQ(checked.check->anyCheck()->onlyPageImages, c.onlyImages);
    // This has to stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(checked.groups.size(), 1u);
    const Group& group = checked.groups.front();
    EXPECT_EQ(group.kind, Group::Kind::fileOnItsOwn);
    // The most serious tint among the findings.
    Tint worst = Tint::success;
    // Lines that are not findings, such as the closing note, do not count. Danger replaces
    // whatever was found before, and a warning replaces only success: success, warning, danger,
    // warning ends as danger. The order of the findings therefore does not matter.
    for (const auto& line : group.lines) {
      if (line.kind != CheckFindings::Line::Kind::finding) continue;
      if (line.tint == Tint::danger || (line.tint == Tint::warning && worst == Tint::success)) worst = line.tint;
    }
    EXPECT_EQ(worst, c.worst);
    // The success case has an empty `mentioned`, which would match any line, so it is held to the
    // exact first sentence instead.
    if (c.worst == Tint::success) {
      EXPECT_EQ(texts(group).front(), CheckFindings::english("VerifyPanel.onlyPageImages"));
      EXPECT_FALSE(mentions(group, "Nothing recoverable"));
    } else {
      EXPECT_TRUE(mentions(group, c.mentioned)) << c.mentioned.toStdString();
    }
    // The group closes with its scope note.
    EXPECT_EQ(group.lines.back().kind, CheckFindings::Line::Kind::note);
  }
}

TEST(DocumentCheck, RefusalsNameTheFileAndSayWhy) {
  platform::testing::TempFolder dir;
  const fs::path fifo = dir / "pipe.pdf";
  // Mode 0600 lets the owner open the pipe, so permissions are not what makes the read fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Two bytes are not a readable Office file, yet the expected answer asks for the report. The
  // need for a report is thus told ahead of any complaint about the content.
  writeBytes(dir / "letter.docx", "PK");
  writeBytes(dir / "array.json", "[1,2]");
  // Both JSON files parse. The first is not an object, and the second has the right key with a
  // number where a string is needed, so each misses being an audit record in its own way.
  writeBytes(dir / "number.json", R"({"outputHash": 12})");

  struct Case {
    fs::path file;
    std::optional<fs::path> report;
    QString problem;
  };
  // The texts are prefixes. Those ending in a colon and a space are followed by a reason that is
  // not compared here. The last three rows pair a good PDF with a bad report, so there the report
  // is the file that must be named.
  const std::vector<Case> cases = {
      {pdfs().picture, {}, "“scan.png” could not be checked on its own: "},
      {dir / "letter.docx", {}, "An Office file is checked against its report. Choose the report that came with it."},
      {fifo, {}, "“pipe.pdf” could not be read: "},
      {dir / "missing.pdf", {}, "“missing.pdf” could not be read: "},
      {pdfs().leak, dir / "array.json", "“array.json” is not a Calverin report or audit record"},
      {pdfs().leak, dir / "number.json", "“number.json” is not a Calverin report or audit record"},
      {pdfs().leak, fifo, "“pipe.pdf” could not be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    // A FIFO with no writer would block a plain open for ever; the check ends and says why.
    const auto checked = runCheck({}, c.file, c.report);
    ASSERT_TRUE(checked.check->problem().has_value());
    EXPECT_TRUE(checked.check->problem()->startsWith(c.problem)) << checked.check->problem()->toStdString();
    // A refusal leaves no partial outcome: even the readable leak PDF is not checked on its own
    // when the chosen report is refused.
    EXPECT_FALSE(checked.check->anyCheck() || checked.check->result() || checked.check->office());
  }
  // For an image the problem also ends with a hint about what does work without a report.
  EXPECT_TRUE(runCheck({}, pdfs().picture).check->problem()->endsWith(" Checking without a report works on PDFs."));
}

TEST(DocumentCheck, AuditRecordHashIsComparedExactly) {
  platform::testing::TempFolder dir;
  const auto bytes = readBytes(pdfs().leak);
  const std::string hex = platform::hexEncode(platform::crypto::sha256(bytes));
  std::string upper = hex;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string hash;
    bool match;
  };
  // The recorded value must equal the prefix plus the lower-case digest character for character.
  // The same digest in capitals or without "sha256:" counts as a mismatch, not as an unreadable
  // record.
  const std::vector<Case> cases = {{"sha256:" + hex, true}, {"sha256:" + upper, false}, {hex, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash);
    // The record is rewritten in each turn under the same name. The extra "tool" key shows that
    // other fields do not disturb the reading.
    writeBytes(dir / "audit.json", R"({"outputHash": ")" + c.hash + R"(", "tool": "Calverin"})");
    const auto checked = runCheck({}, pdfs().leak, dir / "audit.json");
    ASSERT_TRUE(checked.check->auditMatch().has_value());
    EXPECT_EQ(*checked.check->auditMatch(), c.match);
    // The check on its own still runs, and the audit line leads its group.
    ASSERT_TRUE(checked.check->anyCheck().has_value());
    const auto& lines = checked.groups.back().lines;
    EXPECT_EQ(lines.front().tint, c.match ? Tint::success : Tint::danger);
  }
  // The audit line shows even when the file cannot be checked on its own.
  writeBytes(dir / "audit.json", R"({"outputHash": "sha256:00"})");
  // The .p7s path is never created. Since the run reports it as not used and gives no certificate
  // problem, an audit record's signature is not even reported as unreadable.
  const auto image = runCheck({}, pdfs().picture, dir / "audit.json", dir / "audit.json.p7s");
  // The problem group comes first and the audit group after it, which is why the loop above looks
  // at the last group.
  ASSERT_EQ(image.groups.size(), 2u);
  EXPECT_EQ(image.groups[0].kind, Group::Kind::problem);
  EXPECT_EQ(image.groups[1].lines.front().text, CheckFindings::english("VerifyPanel.audit.doesNotMatch"));
  // A signature chosen with an audit record is not silently ignored.
  EXPECT_TRUE(image.check->signatureNotUsed());
  EXPECT_FALSE(image.check->certificate() || image.check->certificateProblem());
}

// A signed redaction report over the leak PDF, recording a redaction where "Utrecht" sits (no box
// was drawn there, so whatever the page re-reading finds there is readable).
struct SignedReport {
  platform::testing::TempFolder dir;
  fs::path json;
  // Only the public half outlives the constructor. Tests hand it to the check as a trusted key;
  // they cannot sign the report again.
  std::array<std::uint8_t, 32> publicKey{};
  explicit SignedReport(const fs::path& file) {
    using namespace kit::testing;
    const auto bytes = readBytes(file);
    const auto keys = platform::crypto::ed25519Generate();
    publicKey = keys.publicKey;
    kit::UnitRecord page = unit(0, {region("location", {0.56, 0.42, 0.2, 0.11})});
    page.verification.recognitionLanguages = {"en"};
    // The digest is taken from the file's real bytes, so the report matches that file and
    // hashMatches can be expected.
    auto r = report({document("doc", {page}, "sha256:" + platform::hexEncode(platform::crypto::sha256(bytes)))});
    r.disclosure = kit::DisclosureRecord::make("Counsel for the applicant", "REF-7");
    // Signing comes last, after the disclosure is filled in. A field set after this step would not
    // be part of what was signed.
    r = r.signedWith(keys.privateKey.view());
    json = dir / "report.json";
    writeBytes(json, r.canonicalJSON());
  }
};

TEST(DocumentCheck, SignedReportFindsTheLeakAndChecksTheCertificate) {
  const SignedReport signedReport(pdfs().leak);
  const Certificates& certs = certificates();
  ASSERT_TRUE(fs::exists(certs.selfCert)) << certs.log;
  DocumentCheck::Services services;
  // The services capture the report and the certificates by reference, so both are declared before
  // them and outlive every run in this test.
  services.trustedKeys = [&] { return std::vector<DocumentCheck::PublicKey>{signedReport.publicKey}; };
  services.anchors = [&] {
    kit::CertificateSignature::TrustAnchors anchors;
    // With the system's authorities switched off, the verdict depends on the test authority alone
    // and not on the machine the test runs on.
    anchors.systemAuthorities = false;
    anchors.files = {certs.ca};
    return anchors;
  };

  // Nothing read in the recorded region: passed; "Utrecht" read there: the leak is found.
  for (const bool leak : {false, true}) {
    SCOPED_TRACE(leak);
    // On the 300 by 200 point page the planted word spans x 174 to 219 and y 88 to 100. The
    // recorded region spans x 168 to 228 and y 84 to 106, so the word lies wholly inside it and
    // counts as still readable there.
    services.recognizer = std::make_shared<FixedWords>(
        leak ? std::vector<std::pair<std::string, detect::Rect>>{{"Utrecht", {0.58, 0.44, 0.15, 0.06}}}
             : std::vector<std::pair<std::string, detect::Rect>>{});
    const auto checked = runCheck(services, pdfs().leak, signedReport.json);
    ASSERT_TRUE(checked.check->result().has_value()) << checked.check->problem().value_or("").toStdString();
    EXPECT_TRUE(checked.check->result()->hashMatches);
    // The report has a single page, so one readable region gives one failed unit. The hash matches
    // in both turns: the leak is found by reading the page, not by comparing files.
    EXPECT_EQ(checked.check->result()->failedUnits(), leak ? 1 : 0);
    const auto& lines = checked.groups.front().lines;
    // Guards the fixed indices below, of which 3 is the highest.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].tint, Tint::success);
    EXPECT_EQ(lines[1].tint, Tint::success);
    EXPECT_EQ(lines[3].tint, leak ? Tint::danger : Tint::success);
    // The sender's disclosure, as recorded, then the note that the signature does not vouch for it.
    std::vector<std::pair<QString, QString>> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != CheckFindings::Line::Kind::row) continue;
      rows.emplace_back(lines[i].label, lines[i].text);
      // After the second row the next line must be the note. The bound is asserted first, because
      // a row at the very end would make the index run past the lines.
      if (rows.size() == 2) {
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1].kind, CheckFindings::Line::Kind::note);
      }
    }
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{{"Disclosed to", "Counsel for the applicant"},
                                                              {"Reference", "REF-7"}}));
    // No signature beside the report and none chosen: no certificate line and no problem.
    EXPECT_FALSE(checked.check->certificate() || checked.check->certificateProblem());
  }

  // Certificate signatures made by openssl: issued by the test authority, self-made, and over a
  // report changed after signing. The window's tint agrees with what openssl says.
  services.recognizer = std::make_shared<FixedWords>(std::vector<std::pair<std::string, detect::Rect>>{});
  // This is the report's path with .p7s added. The runs in the loop pass no signature, so the
  // check has to find this one by itself.
  const fs::path p7s = DocumentCheck::besideSignature(signedReport.json);
  struct Case {
    fs::path cert, key;
    bool tamper;
    Tint tint;
    bool opensslAccepts;
  };
  // The tint has three levels where openssl has two. A self-made signature and a changed report
  // are both rejected by openssl, but the first is shown as a warning and the second as a danger.
  const std::vector<Case> cases = {
      {certs.issuedCert, certs.issuedKey, false, Tint::success, true},
      {certs.selfCert, certs.selfKey, false, Tint::warning, false},
      {certs.issuedCert, certs.issuedKey, true, Tint::danger, false},
  };
  const auto original = readBytes(signedReport.json);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cert.filename().string() + (c.tamper ? " tampered" : ""));
    // Restores the signed bytes, as an earlier turn may have changed the file, before the new
    // signature is made over them.
    writeBytes(signedReport.json, std::string(original.begin(), original.end()));
    certs.sign(signedReport.json, c.cert, c.key, p7s);
    // A trailing space leaves the JSON's meaning as it was but changes its bytes, and the detached
    // signature covers bytes. It has to be added after signing, or the signature would cover it
    // too.
    if (c.tamper) writeBytes(signedReport.json, std::string(original.begin(), original.end()) + " ");
    EXPECT_EQ(certs.opensslVerifies(p7s, signedReport.json), c.opensslAccepts);
    const auto checked = runCheck(services, pdfs().leak, signedReport.json);
    ASSERT_TRUE(checked.check->certificate().has_value())
        << checked.check->certificateProblem().value_or("").toStdString();
    const auto& lines = checked.groups.front().lines;
    // The line is found by its wording, because its position in the group is not fixed by this
    // test. A change to the English texts must keep one of these two phrases.
    const auto certificateLine = std::find_if(lines.begin(), lines.end(), [](const auto& l) {
      return l.text.contains("certificate") || l.text.contains("signed by");
    });
    ASSERT_NE(certificateLine, lines.end());
    EXPECT_EQ(certificateLine->tint, c.tint) << certificateLine->text.toStdString();
    if (c.tint == Tint::success) {
      EXPECT_TRUE(certificateLine->text.contains("“Jane Signer”"));
    }
  }
  writeBytes(signedReport.json, std::string(original.begin(), original.end()));

  // A chosen signature that cannot be read is a problem line; the report's outcome stays.
  const auto unreadable = runCheck(services, pdfs().leak, signedReport.json, signedReport.dir / "gone.p7s");
  EXPECT_TRUE(unreadable.check->result().has_value());
  EXPECT_EQ(unreadable.check->certificateProblem().value_or(""), "“gone.p7s” could not be read.");
  // Garbage as a signature: the kit's reason, worded.
  writeBytes(p7s, "not a signature");
  const auto garbage = runCheck(services, pdfs().leak, signedReport.json);
  EXPECT_TRUE(garbage.check->certificateProblem().has_value());
  fs::remove(p7s);
}

// One real cleaned Office output with its real report.
struct OfficeOutput {
  platform::testing::TempFolder dir;
  fs::path output, report;
  OfficeOutput() {
    // This is set on Export itself and not passed to clean, so it must be in place before the call
    // below.
    duzadezi::Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
    const fs::path input = dir / "contract.docx";
    // The cleaning gets a copy, so the shared corpus file is not touched. copy_file throws when
    // the source is absent, so tests skip without the corpora before they create this struct.
    fs::copy_file(fs::path(CALVERIN_CORPORA_DIR) / "office-mat2" / "dirty.docx", input);
    const auto outcome = duzadezi::Export::clean(
        input, dir / "out",
        duzadezi::CleanChoices::sendingToTheOtherSide(duzadezi::CleanChoices::TrackedChanges::acceptAll), std::nullopt,
        false, false, duzadezi::Verifier::cleanVerify());
    // The name is a first guess; a .docx found in the output folder replaces it, so the tests do
    // not depend on how the output is named.
    output = dir / "out" / "contract.docx";
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      if (entry.path().extension() == ".docx") output = entry.path();
    report = dir / "report.json";
    const auto json = outcome.report.json();
    writeBytes(report, std::string(json.begin(), json.end()));
  }
};

TEST(DocumentCheck, OfficeOutputIsReReadByTheVerifierHelper) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const OfficeOutput office;
  ASSERT_TRUE(fs::exists(office.output));
  // The real helper, found beside the test program as the app finds it; the helper's pid shows
  // the re-reading happened in that process.
  pid_t helperPid = 0;
  DocumentCheck::Services services;
  // Wraps the real client just to add the callback that records the pid. The captured variable is
  // read after runCheck has returned, when the run is over.
  services.office = [&](const fs::path& file, const DocumentCheck::Bytes& json, std::stop_token stop) {
    VerifierClient::Options options;
    options.onAnswer = [&](pid_t pid) { helperPid = pid; };
    return VerifierClient::checkReport(file, json, stop, options);
  };
  // The report's own path also serves as the chosen signature. Its content does not matter, since
  // the test expects it to be left unused.
  const auto checked = runCheck(services, office.output, office.report, office.report);
  ASSERT_TRUE(checked.check->office().has_value()) << checked.check->problem().value_or("").toStdString();
  ASSERT_TRUE(checked.check->office()->check.has_value())
      << checked.check->office()->failure.value_or(duzadezi::Verification{}).toJSON().dump();
  EXPECT_GT(helperPid, 0);
  EXPECT_NE(helperPid, ::getpid());
  EXPECT_TRUE(checked.check->office()->check->fileMatches);
  EXPECT_TRUE(checked.check->office()->check->reread);
  // An unsigned report leaves this empty. False would instead mean that a signature was there and
  // failed.
  EXPECT_FALSE(checked.check->office()->check->signatureValid.has_value());
  const auto lines = texts(checked.groups.front());
  // The order is fixed: whether the file matches, what the signature says, what the re-reading
  // found. The cases below and the next test rely on these indices.
  EXPECT_EQ(lines[0], CheckFindings::english("VerifyPanel.office.matches"));
  EXPECT_EQ(lines[1], CheckFindings::english("VerifyPanel.office.unsigned"));
  EXPECT_EQ(lines[2], CheckFindings::english("VerifyPanel.office.nothingReturned"));
  // A signature chosen with an Office report is not checked, and says so.
  EXPECT_TRUE(checked.check->signatureNotUsed());
  EXPECT_FALSE(checked.check->certificate() || checked.check->certificateProblem());

  // The same report against another file, with the default (installed) helper.
  const auto other = runCheck({}, pdfs().leak, office.report);
  ASSERT_TRUE(other.check->office() && other.check->office()->check);
  EXPECT_EQ(texts(other.groups.front())[0], CheckFindings::english("VerifyPanel.office.doesNotMatch"));
  EXPECT_EQ(texts(other.groups.front())[2], CheckFindings::english("VerifyPanel.office.unreadable"));

  // A helper that cannot start or answers nothing: no verdict, the fixed detail instead.
  struct Case {
    fs::path helper;
    std::string detail;
  };
  // The first helper does not exist; the second starts and exits with success but sends no answer.
  // Both must end the same way, so a clean exit code is never taken for a verdict.
  const std::vector<Case> cases = {{"/nonexistent/calverin-verifier", "the verifier stopped"},
                                   {"/bin/true", "the verifier stopped"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper.string());
    // Captures the loop's case by reference, which holds because runCheck waits for the run to end
    // within the same turn. The function is replaced each time, so no helper carries over.
    services.office = [&](const fs::path& file, const DocumentCheck::Bytes& json, std::stop_token stop) {
      VerifierClient::Options options;
      options.helper = c.helper;
      return VerifierClient::checkReport(file, json, stop, options);
    };
    const auto failed = runCheck(services, office.output, office.report);
    ASSERT_TRUE(failed.check->office().has_value());
    EXPECT_FALSE(failed.check->office()->check.has_value());
    ASSERT_TRUE(failed.check->office()->failure.has_value());
    // A failed run still carries a check entry, V-0, with the reason in its detail. The window's
    // first line must show that same text.
    EXPECT_EQ(failed.check->office()->failure->checks.at(0).id, "V-0");
    EXPECT_EQ(failed.check->office()->failure->checks.at(0).detail, c.detail);
    const auto& group = failed.groups.front();
    ASSERT_EQ(group.lines.front().tint, Tint::danger);
    EXPECT_TRUE(group.lines.front().text.contains(QString::fromStdString(c.detail)));
    // Without an answer from the helper nothing may be claimed about the file, not even that it
    // matches.
    EXPECT_FALSE(mentions(group, "This is the file the report describes"));
  }
}

TEST(DocumentCheck, OfficeSignatureSpeaksForTheOrganisationOnlyWithItsManagedKey) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const OfficeOutput office;
  const auto report = duzadezi::Report::decode(readBytes(office.report));
  const auto signer = platform::crypto::ed25519Generate();
  const auto other = platform::crypto::ed25519Generate();
  const auto signedReport = report.signedWith(signer.privateKey.view(), std::string("Acme Legal"));
  const auto json = signedReport.json();
  const fs::path signedPath = office.dir / "signed.json";
  writeBytes(signedPath, std::string(json.begin(), json.end()));
  // The same report with one figure changed after signing.
  std::string changed(json.begin(), json.end());
  // The searched text is 8 characters long, so inserting at its end puts a 1 directly before the
  // number: 345 would become 1345. The JSON stays well formed, so the failure comes from the
  // signature and not from parsing.
  const auto at = changed.find("\"size\": ");
  ASSERT_NE(at, std::string::npos);
  changed.insert(at + 8, "1");
  const fs::path changedPath = office.dir / "changed.json";
  writeBytes(changedPath, changed);

  struct Case {
    fs::path report;
    // Empty stands for a machine with no organisation key set.
    std::optional<DocumentCheck::PublicKey> organisationKey;
    Tint tint;
    QString sentence;
  };
  const QString signedText = CheckFindings::english("VerifyPanel.office.signed");
  // The first three rows carry a valid signature and keep the success tint. The key decides only
  // whether the organisation's name may be stated: with another key, or with none, the sentence
  // says that the signer is not shown. In the last row the matching key does not help, because the
  // content was changed.
  const std::vector<Case> cases = {
      {signedPath, signer.publicKey, Tint::success,
       signedText + " " + QString::fromStdString(kit::organisationStatement("Acme Legal"))},
      {signedPath, other.publicKey, Tint::success,
       signedText + " " + CheckFindings::english("VerifyPanel.office.whoNotShown")},
      {signedPath, std::nullopt, Tint::success,
       signedText + " " + CheckFindings::english("VerifyPanel.office.whoNotShown")},
      {changedPath, signer.publicKey, Tint::danger, CheckFindings::english("VerifyPanel.office.signatureBroken")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report.filename().string());
    DocumentCheck::Services services;
    services.organisationKey = [&] { return c.organisationKey; };
    const auto checked = runCheck(services, office.output, c.report);
    ASSERT_TRUE(checked.check->office() && checked.check->office()->check)
        << checked.check->problem().value_or("").toStdString();
    // The signature sentence is the second line, after the one about the file.
    const auto& line = checked.groups.front().lines.at(1);
    EXPECT_EQ(line.text, c.sentence);
    EXPECT_EQ(line.tint, c.tint);
  }
}

TEST(DocumentCheck, SecondStartClearsTheFirstOutcomeAndCancelDropsTheRun) {
  DocumentCheck check;
  // An image without a report is refused, which gives the first run a problem that the second
  // start has to clear.
  check.setFileURL(pdfs().picture);
  check.startCheck();
  ASSERT_TRUE(spinUntil([&] { return !check.running(); }));
  ASSERT_TRUE(check.problem().has_value());
  check.setFileURL(pdfs().imageOnly);
  check.startCheck();
  // Cleared before anything else happens.
  EXPECT_FALSE(check.problem().has_value());
  // No events have been processed since startCheck, so both the clearing and the running state
  // must come from the call itself.
  EXPECT_TRUE(check.running());
  check.cancel();
  // Cancelling takes effect at once for the caller, without waiting for the work to wind down.
  EXPECT_FALSE(check.running());
  // Gives a late result of the cancelled run a chance to arrive, with up to about a second of
  // event processing (50 times 20 ms). Checking straight after cancel would prove nothing about
  // results that arrive later.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(check.anyCheck().has_value());
  // Without a file nothing starts.
  DocumentCheck empty;
  empty.startCheck();
  EXPECT_FALSE(empty.running());
}

TEST(DocumentCheck, AuditHashReading) {
  struct Case {
    std::string json;
    std::optional<std::string> hash;
  };
  // A string value is returned as it stands, prefix included and with no check of its length, so
  // "sha256:ab" passes. Wrong types, an array, text that is not JSON and an absent key all give an
  // empty result instead of an exception.
  const std::vector<Case> cases = {
      {R"({"outputHash":"sha256:ab"})", "sha256:ab"},
      {R"({"outputHash":1})", std::nullopt},
      {R"(["outputHash"])", std::nullopt},
      {"not json", std::nullopt},
      {R"({"other":"x"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes(c.json.begin(), c.json.end());
    EXPECT_EQ(DocumentCheck::auditOutputHash(bytes), c.hash) << c.json;
  }
  // The bytes given are written out as hex and not hashed. Each takes two lower-case digits, so
  // the leading zeros of 0x00 and 0x0F are kept.
  EXPECT_EQ(DocumentCheck::sha256Hex(std::vector<std::uint8_t>{0x00, 0xAB, 0x0F}), "00ab0f");
  // The suffix is added to the full name and does not replace .json.
  EXPECT_EQ(DocumentCheck::besideSignature("/x/a.json"), fs::path("/x/a.json.p7s"));
}

}  // namespace
}  // namespace calverin::app
