#include "Check/Model/DocumentCheck.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "calverin/kit/Intake/PDFRasteriser.h"
#include "calverin/kit/Intake/RecognitionScheduler.h"
#include "calverin/kit/Pipeline/VerificationPass.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Executor.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("DocumentCheck", text); }

QString nameOf(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

QString couldNotBeRead(const std::filesystem::path& path, const std::exception& error) {
  return tr("“%1” could not be read: %2").arg(nameOf(path), QString::fromUtf8(error.what()));
}

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

VerifierClient::ReportCheck officeInHelper(const std::filesystem::path& file, const DocumentCheck::Bytes& json,
                                           std::stop_token stop) {
  return VerifierClient::checkReport(file, json, std::move(stop));
}

}  // namespace

// Everything one run needs, copied so the worker touches nothing of the model.
struct DocumentCheck::Run {
  QPointer<DocumentCheck> self;
  std::uint64_t generation = 0;
  std::stop_token stop;
  Services services;
  Path file;
  std::optional<Path> report;
  std::optional<Path> signature;

  // Hands one change to the GUI thread; it lands only while this run is still the current one.
  void deliver(std::function<void(DocumentCheck&)> change) const {
    if (stop.stop_requested()) return;
    QPointer<DocumentCheck> target = self;
    const std::uint64_t g = generation;
    QMetaObject::invokeMethod(
        target.data(),
        [target, g, change = std::move(change)] {
          if (target) target->apply(g, change);
        },
        Qt::QueuedConnection);
  }
  void problem(QString text) const {
    deliver([text = std::move(text)](DocumentCheck& c) { c.problem_ = text; });
  }
  QString message(const std::exception& error) const {
    return services.message ? services.message(error) : QString::fromUtf8(error.what());
  }

  void checkOnItsOwn(const Bytes& data) const {
    if (stop.stop_requested()) return;
    try {
      auto outcome = kit::RecipientCheck::check(data, 72);
      deliver([outcome = std::move(outcome)](DocumentCheck& c) { c.anyCheck_ = outcome; });
    } catch (const std::exception& error) {
      problem(tr("“%1” could not be checked on its own: %2 Checking without a report works on PDFs.")
                  .arg(nameOf(file), message(error)));
    }
  }

  void checkCertificate(const Bytes& reportData) const {
    const Path signatureFile = signature ? *signature : besideSignature(*report);
    Bytes bytes;
    try {
      bytes = readRegularFile(signatureFile);
    } catch (const std::exception&) {
      // A missing signature beside the report is no failure; a chosen one that cannot be read is.
      if (signature)
        deliver([text = tr("“%1” could not be read.").arg(nameOf(signatureFile))](DocumentCheck& c) {
          c.certificateProblem_ = text;
        });
      return;
    }
    try {
      const auto anchors = services.anchors ? services.anchors() : kit::CertificateSignature::TrustAnchors::standard();
      auto outcome = kit::CertificateSignature::check(bytes, reportData, anchors);
      deliver([outcome = std::move(outcome)](DocumentCheck& c) { c.certificate_ = outcome; });
    } catch (const std::exception& error) {
      deliver([text = message(error)](DocumentCheck& c) { c.certificateProblem_ = text; });
    }
  }

  void operator()() const {
    Bytes data;
    try {
      data = readRegularFile(file);
    } catch (const std::exception& error) {
      problem(couldNotBeRead(file, error));
      return;
    }
    if (!report) {
      if (ReziModel::isOfficeDocument(file)) {
        problem(tr("An Office file is checked against its report. Choose the report that came with it."));
        return;
      }
      checkOnItsOwn(data);
      return;
    }
    Bytes reportData;
    try {
      reportData = readRegularFile(*report);
    } catch (const std::exception& error) {
      problem(couldNotBeRead(*report, error));
      return;
    }
    const std::string_view text(reinterpret_cast<const char*>(reportData.data()), reportData.size());

    std::optional<kit::RedactionReportV3> signedReport;
    try {
      signedReport = kit::RedactionReportV3::fromJSON(text);
    } catch (const std::exception&) {}
    if (signedReport) {
      const kit::PDFRasteriser rasteriser{
          300, {200, 600}, static_cast<std::int64_t>(pdf::Limits::standard().renderPixels)};
      const kit::VerificationPass pass(kit::RecognitionScheduler::shared(), 2, 0.35, 0.2, 0.004, services.recognizer);
      const auto keys = services.trustedKeys ? services.trustedKeys() : std::vector<PublicKey>{};
      auto outcome = kit::VerifyReport::check(data, *signedReport, std::span<const std::uint8_t>(reportData),
                                              std::nullopt, rasteriser, pass, keys);
      deliver([outcome = std::move(outcome)](DocumentCheck& c) { c.result_ = outcome; });
      if (!stop.stop_requested()) checkCertificate(reportData);
      return;
    }

    std::optional<duzadezi::Report> officeReport;
    try {
      officeReport = duzadezi::Report::decode(reportData);
    } catch (const std::exception&) {}
    if (officeReport) {
      const OfficeChecker checker = services.office ? services.office : OfficeChecker(officeInHelper);
      auto answer = checker(file, reportData, stop);
      bool organisation = false;
      if (answer.check && answer.check->signatureValid == true && services.organisationKey) {
        if (const auto key = services.organisationKey())
          organisation = officeReport->trust({*key}, std::string(text)) == duzadezi::Report::Trust::trusted;
      }
      deliver(
          [office = Office{std::move(*officeReport), std::move(answer.check), std::move(answer.failure), organisation},
           noted = signature.has_value()](DocumentCheck& c) {
            c.office_ = office;
            c.signatureNotUsed_ = noted;
          });
      return;
    }

    if (const auto hash = auditOutputHash(reportData)) {
      const bool match = "sha256:" + sha256Hex(platform::crypto::sha256(data)) == *hash;
      deliver([match, noted = signature.has_value()](DocumentCheck& c) {
        c.auditMatch_ = match;
        c.signatureNotUsed_ = noted;
      });
      checkOnItsOwn(data);
      return;
    }

    problem(tr("“%1” is not a Calverin report or audit record, or is a version this build does not read. Leave the "
               "report empty to check the file on its own.")
                .arg(nameOf(*report)));
  }
};

