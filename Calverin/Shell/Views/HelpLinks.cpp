/*
 * Fills the Help menu, builds the About panel and decides how each help address is opened. The
 * addresses come from AboutSettingsPane, some as local pages and some as web pages. Menu entries
 * and panel links both end in HelpLinks::open(), which shows local files through the app and
 * leaves other addresses to the desktop. The menu looks an address up when its entry is chosen,
 * the panel when it is built.
 */
#include "Shell/Views/HelpLinks.h"

#include "Common/Views/Design/Brand.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Wording/Localized.h"
#include "Settings/Views/AboutSettingsPane.h"
#include "Settings/Views/UpdatesSettingsPane.h"
#include "Shell/Views/AppMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace calverin::app {

namespace {

QString helpTr(const char* text) { return QCoreApplication::translate("HelpMenu", text); }

// Gives nothing when the page isn't among the resources, which leaves the choice of a fallback to
// the caller.
std::optional<QUrl> shipped(const QString& name) {
  if (const auto page = AboutSettingsPane::resourcePage(name)) return QUrl::fromLocalFile(*page);
  return std::nullopt;
}

}  // namespace

namespace HelpLinks {

QUrl site() { return AboutSettingsPane::website(); }
QUrl limits() { return AboutSettingsPane::websitePage(QStringLiteral("pdf/"), QStringLiteral("limits")); }
QUrl privacy() { return AboutSettingsPane::websitePage(QStringLiteral("privacy.html")); }
QUrl terms() { return AboutSettingsPane::websitePage(QStringLiteral("terms.html")); }
QUrl security() { return AboutSettingsPane::websitePage(QStringLiteral("security/")); }
QUrl helpPages() { return AboutSettingsPane::websitePage(QStringLiteral("pdf/help/")); }
// The local page wins; the website's page stands in when there is none.
QUrl whatTheCheckCovers() { return shipped(QStringLiteral("help-what-the-check-covers")).value_or(limits()); }
QUrl noConnection() { return shipped(QStringLiteral("help-no-connection")).value_or(privacy()); }
// Has no web fallback, so callers must cope with nothing; the About panel then leaves its link
// out.
std::optional<QUrl> acknowledgements() { return shipped(QStringLiteral("acknowledgements")); }
QUrl supportMail() { return AboutSettingsPane::supportMail(); }

void open(const QUrl& url, const QString& title, QWidget* parent) {
  if (url.isLocalFile()) {
    AboutSettingsPane::showPage(url.toLocalFile(), title, parent);
  } else {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace HelpLinks

void fillHelpMenu(QMenu& menu, QWidget* window, const HelpMenuActions& actions) {
  // The title and address function are copied into the action because it outlives this call;
  // `menu` is used only while the menu is being filled. With `window` as the receiver, the
  // connection ends when the window is destroyed.
  const auto page = [&menu, window](const QString& title, const std::function<QUrl()>& address) {
    return menu.addAction(title, window, [title, address, window] { HelpLinks::open(address(), title, window); });
  };
  QAction* help = page(helpTr("Calverin Help"), &HelpLinks::helpPages);
  help->setShortcut(QKeySequence(QStringLiteral("Ctrl+?")));
  page(helpTr("What the Check Covers"), &HelpLinks::whatTheCheckCovers);
  page(helpTr("How to Check It Cannot Connect"), &HelpLinks::noConnection);
  menu.addSeparator();
  // The callback is copied because `actions` need not outlive this call. Calling an empty
  // std::function throws, so without a callback the entry stays in the menu and does nothing.
  menu.addAction(helpTr("Take the Tour"), window, [take = actions.takeTour] {
    if (take) take();
  });
  QAction* shortcuts = menu.addAction(helpTr("Keyboard Shortcuts"), window, [show = actions.showShortcuts] {
    if (show) show();
  });
  shortcuts->setShortcut(QKeySequence(QStringLiteral("Ctrl+/")));
  menu.addSeparator();
  page(helpTr("Privacy Notice"), &HelpLinks::privacy);
  page(helpTr("Contact Support…"), &HelpLinks::supportMail);
  menu.addSeparator();
  menu.addAction(helpTr("About Calverin"), window, [window] { showAboutPanel(window); });
}

// Returns the bar at 132 × 4 points, whatever the pixel ratio. The last segment starts at unit 32
// and is one unit wide, so it ends at 33 × 4 = 132, the full width; a segment added beyond that
// would be cut off.
QImage aboutBar(double pixelRatio, const QColor& label) {
  // (x, width) in 4-point units; the three single-unit bars in the middle are the redacted words.
  struct Segment {
    int x;
    int width;
    bool red;
  };
  static constexpr Segment segments[] = {{0, 3, false},  {4, 3, false},  {8, 1, false}, {10, 3, false},
                                         {16, 1, true},  {18, 1, true},  {20, 1, true}, {24, 1, false},
                                         {26, 3, false}, {30, 1, false}, {32, 1, false}};
  QImage image(QSize(132, 4) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter starts, so the drawing below is in points. At a ratio of 2 the image
  // has 264 × 8 pixels, and the segment at unit 16 still starts at x = 64.
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The fractions are 210, 66 and 31 out of 255.
  const QColor red = QColor::fromRgbF(0.8235294117647058f, 0.25882352941176473f, 0.12156862745098039f, 1.0f);
  for (const Segment& s : segments) painter.fillRect(QRectF(4.0 * s.x, 0, 4.0 * s.width, 4), s.red ? red : label);
  return image;
}

// The panel is on the heap and deletes itself on closing, because open() at the end returns at
// once while the panel is still on screen. Each call builds a new one.
void showAboutPanel(QWidget* parent) {
  auto* panel = new QDialog(parent);
  panel->setObjectName(QStringLiteral("aboutPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowTitle(helpTr("About Calverin"));
  auto* column = new QVBoxLayout(panel);
  column->setSpacing(6);
  column->setContentsMargins(32, 24, 32, 16);
  auto* wordmark = new CalverinWordmark(26, true, panel);
  column->addWidget(wordmark, 0, Qt::AlignHCenter);
  // Adds one wrapped line to the column, so the order of the calls is the order on screen. The
  // colour is resolved once, when the label is made.
  const auto centred = [&](const QString& text, const ColorToken& colour, const QString& name = QString()) {
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFont(DesignSystem::font(DesignSystem::calloutFont()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::resolve(colour));
    label->setPalette(palette);
    if (!name.isEmpty()) label->setObjectName(name);
    column->addWidget(label);
    return label;
  };
  centred(helpTr("Version %1").arg(UpdatesSettingsPane::versionLine()), DesignSystem::inkSecondary());
  centred(Localized::safety(QStringLiteral("AboutPanel.claim"), helpTr("Your documents never leave this computer.")),
          DesignSystem::inkSecondary(), QStringLiteral("aboutClaim"));
  auto* bar = new QLabel(panel);
  bar->setObjectName(QStringLiteral("aboutBar"));
  // The pixmap keeps the image's pixel ratio, so the label lays it out at 132 × 4 points and it
  // stays sharp on a dense screen.
  bar->setPixmap(
      QPixmap::fromImage(aboutBar(panel->devicePixelRatioF(), panel->palette().color(QPalette::WindowText))));
  // The picture holds no text, so a screen reader depends on this name.
  bar->setAccessibleName(helpTr("A line of text with three words redacted"));
  column->addSpacing(6);
  column->addWidget(bar, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  // What the claim rests on here: whether the network is off for this process, and how anyone can see it.
  centred(aboutText().section(QStringLiteral("\n\n"), -1), DesignSystem::inkSecondary());
  const auto link = [&](const QString& title, const QUrl& url) {
    auto* button = new QPushButton(title, panel);
    button->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then open a
    // link.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, panel, [title, url, panel] { HelpLinks::open(url, title, panel); });
    column->addWidget(button, 0, Qt::AlignHCenter);
  };
  link(helpTr("What the check covers"), HelpLinks::whatTheCheckCovers());
  link(helpTr("Privacy notice"), HelpLinks::privacy());
  if (const auto acknowledgements = HelpLinks::acknowledgements()) link(helpTr("Acknowledgements"), *acknowledgements);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, panel);
  // Close has the reject role, so it arrives as rejected(), not accepted(). reject() ends the
  // dialog, which also deletes it.
  QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
  column->addWidget(buttons);
  // Blocks input to the parent window only and doesn't wait for the panel to close.
  panel->open();
}

}  // namespace calverin::app
