#pragma once
// What the Profiles pane and its editor decide, apart from drawing: selection, new, duplicate and
// delete, the unsaved-changes bar, unattended use, recognition languages, the production stamp and
// custom rules. Every edit goes to the store as the selected profile's draft.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <calverin/kit/Profiles/RedactionProfile.h>

#include "Profiles/Model/ProfileStore.h"

namespace calverin::app {

class ProfilePanelModel : public QObject {
  Q_OBJECT
public:
  explicit ProfilePanelModel(ProfileStore& store, QObject* parent = nullptr);

  ProfileStore& store() noexcept { return store_; }

  // --- the pane ---
  std::optional<kit::RedactionProfile> selected() const;
  bool hasUnsavedChanges() const;
  bool selectionIsProtected() const;
  bool selectionIsSaved() const;
  void select(const std::optional<std::string>& id) { store_.setEditing(id); }
  void newProfile();
  void newProfile(const kit::RedactionProfile& preset);
  void duplicateSelection();
  bool requestDelete();  // true when the confirmation may open
  void deleteSelection();
  void ensureSelection();
  QString addHelp() const;
  QString deleteHelp() const;
  QString duplicateTitle() const;
  QString deleteTitle() const;
  QString deleteMessage() const;
  static QString rowCaption(const kit::RedactionProfile& profile);
  static QString rowAccessibleValue(bool unsaved, bool managed, const kit::RedactionProfile& profile);

  // --- the editor: the draft of the selection, and its bar ---
  kit::RedactionProfile draft() const;
  void setDraft(const kit::RedactionProfile& draft);
  bool draftIsManaged() const;
  bool showsBar() const;
  bool barOffersRevert() const;  // else "Discard"
  void save();
  void revertOrDiscard();

  bool showingAcknowledgement() const noexcept { return showingAcknowledgement_; }
  void setShowingAcknowledgement(bool showing);

signals:
  void showingAcknowledgementChanged();

private:
  void selectFallback();

  ProfileStore& store_;
  bool showingAcknowledgement_ = false;
};

namespace ProfileEditing {

// Unattended use: on only with the acknowledgement date.
bool unattendedIsOn(const kit::RedactionProfile& profile);
QString unattendedDescription(const kit::RedactionProfile& profile);
void switchUnattendedOff(kit::RedactionProfile& profile);
// "Allow" on the acknowledgement: the date is today's in UTC.
void allowUnattended(kit::RedactionProfile& profile, std::chrono::system_clock::time_point now);

// Recognition languages.
QString languageDisplayName(const std::string& code, const std::string& interfaceLocale);
QString languageSummary(const kit::RedactionProfile& profile, const std::string& interfaceLocale);
void toggleLanguage(kit::RedactionProfile& profile, const std::string& code);
std::vector<std::string> availableLanguages();  // sorted by code

// Production stamp.
kit::ProductionStamp defaultStamp();
// The digits typed, read as a decimal number; the fallback when none are left or they are not
// plain 0–9 within range.
std::int64_t readTypedNumber(const QString& text, std::int64_t fallback);
void setStampStart(kit::ProductionStamp& stamp, const QString& typed);
void setStampDigits(kit::ProductionStamp& stamp, const QString& typed);
QString stampExample(const kit::ProductionStamp& stamp);

// Custom rules: a refusal's message, or none when the rule was added.
std::optional<QString> addRule(kit::RedactionProfile& profile, const std::string& label, const std::string& pattern);
void removeRule(kit::RedactionProfile& profile, const std::string& regex);

}  // namespace ProfileEditing
}  // namespace calverin::app
