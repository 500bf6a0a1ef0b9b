/*
 * Holds two lists of reason-code sets, shipped and installed, and looks sets up by id across both.
 * install() checks a file the user chose, writes it into the store's folder and calls reload(),
 * which reads both lists again; remove() ends the same way. The outcome of an install is left in
 * the problem or the notice, and signals are sent only when a value differs.
 */
#include "Profiles/Model/ReasonCodeStore.h"

#include <cstring>

#include <QLocale>

#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Paths.h>

#include "Common/Model/Plural.h"
#include "Profiles/Model/StoreFolder.h"

namespace calverin::app {
namespace fs = std::filesystem;
using kit::ReasonCodeSet;

fs::path ReasonCodeStore::defaultDirectory() { return platform::paths::applicationSupportFolder() / "ReasonCodeSets"; }

ReasonCodeStore::ReasonCodeStore(std::optional<fs::path> directory, ProblemWording wording, ShippedSets shipped,
                                 QObject* parent)
    : QObject(parent),
      directory_(directory ? std::move(*directory) : defaultDirectory()),
      wording_(wording ? std::move(wording) : ProblemWording([](const ReasonCodeSet::Problem& p) {
        return QString::fromStdString(p.description());
      })),
      shipped_(shipped ? std::move(shipped) : ShippedSets(&ReasonCodeSet::shipped)) {
  reload();
}

// The object is never deleted, so its destructor cannot run during static teardown, after the
// application object has gone.
ReasonCodeStore& ReasonCodeStore::shared() {
  static ReasonCodeStore* store = new ReasonCodeStore();  // lives until the app quits
  return *store;
}

void ReasonCodeStore::setProblem(std::optional<QString> problem) {
  if (problem_ == problem) return;
  problem_ = std::move(problem);
  emit problemChanged();
}

void ReasonCodeStore::setNotice(std::optional<QString> notice) {
  if (notice_ == notice) return;
  notice_ = std::move(notice);
  emit noticeChanged();
}

// Shipped sets come all or none, while a bad installed file costs only itself. Each list is
// compared before it is replaced, so an unchanged folder sends no signal and leaves pointers from
// set() valid.
void ReasonCodeStore::reload() {
  std::vector<ReasonCodeSet> bundled;
  try {
    bundled = shipped_();
  } catch (const std::exception&) {
    bundled.clear();  // one unreadable shipped file empties the list
  }
  if (bundled != bundled_) {
    bundled_ = std::move(bundled);
    emit bundledChanged();
  }
  std::vector<ReasonCodeSet> installed;
  for (const fs::path& file : StoreFolder::jsonFiles(directory_)) {
    const std::optional<std::string> bytes = StoreFolder::read(file);
    if (!bytes) continue;
    try {
      installed.push_back(ReasonCodeSet::fromJSON(*bytes));
    } catch (const std::exception&) {
      // A damaged or foreign file is skipped.
    }
  }
  // Names compare by byte, so “Zeta” sorts before “alpha”; equal names keep the order of the
  // files.
  std::stable_sort(installed.begin(), installed.end(),
                   [](const ReasonCodeSet& a, const ReasonCodeSet& b) { return a.name < b.name; });
  if (installed != installed_) {
    installed_ = std::move(installed);
    emit installedChanged();
  }
}

bool ReasonCodeStore::refuse(QString problem) {
  setProblem(std::move(problem));
  return false;
}

// Earlier messages are cleared first, so what remains belongs to this attempt. Nothing is written
// until every check has passed. An installed set with the same id is no obstacle: the new one
// takes its place.
bool ReasonCodeStore::install(const fs::path& file) {
  setProblem(std::nullopt);
  setNotice(std::nullopt);
  const QString fileName = QString::fromStdString(file.filename().string());
  std::optional<ReasonCodeSet> set;
  // Read through the path the user chose; the store's own folder rules apply to what it writes.
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    const std::optional<std::string> bytes = StoreFolder::read(fs::canonical(file, ec));
    if (bytes) {
      try {
        set = ReasonCodeSet::fromJSON(*bytes);
      } catch (const std::exception&) {}
    }
  }
  if (!set) {
    return refuse(tr("“%1” could not be read as a reason-code set. It should be JSON with an id, a name, a "
                     "jurisdiction and a list of codes.")
                      .arg(fileName));
  }
  if (const auto problems = set->problems(); !problems.empty()) {
    QStringList sentences;
    for (const auto& problem : problems) sentences.push_back(wording_(problem));
    return refuse(sentences.join(QLatin1Char(' ')));
  }
  // set() searches the shipped list first, so an installed set with a shipped id could never be
  // found by that id.
  for (const ReasonCodeSet& shipped : bundled_) {
    if (shipped.id == set->id) {
      return refuse(tr("“%1” is the id of a set Calverin ships. Give the imported set its own id so a report can say "
                       "which one was used.")
                        .arg(QString::fromStdString(set->id)));
    }
  }
  // The id becomes a file name, so it is checked before any path is built from it.
  if (!StoreFolder::isStorableID(set->id) || !ReasonCodeSet::isSafeFileID(set->id)) {
    return refuse(tr("“%1” cannot be used as the id of an installed set: use letters, digits, “.”, “-” and “_” only.")
                      .arg(QString::fromStdString(set->id)));
  }
  try {
    platform::paths::ensurePrivateFolder(directory_);
    // Atomic replace: a failed install leaves the earlier set of that id as it was.
    platform::replaceFile(set->storePath(directory_), set->prettyJSON(), 0600);
  } catch (const std::exception& error) {
    return refuse(QString::fromStdString(error.what()));
  }
  // Reloading before the notice means that whoever reacts to noticeChanged already finds the new
  // set listed.
  reload();
  QString notice = Plural::format(tr("{0} installed — {1, plural, one {# code} other {# codes}}."),
                                  {QString::fromStdString(set->name), static_cast<long long>(set->codes.size())});
  if (set->isTemplate)
    notice += QLatin1Char(' ') + tr("It is marked a template, so the interface will keep saying so.");
  setNotice(std::move(notice));
  return true;
}

// A failure sets the problem, but the list is still read again, so it shows what is really in the
// folder. Shipped sets are unaffected.
void ReasonCodeStore::remove(const ReasonCodeSet& set) {
  // Only files named after a plain id are removed; a file already gone counts as removed.
  if (StoreFolder::isStorableID(set.id)) {
    if (const int error = StoreFolder::remove(directory_, set.id + ".json")) {
      setProblem(tr("That set could not be removed: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
  }
  reload();
}

// Only ids are compared, so a set with other content under the same id counts as installed.
bool ReasonCodeStore::isInstalled(const ReasonCodeSet& set) const {
  return std::any_of(installed_.begin(), installed_.end(), [&](const ReasonCodeSet& s) { return s.id == set.id; });
}

// The pointer leads into one of the store's lists, so it must not be kept across reload(),
// install() or remove(), which may replace them. An unknown id gives null.
const ReasonCodeSet* ReasonCodeStore::set(const std::string& id) const {
  for (const auto* list : {&bundled_, &installed_}) {
    for (const ReasonCodeSet& s : *list) {
      if (s.id == id) return &s;
    }
  }
  return nullptr;
}

}  // namespace calverin::app
