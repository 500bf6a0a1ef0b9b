/*
 * Shows the one selected value with its facts, decision buttons and places, or a short explanation
 * when there is not exactly one value to show. The model's signals lead to refresh(), which reads
 * the selection afresh and either hands the entity to showValue() or falls back to the
 * explanation. Rows of places are built at once, and the words around them come later through the
 * callback that loadWords() gives the model. loadIdentity_ ties the two steps together: it decides
 * when words are asked for again and which answer still counts. contextLabels_ points into the
 * rows on screen, so it is refilled whenever they are.
 */
#include "Batch/Views/ValueInspector.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Batch/Model/BatchRules.h"
#include "Batch/Views/BatchPieces.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

using batch::qs;
using batch::tone;

namespace {

// The words around one place: those before and after in the secondary ink with an ellipsis, those
// under the box semibold. Its text is plain (what a screen reader and a test read); the drawing
// escapes every word, so a document's words are never read as markup.
class ContextLabel : public QLabel {
public:
  explicit ContextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFont(DesignSystem::font(DesignSystem::calloutFont()));
    // Empty braces leave the outer optional without a value, so a new label starts in the loading
    // form.
    showWords({});
  }
  // None: still loading (one blank line); an absent entry: no text under the box.
  void showWords(const std::optional<std::optional<kit::BatchSession::SurroundingWords>>& words) {
    // Both strings are built side by side and must say the same: `plain` becomes the label's text,
    // `html` is what gets measured and painted.
    QString plain;
    QString html;
    // The three-argument arg() fills all markers in one pass, so a document word such as “%1”
    // comes out as written.
    const auto span = [](const ColorToken& ink, const QString& text, bool semibold = false) {
      return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
          .arg(tone(ink).name(), semibold ? QStringLiteral("font-weight:600;") : QString(), text.toHtmlEscaped());
    };
    if (!words) {
      plain = QStringLiteral(" ");
      html = QStringLiteral("&nbsp;");
    } else if (!*words) {
      plain = ValueInspector::tr("No text under this box");
      html = span(DesignSystem::inkTertiary(), plain);
    } else {
      // With before “paid to”, match “Ann” and after “on May” this reads “…paid to Ann on May…”.
      // An empty side gets neither ellipsis nor space.
      const auto& w = **words;
      if (!w.before.empty()) {
        const QString before = QStringLiteral("…") + qs(w.before) + QStringLiteral(" ");
        plain += before;
        html += span(DesignSystem::inkSecondary(), before);
      }
      plain += qs(w.match);
      html += span(DesignSystem::ink(), qs(w.match), true);
      if (!w.after.empty()) {
        const QString after = QStringLiteral(" ") + qs(w.after) + QStringLiteral("…");
        plain += after;
        html += span(DesignSystem::inkSecondary(), after);
      }
    }
    html_ = html;
    setText(plain);
    // The place is one element for assistive technologies: its page and these words.
    if (auto* place = parentWidget()) {
      place->setAccessibleName(place->property("pageText").toString() + QStringLiteral(", ") + plain);
    }
    // QLabel knows only the plain text. Height and drawing come from html_, so a new layout and a
    // repaint are requested here.
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  // Measures the same document that paintEvent() draws, so the wrapping agrees. Rounding up keeps
  // the last line whole: 31.2 becomes 32.
  int heightForWidth(int width) const override {
    auto doc = document(width);
    return static_cast<int>(std::ceil(doc->size().height()));
  }
  QSize sizeHint() const override {
    // The height depends on the width, so the hint uses the present width but at least 120; a
    // label 50 wide answers for 120 and avoids a tall, narrow hint.
    const int w = std::max(width(), 120);
    return {w, heightForWidth(w)};
  }
  QSize minimumSizeHint() const override { return {60, heightForWidth(std::max(width(), 60))}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    auto doc = document(width());
    doc->drawContents(&painter);
  }

private:
  // Built afresh for each measurement and each paint, so it cannot lag behind html_, the font or
  // the width. The zero margin keeps QTextDocument's default margin out of the height, and the
  // floor of 1 keeps out negative widths, as -1 would turn wrapping off.
  std::unique_ptr<QTextDocument> document(int width) const {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    doc->setHtml(html_);
    doc->setTextWidth(std::max(width, 1));
    return doc;
  }
  QString html_;
};

}  // namespace

