#pragma once
// The guided tour's script: the sample documents in the user's language, copied into a folder of
// the user's Documents; the three chapters (one document, a case of several, an Office file) and
// what each step does to the app; and the one-time welcome card.
#include "Tour/Model/Tour.h"
#include "Tour/Model/TourRouter.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace calverin::app {

class TourScript {
public:
  struct Samples {
    QString language;  // also the name of the resource subfolder
    QString memo;
    QString statement;
    QString email;
    QString notes;
    QStringList names() const { return {memo, statement, email, notes}; }
  };

  // Where the script reads and writes; the app's defaults, or a test's folders.
  struct Environment {
    Tour* tour = nullptr;
    QSettings* settings = nullptr;  // per-user: "tour.invited"
    std::filesystem::path tourFolder;
    std::optional<std::filesystem::path> samplesFolder;  // the "Tour Samples" resource folder
    QStringList languages;                               // preferred interface languages, first first
    Scheduler::Duration invitationDelay{0.6};
    // The About panel's privacy claim, as the app words it; the first card repeats it.
    std::function<QString()> privacyClaim;
  };
  // The shared tour, the user's settings, Documents/"Calverin Tour" and the installed samples.
  static Environment appEnvironment(QSettings* settings);

  static const std::vector<Samples>& tables();
  // By the language subtag of the first preferred language: "nl-NL" is Dutch, "de" English.
  static Samples samplesFor(const QStringList& preferred);
  static Samples current(const Environment& environment) { return samplesFor(environment.languages); }

  // Copies the four samples into the tour folder, each replacing any file of that name (a symlink
  // there is removed, never followed); other files are left alone. True when all four are there.
  static bool writeSamples(const Samples& samples, const Environment& environment);

  static void start(std::shared_ptr<TourRouter> router, const Environment& environment);
  // Offers the tour once: after a short pause, unless it was offered or taken before.
  static void invite(std::shared_ptr<TourRouter> router, const Environment& environment);
  static void showInvitation(std::shared_ptr<TourRouter> router, const Environment& environment);
  static bool invited(const Environment& environment);

  static std::vector<TourChapter> chapters(std::shared_ptr<TourRouter> router, const Samples& samples,
                                           const Environment& environment);
  // The welcome card's text.
  static TourCard welcomeCard();
};

}  // namespace calverin::app
