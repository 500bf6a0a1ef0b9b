#include "Office/Views/OfficeViewKit.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"

namespace calverin::app::office {

QString words(const QString& english) { return Localized::Catalog::current().freeText(english); }

QString say(const Phrase& phrase) {
  const std::vector<Localized::Argument> arguments(phrase.arguments.begin(), phrase.arguments.end());
  if (!phrase.safetyKey.isEmpty()) return Localized::safety(phrase.safetyKey, phrase.english, arguments);
  const Localized::Catalog catalog = Localized::Catalog::current();
  if (Plural::isPattern(phrase.english)) {
    std::vector<Plural::Argument> values;
    for (const auto& argument : phrase.arguments) {
      if (const auto* n = std::get_if<long long>(&argument)) {
        values.emplace_back(*n);
      } else {
        values.emplace_back(std::get<QString>(argument));
      }
    }
    return Plural::format(catalog.freeText(phrase.english), values);
  }
  if (auto filled = Localized::fill(catalog.freeText(phrase.english), arguments, catalog.locale())) return *filled;
  if (auto english = Localized::fill(phrase.english, arguments, catalog.locale())) return *english;
  return phrase.english;
}

QString fileName(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

QString plainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

namespace {

// A wrapped text that asks for the height of its lines at the width it was given, so a column
// never squeezes it into fewer lines than it needs.
class WrapLabel : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
  }
};

}  // namespace

QLabel* text(const QString& content, const FontToken& font, const ColorToken& colour, QWidget* parent, bool wrap) {
  auto* label = wrap ? new WrapLabel(content, parent) : new QLabel(content, parent);
  label->setFont(DesignSystem::font(font));
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  // Wrapped text asks for the height its lines need at the width it gets.
  if (wrap) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  setInk(label, colour);
  return label;
}

QPushButton* button(const QString& title, const QString& name, QWidget* parent) {
  auto* made = new QPushButton(title, parent);
  made->setObjectName(name);
  made->setAccessibleName(title);
  return made;
}

void setCompact(QWidget* control) {
  // Below text size 1 compact controls take a smaller font, as the small control size does.
  if (DesignSystem::textSizeStep() >= 1) return;
  QFont font = control->font();
  font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1.0));
  control->setFont(font);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(plainToolTip(text));
  setAccessibleName(text);
  elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

namespace {

// A title as a button shows it: "&" is a letter of the name, not the mark of a shortcut key.
QString literalTitle(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
QString shownTitle(QString title) { return title.replace(QStringLiteral("&&"), QStringLiteral("&")); }

}  // namespace

NamedMenuButton::NamedMenuButton(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NamedMenuButton::setName(const QString& name) {
  setText(literalTitle(name));
  setToolTip(plainToolTip(name));
}

QString NamedMenuButton::name() const { return shownTitle(text()); }

namespace {

// Room on each side of the title besides the style's, so its last letter or "…" stands clear of
// the arrow however the style rounds its centring.
constexpr int titleMargin = 3;

}  // namespace

int NamedMenuButton::chrome() const {
  return std::max(0, QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(name())) + 2 * titleMargin;
}

QSize NamedMenuButton::sizeHint() const {
  const QSize whole = QToolButton::sizeHint();
  return {whole.width() + 2 * titleMargin, whole.height()};
}

QSize NamedMenuButton::minimumSizeHint() const {
  const int few = fontMetrics().horizontalAdvance(name().left(3) + QChar(0x2026));
  return {std::min(sizeHint().width(), chrome() + few), sizeHint().height()};
}

void NamedMenuButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const int room = std::max(0, width() - chrome());
  // Cut only when it does not fit: measured to the pixel, the whole name may otherwise lose its end.
  const QString whole = name();
  if (fontMetrics().horizontalAdvance(whole) > room)
    option.text = literalTitle(fontMetrics().elidedText(whole, Qt::ElideRight, room));
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

WrappingValue::WrappingValue(const QString& text, const FontToken& font, const ColorToken& colour, QWidget* parent)
    : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameStyle(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setTabChangesFocus(true);
  setFont(DesignSystem::font(font));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, DesignSystem::resolve(colour));
  setPalette(palette);
  viewport()->setAutoFillBackground(false);
  document()->setDocumentMargin(0);
  setPlainText(text);
  fit();
}

void WrappingValue::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  fit();
}

void WrappingValue::fit() {
  document()->setTextWidth(std::max(40, viewport()->width()));
  const int height = static_cast<int>(std::ceil(document()->size().height())) + 2;
  if (height != this->height()) setFixedHeight(height);
}

void revealInFolder(const std::filesystem::path& path) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  const auto folder = std::filesystem::is_directory(path) ? path : path.parent_path();
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

Pane::Pane(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

FilePane::FilePane(ReziModel& model, ReziModel::Id id, const QString& objectName, QWidget* parent)
    : Pane(parent), model_(model), id_(std::move(id)) {
  setObjectName(objectName);
}

QVBoxLayout* Pane::indented(int spacing) {
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(16, 4, 16, 4);
  inner->setSpacing(spacing);
  column_->addLayout(inner);
  return inner;
}

void Pane::refresh() {
  // Built again only to show something else: a pane built afresh measures its wrapped texts anew,
  // and the panes below it move.
  const QString state = shownState();
  if (!state.isEmpty() && state == builtState_ && !column_->isEmpty()) return;
  builtState_ = state;
  QString focused;
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
    focused = focus->objectName();
    // Taken off before it goes: a focused control that is hidden hands the keyboard to the next
    // one, and the workbench scrolls that one into view, moving every row under the pointer.
    focus->clearFocus();
  }
  // Children go at once, so that tests and the screen reader never see two copies.
  const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    if (child->property("officeKeep").toBool()) continue;
    child->hide();
    child->setParent(nullptr);
    child->deleteLater();
  }
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* nested = inner->takeAt(0)) delete nested;
    }
    delete item;
  }
  build();
  if (!focused.isEmpty()) {
    if (auto* again = findChild<QWidget*>(focused); again && again->isEnabled()) {
      again->setFocus(Qt::OtherFocusReason);
    } else if (const auto at = focused.lastIndexOf(QLatin1Char(':')); at > 0) {
      // A row's button that is done ("Added") hands the keyboard to the next row's.
      const QString kind = focused.left(at + 1);
      bool counted = false;
      const int number = focused.mid(at + 1).toInt(&counted);
      for (int next = number + 1; counted && next < number + 100; ++next) {
        auto* candidate = findChild<QWidget*>(kind + QString::number(next));
        if (candidate == nullptr) break;
        if (!candidate->isEnabled()) continue;
        candidate->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
}

}  // namespace calverin::app::office