DocumentCheck::DocumentCheck(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

DocumentCheck::~DocumentCheck() {
  if (stop_) stop_->request_stop();
}

void DocumentCheck::setFileURL(std::optional<Path> url) {
  fileURL_ = std::move(url);
  emit choicesChanged();
}

void DocumentCheck::setReportURL(std::optional<Path> url) {
  reportURL_ = std::move(url);
  emit choicesChanged();
}

void DocumentCheck::setSignatureURL(std::optional<Path> url) {
  signatureURL_ = std::move(url);
  emit choicesChanged();
}

void DocumentCheck::clearOutcome() {
  problem_.reset();
  certificate_.reset();
  certificateProblem_.reset();
  result_.reset();
  anyCheck_.reset();
  auditMatch_.reset();
  office_.reset();
  signatureNotUsed_ = false;
}

void DocumentCheck::startCheck() {
  if (!fileURL_ || running_) return;
  running_ = true;
  clearOutcome();
  emit runningChanged(true);
  emit outcomeChanged();

  stop_ = std::make_shared<std::stop_source>();
  Run run;
  run.self = this;
  run.generation = ++generation_;
  run.stop = stop_->get_token();
  run.services = services_;
  run.file = *fileURL_;
  run.report = reportURL_;
  // The signature row only counts while a report is chosen.
  if (reportURL_) run.signature = signatureURL_;
  auto keep = stop_;
  platform::ThreadPool::shared().post([run = std::move(run), keep] {
    try {
      run();
    } catch (const std::exception& error) {
      run.problem(QString::fromUtf8(error.what()));
    }
    // The end is queued after every change of the run, so it lands last.
    QPointer<DocumentCheck> target = run.self;
    const std::uint64_t g = run.generation;
    QMetaObject::invokeMethod(
        target.data(),
        [target, g] {
          if (target) target->end(g);
        },
        Qt::QueuedConnection);
  });
}

void DocumentCheck::cancel() {
  if (stop_) stop_->request_stop();
  ++generation_;
  if (running_) {
    running_ = false;
    emit runningChanged(false);
  }
}

void DocumentCheck::apply(std::uint64_t generation, const std::function<void(DocumentCheck&)>& change) {
  if (generation != generation_) return;
  change(*this);
  emit outcomeChanged();
}

void DocumentCheck::end(std::uint64_t generation) {
  if (generation != generation_ || !running_) return;
  running_ = false;
  emit runningChanged(false);
  emit finished();
}

std::optional<std::string> DocumentCheck::auditOutputHash(std::span<const std::uint8_t> json) noexcept {
  try {
    const auto parsed = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto found = parsed.find("outputHash");
    if (found == parsed.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  } catch (...) {
    return std::nullopt;
  }
}

std::string DocumentCheck::sha256Hex(std::span<const std::uint8_t> digest) { return platform::hexEncode(digest); }

DocumentCheck::Bytes DocumentCheck::readRegularFile(const Path& path, std::uint64_t limit) {
  // Non-blocking open, so a FIFO is refused instead of waited on.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw std::runtime_error(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw std::runtime_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw std::runtime_error(tr("it is not a regular file.").toStdString());
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit)
    throw std::runtime_error(tr("it is larger than the most Calverin reads.").toStdString());
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::strerror(errno));
    if (n == 0) break;  // shrank while read: take what is there
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

DocumentCheck::Path DocumentCheck::besideSignature(const Path& report) {
  Path signature = report;
  signature += ".p7s";
  return signature;
}

}  // namespace calverin::app
