/*
 * Builds the About tab from top to bottom in its constructor, and makes the addresses and page
 * paths its links use. link() turns each target into a label that decides on a click where to go:
 * local files open in showPage(), other addresses go to the desktop. resourcePage() looks up
 * shipped pages while the pane is built, so a missing page changes which links appear or where
 * they lead.
 */
#include "Settings/Views/AboutSettingsPane.h"

#include "Common/Views/Design/Brand.h"
#include "Common/Views/Wording/Localized.h"
#include "Settings/Views/SettingsForm.h"
#include "Settings/Views/UpdatesSettingsPane.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "calverin/platform/Resources.h"

namespace calverin::app {

namespace {

// A link label that opens its address through the desktop, or a shipped page offline.
QLabel* link(const QString& title, const QUrl& url) {
  // Both parts land inside markup, so the address is percent-encoded and the title HTML-escaped; a
  // quote or "<" in either would otherwise break the link.
  auto* label =
      new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded), title.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // With external opening on, Qt would open the address itself and not emit linkActivated, so
  // local pages would never reach showPage().
  label->setOpenExternalLinks(false);
  label->setAccessibleName(title);
  // The label is also the connection's context, so the handler goes when the label does. window()
  // is asked at the click because the label has no parent yet when it is built.
  QObject::connect(label, &QLabel::linkActivated, label, [label, title](const QString& address) {
    const QUrl target(address);
    if (target.isLocalFile())
      AboutSettingsPane::showPage(target.toLocalFile(), title, label->window());
    else
      QDesktopServices::openUrl(target);
  });
  return label;
}

}  // namespace

QUrl AboutSettingsPane::website() { return QUrl(QStringLiteral("https://www.tollerbylab.com/calverin/")); }

QString AboutSettingsPane::supportAddress() { return QStringLiteral("support@tollerbylab.com"); }

// Gives a mailto address ending in "?subject=Calverin".
QUrl AboutSettingsPane::supportMail() {
  QUrl mail(QStringLiteral("mailto:") + supportAddress());
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Calverin"));
  mail.setQuery(query);
  return mail;
}

// `path` must not begin with a slash, since the base is made to end in one: "/calverin/" and
// "pdf/help/" give "/calverin/pdf/help/". The fragment has its own parameter because setPath()
// would encode a "#" as part of the path.
QUrl AboutSettingsPane::websitePage(const QString& path, const QString& fragment) {
  QUrl page = website();
  QString base = page.path();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  page.setPath(base + path);
  if (!fragment.isEmpty()) page.setFragment(fragment);
  return page;
}

// `name` comes without folder or extension. A missing resource folder and a missing page give the
// same empty result, so callers need only one fallback.
std::optional<QString> AboutSettingsPane::resourcePage(const QString& name) {
  try {
    const auto resources = platform::Resources::locate();
    if (const auto file = resources.find("Help/" + name.toStdString() + ".html"))
      return QString::fromStdString(file->string());
  } catch (const std::exception&) {
    // No resource folder: the page is missing.
  }
  return std::nullopt;
}

void AboutSettingsPane::showPage(const QString& file, const QString& title, QWidget* parent) {
  auto* window = new QDialog(parent);
  // show() returns at once and the window lives on, so it has to delete itself when closed;
  // otherwise each opened page would stay in memory until its parent goes.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  window->resize(640, 560);
  auto* layout = new QVBoxLayout(window);
  auto* browser = new QTextBrowser(window);
  // Shipped pages only: nothing is fetched, links outside the page are not followed.
  browser->setOpenLinks(false);
  QFile page(file);
  // If the file cannot be opened, the window still appears, with an empty browser.
  if (page.open(QIODevice::ReadOnly)) browser->setHtml(QString::fromUtf8(page.readAll()));
  layout->addWidget(browser);
  window->show();
}

AboutSettingsPane::AboutSettingsPane(int step, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new SettingsForm(step, this);
  layout->addWidget(form);

  form->beginSection();
  // Wordmark, version and claim share one widget, so the form takes them as a single wide row.
  auto* head = new QWidget;
  auto* headColumn = new QVBoxLayout(head);
  auto* wordmark = new CalverinWordmark(28, true);
  wordmark->setAccessibleName(QStringLiteral("Calverin"));
  headColumn->addWidget(wordmark, 0, Qt::AlignHCenter);
  auto* version = makeNote(tr("Version ") + UpdatesSettingsPane::versionLine(), DesignSystem::inkSecondary(),
                           DesignSystem::calloutFont(), step);
  version->setAlignment(Qt::AlignHCenter);
  headColumn->addWidget(version);
  auto* claim =
      makeNote(Localized::safety(QStringLiteral("AboutPanel.claim"), tr("Your documents never leave this computer.")),
               DesignSystem::ink(), DesignSystem::bodyFont(), step);
  claim->setAlignment(Qt::AlignHCenter);
  claim->setObjectName(QStringLiteral("aboutClaim"));
  headColumn->addWidget(claim);
  form->addWide(head);

  form->beginSection(tr("Support"));
  form->addRow(tr("Email"), link(supportAddress(), supportMail()));
  form->addRow(tr("Help"), link(tr("Calverin Help"), websitePage(QStringLiteral("pdf/help/"))));
  form->addRow(tr("Security"), link(tr("Report a vulnerability"), websitePage(QStringLiteral("security/"))));

  form->beginSection(tr("Legal"));
  form->addWide(link(tr("Privacy notice"), websitePage(QStringLiteral("privacy.html"))));
  form->addWide(link(tr("Terms"), websitePage(QStringLiteral("terms.html"))));
  // The shipped page is preferred because it opens offline; without it the link leads to the
  // "limits" section of the website's page.
  const auto coverage = resourcePage(QStringLiteral("help-what-the-check-covers"));
  form->addWide(link(tr("What the check covers"), coverage
                                                      ? QUrl::fromLocalFile(*coverage)
                                                      : websitePage(QStringLiteral("pdf/"), QStringLiteral("limits"))));
  // Has no website fallback: without the shipped page the row is left out.
  if (const auto acknowledgements = resourcePage(QStringLiteral("acknowledgements")))
    form->addWide(link(tr("Acknowledgements"), QUrl::fromLocalFile(*acknowledgements)));

  form->beginSection();
  auto* credit = new QWidget;
  auto* creditColumn = new QVBoxLayout(credit);
  auto* strip = new QFrame;
  strip->setFixedSize(128, 4);
  // A plain QFrame paints no background of its own; without this the palette colour set below
  // would not show.
  strip->setAutoFillBackground(true);
  QPalette stripPalette = strip->palette();
  stripPalette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::accent()));
  strip->setPalette(stripPalette);
  creditColumn->addWidget(strip, 0, Qt::AlignHCenter);
  // Aligns the text within the label and adds it to the credit column, so the order of the calls
  // is the order on screen.
  const auto centred = [&](QLabel* label) {
    label->setAlignment(Qt::AlignHCenter);
    creditColumn->addWidget(label);
  };
  centred(makeNote(tr("Made by Tollerby Lab for people who disclose documents."), DesignSystem::ink(),
                   DesignSystem::bodyFont(), step));
  centred(makeNote(tr("Tollerby Lab, the maker of Calverin."), DesignSystem::inkSecondary(),
                   DesignSystem::calloutFont(), step));
  centred(makeNote(QStringLiteral("© 2026 Tollerby Lab. All rights reserved."), DesignSystem::inkSecondary(),
                   DesignSystem::calloutFont(), step));
  form->addWide(credit);
  form->finish();
}

}  // namespace calverin::app
