/*
 * Lets the user pick a document, a report and a signature, runs a DocumentCheck on them and lays
 * out what it found. Each FilePicker holds one path and emits urlChanged, which the panel passes
 * to check_; the signals of check_ then drive refresh for the buttons and rebuildOutcome for the
 * findings. The check is replaced as a whole on reset, so connectModel has to run again for each
 * new one. Changes to the content end in fitToContent, which resizes the scroll area and the
 * window. As the top window closes, the event filter calls reset.
 */
#include "Check/Views/VerifyPanel.h"

#include <algorithm>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "calverin/platform/Crypto.h"
#include "calverin/platform/ManagedSettings.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Identity/Identity.h"
#include "Common/Views/Wording/Localized.h"
#include "Common/Views/Wording/PackageText.h"

namespace calverin::app {

namespace {

// The danger case leaves the switch and shares the final return, so a value outside the enum would
// also show as danger and not as success. With no default label, compilers can warn when a new
// tint is not handled.
const ColorToken& tintColor(CheckFindings::Tint tint) {
  switch (tint) {
    case CheckFindings::Tint::success:
      return DesignSystem::success();
    case CheckFindings::Tint::warning:
      return DesignSystem::warning();
    case CheckFindings::Tint::danger:
      break;
  }
  return DesignSystem::danger();
}

// Puts the tint into words for screen readers, with the same fallback as tintColor: what is
// neither success nor warning reads "Failed".
QString tintName(CheckFindings::Tint tint) {
  switch (tint) {
    case CheckFindings::Tint::success:
      return VerifyPanel::tr("Holds");
    case CheckFindings::Tint::warning:
      return VerifyPanel::tr("Not shown");
    case CheckFindings::Tint::danger:
      break;
  }
  return VerifyPanel::tr("Failed");
}

// A bar of the tint, 3 points wide and as tall as the row, then the sentence.
QWidget* findingRow(const CheckFindings::Line& line, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("finding"));
  auto* layout = rowOn(row, {0, 0, 0, 0}, 8);
  layout->setAlignment(Qt::AlignTop);
  auto* bar = new QWidget(row);
  bar->setObjectName(QStringLiteral("tintBar"));
  bar->setFixedWidth(3);
  // The bar is a bare QWidget, which paints the palette's Window colour just when auto fill is on.
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(tintColor(line.tint)));
  bar->setPalette(palette);
  // Expanding in height lets the bar follow a sentence that wraps to several lines.
  bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* label = inkLabel(line.text, DesignSystem::bodyFont(), DesignSystem::ink(), row, LabelLook::selectable);
  label->setAccessibleName(line.text);
  // The colour of the bar is lost on a screen reader, so the verdict is given as the description
  // beside the sentence.
  label->setAccessibleDescription(tintName(line.tint));
  layout->addWidget(bar);
  layout->addWidget(label, 1);
  return row;
}

// A cancelled dialog returns an empty string, passed on as nullopt so that the picker keeps its
// present file.
std::optional<std::filesystem::path> chooseCheckedFile(const QString& label, const QString& filter) {
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), label, QString(), filter);
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

}  // namespace

// ---- FilePicker

FilePicker::FilePicker(QString label, QString filter, Chooser chooser, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), filter_(std::move(filter)), chooser_(std::move(chooser)) {
  setAcceptDrops(true);
  auto* layout = rowOn(this, {0, 0, 0, 0}, 8);
  auto* title = inkLabel(label_, DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary(), this,
                         LabelLook::selectable);
  title->setWordWrap(false);
  // The labels line up at 150 points, and a larger text size widens them to their whole title.
  title->setFixedWidth(std::max(150, title->fontMetrics().horizontalAdvance(label_) + 4));
  title->setAccessibleName(label_);
  name_ = inkLabel(QString(), DesignSystem::bodyFont(), DesignSystem::ink(), this, LabelLook::selectable);
  name_->setWordWrap(false);
  name_->setObjectName(QStringLiteral("fileName"));
  // The name does not count towards the row's width, so a long one cannot push the button out;
  // refresh shortens it to the space left.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  button_ = new QPushButton(tr("Choose…"), this);
  button_->setAccessibleName(tr("Choose %1").arg(label_.toLower()));
  connect(button_, &QPushButton::clicked, this, &FilePicker::choose);
  layout->addWidget(title);
  layout->addWidget(name_, 1);
  layout->addWidget(button_);
  setAccessibleName(label_);
  refresh();
}

