#pragma once
// Restoring true values from a pseudonym key: open the key with its passphrase, read a pasted
// answer with every placeholder of the key put back, or restore a pseudonymised PDF into a new
// PDF beside it. The passphrase and the opened values stay in memory only while needed and are
// wiped when the window closes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <QObject>
#include <QString>

#include "calverin/kit/Pipeline/PseudonymKey.h"
#include "calverin/platform/Crypto.h"

namespace calverin::app {

class ReidentifyModel : public QObject {
  Q_OBJECT
public:
  using Path = std::filesystem::path;

  explicit ReidentifyModel(QObject* parent = nullptr);
  ~ReidentifyModel() override;

  const std::optional<Path>& keyURL() const noexcept { return keyURL_; }
  void setKeyURL(std::optional<Path> url);
  bool hasPassphrase() const noexcept { return !passphrase_.empty(); }
  // Copies the typed text into wiped memory; the caller clears its own copy.
  void setPassphrase(const QString& passphrase);
  const QString& input() const noexcept { return input_; }
  void setInput(QString input);

  // A key counts as opened while it has assignments.
  bool keyOpen() const noexcept { return !assignments_.empty(); }
  std::size_t assignmentCount() const noexcept { return assignments_.size(); }
  const std::optional<QString>& problem() const noexcept { return problem_; }
  bool restoring() const noexcept { return restoring_; }
  std::int64_t setAsText() const noexcept { return setAsText_; }
  const std::optional<Path>& restoredTo() const noexcept { return restoredTo_; }

  // The answer with the key's placeholders replaced; the answer itself while no key is open.
  QString restoredText() const;
  bool canOpenKey() const noexcept { return keyURL_.has_value() && !passphrase_.empty(); }

  // Opens the chosen key with the passphrase. Success empties the passphrase; failure closes any
  // key that was open and keeps the passphrase as typed.
  void openKey();
  // Restores the chosen PDF on a worker thread into "<name> restored.pdf" (" 2", " 3"… when
  // taken) in its folder, mode 0600, never over an existing file. Does nothing while one runs.
  void restorePDF(const Path& pdf);
  // Forgets the key, its values, the passphrase and the answer, wiping their memory.
  void wipe();

  // "<stem> restored.pdf".
  static std::string restoredName(const Path& pdf);

signals:
  void changed();
  void restoreFinished();

private:
  void clearKey();

  std::optional<Path> keyURL_;
  platform::SecureBytes passphrase_;
  std::vector<kit::Pseudonyms::Assignment> assignments_;
  std::vector<kit::PseudonymKey::Place> places_;
  QString input_;
  std::optional<QString> problem_;
  bool restoring_ = false;
  std::int64_t setAsText_ = 0;
  std::optional<Path> restoredTo_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::stop_source> stop_;
};

}  // namespace calverin::app