QString ValueInspector::readAs(const std::set<std::string>& spellings) {
  // Code-point order: capitals before lower-case letters.
  std::vector<std::u32string> forms;
  // UTF-32 is used because QString compares UTF-16 units, which puts characters above U+FFFF
  // before some lower ones. “anna” and “Anna” give “Read as Anna, anna”.
  for (const auto& s : spellings) forms.push_back(qs(s).toStdU32String());
  std::sort(forms.begin(), forms.end());
  QStringList joined;
  for (const auto& f : forms) joined << QString::fromStdU32String(f);
  return tr("Read as %1").arg(joined.join(QStringLiteral(", ")));
}

ValueInspector::ValueInspector(BatchModel& model, OpenInReview openInReview, QWidget* parent)
    : QWidget(parent), model_(model), openInReview_(std::move(openInReview)) {
  setObjectName(QStringLiteral("valueInspector"));
  setFill(this, DesignSystem::canvas());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  forms_ = new QStackedWidget(this);
  outer->addWidget(forms_);
  empty_ = new EmptyContent(forms_);
  forms_->addWidget(empty_);

  scroll_ = new QScrollArea(forms_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that came and went would change the content's width, and with it the wrapping and height
  // of every context label.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget(scroll_);
  setFill(content, DesignSystem::canvas());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(4);
  name_ = new batch::WrappingLabel(content);
  name_->setFont(DesignSystem::font(DesignSystem::titleFont()));
  setInk(name_, DesignSystem::ink());
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  facts_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::warning(), content);
  readAs_ = new batch::WrappingLabel(content);
  readAs_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  setInk(readAs_, DesignSystem::inkTertiary());
  for (auto* l : {name_, facts_, readAs_}) facts->addWidget(l);
  column->addLayout(facts);

  auto* buttons = new QWidget(content);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Reads shownValue_ at the time of the click, so the buttons follow the selection without being
  // reconnected. The id is copied into the vector, so the call keeps its own copy even if a model
  // signal makes refresh() change shownValue_ meanwhile.
  const auto decide = [this](bool redact) {
    if (shownValue_.empty()) return;
    model_.decide(std::vector<std::string>{shownValue_}, redact);
  };
  redact_ = batch::pushButton(tr("Redact"), buttons, [decide] { decide(true); });
  leave_ = batch::pushButton(tr("Leave Visible"), buttons, [decide] { decide(false); });
  row->addWidget(redact_);
  row->addWidget(leave_);
  row->addStretch(1);
  column->addWidget(buttons);

  where_ = new SectionLabel(tr("Where it appears"), QStringLiteral("0"), true, content);
  where_->textLabel()->setTextFormat(Qt::PlainText);
  where_->trailingLabel()->setTextFormat(Qt::PlainText);
  column->addWidget(where_);
  places_ = new QVBoxLayout;
  places_->setSpacing(16);
  column->addLayout(places_);
  listed_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), content);
  column->addWidget(listed_);
  column->addStretch(1);
  scroll_->setWidget(content);
  forms_->addWidget(scroll_);

  // Each signal leads to the same full refresh, so their order does not matter. Documents affect
  // the names and review buttons of the blocks; the phase affects whether the decision buttons are
  // enabled.
  for (auto signal : {&BatchModel::selectedValuesChanged, &BatchModel::entitiesVersionChanged,
                      &BatchModel::documentsChanged, &BatchModel::phaseChanged}) {
    connect(&model_, signal, this, &ValueInspector::refresh);
  }
  // Comes last, as it writes to the widgets built above.
  refresh();
}

bool ValueInspector::showsValue() const { return forms_->currentWidget() == scroll_; }