// The dialog, a drop and the panel's reset all change the path here. The label is updated before
// the signal goes out, so listeners find url() and the row in agreement. The signal is sent even
// when the same path is set again, so choosing a file twice tells the check twice.
void FilePicker::setURL(std::optional<std::filesystem::path> url) {
  url_ = std::move(url);
  refresh();
  emit urlChanged();
}

void FilePicker::choose() {
  // A picker built without a chooser gets the system dialog at its first use, since calling an
  // empty std::function would throw.
  if (!chooser_) chooser_ = chooseCheckedFile;
  if (auto chosen = chooser_(label_, filter_)) setURL(std::move(chosen));
}

// Takes the first entry alone: dropping a.pdf and b.pdf together chooses a.pdf. A first entry that
// is not a local file leaves the choice unchanged, yet still returns true, so the drop counts as
// handled.
bool FilePicker::drop(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return false;
  const QUrl& first = urls.front();
  if (first.isLocalFile() && !first.toLocalFile().isEmpty())
    setURL(std::filesystem::path(first.toLocalFile().toStdString()));
  return true;
}

// Qt delivers a drop just to a widget that accepted the drag on entry. Here it is enough that
// there are URLs; drop looks at what they are.
void FilePicker::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void FilePicker::dropEvent(QDropEvent* event) {
  if (drop(event->mimeData()->urls()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// The shortened name depends on the label's width, so it is worked out again from the full name.
// The label's Ignored policy keeps the new text from changing the row's width in turn.
void FilePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

void FilePicker::refresh() {
  const QString full = url_ ? QString::fromStdString(url_->filename().string()) : tr("None chosen");
  setInk(name_, url_ ? DesignSystem::ink() : DesignSystem::inkTertiary());
  // One line, shortened in the middle.
  const int width = std::max(name_->width(), 40);
  name_->setText(name_->fontMetrics().elidedText(full, Qt::ElideMiddle, width));
  name_->setToolTip(url_ ? full : QString());
  setAccessibleDescription(url_ ? full : tr("none chosen"));
  // Carries the full file name, because the visible text may have its middle cut out.
  name_->setAccessibleName(label_ + QStringLiteral(": ") + (url_ ? full : tr("none chosen")));
}

// ---- VerifyPanel

VerifyPanel::Hooks VerifyPanel::appHooks() {
  Hooks hooks;
  // These services are callables, so keys are looked up when the check asks for them and not when
  // the panel is built.
  hooks.services.trustedKeys = [] { return Identity::shared().trustedPublicKeys(); };
  hooks.services.organisationKey = []() -> std::optional<DocumentCheck::PublicKey> {
    const auto key = readOrganisationKey(platform::ManagedSettings());
    // An Ed25519 private key is 32 bytes long; one of another length, say 31, counts as no key.
    // What is returned is the public key derived from it, so the private bytes do not leave this
    // lambda.
    if (!key || key->privateKey.size() != 32) return std::nullopt;
    return platform::crypto::ed25519PublicKey(key->privateKey.view());
  };
  hooks.services.message = [](const std::exception& error) { return PackageText::message(error); };
  hooks.wording.safety = [](const QString& key, const QString& english,
                            const std::vector<CheckFindings::Argument>& args) {
    // The two argument types differ, so the list is converted element by element before the
    // lookup.
    std::vector<Localized::Argument> converted(args.begin(), args.end());
    return Localized::safety(key, english, converted);
  };
  hooks.wording.freeText = [](const QString& text) { return Localized::Catalog::current().freeText(text); };
  hooks.wording.reportSummary = &PackageText::verifyReportSummary;
  hooks.wording.recipientFindings = &PackageText::recipientCheckFindings;
  hooks.wording.locale = QLocale();
  return hooks;
}

// Without a screen height the limit is 720. Otherwise it is the height less 180, but at least 320:
// 900 gives 720, 600 gives 420, and 400 would give 220 and so becomes 320.
int VerifyPanel::maximumScrollHeight(std::optional<int> available) {
  if (!available) return 720;
  return std::max(*available - 180, 320);
}

VerifyPanel::VerifyPanel(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  // Wider with the text: at the largest size the title and the file rows keep their words.
  const double standard = DesignSystem::font(DesignSystem::bodyFont(), 0).pointSizeF();
  // A base size of zero or less, which Qt reports for fonts set in pixels, falls back to 1.0 and
  // avoids a bad division. Text smaller than the base does not narrow the panel either.
  const double scale =
      standard > 0 ? std::max(1.0, DesignSystem::font(DesignSystem::bodyFont()).pointSizeF() / standard) : 1.0;
  // Adding 0.5 before the cast rounds to the nearest whole: a scale of 1.25 gives 700, and 1.33
  // gives 744.8 and so 745.
  setFixedWidth(static_cast<int>(560 * scale + 0.5));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  setPalette(palette);

  auto* column = columnOn(this, {0, 0, 0, 0}, 0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 16, 16, 16);
  auto* title = inkLabel(tr("Check a redacted document"), DesignSystem::titleFont(), DesignSystem::ink(), header,
                         LabelLook::selectable);
  title->setWordWrap(false);
  title->setAccessibleName(title->text());
  doneButton_ = new QPushButton(tr("Done"), header);
  doneButton_->setAccessibleName(tr("Done"));
  // A dismiss hook takes precedence. Otherwise the enclosing window is closed, and its Close event
  // brings reset through the event filter. A panel that is itself the top window and has no hook
  // stays open.
  connect(doneButton_, &QPushButton::clicked, this, [this] {
    if (hooks_.dismiss)
      hooks_.dismiss();
    else if (window() != this)
      window()->close();
  });
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  headerRow->addWidget(doneButton_);
  column->addWidget(header);
  column->addWidget(new Rule(Qt::Horizontal, this));

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll_);
  body->setAutoFillBackground(false);
  auto* stack = columnOn(body, {16, 16, 16, 16}, 12);
  stack->setAlignment(Qt::AlignTop);

  const CheckFindings::Wording& wording = hooks_.wording;
  auto* intro = inkLabel(wording.claim("VerifyPanel.intro", CheckFindings::english("VerifyPanel.intro")),
                         DesignSystem::bodyFont(), DesignSystem::inkSecondary(), body, LabelLook::selectable);
  intro->setObjectName(QStringLiteral("intro"));
  stack->addWidget(intro);

  document_ = new FilePicker(tr("Redacted document"),
                             tr("Documents (*.pdf *.png *.tif *.tiff *.jpg *.jpeg *.docx *.docm *.dotx *.xlsx *.xlsm "
                                "*.xltx *.odt *.ods *.pages *.numbers *.key)"),
                             hooks_.chooser, body);
  report_ = new FilePicker(tr("Report (optional)"), tr("Reports (*.json)"), hooks_.chooser, body);
  signature_ =
      new FilePicker(tr("Signature (optional)"), tr("Signatures (*.p7s);;All files (*)"), hooks_.chooser, body);
  stack->addWidget(document_);
  stack->addWidget(report_);
  stack->addWidget(signature_);

  auto* buttons = new QWidget(body);
  auto* buttonRow = rowOn(buttons, {0, 0, 0, 0}, 8);
  checkButton_ = new QPushButton(tr("Check"), buttons);
  checkButton_->setDefault(true);
  checkButton_->setAccessibleName(tr("Check"));
  runningLabel_ = inkLabel(tr("Re-reading the pages…"), DesignSystem::calloutFont(), DesignSystem::inkTertiary(),
                           buttons, LabelLook::selectable);
  runningLabel_->setWordWrap(false);
  buttonRow->addWidget(checkButton_);
  buttonRow->addWidget(runningLabel_);
  buttonRow->addStretch(1);
  stack->addWidget(buttons);

  // An empty holder that rebuildOutcome fills and empties, so the rows above it are left alone
  // when results change.
  outcome_ = new QWidget(body);
  outcome_->setObjectName(QStringLiteral("outcome"));
  outcomeLayout_ = new QVBoxLayout(outcome_);
  outcomeLayout_->setContentsMargins(0, 0, 0, 0);
  outcomeLayout_->setSpacing(12);
  stack->addWidget(outcome_);
  stack->addStretch(1);

  scroll_->setWidget(body);
  column->addWidget(scroll_, 1);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Set before the first fitToContent, which uses this maximum as its cap.
  scroll_->setMaximumHeight(
      maximumScrollHeight(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt));
  body_ = body;

  // The lambdas capture the panel and look up check_ when they run, so they go on working after
  // reset has put a new check in its place. That is also why they can be connected before the
  // first check exists.
  connect(document_, &FilePicker::urlChanged, this, [this] { check_->setFileURL(document_->url()); });
  connect(report_, &FilePicker::urlChanged, this, [this] { check_->setReportURL(report_->url()); });
  connect(signature_, &FilePicker::urlChanged, this, [this] { check_->setSignatureURL(signature_->url()); });
  connect(checkButton_, &QPushButton::clicked, this, [this] { check_->startCheck(); });

  // connectModel, refresh and rebuildOutcome all dereference check_, so it has to be made before
  // them.
  check_ = std::make_unique<DocumentCheck>(hooks_.services);
  connectModel();
  refresh();
  rebuildOutcome();
}

// A check that is still running is cancelled while the panel's members exist.
VerifyPanel::~VerifyPanel() {
  if (check_) check_->cancel();
}

// Must follow each new DocumentCheck. The connections of the previous one end with that object, so
// none has to be undone.
void VerifyPanel::connectModel() {
  connect(check_.get(), &DocumentCheck::choicesChanged, this, &VerifyPanel::refresh);
  connect(check_.get(), &DocumentCheck::runningChanged, this, &VerifyPanel::refresh);
  connect(check_.get(), &DocumentCheck::outcomeChanged, this, &VerifyPanel::rebuildOutcome);
}

void VerifyPanel::reset() {
  check_->cancel();
  // Starting with a new object drops the old paths and results together, with no need to clear
  // them one by one.
  check_ = std::make_unique<DocumentCheck>(hooks_.services);
  connectModel();
  for (FilePicker* row : {document_, report_, signature_}) {
    // The new check already has no files, so the rows are emptied without telling it; setURL still
    // updates their labels.
    const QSignalBlocker quiet(row);
    row->setURL(std::nullopt);
  }
  // The new check has sent no signals yet, so both views are brought up to date by hand.
  refresh();
  rebuildOutcome();
}

void VerifyPanel::refresh() {
  const bool signatureShown = check_->reportURL().has_value();
  // isVisibleTo asks whether the row would show along with the panel, so the answer holds before
  // the window is open, when isVisible would be false. Comparing first means the window is
  // refitted just when the row appears or goes.
  if (signature_->isVisibleTo(this) != signatureShown) {
    signature_->setVisible(signatureShown);
    // Waits for the event loop, so that the size is measured after this call and its caller have
    // finished.
    QTimer::singleShot(0, this, [this] { fitToContent(); });
  }
  // The document is required, and a second check cannot be started during a running one. The
  // report and the signature do not matter here.
  checkButton_->setEnabled(check_->fileURL().has_value() && !check_->running());
  runningLabel_->setVisible(check_->running());
}

void VerifyPanel::rebuildOutcome() {
  // takeAt hands over the layout item but leaves the widget with its parent, so both have to be
  // released. The widget goes by deleteLater, which lets events already under way for it finish.
  while (QLayoutItem* item = outcomeLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const CheckFindings::Group& group : CheckFindings::groups(*check_, hooks_.wording)) {
    // The problem sits under the button row; each outcome group opens with a rule.
    if (group.kind != CheckFindings::Group::Kind::problem)
      outcomeLayout_->addWidget(new Rule(Qt::Horizontal, outcome_));
    // Rows that follow one another share a container with tighter spacing, and these two pointers
    // track the open one within a group. The lines finding, row, row, note, row give a finding,
    // one container with two rows and the note, and a second container with the last row.
    QWidget* disclosure = nullptr;
    QVBoxLayout* disclosureLayout = nullptr;
    for (const CheckFindings::Line& line : group.lines) {
      switch (line.kind) {
        case CheckFindings::Line::Kind::finding:
          // Closes the open container, so rows after this finding start their own.
          disclosure = nullptr;
          outcomeLayout_->addWidget(findingRow(line, outcome_));
          break;
        case CheckFindings::Line::Kind::row: {
          if (!disclosure) {
            disclosure = new QWidget(outcome_);
            disclosure->setObjectName(QStringLiteral("disclosure"));
            disclosureLayout = new QVBoxLayout(disclosure);
            disclosureLayout->setContentsMargins(0, 0, 0, 0);
            disclosureLayout->setSpacing(4);
            outcomeLayout_->addWidget(disclosure);
          }
          auto* row = inkLabel(line.label + QStringLiteral(": ") + line.text, DesignSystem::bodyFont(),
                               DesignSystem::ink(), disclosure, LabelLook::selectable);
          disclosureLayout->addWidget(row);
          break;
        }
        case CheckFindings::Line::Kind::note: {
          auto* note = secondaryLabel(line.text, outcome_, LabelLook::selectable);
          note->setObjectName(QStringLiteral("note"));
          // A note right after rows belongs to them and goes into their container; any other note
          // stands directly in the outcome. Either way the container is closed afterwards.
          if (disclosure)
            disclosureLayout->addWidget(note);
          else
            outcomeLayout_->addWidget(note);
          disclosure = nullptr;
          break;
        }
      }
    }
  }
  // Fitting is put off until the rebuild has returned, so the size is not taken halfway through
  // the change.
  QTimer::singleShot(0, this, [this] { fitToContent(); });
}

void VerifyPanel::keyPressEvent(QKeyEvent* event) {
  // Escape answers "Done" from anywhere in the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Goes through the button, so Escape and a click take the same path. The key is then used up;
    // Escape with a modifier such as Shift goes to the base class.
    doneButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VerifyPanel::fitToContent() {
  // The window is sized to its content: the scroll area grows with the outcome up to its limit.
  body_->adjustSize();
  // A body 300 high under a limit of 720 gets 300 and needs no scrolling, while one 900 high gets
  // 720 and scrolls.
  scroll_->setMinimumHeight(std::min(body_->sizeHint().height(), scroll_->maximumHeight()));
  // A window that is not on screen yet is left alone, and so is a panel that is its own window.
  if (window() != this && window()->isVisible()) window()->adjustSize();
}

void VerifyPanel::showEvent(QShowEvent* event) {
  // Content may have changed while the panel was hidden, so its height is worked out again on
  // showing.
  fitToContent();
  QWidget::showEvent(event);
  filterTopWindow(this, watchedWindow_);
}

bool VerifyPanel::eventFilter(QObject* watched, QEvent* event) {
  // Closing the window ends its check and the next opening starts empty.
  if (watched == watchedWindow_ && event->type() == QEvent::Close) reset();
  return QWidget::eventFilter(watched, event);
}

}  // namespace calverin::app
