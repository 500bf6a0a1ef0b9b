#pragma once
// Launch, files handed to the app, the first appearance of a main window, and quitting.
#include "Shell/Views/AppRouter.h"

#include <calverin/kit/Review/SealedStore.h>

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace calverin::app {

class AppDelegate : public QObject {
  Q_OBJECT
public:
  // Shows the quit question; true means quit.
  using QuitQuestion = std::function<bool(const QString& message, const QString& informative)>;

  // `stores`: where saved reviews and batches live, swept at launch.
  explicit AppDelegate(std::vector<std::string> arguments,
                       kit::SealedStore::Environment stores = kit::SealedStore::Environment::system(),
                       QObject* parent = nullptr);

  // The launch arguments after the executable, less this app's own switches: they take no value,
  // so the file named after one ("Calverin --render a.pdf") is still a document.
  static std::vector<std::string> documentArguments(const std::vector<std::string>& arguments);

  // Every existing document path among the arguments, in order, made absolute. A file manager
  // hands several files to one launch on the command line (the desktop entry's %F).
  static QStringList documentPaths(const std::vector<std::string>& arguments);

  // Launch: saved reviews older than 30 days and every saved batch are deleted; the documents
  // named on the command line, if any, become the only pending files; the
  // first is the launch document, the others arrive as files handed over by the desktop.
  void didFinishLaunching();
  // Files handed over by the desktop or a second launch.
  void openFiles(const QStringList& paths);
  void routePending();

  AppRouter* router() const { return router_; }
  void setRouter(AppRouter* router) { router_ = router; }
  bool launched() const { return launched_; }
  void markLaunched() { launched_ = true; }
  QStringList takePending();
  const QStringList& pending() const { return pending_; }
  void setUnsavedProfileCount(std::function<int()> count) { unsavedProfiles_ = std::move(count); }

  // The sentences that make quitting a question, in order; empty when nothing would be lost.
  QStringList quitReasons() const;
  // True: terminate now. Asks through `question` when something would be lost.
  bool confirmQuit(const QuitQuestion& question) const;
  bool confirmQuit() const;
  // The quit was confirmed: closing the last window on the way out asks nothing more.
  bool quitConfirmed() const { return quitConfirmed_; }
  void setQuitConfirmed(bool on) { quitConfirmed_ = on; }
  // Writes the open review's resume record before the process ends.
  void willTerminate();

private:
  std::vector<std::string> arguments_;
  kit::SealedStore::Environment stores_;
  AppRouter* router_ = nullptr;
  bool quitConfirmed_ = false;
  bool launched_ = false;
  QStringList pending_;
  std::function<int()> unsavedProfiles_;
};

}  // namespace calverin::app
