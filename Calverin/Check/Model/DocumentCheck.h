#pragma once
// The check of a redacted document a person received: against its signed redaction report, its
// Office report or the free audit record, or on its own. What the report is decides what runs;
// every outcome and every failure sentence is kept here for the Check window to word and tint.
// Files are read and checked on a worker thread; results reach the GUI thread by queued calls.
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "calverin/kit/Audit/CertificateSignature.h"
#include "calverin/kit/Audit/RecipientCheck.h"
#include "calverin/kit/Audit/VerifyReport.h"
#include "duzadezi/Report.h"
#include "Office/Model/VerifierClient.h"

namespace calverin::platform {
class TextRecognizer;
}

namespace calverin::app {

class DocumentCheck : public QObject {
  Q_OBJECT
public:
  using Path = std::filesystem::path;
  using Bytes = std::vector<std::uint8_t>;
  using PublicKey = std::array<std::uint8_t, 32>;

  // The most a document or report is read: the PDF and Office readers' own total limit.
  static constexpr std::uint64_t readLimit = std::uint64_t{1} << 30;

  struct Office {
    duzadezi::Report report;
    // The verifier helper's re-reading of the file against the report, or why there is none.
    std::optional<duzadezi::Report::Check> check;
    std::optional<duzadezi::Verification> failure;
    // The valid signature was made with the managed organisation's key: only then may the
    // window say the report speaks for the organisation it names.
    bool organisationKey = false;
  };

  // How the file is re-read against an Office report: by default in the confined verifier
  // helper, since the package came from outside.
  using OfficeChecker =
      std::function<VerifierClient::ReportCheck(const Path& file, const Bytes& reportJSON, std::stop_token stop)>;

  struct Services {
    // Raw Ed25519 public keys a signed report may be trusted under (this user's and the organisation's).
    std::function<std::vector<PublicKey>()> trustedKeys;
    // The managed organisation's public key, when one is deployed.
    std::function<std::optional<PublicKey>()> organisationKey;
    // The sentence for an error of the kit (the app's wording); the error's own text otherwise.
    std::function<QString(const std::exception&)> message;
    std::function<kit::CertificateSignature::TrustAnchors()> anchors;
    OfficeChecker office;
    // Tests replace the page re-reading's recogniser; the process's own otherwise.
    std::shared_ptr<const platform::TextRecognizer> recognizer;
  };

  explicit DocumentCheck(Services services = {}, QObject* parent = nullptr);
  ~DocumentCheck() override;

  const std::optional<Path>& fileURL() const noexcept { return fileURL_; }
  const std::optional<Path>& reportURL() const noexcept { return reportURL_; }
  const std::optional<Path>& signatureURL() const noexcept { return signatureURL_; }
  void setFileURL(std::optional<Path> url);
  void setReportURL(std::optional<Path> url);
  void setSignatureURL(std::optional<Path> url);

  const std::optional<kit::VerifyReport::Result>& result() const noexcept { return result_; }
  const std::optional<kit::RecipientCheck::Result>& anyCheck() const noexcept { return anyCheck_; }
  const std::optional<bool>& auditMatch() const noexcept { return auditMatch_; }
  const std::optional<kit::CertificateSignature::Check>& certificate() const noexcept { return certificate_; }
  const std::optional<QString>& certificateProblem() const noexcept { return certificateProblem_; }
  const std::optional<Office>& office() const noexcept { return office_; }
  const std::optional<QString>& problem() const noexcept { return problem_; }
  // A signature was chosen with a report that is not checked against one.
  bool signatureNotUsed() const noexcept { return signatureNotUsed_; }
  bool running() const noexcept { return running_; }

  // Does nothing without a file or while a check runs. Clears every outcome, then starts.
  void startCheck();
  // Stops waiting for the running check: its outcome is dropped and the work it can still skip
  // is skipped. Closing the window calls it.
  void cancel();

  // The string member "outputHash" of a top-level JSON object; nothing otherwise. Never throws.
  static std::optional<std::string> auditOutputHash(std::span<const std::uint8_t> json) noexcept;
  static std::string sha256Hex(std::span<const std::uint8_t> digest);
  // Reads a regular file whole, refusing FIFOs, devices and anything over `limit`. Throws
  // std::runtime_error whose text is a short description fit to follow "could not be read: ".
  static Bytes readRegularFile(const Path& path, std::uint64_t limit = readLimit);
  // The report's own file with ".p7s" after its whole name.
  static Path besideSignature(const Path& report);

signals:
  void choicesChanged();
  void outcomeChanged();
  void runningChanged(bool running);
  // The run has ended (not sent for a cancelled run).
  void finished();

private:
  struct Run;
  void apply(std::uint64_t generation, const std::function<void(DocumentCheck&)>& change);
  void end(std::uint64_t generation);
  void clearOutcome();

  Services services_;
  std::optional<Path> fileURL_;
  std::optional<Path> reportURL_;
  std::optional<Path> signatureURL_;
  std::optional<kit::VerifyReport::Result> result_;
  std::optional<kit::RecipientCheck::Result> anyCheck_;
  std::optional<bool> auditMatch_;
  std::optional<kit::CertificateSignature::Check> certificate_;
  std::optional<QString> certificateProblem_;
  std::optional<Office> office_;
  std::optional<QString> problem_;
  bool signatureNotUsed_ = false;
  bool running_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::stop_source> stop_;
};

}  // namespace calverin::app
