/*
 * Keeps redaction profiles in step with a folder of JSON files and joins them with the
 * organisation's locked ones. save() and remove() change the folder and then call load(), which
 * rebuilds the list, so profiles_ is never patched in place. Drafts live only in memory, keyed by
 * id, and current() and listed() lay them over the saved list. A refusal becomes the problem text,
 * not an exception.
 */
#include "Profiles/Model/ProfileStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QCoreApplication>
#include <QPointer>

#include <calverin/platform/ManagedSettings.h>
#include <calverin/platform/Paths.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Uuid.h>

#include "Profiles/Model/StoreFolder.h"

namespace calverin::app {
namespace fs = std::filesystem;
using kit::RedactionProfile;

namespace {

constexpr const char* kDefaultID = "default";

QString couldNotSave(const QString& description) {
  return ProfileStore::tr("That profile could not be saved: %1").arg(description);
}

// The reader used when the constructor gets none. A missing settings file is normal and stays
// silent; only one that exists but did not load is reported. An empty report must not be called,
// as std::function would throw.
kit::ManagedConfiguration readOrganisationSettings(const kit::ManagedConfiguration::Report& report) {
  platform::ManagedSettings settings;
  std::error_code ec;
  if (!settings.isLoaded() && fs::exists(platform::ManagedSettings::kDefaultPath, ec) && report) {
    // A file users could change would let anyone lock or unlock profiles in the organisation's name.
    report(ProfileStore::tr("The organisation's settings file can be changed by users or could not be read, so it is "
                            "not applied.")
               .toStdString());
  }
  return kit::ManagedConfiguration::read(settings, report);
}

// The default id comes first, then lower-cased names: “beta”, “Alpha” and the default sort as
// default, Alpha, beta. Stored names are compared, not translated ones.
bool profileOrder(const RedactionProfile& a, const RedactionProfile& b) {
  const bool aDefault = a.id == kDefaultID;
  const bool bDefault = b.id == kDefaultID;
  if (aDefault != bDefault) return aDefault;
  return QString::fromStdString(a.name).toLower() < QString::fromStdString(b.name).toLower();
}

}  // namespace

fs::path ProfileStore::defaultDirectory() { return platform::paths::applicationSupportFolder() / "Profiles"; }

RedactionProfile ProfileStore::standardProfile(std::string id, std::string name) {
  RedactionProfile profile;  // the member defaults are the standard settings
  profile.id = std::move(id);
  profile.name = std::move(name);
  profile.version = 1;
  return profile;
}

// translate() returns its source text when it finds no entry, so a name the user made up comes out
// unchanged.
QString ProfileStore::displayName(const RedactionProfile& profile) {
  const QByteArray key = QByteArray::fromStdString(profile.name);
  return QCoreApplication::translate("Profiles", key.constData());
}

// load() must run first, because defaultProfile() searches the list it fills. No default is made
// when only managed profiles are allowed, since save() would refuse it.
ProfileStore::ProfileStore(std::optional<fs::path> directory, ManagedReader managedReader, QObject* parent)
    : QObject(parent),
      directory_(directory ? std::move(*directory) : defaultDirectory()),
      managedReader_(managedReader ? std::move(managedReader) : ManagedReader(readOrganisationSettings)) {
  load();
  if (!defaultProfile() && !onlyManaged_) {
    // An unreadable (perhaps newer) Default file is kept aside, never overwritten.
    if (!setDefaultAside()) return;
    //: The name of the profile documents open under, made from Standard and editable
    save(standardProfile(kDefaultID, tr("Default").toStdString()));
  }
}

bool ProfileStore::setDefaultAside() {
  std::error_code ec;
  const fs::path file = directory_ / (std::string(kDefaultID) + ".json");
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // something to move aside.
  if (!fs::exists(fs::symlink_status(file, ec))) return true;
  if (const int error = StoreFolder::renameInside(directory_, "default.json", "default.json.unreadable")) {
    setProblem(couldNotSave(QString::fromLocal8Bit(std::strerror(error))));
    return false;
  }
  return true;
}

void ProfileStore::setEditing(std::optional<std::string> id) {
  if (editing_ == id) return;
  editing_ = std::move(id);
  emit editingChanged();
}

void ProfileStore::setProblem(std::optional<QString> problem) {
  if (problem_ == problem) return;
  problem_ = std::move(problem);
  emit problemChanged();
}

void ProfileStore::setProfiles(std::vector<RedactionProfile> profiles) {
  if (profiles_ == profiles) return;
  profiles_ = std::move(profiles);
  emit profilesChanged();
}

void ProfileStore::load() {
  QStringList notices;
  QPointer<ProfileStore> self(this);
  const kit::ManagedConfiguration configuration = managedReader_([&notices, self](const std::string& message) {
    if (self) notices.push_back(QString::fromStdString(message));
  });
  if (managementNotices_ != notices) {
    managementNotices_ = notices;
    emit noticesChanged();
  }
  // The restriction counts only when there is at least one locked profile; otherwise the user
  // would be left with none.
  const bool onlyManaged = configuration.onlyLockedProfiles() && !configuration.lockedProfiles().empty();
  // managed_ is replaced before the files are joined, because isManaged() filters them against it
  // below. Listeners of managedChanged still see the earlier profiles_.
  if (managed_ != configuration.lockedProfiles() || onlyManaged_ != onlyManaged) {
    managed_ = configuration.lockedProfiles();
    onlyManaged_ = onlyManaged;
    emit managedChanged();
  }

  std::vector<RedactionProfile> joined = managed_;
  if (!onlyManaged_) {
    // Files are read and decoded on the shared pool in slices; the order is kept by slot.
    const std::vector<fs::path> files = StoreFolder::jsonFiles(directory_);
    // One slot per file, sized before the tasks start, lets them write separate elements without a
    // lock. With 150 files the slices start at 0, 64 and 128, and the last ends at 150.
    std::vector<std::optional<RedactionProfile>> read(files.size());
    constexpr std::size_t slice = 64;
    platform::TaskGroup group;
    for (std::size_t first = 0; first < files.size(); first += slice) {
      group.run([&files, &read, first](std::stop_token) {
        for (std::size_t i = first; i < std::min(files.size(), first + slice); ++i) {
          const std::optional<std::string> bytes = StoreFolder::read(files[i]);
          if (!bytes) continue;
          try {
            read[i] = RedactionProfile::fromText(*bytes);
          } catch (const std::exception&) {
            // A damaged or foreign file is skipped; it stays on disk untouched.
          }
        }
      });
    }
    // The tasks hold references to files and read, so they must finish before either is used or
    // destroyed.
    group.wait();
    for (auto& profile : read) {
      if (profile && !isManaged(*profile)) joined.push_back(std::move(*profile));
    }
  }
  std::stable_sort(joined.begin(), joined.end(), profileOrder);
  setProfiles(std::move(joined));
}

// Every check comes before the disk is touched. Callers should go on with the returned profile,
// whose version may be higher than the one passed in. A draft of this id is not dropped here.
std::optional<RedactionProfile> ProfileStore::save(const RedactionProfile& profile) {
  if (isManaged(profile)) {
    setProblem(tr("That profile is managed by your organisation and cannot be changed here."));
    return std::nullopt;
  }
  if (onlyManaged_) {
    setProblem(tr("Your organisation allows only its own profiles, so none can be made here."));
    return std::nullopt;
  }
  if (!StoreFolder::isStorableID(profile.id)) {
    setProblem(couldNotSave(tr("its id “%1” cannot name a file.").arg(QString::fromStdString(profile.id))));
    return std::nullopt;
  }
  // isfinite() is needed beside the range test, because NaN <= 0 is false.
  if (!std::isfinite(profile.dpi) || profile.dpi <= 0) {
    setProblem(couldNotSave(tr("its page resolution is not a usable number.")));
    return std::nullopt;
  }
  RedactionProfile stored = profile;
  const auto saved =
      std::find_if(profiles_.begin(), profiles_.end(), [&](const RedactionProfile& p) { return p.id == profile.id; });
  // Changed content under an unchanged version gets the next one: saved 3 and edited 3 is stored
  // as 4. A new id, identical content or a version that already differs is written as given.
  if (saved != profiles_.end() && !(*saved == profile) && saved->version == profile.version) {
    if (profile.version == std::numeric_limits<std::int64_t>::max()) {
      setProblem(couldNotSave(tr("its version number cannot be raised any further.")));
      return std::nullopt;
    }
    stored.version = profile.version + 1;
  }
  try {
    platform::paths::ensurePrivateFolder(directory_);
    stored.write(directory_ / (stored.id + ".json"));
  } catch (const std::exception& error) {
    setProblem(couldNotSave(QString::fromStdString(error.what())));
    return std::nullopt;
  }
  setProblem(std::nullopt);
  load();
  return stored;
}

// The default profile is passed over without a message. The list is reloaded even after a failure,
// to show what is on disk. A draft left under this id would appear in listed() as unsaved.
void ProfileStore::remove(const RedactionProfile& profile) {
  if (isManaged(profile)) {
    setProblem(tr("That profile is managed by your organisation and cannot be removed here."));
    return;
  }
  if (profile.id == kDefaultID) return;
  if (!StoreFolder::isStorableID(profile.id)) {
    setProblem(tr("That profile could not be removed: its id “%1” cannot name a file.")
                   .arg(QString::fromStdString(profile.id)));
  } else if (const int error = StoreFolder::remove(directory_, profile.id + ".json")) {
    setProblem(tr("That profile could not be removed: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
  }
  load();
}

// The fresh id matches no saved profile, so save() keeps version 1. Unattended use is cleared with
// its date, so the copy needs its own acknowledgement. The copy is returned even when save()
// refuses it.
RedactionProfile ProfileStore::duplicate(const RedactionProfile& profile) {
  RedactionProfile copy = profile;
  copy.id = platform::Uuid::random().toString();
  //: A duplicated profile's name; %1 is the original's name
  copy.name = tr("%1 copy").arg(displayName(profile)).toStdString();
  copy.version = 1;
  copy.allowUnattended = false;
  copy.acknowledgedUnattendedOn.reset();
  save(copy);
  return copy;
}

// A draft equal to a saved profile is no change, so undoing an edit by hand removes the draft.
// Otherwise an id has one draft, replaced in place.
void ProfileStore::setDraft(const RedactionProfile& draft) {
  if (std::find(profiles_.begin(), profiles_.end(), draft) != profiles_.end()) {
    discardDraft(draft.id);
    return;
  }
  const auto existing =
      std::find_if(drafts_.begin(), drafts_.end(), [&](const RedactionProfile& d) { return d.id == draft.id; });
  if (existing != drafts_.end()) {
    if (*existing == draft) return;
    *existing = draft;
  } else {
    drafts_.push_back(draft);
  }
  emit draftsChanged();
}

void ProfileStore::discardDraft(const std::string& id) {
  const auto end =
      std::remove_if(drafts_.begin(), drafts_.end(), [&](const RedactionProfile& d) { return d.id == id; });
  if (end == drafts_.end()) return;
  drafts_.erase(end, drafts_.end());
  emit draftsChanged();
}

std::optional<RedactionProfile> ProfileStore::current(const std::string& id) const {
  for (const RedactionProfile& d : drafts_) {
    if (d.id == id) return d;
  }
  for (const RedactionProfile& p : profiles_) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

bool ProfileStore::hasDraft(const std::string& id) const {
  return std::any_of(drafts_.begin(), drafts_.end(), [&](const RedactionProfile& d) { return d.id == id; });
}

bool ProfileStore::isManaged(const RedactionProfile& profile) const {
  return std::any_of(managed_.begin(), managed_.end(), [&](const RedactionProfile& m) { return m.id == profile.id; });
}

// When only managed profiles are allowed, the first in sorted order serves: the one with the
// default id, else the first by name.
std::optional<RedactionProfile> ProfileStore::defaultProfile() const {
  if (onlyManaged_) {
    if (profiles_.empty()) return std::nullopt;
    return profiles_.front();
  }
  for (const RedactionProfile& p : profiles_) {
    if (p.id == kDefaultID) return p;
  }
  return std::nullopt;
}

// Drafts without a saved profile follow at the end, unsorted. A saved profile with a draft appears
// once, in its saved form.
std::vector<RedactionProfile> ProfileStore::listed() const {
  std::vector<RedactionProfile> all = profiles_;
  for (const RedactionProfile& d : drafts_) {
    if (std::none_of(profiles_.begin(), profiles_.end(), [&](const RedactionProfile& p) { return p.id == d.id; })) {
      all.push_back(d);
    }
  }
  return all;
}

}  // namespace calverin::app
