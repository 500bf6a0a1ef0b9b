/*
 * Prepares the sample documents and turns them into chapters of steps that the tour object plays.
 * Starting picks a sample set by language, copies it into the tour folder, and only then builds
 * the chapters, because their steps open those copies by path. A step pairs a card with an
 * optional preparation that drives the app through the router and answers true or false once the
 * app is ready. The step closures share ownership of the router, and its model pointers are looked
 * up when a step runs, not when the script is built. The welcome card is a separate way in,
 * remembered by one setting.
 */
#include "Tour/Model/TourScript.h"

#include "Common/Model/Plural.h"
#include "Tour/Model/TourFolder.h"

#include "calverin/platform/FileWriter.h"
#include "calverin/platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <fstream>
#include <iterator>
#include <set>

namespace calverin::app {

namespace {

namespace fs = std::filesystem;

// Set by start() and by showInvitation(), and read back by invited(); renaming the key would offer
// the tour again to users who have already seen it.
const QString kInvited = QStringLiteral("tour.invited");
// Far above the largest sample; a resource folder holding something else is not copied.
constexpr std::uintmax_t kSampleLimit = 64u << 20;

// Qt looks a translation up by context, source text and comment together, so changing an English
// sentence or its comment here detaches it from its existing translations.
QString tr(const char* text, const char* comment) { return QCoreApplication::translate("TourScript", text, comment); }
QString chapterTitle(const char* text) { return tr(text, "A tour chapter"); }
QString cardTitle(const char* text) { return tr(text, "Tour card title"); }
QString cardText(const char* text) { return tr(text, "Tour card"); }

fs::path pathOf(const QString& text) { return fs::path(text.toStdString()); }

// The tour's documents are recognised by their whole path, never by their name alone: a user's
// own file of the same name elsewhere is not the tour's.
QString canonical(const QString& path) {
  // canonicalFilePath() resolves symlinks but is empty for a file that does not exist. The cleaned
  // absolute path stands in then, so two spellings of a missing file can still compare equal.
  const QString resolved = QFileInfo(path).canonicalFilePath();
  return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

// No URL, or one that is not a local file, matches nothing.
bool samePath(const std::optional<QUrl>& url, const QString& path) {
  return url && url->isLocalFile() && canonical(url->toLocalFile()) == canonical(path);
}

bool readFile(const fs::path& path, std::string& data) {
  std::error_code error;
  // symlink_status() does not follow links, so a sample that is itself a symlink is refused along
  // with folders and missing files.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const auto size = fs::file_size(path, error);
  // The size is checked before any byte is read into memory. The limit is 64 * 1,048,576 =
  // 67,108,864 bytes, and a file of exactly that size still passes.
  if (error || size > kSampleLimit) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// Fills in what every step has. The preparation and the wait are left unset, for the caller to add
// where a step needs them. The chapters pass false for counted on their closing cards.
TourStep step(std::optional<TourSpot> spot, TourEdge edge, bool inside, bool counted, std::function<TourCard()> card) {
  TourStep s;
  s.spot = spot;
  s.edge = edge;
  s.inside = inside;
  s.counted = counted;
  s.card = std::move(card);
  return s;
}

// For cards whose wording does not depend on the app's state: the text is translated when the
// script is built, and each call returns a fresh copy of it.
std::function<TourCard()> fixed(QString title, QString text, bool hero = false) {
  return [title = std::move(title), text = std::move(text), hero] { return TourCard{title, text, hero}; };
}

}  // namespace

// Leaves the privacy claim unset, in which case chapters() uses its own wording, and keeps the
// default invitation delay.
TourScript::Environment TourScript::appEnvironment(QSettings* settings) {
  Environment environment;
  environment.tour = &Tour::shared();
  environment.settings = settings;
  environment.tourFolder = TourFolder::appFolder();
  try {
    // With no such folder the optional stays empty, and writeSamples() then fails before it
    // touches the tour folder.
    if (const auto folder = platform::Resources::locate().findFolder("Tour Samples"))
      environment.samplesFolder = *folder;
  } catch (const platform::ResourceError&) {
    // No resources: starting the tour beeps.
  }
  environment.languages = QLocale().uiLanguages();
  return environment;
}

// Built once, on the first call, so the returned reference stays valid. English has to stay first
// because samplesFor() falls back to the front entry. The file names must match those in the
// language's resource subfolder, since the same name serves as source and destination.
const std::vector<TourScript::Samples>& TourScript::tables() {
  static const std::vector<Samples> all = {
      {QStringLiteral("en"), QStringLiteral("Grievance memo.pdf"), QStringLiteral("Witness statement (scan).pdf"),
       QStringLiteral("Rota change email.pdf"), QStringLiteral("Investigation notes.docx")},
      {QStringLiteral("nl"), QStringLiteral("Klachtmemo.pdf"), QStringLiteral("Getuigenverklaring (scan).pdf"),
       QStringLiteral("E-mail roosterwijziging.pdf"), QStringLiteral("Onderzoeksnotities.docx")},
      {QStringLiteral("fr"), QStringLiteral("Note interne.pdf"), QString::fromUtf8("Déclaration de témoin (scan).pdf"),
       QStringLiteral("E-mail changement de planning.pdf"), QString::fromUtf8("Notes de l\u2019enquêtrice.docx")},
  };
  return all;
}

TourScript::Samples TourScript::samplesFor(const QStringList& preferred) {
  // Only the first preference is looked at. "nl_NL" has no hyphen, so it passes the first cut
  // whole and the underscore cut leaves "nl". "de-AT" becomes "de", matches no table and gets the
  // English samples, even if "fr" comes second in the list.
  const QString first = preferred.isEmpty() ? QStringLiteral("en") : preferred.front();
  // "nl-NL", "nl_NL" and "nl" all mean Dutch here.
  const QString language = first.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
  for (const Samples& samples : tables())
    if (samples.language == language) return samples;
  return tables().front();
}

// Stops at the first sample that cannot be read or written, so after a false result the folder may
// hold some new copies beside older files.
bool TourScript::writeSamples(const Samples& samples, const Environment& environment) {
  if (!environment.samplesFolder) return false;
  const fs::path source = *environment.samplesFolder / pathOf(samples.language);
  std::error_code error;
  if (!fs::is_directory(source, error)) return false;
  const fs::path& folder = environment.tourFolder;
  // A tour folder that is a symlink could send the copies anywhere: refused.
  if (fs::is_symlink(fs::symlink_status(folder, error))) return false;
  fs::create_directories(folder, error);  // a failure shows in the copies below
  // Looked at again because the folder may have come into being, or been replaced, since the first
  // check.
  if (fs::is_symlink(fs::symlink_status(folder, error))) return false;
  for (const QString& name : samples.names()) {
    const fs::path destination = folder / pathOf(name);
    std::string data;
    // The sample is read whole before the old copy is removed, so a missing or oversized sample
    // leaves the file already in the tour folder as it was.
    if (!readFile(source / pathOf(name), data)) return false;
    // Whatever is at that one name goes, a symlink as itself (never what it points to).
    fs::remove(destination, error);
    // A write error from creating, filling or committing the file becomes a plain false, which
    // start() answers with a beep.
    try {
      platform::PendingFile pending(destination, 0644);
      pending.write(std::string_view(data));
      pending.commit();
    } catch (const platform::FileWriteError&) {
      return false;
    }
  }
  return true;
}

// Without settings there is nowhere to remember the offer, so the answer is false.
bool TourScript::invited(const Environment& environment) {
  return environment.settings && environment.settings->value(kInvited, false).toBool();
}

// The order matters: the chapters open the copied files, so nothing starts until all of them are
// written. The invitation is marked as used here only after the copying succeeded, so a failed
// start does not itself use it up.
void TourScript::start(std::shared_ptr<TourRouter> router, const Environment& environment) {
  if (!environment.tour) return;
  const Samples samples = current(environment);
  if (!writeSamples(samples, environment)) {
    if (environment.tour->stage()) environment.tour->stage()->beep();
    return;
  }
  if (environment.settings) environment.settings->setValue(kInvited, true);
  environment.tour->start(chapters(std::move(router), samples, environment));
}

void TourScript::invite(std::shared_ptr<TourRouter> router, const Environment& environment) {
  Tour* tour = environment.tour;
  if (!tour || invited(environment) || tour->isRunning()) return;
  QPointer<Tour> guard(tour);
  // The call runs later, so it keeps its own copy of the environment and a share of the router.
  // The guard tells whether the tour object still exists by then, since the copied environment
  // holds just a plain pointer to it.
  tour->scheduler().schedule(environment.invitationDelay, [guard, router = std::move(router), environment] {
    if (guard) showInvitation(router, environment);
  });
}

// The two sentences are translated separately and joined with a space, so each must read well
// alone.
TourCard TourScript::welcomeCard() {
  return {cardTitle("Welcome to Calverin"),
          cardText("Calverin finds the personal data in your documents, lets you decide on each finding, and "
                   "writes redacted or pseudonymised copies.") +
              QLatin1Char(' ') + cardText("The tour shows them on sample documents, in a few minutes."),
          true};
}

void TourScript::showInvitation(std::shared_ptr<TourRouter> router, const Environment& environment) {
  Tour* tour = environment.tour;
  // Checked again after invite() because the user may have started the tour during the delay.
  if (!tour || tour->isRunning()) return;
  QPointer<Tour> guard(tour);
  std::vector<TourButton> buttons = {
      {tr("Not Now", "A tour card's button"),
       [guard] {
         // The button's action may run after the tour object has gone, hence the guard.
         if (guard) guard->stop();
       }},
      {tr("Take the Tour", "A tour card's button"), [router, environment] { start(router, environment); }},
  };
  // The card points at the tour's own command when that is visible, and is otherwise shown without
  // an anchor.
  const bool atCommand = tour->stage() && tour->stage()->anchorReady(TourSpot::takeTour);
  if (atCommand) {
    tour->showCard(welcomeCard(), TourSpot::takeTour, TourEdge::maxX, false, std::nullopt, std::nullopt, std::nullopt,
                   std::move(buttons));
  } else {
    tour->showCard(welcomeCard(), std::nullopt, TourEdge::minY, true, std::nullopt, std::nullopt, std::nullopt,
                   std::move(buttons));
  }
  // Recorded only when a card really appeared. If there was no window to draw it in, the offer
  // remains open for another time.
  if (tour->cardShown() && environment.settings) environment.settings->setValue(kInvited, true);
}

namespace {

// Chapter 1: one document, the memo, from reading to export.
TourChapter oneDocument(const std::shared_ptr<TourRouter>& router, const QString& memo,
                        const std::function<QString()>& claim) {
  // Four counted steps and a closing card. Only the first step can refuse to go on; the later
  // preparations report true whatever they find.
  TourChapter one{chapterTitle("One document"), {}};
  {
    TourStep s = step(TourSpot::progress, TourEdge::minY, false, true, [router, claim] {
      // Read when the card is built, because the memo has not been opened yet when the script is
      // put together. A count of 1 gives "1 redaction" in English, and 12 gives "12 redactions".
      const long long count = router->review ? router->review->toReviewCount() : 0;
      return TourCard{cardTitle("Calverin has read the memo"),
                      Plural::format(cardText("It proposes {0, plural, one {# redaction} other {# redactions}}: names, "
                                              "addresses, phone numbers, an identity number and bank details."),
                                     {count}) +
                          QLatin1Char(' ') + claim(),
                      false};
    });
    s.prepare = [router, memo](Tour& tour, std::function<void(bool)> done) {
      TourReview* review = router->review;
      // Reporting false is how a preparation says that its step cannot be shown.
      if (!review) {
        done(false);
        return;
      }
      review->showWorkbench();
      // Exporting counts as open too, so coming to this step while the memo is being saved does
      // not open it a second time.
      const auto open = [review, memo] {
        const auto phase = review->phase();
        return (phase == TourReview::Phase::reviewing || phase == TourReview::Phase::exporting) &&
               samePath(review->documentURL(), memo);
      };
      if (!open() && router->open) router->open({memo});
      // The condition has three answers: true or false settles the wait and is passed to done,
      // while an empty one means not yet. Opening takes time, so the first checks may still see
      // the previous document.
      tour.waitUntil(
          [review, memo, open]() -> std::optional<bool> {
            if (open()) return true;
            // Only the memo's own failure ends the tour, not that of a document open before it.
            if (review->phase() == TourReview::Phase::failed && samePath(review->documentURL(), memo)) return false;
            return std::nullopt;
          },
          std::move(done));
    };
    one.steps.push_back(std::move(s));
  }
  {
    TourStep s = step(TourSpot::page, TourEdge::minY, true, true,
                      fixed(cardTitle("Each box is a proposal"),
                            cardText("Press R to redact the selected box or L to leave it visible, and J and K to move "
                                     "between them. Try it on the memo.")));
    s.prepare = [router](Tour&, std::function<void(bool)> done) {
      if (TourReview* review = router->review) {
        // An existing selection is kept, so the user does not lose their place. The page then
        // needs the keyboard focus for the keys named on the card to reach it.
        if (!review->hasSelection()) review->selectNextToReview();
        review->requestPageFocus();
      }
      done(true);
    };
    one.steps.push_back(std::move(s));
  }
  one.steps.push_back(step(TourSpot::handling, TourEdge::minY, false, true,
                           fixed(cardTitle("Redact or pseudonymise"),
                                 tr("Redact covers each marked item with a black box. Pseudonymise replaces it with a "
                                    "placeholder such as (PERSON-1), which Restore True Values can put back. Select "
                                    "Text and Mark Area add what the detectors missed.",
                                    "Tour card, at the Redact / Pseudonymise / Hybrid menu in the toolbar"))));
  {
    TourStep s = step(TourSpot::export_, TourEdge::minY, false, true,
                      fixed(cardTitle("Export when every box is decided"),
                            cardText("Export rebuilds each page from a picture of the redacted page and checks every "
                                     "page before anything is saved. A signed report can go with it.")));
    s.prepare = [router](Tour&, std::function<void(bool)> done) {
      // Only an export made during this step counts.
      if (router->review) router->review->clearExportSuccess();
      done(true);
    };
    // Works together with the clearing above: the success of an earlier export is gone, so the
    // condition turns true only once a new one has been recorded.
    s.waitsFor = TourWait{tr("Click Export, say what to do with the boxes nobody decided, then choose where to save "
                             "it. The tour's folder will do.",
                             "Tour card: what to do to go on"),
                          [router] { return router->review && router->review->hasExportSuccess(); }};
    one.steps.push_back(std::move(s));
  }
  one.steps.push_back(step(TourSpot::export_, TourEdge::minY, false, false,
                           fixed(cardTitle("That is one document"),
                                 cardText("The redacted copy is in Calverin Exports, in the tour's folder. Next, three "
                                          "documents from the same case, read together."),
                                 true)));
  return one;
}

// Chapter 2: a case of several documents, read together in the batch window.
TourChapter caseOfSeveral(const std::shared_ptr<TourRouter>& router, const std::vector<QString>& batch) {
  // The first step fills the batch window; the later ones have no preparation and rely on the
  // documents it loaded.
  TourChapter two{chapterTitle("A case of several documents"), {}};
  {
    TourStep s = step(TourSpot::batchDocuments, TourEdge::maxX, false, true,
                      fixed(cardTitle("Three documents from one case"),
                            cardText("The memo, an email, and a witness statement that is only a scan: Calverin read "
                                     "its text from the image.")));
    s.prepare = [router, batch](Tour& tour, std::function<void(bool)> done) {
      // The window is asked for before the batch pointer is read, so a model that becomes
      // available through the opening is picked up.
      if (router->openWindow) router->openWindow(QStringLiteral("batch"));
      TourBatch* model = router->batch;
      if (!model) {
        done(false);
        return;
      }
      // Reviewing alone is not enough: at least one document must be held as well. There is no
      // false answer here, so this condition either succeeds or keeps waiting.
      const auto ready = [model]() -> std::optional<bool> {
        if (model->isReviewing() && !model->documentURLs().empty()) return true;
        return std::nullopt;
      };
      // Comparing sets of resolved paths ignores order and repeats. If the batch holds exactly the
      // three samples they are not added again; with only the memo, or with a fourth document
      // besides, the sets differ and all three are handed over.
      std::set<QString> wanted;
      for (const QString& path : batch) wanted.insert(canonical(path));
      std::set<QString> held;
      for (const QUrl& url : model->documentURLs())
        held.insert(url.isLocalFile() ? canonical(url.toLocalFile()) : url.toString());
      if (held == wanted) {
        tour.waitUntil(ready, std::move(done));
        return;
      }
      std::vector<QUrl> urls;
      for (const QString& path : batch) urls.push_back(QUrl::fromLocalFile(path));
      QPointer<Tour> guard(&tour);
      // Adding may finish after the user has moved on. The check taken here belongs to the present
      // step, and the callback begins waiting only if both the tour object and that step are still
      // there.
      auto alive = tour.stepAlive();
      model->add(urls, [guard, alive, ready, done] {
        if (guard && alive()) guard->waitUntil(ready, done);
      });
    };
    two.steps.push_back(std::move(s));
  }
  two.steps.push_back(step(TourSpot::batchMap, TourEdge::minY, true, true,
                           fixed(cardTitle("Each person once, across the set"),
                                 cardText("Every value is one card, with where it appears in each document. Decide it "
                                          "once and it is decided everywhere."))));
  two.steps.push_back(step(TourSpot::batchExport, TourEdge::minY, false, true,
                           fixed(cardTitle("One export for the set"),
                                 cardText("Export writes every document at once, with the same checks as a single one, "
                                          "and can number the pages in one sequence."))));
  two.steps.push_back(step(TourSpot::batchExport, TourEdge::minY, false, false,
                           fixed(cardTitle("That is a case"),
                                 cardText("Next, a Word file: what it keeps that you cannot see, and how to send its "
                                          "text to an AI without the names."),
                                 true)));
  return two;
}

// Chapter 3: an Office file, its hidden content and its pseudonymisation.
TourChapter officeFile(const std::shared_ptr<TourRouter>& router, const QString& notes) {
  // As in the batch chapter, the first step does the work in the app and the later cards build on
  // the file it selected.
  TourChapter three{chapterTitle("An Office file"), {}};
  {
    TourStep s = step(TourSpot::officeWorkbench, TourEdge::minX, false, true,
                      fixed(cardTitle("What Word keeps that you cannot see"),
                            cardText("The author, a comment and a tracked change are listed here. Clean takes them out "
                                     "and keeps the file editable.")));
    s.prepare = [router, notes](Tour& tour, std::function<void(bool)> done) {
      // Opening comes before the Office pointer is read, so a model supplied by the opening is
      // seen.
      if (router->open) router->open({notes});
      TourOffice* office = router->office;
      if (!office) {
        done(false);
        return;
      }
      const auto matches = [notes](const TourOffice::Item& item) {
        return item.url.isLocalFile() && canonical(item.url.toLocalFile()) == canonical(notes);
      };
      // An item counts as read after a failed reading as well, so a file that cannot be inspected
      // also ends the wait.
      tour.waitUntil(
          [office, matches]() -> std::optional<bool> {
            for (const auto& item : office->items())
              if (matches(item) && item.read) return true;
            return std::nullopt;
          },
          [office, matches, done](bool found) {
            // Runs whichever way the wait ended. The notes are selected if they are in the list,
            // even unread; if they are not, the empty id clears the selection. The outcome of the
            // wait is passed on unchanged, after the view has been set.
            std::optional<QByteArray> id;
            for (const auto& item : office->items()) {
              if (matches(item)) {
                id = item.id;
                break;
              }
            }
            office->select(id);
            // The card speaks of the list of hidden content, so the inspecting mode has to be
            // showing.
            if (!office->isInspecting()) office->inspect();
            done(found);
          });
    };
    three.steps.push_back(std::move(s));
  }
  three.steps.push_back(step(TourSpot::officeMode, TourEdge::minY, false, true,
                             fixed(cardTitle("Pseudonymise for an AI, then restore"),
                                   cardText("Pseudonymise swaps names for placeholders, so the text can go to an AI "
                                            "service. Restore puts the real names back into its answer."))));
  three.steps.push_back(step(TourSpot::officeMode, TourEdge::minY, false, false,
                             fixed(cardTitle("That is the tour"),
                                   cardText("Open a document of your own when you are ready. The tour is always in the "
                                            "Help menu."),
                                   true)));
  return three;
}

}  // namespace

std::vector<TourChapter> TourScript::chapters(std::shared_ptr<TourRouter> router, const Samples& samples,
                                              const Environment& environment) {
  // Holding the environment by reference is enough because this helper is used only within the
  // call. The chapters receive finished path strings and keep copies of those.
  const auto inFolder = [&environment](const QString& name) {
    return QString::fromStdString((environment.tourFolder / pathOf(name)).string());
  };
  const QString memo = inFolder(samples.memo);
  // The memo from the first chapter is also the first document of the case, so both chapters use
  // the same copied file.
  const std::vector<QString> batch = {memo, inFolder(samples.statement), inFolder(samples.email)};
  const QString notes = inFolder(samples.notes);
  // Passed on as a function, so the claim is worded when the first card is built and not when the
  // script is.
  const auto claim = environment.privacyClaim ? environment.privacyClaim : [] {
    return tr("Your documents never leave this computer.",
              "SAFETY — the privacy claim in the About panel: documents never leave this "
              "computer, no more and no less.");
  };
  return {oneDocument(router, memo, claim), caseOfSeveral(router, batch), officeFile(router, notes)};
}

}  // namespace calverin::app
