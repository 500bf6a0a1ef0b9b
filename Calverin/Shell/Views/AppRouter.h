#pragma once
// Decides where a file that reaches the app goes: Office documents to the Office Files window,
// everything else to the review window, which holds one document at a time.
#include "Common/Model/AppTargets.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace calverin::app {

class AppRouter : public QObject {
  Q_OBJECT
public:
  using OpenWindow = std::function<void(const QString& identifier)>;
  // Asks for files of the given MIME types, several at once; empty when cancelled.
  using OpenPanel = std::function<QStringList(const QStringList& types)>;

  AppRouter(std::shared_ptr<ReviewTarget> review, std::shared_ptr<OfficeTarget> rezi,
            std::shared_ptr<BatchTarget> batch, QObject* parent = nullptr);

  // Judged by the name alone: the lower-cased extension's type must be one of the Office types.
  static bool isOfficeDocument(const QString& path);
  // The Office content types, in order, leaving out those this system does not know.
  static QStringList officeTypes();
  // The review window's own types: PDF, PNG, JPEG, TIFF, HEIC.
  static QStringList readableTypes();

  void open(const QStringList& paths);
  // Runs a file dialog and routes what the user chose.
  void presentOpenPanel();
  // The dialog presentOpenPanel runs; none: the platform's file dialog.
  void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

  bool hasOpenWindow() const { return static_cast<bool>(openWindow_); }
  void setOpenWindow(OpenWindow action);
  // Asks the window-opening action for `identifier`; nothing happens while there is none.
  void openWindow(const QString& identifier) const;

  ReviewTarget& review() const { return *review_; }
  OfficeTarget& rezi() const { return *rezi_; }
  BatchTarget& batch() const { return *batch_; }

signals:
  void openWindowChanged();

private:
  std::shared_ptr<ReviewTarget> review_;
  std::shared_ptr<OfficeTarget> rezi_;
  std::shared_ptr<BatchTarget> batch_;
  OpenWindow openWindow_;
  OpenPanel openPanel_;
};

}  // namespace calverin::app