void ValueInspector::refresh() {
  const auto& selected = model_.selectedValues();
  if (selected.size() == 1) {
    const auto& id = *selected.begin();
    const auto found =
        std::find_if(model_.entities().begin(), model_.entities().end(), [&](const auto& e) { return e.id == id; });
    // A selected id that is no longer among the entities falls through to the empty form and, with
    // a selection of one, reads “No value selected”.
    if (found != model_.entities().end()) {
      showValue(*found);
      return;
    }
  }
  // Stops the decision buttons from acting on the last value. loadIdentity_ and contexts_ stay, so
  // selecting the same value again in the same version reuses its words, or still accepts an
  // answer under way.
  shownValue_.clear();
  forms_->setCurrentWidget(empty_);
  if (selected.size() < 2) {
    empty_->setContent(QStringLiteral("text.magnifyingglass"), tr("No value selected"),
                       tr("Select a value to see the pages it is on and the words around it."));
  } else {
    empty_->setContent(QStringLiteral("square.stack"),
                       Plural::format(tr("{0, plural, one {# value selected} other {# values selected}}"),
                                      {static_cast<long long>(selected.size())}),
                       tr("Select one value to see where it appears."));
  }
}

void ValueInspector::showValue(const kit::EntityIndex::Entity& value) {
  forms_->setCurrentWidget(scroll_);
  shownValue_ = value.id;
  scroll_->setAccessibleName(batch::batchLabel(value));
  static_cast<batch::WrappingLabel*>(name_)->setWrappedText(batch::batchLabel(value));
  facts_->setText(tr("%1 · %2").arg(batch::categoryName(value.category), batch::decisionLabel(value)));
  // Tests whether a decision exists, not which one: redact and leave visible both get the
  // secondary ink, and only an undecided value gets the warning ink.
  setInk(facts_, value.approved ? DesignSystem::inkSecondary() : DesignSystem::warning());
  readAs_->setVisible(value.spellings.size() >= 2);
  if (value.spellings.size() >= 2) static_cast<batch::WrappingLabel*>(readAs_)->setWrappedText(readAs(value.spellings));
  // With no decision both buttons are enabled; otherwise only the one that would change the
  // decision is.
  redact_->setEnabled(value.approved != std::optional<bool>(true));
  leave_->setEnabled(value.approved != std::optional<bool>(false));
  // Goes through the common parent, so an export disables the pair without overwriting the two
  // states set above.
  redact_->parentWidget()->setEnabled(!model_.phase().is(BatchModel::Phase::Kind::exporting));
  const auto total = static_cast<long long>(value.occurrences.size());
  where_->trailingLabel()->setText(QString::number(total));
  where_->setAccessibleName(tr("Where it appears") + QStringLiteral(", ") + QString::number(total));
  // 200 occurrences show no note; 201 show “The first 200 of 201 are listed.”
  listed_->setVisible(value.occurrences.size() > kListed);
  if (value.occurrences.size() > kListed) {
    listed_->setText(Plural::format(tr("The first {0} of {1} are listed."), {static_cast<long long>(kListed), total}));
  }
  // Value id and entities version together, such as “v1#7”. While both stay the same, a refresh
  // rebuilds the rows from the words already held and asks for nothing.
  const std::string identity = value.id + "#" + std::to_string(model_.entitiesVersion());
  if (identity != loadIdentity_) {
    loadIdentity_ = identity;
    // The order matters: old words go first so the new rows cannot show them, and the rows exist
    // before the request so that its answer finds labels to fill.
    contexts_.clear();
    fillPlaces(value);
    loadWords(value);
  } else {
    fillPlaces(value);
  }
}

void ValueInspector::loadWords(const kit::EntityIndex::Entity& value) {
  // At most kListed occurrences are asked for: 350 give 200, 3 give 3. The answer is matched to
  // the rows by position, so the order must be kept.
  std::vector<kit::EntityIndex::Occurrence> asked(
      value.occurrences.begin(),
      value.occurrences.begin() + static_cast<std::ptrdiff_t>(std::min(kListed, value.occurrences.size())));
  // Turns null when the inspector is destroyed, so a later answer does not touch it.
  QPointer<ValueInspector> self(this);
  const std::string identity = loadIdentity_;
  model_.surroundingWords(asked, [self, identity](BatchModel::Words words) {
    // An answer for a value or version no longer shown is dropped.
    if (!self || self->loadIdentity_ != identity) return;
    self->contexts_ = std::move(words);
    // A label whose position lies beyond the answer keeps its blank line. The cast holds because
    // fillPlaces() puts only ContextLabels in this list.
    for (auto& [position, label] : self->contextLabels_) {
      if (position < self->contexts_.size()) static_cast<ContextLabel*>(label)->showWords(self->contexts_[position]);
    }
  });
}

