#include "Check/Model/ReidentifyModel.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <openssl/crypto.h>

#include "calverin/kit/Audit/OutputFolder.h"
#include "calverin/kit/Intake/PDFRasteriser.h"
#include "calverin/kit/Profiles/PDFRestore.h"
#include "calverin/kit/Profiles/Reidentify.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/platform/Executor.h"
#include "calverin/platform/FileWriter.h"
#include "Check/Model/DocumentCheck.h"

namespace calverin::app {

namespace {

QString reidentifyTr(const char* text) { return QCoreApplication::translate("ReidentifyModel", text); }

void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
  text.shrink_to_fit();
}

void wipe(QString& text) {
  if (!text.isEmpty()) {
    text.detach();
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  }
  text.clear();
}

void wipe(std::vector<kit::Pseudonyms::Assignment>& assignments) {
  for (auto& a : assignments) {
    wipe(a.value);
    wipe(a.label);
    for (auto& spelling : a.spellings) wipe(spelling);
  }
  assignments.clear();
}

void wipe(std::vector<kit::PseudonymKey::Place>& places) {
  for (auto& place : places)
    if (!place.png.empty()) OPENSSL_cleanse(place.png.data(), place.png.size());
  places.clear();
}

QString shownFileName(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

// The outcome of one restore, handed back to the GUI thread.
struct Restored {
  std::optional<QString> problem;
  std::optional<std::filesystem::path> written;
  std::int64_t setAsText = 0;
};

Restored restoreInto(const std::filesystem::path& pdf, const kit::PseudonymKey::Contents& key, std::stop_token stop) {
  const QString name = shownFileName(pdf);
  auto failed = [&](const QString& description) {
    return Restored{reidentifyTr("“%1” could not be restored: %2").arg(name, description), std::nullopt, 0};
  };
  std::vector<std::uint8_t> bytes;
  try {
    bytes = DocumentCheck::readRegularFile(pdf);
  } catch (const std::exception& error) {
    return failed(QString::fromUtf8(error.what()));
  }
  kit::PDFRestore::Restored restored;
  try {
    const kit::PDFRasteriser rasteriser{
        300, {200, 600}, static_cast<std::int64_t>(pdf::Limits::standard().renderPixels)};
    restored = kit::PDFRestore::restore(bytes, key, rasteriser);
  } catch (const std::exception& error) {
    return failed(QString::fromUtf8(error.what()));
  }
  if (restored.placesRestored < 1)
    return {reidentifyTr("No placeholder of this key's was found in “%1”. Nothing was written.").arg(name),
            std::nullopt, 0};
  if (stop.stop_requested()) return {};
  try {
    const std::filesystem::path folder = pdf.parent_path();
    const std::string fileName = ReidentifyModel::restoredName(pdf);
    // Written once under a pending name, then moved to the first free numbered name; the move
    // never replaces anything and follows no link at the destination.
    platform::PendingFile pending(folder / fileName, 0600);
    pending.write(std::span<const std::uint8_t>(restored.data.data(), restored.data.size()));
    for (int n = 1; n < 10'000; ++n) {
      const std::string candidate = kit::OutputFolder::numberedName(fileName, n);
      if (std::filesystem::exists(std::filesystem::symlink_status(folder / candidate))) continue;
      if (pending.commitAs(candidate))
        return {std::nullopt, folder / candidate, restored.placesRestored - restored.placesFromOriginal};
    }
    return failed(reidentifyTr("there is no free name for it in that folder."));
  } catch (const std::exception& error) {
    return failed(QString::fromUtf8(error.what()));
  }
}

}  // namespace

ReidentifyModel::ReidentifyModel(QObject* parent) : QObject(parent) {}

ReidentifyModel::~ReidentifyModel() {
  if (stop_) stop_->request_stop();
  wipe();
}

void ReidentifyModel::setKeyURL(std::optional<Path> url) {
  keyURL_ = std::move(url);
  emit changed();
}

void ReidentifyModel::setPassphrase(const QString& passphrase) {
  QByteArray utf8 = passphrase.toUtf8();
  passphrase_ = platform::SecureBytes(platform::ByteView(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                                                         static_cast<std::size_t>(utf8.size())));
  if (!utf8.isEmpty()) OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
  emit changed();
}

void ReidentifyModel::setInput(QString input) {
  input_ = std::move(input);
  emit changed();
}

QString ReidentifyModel::restoredText() const {
  if (assignments_.empty()) return input_;
  return QString::fromStdString(kit::Reidentify::restore(input_.toStdString(), assignments_));
}

void ReidentifyModel::clearKey() {
  ::calverin::app::wipe(assignments_);
  ::calverin::app::wipe(places_);
}

void ReidentifyModel::openKey() {
  if (!keyURL_) return;
  try {
    const auto bytes = DocumentCheck::readRegularFile(*keyURL_);
    const std::string_view phrase(reinterpret_cast<const char*>(passphrase_.data()), passphrase_.size());
    auto contents = kit::PseudonymKey::open(bytes, phrase);
    clearKey();
    assignments_ = std::move(contents.assignments);
    places_ = std::move(contents.places);
    problem_.reset();
    passphrase_.clear();
  } catch (const kit::PseudonymError& error) {
    clearKey();
    switch (error.kind()) {
      case kit::PseudonymError::Kind::notAKeyFile:
        problem_ = tr("That file is not a Calverin pseudonym key.");
        break;
      case kit::PseudonymError::Kind::wrongPassphrase:
        problem_ =
            tr("That passphrase does not open this key. Calverin does not store it, so there is nothing to "
               "recover it from.");
        break;
      default:
        problem_ = QString::fromUtf8(error.what());
        break;
    }
  } catch (const std::exception& error) {
    clearKey();
    problem_ = QString::fromUtf8(error.what());
  }
  emit changed();
}

void ReidentifyModel::restorePDF(const Path& pdf) {
  if (restoring_) return;
  restoring_ = true;
  restoredTo_.reset();
  problem_.reset();
  emit changed();
  // The restore keeps the key it started with, whatever happens to the window's key meanwhile.
  auto key = std::make_shared<kit::PseudonymKey::Contents>(kit::PseudonymKey::Contents{assignments_, places_});
  stop_ = std::make_shared<std::stop_source>();
  const std::uint64_t generation = ++generation_;
  QPointer<ReidentifyModel> self(this);
  auto stop = stop_;
  platform::ThreadPool::shared().post([self, generation, pdf, key, stop] {
    Restored outcome = restoreInto(pdf, *key, stop->get_token());
    ::calverin::app::wipe(key->assignments);
    ::calverin::app::wipe(key->places);
    QMetaObject::invokeMethod(
        self.data(),
        [self, generation, outcome = std::move(outcome)] {
          if (!self || self->generation_ != generation) return;
          self->restoring_ = false;
          self->problem_ = outcome.problem;
          if (outcome.written) {
            self->restoredTo_ = outcome.written;
            self->setAsText_ = outcome.setAsText;
          }
          emit self->changed();
          emit self->restoreFinished();
        },
        Qt::QueuedConnection);
  });
}

void ReidentifyModel::wipe() {
  if (stop_) stop_->request_stop();
  ++generation_;
  clearKey();
  passphrase_.clear();
  ::calverin::app::wipe(input_);
  keyURL_.reset();
  problem_.reset();
  restoring_ = false;
  setAsText_ = 0;
  restoredTo_.reset();
  emit changed();
}

std::string ReidentifyModel::restoredName(const Path& pdf) { return pdf.stem().string() + " restored.pdf"; }

}  // namespace calverin::app
