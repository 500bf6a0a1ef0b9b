/*
 * Builds a pane from two nested stacks: the outer one switches between page pictures, marked text,
 * a read problem and a wait, the inner one between pages, a drawing bar and a message. The header
 * controls only write to the shared window state. refresh() reads that state and the model and
 * decides what is on top; showFile() and a finished preview both call it. Text and read problems
 * are looked up in the model by item id after askForText() has requested them. The ids and
 * revision of what was last built are kept, so that a refresh with nothing new leaves pages and
 * reading position alone.
 */
#include "Office/Views/DocumentPane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

#include <unicode/unistr.h>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Viewer/ReadingText.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

using namespace office;

namespace {

// Both string types hold UTF-16, so the buffer is read as it is and QString copies it. The length
// counts code units, which keeps ranges given for the ICU text valid in the result.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// SI units with one decimal, in the user's locale: 1500 bytes read as 1.5 kB in English.
QString sizeText(std::uintmax_t bytes) {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

QImage toQImage(const platform::Image& image) {
  // The conversion gives the channel order that Format_RGBX8888 expects. The QImage made from it
  // only points into rgbx, a local that ends with this function, so the final copy() is what gives
  // the result pixels of its own. The stride is passed because rows may be padded.
  const platform::Image rgbx = image.converted(platform::Image::Format::rgbx8);
  return QImage(rgbx.row(0), rgbx.width(), rgbx.height(), static_cast<qsizetype>(rgbx.stride()),
                QImage::Format_RGBX8888)
      .copy();
}

// One page, drawn as wide as the column lets it, never wider than it was drawn.
class PagePicture : public QWidget {
public:
  PagePicture(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    // originalPages() finds the pages by this object name, so the two must change together.
    setObjectName(QStringLiteral("originalPage"));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // sizePolicy() returns a copy, so the changed policy has to be set again to take effect. With
    // the flag on, the layout takes each page's height from heightForWidth().
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // Keeps the proportions and stops at the image's own width. An 800 by 1000 image gets height 500
  // at width 400, and 1000 at width 1200. An image without width gives 0 instead of a division by
  // zero.
  int heightForWidth(int width) const override {
    const int shown = std::min(width, image_.width());
    return image_.width() > 0 ? shown * image_.height() / image_.width() : 0;
  }
  QSize sizeHint() const override { return {image_.width() / 2, image_.height() / 2}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The same limit as in heightForWidth(), so the picture fills the height the layout gave it.
    // In a widget 1000 wide, an 800 wide image starts at x = 100.
    const int shown = std::min(width(), image_.width());
    const QRect target((width() - shown) / 2, 0, shown, heightForWidth(width()));
    painter.drawImage(target, image_);
    painter.setPen(DesignSystem::resolve(DesignSystem::rule()));
    // drawRect() puts its right and bottom lines one pixel beyond the given size; taking one off
    // each keeps the frame on the picture and inside the widget.
    painter.drawRect(target.adjusted(0, 0, -1, -1));
  }

private:
  QImage image_;
};

// A busy bar and its sentence, centred, while something is drawn or read.
QWidget* busyView(const QString& message, QWidget* parent) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  auto* bar = new QProgressBar(view);
  // A range from 0 to 0 makes the bar run without showing a percentage, as no progress is known
  // here.
  bar->setRange(0, 0);
  bar->setMaximumWidth(200);
  bar->setAccessibleName(message);
  column->addWidget(bar, 0, Qt::AlignHCenter);
  column->addWidget(text(message, DesignSystem::calloutFont(), DesignSystem::inkSecondary(), view), 0,
                    Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

}  // namespace

DocumentPane::DocumentPane(ReziModel& model, OfficeWindowState& state, QWidget* parent,
                           OfficePreview::Options previewOptions)
    : QWidget(parent), model_(model), state_(state) {
  setObjectName(QStringLiteral("documentPane"));
  setFill(this, DesignSystem::canvas());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  buildHeader(layout);
  // The stack must exist before buildOriginal() and buildTextViews(), which create their views as
  // its children. The first view added becomes the current one, so content() says "original" until
  // refresh() picks another.
  stack_ = new QStackedWidget(this);
  buildOriginal();
  previews_ = new OfficePreviews(std::move(previewOptions), this);
  connect(previews_, &OfficePreviews::ready, this, [this](const platform::Uuid& id) {
    // Pictures can become ready for a file that is no longer shown. Those need no refresh, since
    // showOriginal() looks them up when that file is shown again.
    if (id_ == id) refresh();
  });
  // A file taken off the list takes its pictures with it.
  connect(&model_, &ReziModel::itemsChanged, previews_, [this] {
    std::vector<ReziModel::Id> listed;
    for (const auto& item : model_.items()) listed.push_back(item.id);
    previews_->retain(listed);
  });

  buildTextViews();
  layout->addWidget(stack_, 1);
}

// The bar above the document: Text or Original, the placeholders toggle and the coverage line.
void DocumentPane::buildHeader(QVBoxLayout* layout) {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 8, 16, 8);
  header->setSpacing(12);
  auto* show = new QButtonGroup(this);
  textSegment_ = new QPushButton(words(QStringLiteral("Text")), this);
  originalSegment_ = new QPushButton(words(QStringLiteral("Original")), this);
  for (auto* segment : {textSegment_, originalSegment_}) {
    segment->setCheckable(true);
    setCompact(segment);
    show->addButton(segment);
    header->addWidget(segment);
  }
  textSegment_->setObjectName(QStringLiteral("showText"));
  originalSegment_->setObjectName(QStringLiteral("showOriginal"));
  textSegment_->setAccessibleName(words(QStringLiteral("Show")) + QStringLiteral(": ") + words(QStringLiteral("Text")));
  originalSegment_->setAccessibleName(words(QStringLiteral("Show")) + QStringLiteral(": ") +
                                      words(QStringLiteral("Original")));
  // One of the two segments stays down: a click on the one already down does not release it.
  show->setExclusive(true);
  // clicked comes only from the user, not from setChecked(), so refresh() can set the segments
  // without writing the state back. The checkbox below uses toggled, which setChecked() does send,
  // and therefore depends on the signal blockers in refresh().
  connect(textSegment_, &QAbstractButton::clicked, this, [this] { state_.setShowOriginal(false); });
  connect(originalSegment_, &QAbstractButton::clicked, this, [this] { state_.setShowOriginal(true); });
  placeholders_ = new QCheckBox(words(QStringLiteral("Show placeholders")), this);
  placeholders_->setObjectName(QStringLiteral("showPlaceholders"));
  setCompact(placeholders_);
  connect(placeholders_, &QCheckBox::toggled, this, [this](bool on) { state_.setShowPlaceholders(on); });
  header->addWidget(placeholders_);
  coverage_ = new ElidedLabel(this);
  coverage_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  setInk(coverage_, DesignSystem::inkTertiary());
  coverage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  coverage_->setObjectName(QStringLiteral("coverage"));
  header->addWidget(coverage_, 1);
  layout->addLayout(header);
  layout->addWidget(new Rule(Qt::Horizontal, this));
}

void DocumentPane::buildOriginal() {
  // "Original": the file's pages as it lays them out, or the preview it carries.
  card_ = new QWidget(stack_);
  card_->setObjectName(QStringLiteral("original"));
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  original_ = new QStackedWidget(card_);
  cardLayout->addWidget(original_);

  pagesHolder_ = new QWidget(original_);
  auto* pagesLayout = new QVBoxLayout(pagesHolder_);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  pagesLayout->setSpacing(0);
  // Starts empty; showOriginal() fills it for each file and hides it when there is nothing to say.
  pagesNote_ = text(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), pagesHolder_);
  pagesNote_->setObjectName(QStringLiteral("originalNote"));
  pagesNote_->setContentsMargins(16, 8, 16, 0);
  pagesLayout->addWidget(pagesNote_);
  auto* scroll = new QScrollArea(pagesHolder_);
  scroll->setObjectName(QStringLiteral("originalPages"));
  // The page column follows the width of the viewport, which is what lets the pages shrink and
  // grow with the pane.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  pageColumn_ = new QWidget(scroll);
  setFill(pageColumn_, DesignSystem::canvas());
  auto* column = new QVBoxLayout(pageColumn_);
  column->setContentsMargins(24, 16, 24, 24);
  column->setSpacing(16);
  scroll->setWidget(pageColumn_);
  pagesLayout->addWidget(scroll, 1);
  original_->addWidget(pagesHolder_);

  drawing_ = busyView(words(QStringLiteral("Drawing the pages…")), original_);
  original_->addWidget(drawing_);

  // One label for the whole message, file name and size included, so that its lines can be
  // selected and copied together.
  noPicture_ = text(QString(), DesignSystem::bodyFont(), DesignSystem::inkSecondary(), original_);
  noPicture_->setObjectName(QStringLiteral("noPicture"));
  noPicture_->setAlignment(Qt::AlignCenter);
  noPicture_->setWordWrap(true);
  noPicture_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  original_->addWidget(noPicture_);
  stack_->addWidget(card_);
}

// The marked text, the problem that kept it from being read, and the wait while it is read.
void DocumentPane::buildTextViews() {
  textHolder_ = new QWidget(stack_);
  auto* textLayout = new QVBoxLayout(textHolder_);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->setSpacing(0);
  tooLarge_ =
      text(words(QStringLiteral("This project has more values than one search can hold, so nothing is marked here "
                                "and the file can't be pseudonymised. Split its values into smaller projects.")),
           DesignSystem::calloutFont(), DesignSystem::warning(), textHolder_);
  tooLarge_->setContentsMargins(12, 12, 12, 12);
  // Sits above the text in the same holder, so the warning and the unmarked text show together;
  // refresh() decides whether it is visible.
  textLayout->addWidget(tooLarge_);
  // The shared reading text: a paper sheet that can be selected, copied and searched, never edited.
  text_ = new ReadingText(ReadingText::Style::page, textHolder_);
  text_->textView()->setObjectName(QStringLiteral("documentText"));
  textLayout->addWidget(text_, 1);
  stack_->addWidget(textHolder_);

  problem_ = new QLabel(stack_);
  problem_->setObjectName(QStringLiteral("textProblem"));
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setWordWrap(true);
  // The message includes text that comes from the model, and a "<" in it must not be taken for
  // markup.
  problem_->setTextFormat(Qt::PlainText);
  stack_->addWidget(problem_);

  reading_ = busyView(words(QStringLiteral("Reading the text…")), stack_);
  stack_->addWidget(reading_);
}

// Derived from the widget on top and not from a stored value, so it can't drift from what is
// shown. The reading view is what remains when the other three don't match.
QString DocumentPane::content() const {
  QWidget* current = stack_->currentWidget();
  if (current == card_) return QStringLiteral("original");
  if (current == textHolder_) return QStringLiteral("text");
  if (current == problem_) return QStringLiteral("problem");
  return QStringLiteral("reading");
}

// The id is stored before the refresh because askForText(), setText() and the preview's ready
// handler all go by it. If the model has no item with this id, the previous content stays up.
void DocumentPane::showFile(const ReziModel::Id& id) {
  id_ = id;
  refresh();
}

void DocumentPane::askForText() {
  // One reading request per file shown. A file is selected as soon as it is added, before its
  // inspection is in, and the model reads nothing until then: such a request is not counted, or the
  // pane would wait for a text nobody reads.
  const ReziModel::Item* item = id_ ? model_.item(*id_) : nullptr;
  // Only the last id asked for is remembered: going from file A to B and back to A asks for A's
  // text again.
  if (!item || !item->inventory || readingAsked_ == item->id) return;
  // Set before the call, so that a refresh set off from inside suggestValues() does not ask a
  // second time.
  readingAsked_ = item->id;
  model_.suggestValues(item->id);
}

QString DocumentPane::originalContent() const {
  QWidget* current = original_->currentWidget();
  if (current == pagesHolder_) return QStringLiteral("pages");
  if (current == drawing_) return QStringLiteral("drawing");
  return QStringLiteral("none");
}

// The child list keeps the order of creation, and showOriginal() creates the pages from first to
// last, so the result is in page order. It is empty before the first pages are built.
std::vector<QWidget*> DocumentPane::originalPages() const {
  std::vector<QWidget*> pages;
  for (auto* child : pageColumn_->findChildren<QWidget*>(QStringLiteral("originalPage"), Qt::FindDirectChildrenOnly))
    pages.push_back(child);
  return pages;
}

// Asks for the pictures, then shows one of three states: pages if there is a preview, a message if
// the work is done without one, and otherwise the drawing bar. The ready signal leads back here
// through refresh() for the file on show.
void DocumentPane::showOriginal(const ReziModel::Item& item) {
  previews_->request(item.id, item.url);
  if (const OfficePreview* preview = previews_->preview(item.id)) {
    // The column is rebuilt only when another file's pages come up. A refresh for the same file
    // keeps its widgets, and with them the scroll position.
    if (pagesShown_ != item.id) {
      pagesShown_ = item.id;
      auto* column = static_cast<QVBoxLayout*>(pageColumn_->layout());
      // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch
      // at the end has no widget, and deleting null does nothing.
      while (QLayoutItem* old = column->takeAt(0)) {
        delete old->widget();
        delete old;
      }
      const int count = static_cast<int>(preview->pages.size());
      for (int i = 0; i < count; ++i) {
        auto* page = new PagePicture(toQImage(*preview->pages[static_cast<std::size_t>(i)]), pageColumn_);
        // The total is never put below the number of pages drawn. With 10 of 42 pages drawn the
        // first is "Page 1 of 42"; with 3 drawn and a total of 0 it is "Page 1 of 3".
        page->setAccessibleName(
            preview->source == OfficePreview::Source::packagePreview && count == 1
                ? words(QStringLiteral("Preview saved in the file"))
                : words(QStringLiteral("Page %1 of %2")).arg(i + 1).arg(std::max(count, preview->totalPages)));
        column->addWidget(page);
      }
      // Takes up the spare height so that a short document stays at the top. The loop above
      // removes it along with the pages at the next rebuild.
      column->addStretch(1);
      // A saved preview gets the warning about its age even if the total is larger than the count.
      // Otherwise a note appears only when pages are left out: 10 drawn of 42 give "The first 10
      // of 42 pages.", where argument 0 is the count and argument 1 the total that also picks the
      // plural.
      QString note;
      if (preview->source == OfficePreview::Source::packagePreview)
        note = words(QStringLiteral("The preview saved in the file, which may be older than its content."));
      else if (preview->totalPages > count)
        note = Plural::format(
            words(QStringLiteral("{1, plural, one {The first {0} of # page.} other {The first {0} of # pages.}}")),
            {static_cast<long long>(count), static_cast<long long>(preview->totalPages)});
      pagesNote_->setText(note);
      pagesNote_->setVisible(!note.isEmpty());
    }
    original_->setCurrentWidget(pagesHolder_);
    return;
  }
  if (previews_->isDone(item.id)) {
    QStringList lines;
    lines << words(QStringLiteral("No picture of this file could be made.")) << fileName(item.url);
    if (item.inventory) lines << QString::fromStdString(duzadezi::displayName(item.inventory->format));
    std::error_code error;
    // The overload with an error code does not throw: if the file has gone or can't be read, the
    // message just lacks its size line.
    const auto size = std::filesystem::file_size(item.url, error);
    if (!error) lines << sizeText(size);
    noPicture_->setText(lines.join(QLatin1Char('\n')));
    original_->setCurrentWidget(noPicture_);
    return;
  }
  original_->setCurrentWidget(drawing_);
}

ReadingTextView* DocumentPane::textView() const { return text_->textView(); }

void DocumentPane::setText(MarkedText marked, const QVariant& revision, const QString& accessibleName) {
  // The parameter is a copy of its own, which is why refresh() can pass shown_ itself here. From
  // this line on shown_ is the source for the content and for shownText().
  shown_ = std::move(marked);
  ReadingText::Content content;
  content.text = shown_.text;
  // Another file resets the reading position; a new revision keeps it.
  content.document = QString::fromStdString(id_ ? id_->toString() : std::string());
  content.revision = revision;
  for (const auto& [location, size] : shown_.marks) content.marks.push_back({location, size});
  content.strongMarks = shown_.strong;
  // Colour and strength tell the two kinds of mark apart: accent for placeholders already put in,
  // warning for values still in the text as read.
  content.markColour = shown_.placeholders ? DesignSystem::accent() : DesignSystem::warning();
  content.markOpacity = shown_.placeholders ? 0.18 : 0.25;
  content.label = accessibleName;
  text_->apply(content);
}

// Brings the whole pane in line with the model and the window state. The content is chosen in a
// fixed order: original, text, problem, and the wait if none of these applies. An id the model
// doesn't list changes nothing.
void DocumentPane::refresh() {
  const ReziModel::Item* item = id_ ? model_.item(*id_) : nullptr;
  if (!item) return;
  askForText();
  const bool pseudonymize = model_.mode() == ReziModel::Mode::pseudonymize;
  {
    // Setting the checkbox would otherwise send toggled and write to the state from within a
    // refresh. The blockers end with this block, so the user's next click is heard again.
    const QSignalBlocker a(textSegment_);
    const QSignalBlocker b(originalSegment_);
    const QSignalBlocker c(placeholders_);
    textSegment_->setChecked(!state_.showOriginal());
    originalSegment_->setChecked(state_.showOriginal());
    placeholders_->setVisible(pseudonymize && !state_.showOriginal());
    // Without a project there is no preview to take placeholders from, so the box is shown but
    // can't be changed.
    placeholders_->setEnabled(model_.project().has_value());
    placeholders_->setChecked(state_.showPlaceholders());
  }
  const auto line = coverageLine(item->inventory);
  coverage_->setVisible(line.has_value());
  coverage_->setFullText(line ? say(*line) : QString());

  const bool iwork = item->inventory && item->inventory->format == duzadezi::DocumentFormat::iwork;
  // Before the inventory is in, and for the iwork format at any time, the original is shown even
  // if the Text segment is down.
  if (state_.showOriginal() || !item->inventory || iwork) {
    showOriginal(*item);
    stack_->setCurrentWidget(card_);
    return;
  }
  // Text comes before problems: a file that has an entry in both maps shows its text.
  if (const auto text = model_.texts().find(item->id); text != model_.texts().end()) {
    std::optional<duzadezi::Mapping::Preview> preview;
    if (pseudonymize && model_.project()) preview = model_.preview(item->id);
    // The toggle alone is not enough. Without a preview the text is shown as read, under the label
    // "Document text".
    const bool placeholders = state_.showPlaceholders() && preview.has_value();
    tooLarge_->setVisible(preview && !preview->searchable);
    // The reading text reloads only when the file or this revision changes, so the reading
    // position stays.
    const QVariant revision = QVariantList{placeholders ? 1 : 0, preview ? model_.mappingVersion() : -1};
    const QString label =
        words(placeholders ? QStringLiteral("Text as it will be written") : QStringLiteral("Document text"));
    if (shownId_ == item->id && shownRevision_ == revision) {
      // Nothing new to build: the reading text still follows a change of text size.
      setText(shown_, revision, label);
    } else {
      shownId_ = item->id;
      shownRevision_ = revision;
      MarkedText marked;
      marked.placeholders = placeholders;
      marked.strong = placeholders;
      if (placeholders) {
        // Each list of ranges fits one text only: placeholders count positions in the preview's
        // text, occurrences in the text as read. Swapping them would mark the wrong characters.
        marked.text = fromIcu(preview->text);
        for (const auto& range : preview->placeholders) marked.marks.emplace_back(range.location, range.length);
      } else {
        marked.text = QString::fromStdString(text->second);
        // Outside Pseudonymise mode, or without a project, there is no preview and the text
        // carries no marks.
        if (preview) {
          for (const auto& range : preview->occurrences) marked.marks.emplace_back(range.location, range.length);
        }
      }
      setText(std::move(marked), revision, label);
    }
    stack_->setCurrentWidget(textHolder_);
    return;
  }
  if (const auto problem = model_.textProblems().find(item->id); problem != model_.textProblems().end()) {
    problem_->setText(words(QStringLiteral("The text could not be read")) + QStringLiteral("\n\n") +
                      QString::fromStdString(problem->second));
    stack_->setCurrentWidget(problem_);
    return;
  }
  // Neither text nor problem is there yet, so the answer to askForText() is still to come.
  stack_->setCurrentWidget(reading_);
}

}  // namespace calverin::app