void ValueInspector::fillPlaces(const kit::EntityIndex::Entity& value) {
  batch::clearLayout(places_);
  // These pointers belong to the rows being replaced, so they are dropped along with them.
  contextLabels_.clear();
  const bool small = DesignSystem::textSizeStep() < 1;
  for (const auto& group : batch::documentGroups(value, model_.documents(), kListed)) {
    auto* block = new QWidget(places_->parentWidget());
    block->setObjectName(QStringLiteral("documentBlock"));
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* name = new batch::MiddleElidedLabel(qs(group.name), block);
    name->setObjectName(QStringLiteral("documentName"));
    name->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
    header->addWidget(name, 1, Qt::AlignBaseline);
    header->addSpacing(8);
    if (openInReview_ && group.document && group.document->state.kind == kit::BatchDocumentState::Kind::reviewable) {
      // Copied because the button's callback outlives `group`, which lasts for one pass of the
      // loop.
      const kit::BatchDocument document = *group.document;
      auto* review = batch::pushButton(tr("Review Pages"), block, [this, document] {
        if (openInReview_) openInReview_(document);
      });
      review->setAccessibleDescription(qs(group.name));
      review->setFont(DesignSystem::font(small ? DesignSystem::calloutFont() : DesignSystem::bodyFont()));
      header->addWidget(review, 0, Qt::AlignBaseline);
    }
    lines->addLayout(header);
    for (const auto& item : group.items) {
      auto* place = new QWidget(block);
      place->setObjectName(QStringLiteral("place"));
      auto* row = new QHBoxLayout(place);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      // unitIndex counts from zero: 2 is shown as “Page 3”.
      auto* page = batch::plainLabel(tr("Page %1").arg(static_cast<long long>(item.occurrence.unitIndex) + 1),
                                     DesignSystem::calloutFont(), DesignSystem::inkTertiary(), place);
      page->setMinimumWidth(52);
      page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      row->addWidget(page, 0, Qt::AlignTop);
      // Must be set before the ContextLabel is made, as its constructor already reads this
      // property for the row's accessible name.
      place->setProperty("pageText", page->text());
      auto* context = new ContextLabel(place);
      // While words are loading contexts_ is empty, so the label keeps its blank line until
      // loadWords() fills it.
      if (item.position < contexts_.size()) context->showWords(contexts_[item.position]);
      row->addWidget(context, 1);
      contextLabels_.emplace_back(item.position, context);
      lines->addWidget(place);
    }
    places_->addWidget(block);
  }
}

// Reads the texts back from the widgets rather than from the model, so it reports what is on
// screen. It depends on the object names set in fillPlaces().
std::vector<ValueInspector::Block> ValueInspector::blocks() const {
  std::vector<Block> out;
  for (int i = 0; i < places_->count(); ++i) {
    auto* block = places_->itemAt(i)->widget();
    if (!block) continue;
    Block b;
    if (auto* name = block->findChild<batch::MiddleElidedLabel*>(QStringLiteral("documentName")))
      b.name = name->fullText();
    for (auto* button : block->findChildren<QPushButton*>()) b.reviewPages = button;
    for (auto* place : block->findChildren<QWidget*>(QStringLiteral("place"))) {
      // The page label comes first because fillPlaces() creates it before the context label;
      // swapping them there would swap the pair.
      const auto labels = place->findChildren<QLabel*>();
      if (labels.size() >= 2) b.places.emplace_back(labels[0]->text(), labels[1]->text());
    }
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace calverin::app
