/*
 * Takes files from the command line or the desktop, queues them until a router can open them, and
 * decides whether quitting needs a question. Both sources feed pending_, and routePending empties
 * it into the router; while router_ is null the files wait. setRouter does not route by itself, so
 * routePending has to be called after it. On the way out, quitReasons collects what would be lost,
 * confirmQuit asks only if there is something, and willTerminate saves the review's resume
 * snapshot.
 */
#include "Shell/Views/AppDelegate.h"

#include "calverin/kit/Batch/BatchSession.h"
#include "calverin/kit/Review/DocumentResume.h"
#include "calverin/platform/LaunchArguments.h"
#include "Common/Model/Plural.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace calverin::app {

AppDelegate::AppDelegate(std::vector<std::string> arguments, kit::SealedStore::Environment stores, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), stores_(std::move(stores)) {}

// Starts at 1 to pass over the executable. Only whole arguments match, so "--render" is dropped
// while "--render=x" stays in the list.
std::vector<std::string> AppDelegate::documentArguments(const std::vector<std::string>& arguments) {
  static const std::array<std::string_view, 4> switches = {"--render", "--stress", "--verifier-probe", "--version"};
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (std::find(switches.begin(), switches.end(), arguments[i]) == switches.end()) rest.push_back(arguments[i]);
  }
  return rest;
}

QStringList AppDelegate::documentPaths(const std::vector<std::string>& arguments) {
  QStringList paths;
  std::vector<std::string> rest = documentArguments(arguments);
  const auto exists = [](const std::string& candidate) {
    std::error_code error;
    // The error_code overload reports a path that cannot be examined as missing instead of
    // throwing.
    return std::filesystem::exists(candidate, error);
  };
  // Each turn cuts rest just after the path found, so the list shrinks and the loop ends: if a.pdf
  // is picked from {-x, a.pdf, b.pdf}, {b.pdf} is left. This needs the returned path to equal an
  // element of rest.
  while (const auto path = platform::LaunchArguments::documentPath(rest, exists)) {
    // Made absolute against the current directory, then tidied as text without following links:
    // docs/../a.pdf in /home becomes /home/a.pdf.
    paths.append(QString::fromStdString(std::filesystem::absolute(*path).lexically_normal().string()));
    const auto found = std::find(rest.begin(), rest.end(), *path);
    rest.erase(rest.begin(), found + 1);
  }
  return paths;
}

void AppDelegate::didFinishLaunching() {
  // Neither sweep's outcome is looked at: a failed deletion does not stop the launch.
  kit::DocumentResume(stores_).removeExpired();
  try {
    kit::BatchSession::removeSaved(stores_);
  } catch (...) {}
  const QStringList paths = documentPaths(arguments_);
  // Without paths pending_ is left alone, so files that openFiles queued earlier keep waiting.
  if (!paths.isEmpty()) {
    pending_ = paths;
    routePending();
  }
}

void AppDelegate::openFiles(const QStringList& paths) {
  pending_.append(paths);
  routePending();
}

QStringList AppDelegate::takePending() {
  QStringList taken;
  taken.swap(pending_);
  return taken;
}

void AppDelegate::routePending() {
  if (router_ == nullptr || pending_.isEmpty()) return;
  // takePending empties the queue before open runs, so files handed over during that call start a
  // new queue and the same entry is not routed twice.
  router_->open(takePending());
}

QStringList AppDelegate::quitReasons() const {
  QStringList reasons;
  if (router_ == nullptr) return reasons;
  if (router_->review().isExporting()) {
    reasons << tr("An export is being written and would be stopped; nothing of it is kept.");
  }
  // The saved review that quitting writes cannot hold these: they would go without a word.
  if (router_->review().hasUnsavedDecisions()) {
    reasons << tr("The open review has decisions that are not saved and would be lost.");
  }
  // A batch with no documents left has no decisions to lose, even if it still counts as changed.
  if (router_->batch().changedSinceExport() && router_->batch().documentCount() > 0) {
    reasons << tr("The batch's decisions have not been exported and are not saved.");
  }
  if (router_->rezi().hasPreparedFiles()) reasons << tr("Office files are prepared but not exported.");
  // The callback is optional; without it, or with a count of 0, profiles give no reason.
  if (unsavedProfiles_) {
    const int drafts = unsavedProfiles_();
    if (drafts > 0) {
      reasons << Plural::format(tr("{0, plural, one {# profile in Settings › Profiles has unsaved changes.} "
                                   "other {# profiles in Settings › Profiles have unsaved changes.}}"),
                                {drafts});
    }
  }
  return reasons;
}

bool AppDelegate::confirmQuit(const QuitQuestion& question) const {
  if (router_ == nullptr) return true;
  // A question would hold such a run until somebody answered, so the reasons are not even
  // gathered.
  if (platform::LaunchArguments::contains(arguments_, "--render") ||
      platform::LaunchArguments::contains(arguments_, "--stress")) {
    return true;
  }
  const QStringList reasons = quitReasons();
  if (reasons.isEmpty()) return true;
  // question has to hold a callable, since calling an empty std::function throws.
  return question(tr("Quit Calverin?"), reasons.join(QStringLiteral("\n\n")));
}

bool AppDelegate::confirmQuit() const {
  return confirmQuit([](const QString& message, const QString& informative) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informative);
    QPushButton* quit = box.addButton(tr("Quit"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == quit;
  });
}

void AppDelegate::willTerminate() {
  if (router_ != nullptr) router_->review().saveResumeSnapshot();
}

}  // namespace calverin::app
