/*
 * Takes a snapshot of the model's selection and turns it into labels and buttons, replacing the
 * earlier widgets when the snapshot differs. rebuild() compares the snapshot, the text size step
 * and the key setting with what was last built, and calls build() only on a difference. build()
 * and the button helpers read summary_, so it has to be set before they run. Clicks go straight to
 * the model and change no widget here; the panel listens to no model signal itself, so its owner
 * calls rebuild() to show the result.
 */
#include "Review/Views/Workbench/SelectionPanel.h"
#include "Review/Views/Workbench/ValueRow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/Symbols.h"
#include "Review/Views/Viewer/MarkStyle.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

QLabel* twoLines(QLabel* label) {
  // Two lines are always reserved so the tabs below do not move with the selection.
  label->setWordWrap(true);
  // The height comes from the label's present font, so the font has to be set before this call. A
  // line spacing of 17 gives 17 * 2 + 2 = 36 pixels.
  label->setFixedHeight(label->fontMetrics().lineSpacing() * 2 + 2);
  // Top alignment keeps a one-line text on the first of the two lines instead of centring it
  // between them.
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  return label;
}

QPushButton* pushButton(const QString& title, const QString& tip, bool enabled, bool small, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setToolTip(tip);
  b->setEnabled(enabled);
  // In a dialog an auto-default button answers the Enter key; with this off, Enter elsewhere in
  // the window cannot make a decision by accident.
  b->setAutoDefault(false);
  b->setFont(DesignSystem::font(small ? DesignSystem::calloutFont() : DesignSystem::bodyFont()));
  // Fixed both ways, the button keeps its size hint, and spare width goes to the stretch of its
  // row.
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

}  // namespace

SelectionPanel::SelectionPanel(ReviewModel& model, bool singleKeys, QWidget* parent)
    : QWidget(parent), model_(model), singleKeys_(singleKeys) {
  setObjectName(QStringLiteral("selectionPanel"));
  setAccessibleName(tr("Currently selected item"));
  auto* outer = new QVBoxLayout(this);
  // The margins belong to the container that build() makes, so none are added here. The layout
  // itself stays for the panel's whole life, and build() reaches it through layout().
  outer->setContentsMargins(0, 0, 0, 0);
  // built_ is still empty, which compares unequal to any snapshot, so this first call builds in
  // every case.
  rebuild();
}

void SelectionPanel::setSingleKeys(bool on) {
  if (on == singleKeys_) return;
  singleKeys_ = on;
  // The setting is part of what rebuild() compares, so changing it is enough to get new widgets.
  rebuild();
}

// Each call makes a new pair of buttons, because a widget has one parent and every alternative in
// the occurrence line needs its own pair. summary_ must hold a value; build() calls this only
// after its check for an empty one.
QWidget* SelectionPanel::valueButtons(bool small) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const auto& s = *summary_;
  auto* decide = pushButton(s.valueDecideTitle(), s.valueDecideTooltip(), s.valueDecideEnabled(), small, holder);
  decide->setObjectName(QStringLiteral("valueDecide"));
  auto* leave = pushButton(tr("Leave All"), s.valueLeaveTooltip(), s.valueLeaveEnabled(), small, holder);
  leave->setObjectName(QStringLiteral("valueLeave"));
  // The selection is read at the moment of the click; nothing happens without one.
  connect(decide, &QPushButton::clicked, this, [this] {
    if (auto sel = model_.selection()) model_.decideEveryOccurrenceOfFinding(*sel, Decision::approved);
  });
  // Leaving is recorded as rejected, which is a decision of its own and differs from undecided.
  connect(leave, &QPushButton::clicked, this, [this] {
    if (auto sel = model_.selection()) model_.decideEveryOccurrenceOfFinding(*sel, Decision::rejected);
  });
  row->addWidget(decide);
  row->addWidget(leave);
  return holder;
}

// Makes one alternative for the finding buttons: keys appends the letters to the titles, small
// takes the callout font. With keys on, "Leave Visible" reads "Leave Visible  L". The letters are
// only text here; this class handles no key presses. Like valueButtons(), it needs a summary_ that
// holds a value.
QWidget* SelectionPanel::findingButtonRow(bool keys, bool small) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const auto& s = *summary_;
  const auto titled = [keys](const QString& title, const char* key) {
    // The key letter is a hint for sighted users; the accessible name stays the title alone.
    return keys ? title + QStringLiteral("  ") + QLatin1String(key) : title;
  };
  auto* decide = pushButton(titled(s.decideTitle(), "R"), s.decideTooltip(), s.decideEnabled(), small, holder);
  decide->setObjectName(QStringLiteral("findingDecide"));
  decide->setAccessibleName(s.decideTitle());
  auto* leave = pushButton(titled(tr("Leave Visible"), "L"), s.leaveTooltip(), s.leaveEnabled(), small, holder);
  leave->setObjectName(QStringLiteral("findingLeave"));
  leave->setAccessibleName(tr("Leave Visible"));
  connect(decide, &QPushButton::clicked, this, [this] { model_.decideSelection(Decision::approved); });
  connect(leave, &QPushButton::clicked, this, [this] { model_.decideSelection(Decision::rejected); });
  row->addWidget(decide);
  row->addWidget(leave);
  row->addStretch(1);
  return holder;
}

void SelectionPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours and fonts are taken as the widgets are made: a new look makes them again.
  const auto type = event->type();
  // This only forgets what was built. The next rebuild() then finds built_ empty and makes the
  // widgets again, even when the selection is the same.
  if (type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::FontChange) built_.reset();
}

void SelectionPanel::rebuild() {
  // One differing field is enough: the same finding at text step 1 instead of 0 is built again,
  // since the fonts, the button sizes and the panel height depend on the step.
  Built next{SelectionSummary::of(model_), DesignSystem::textSizeStep(), singleKeys_};
  if (built_ == next) return;
  // Copied before next is moved from on the line below; in the other order summary_ would take
  // what the move left behind.
  summary_ = next.summary;
  built_ = std::move(next);
  build();
}

// Fills a new container from the top down: header, label, status, context, occurrence line,
// finding buttons. With an empty summary_ it stops after two hint lines.
void SelectionPanel::build() {
  // The new widgets go into a container that is shown once they are all in it. Each widget added
  // to a panel on screen is shown on its own, and each such show asks the display server where the
  // pointer is: about fifteen round trips on every decision key, while the server may be busy.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("selectionContent"));
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(12, 8, 12, 8);
  column_->setSpacing(4);
  clearLayout(layout());
  layout()->addWidget(content);
  // Both pointers refer to widgets of the container just taken out, so they are cleared before
  // anything can return early. They stay null without a selection, for a value that occurs once,
  // or for a finding without buttons, and users of occurrenceLine() and findingButtons() have to
  // expect that.
  occurrences_ = nullptr;
  buttons_ = nullptr;
  if (!summary_) {
    column_->addWidget(plainLabel(tr("Nothing selected"), DesignSystem::bodyFont(), DesignSystem::inkSecondary()));
    column_->addWidget(plainLabel(tr("Click a box on the page, or press J for the next finding to review."),
                                  DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true));
    // Undoes the setFixedHeight() of an earlier build, which set both limits; otherwise the hint
    // would keep the height of the last finding.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  const auto& s = *summary_;
  const int step = DesignSystem::textSizeStep();

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new DecisionSquare(s.decision, false, content), 0, Qt::AlignVCenter);
  // A box made over selected text holds that text: it is no drawn region.
  QString categoryTitle = categoryName(s.category);
  // The title changes only when the detection is found and its matched text is neither absent nor
  // empty. In the other cases the category's own name stays.
  if (s.category == PIICategory::manualRedaction)
    if (const auto d = model_.detection(s.finding); d && d->matchedText() && !d->matchedText()->empty())
      categoryTitle = tr("Selected text");
  auto* category = secondaryLabel(categoryTitle, nullptr, LabelLook::singleLine);
  category->setObjectName(QStringLiteral("selectionCategory"));
  header->addWidget(category);
  header->addStretch(1);
  auto* pageText = plainLabel(s.pageText, DesignSystem::calloutFont(), DesignSystem::inkTertiary());
  pageText->setObjectName(QStringLiteral("selectionPage"));
  header->addWidget(pageText);
  if (s.showChevrons()) {
    // Inside this lambda step is the direction, -1 or 1, and hides the text size step of the same
    // name. It picks the fallback sign, the object name and the way showOccurrence() moves.
    const auto chevron = [this, content, &header](const QString& symbol, const QString& label, int step) {
      auto* b = new QToolButton(content);
      b->setAutoRaise(true);
      b->setIcon(Symbols::icon(symbol));
      // Without an icon the button would be blank, so it shows a single angle quote pointing the
      // same way.
      if (b->icon().isNull()) b->setText(step < 0 ? QStringLiteral("\u2039") : QStringLiteral("\u203A"));
      b->setToolTip(label);
      b->setAccessibleName(label);
      b->setObjectName(step < 0 ? QStringLiteral("previousOccurrence") : QStringLiteral("nextOccurrence"));
      // The id is copied into the click handler, so a click moves among the occurrences of the
      // value this button was made for. The code relies on showChevrons() being true only when
      // valueID is set.
      const std::string value = *summary_->valueID;
      connect(b, &QToolButton::clicked, this, [this, value, step] { model_.showOccurrence(value, step); });
      header->addWidget(b);
    };
    chevron(QStringLiteral("chevron.left"), tr("Previous occurrence"), -1);
    chevron(QStringLiteral("chevron.right"), tr("Next occurrence"), 1);
  }
  column_->addLayout(header);

  auto* label = twoLines(plainLabel(s.label, DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  label->setObjectName(QStringLiteral("selectionLabel"));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column_->addWidget(label);
  // twoLines() runs last, so its wrapping and fixed height hold whatever look the label was made
  // with.
  auto* status = twoLines(secondaryLabel(s.status, nullptr, LabelLook::singleLine));
  status->setObjectName(QStringLiteral("selectionStatus"));
  column_->addWidget(status);

  QLabel* context = nullptr;
  // A note takes the place of the surrounding words, so the two are never shown together.
  if (s.note) {
    context = secondaryLabel(*s.note, nullptr, LabelLook::singleLine);
  } else {
    // Document text is escaped piece by piece; only the bold middle is markup of ours.
    const QString ink = DesignSystem::resolve(DesignSystem::ink()).name();
    context = secondaryLabel(QString(), nullptr, LabelLook::singleLine);
    context->setTextFormat(Qt::RichText);
    // With rich text on, an unescaped "<" in the document could start a tag; escaped, 1 < 2 shows
    // as written. arg() is applied to the markup piece alone, so a "%1" in the document text is
    // not replaced.
    context->setText(s.contextBefore.toHtmlEscaped() + QStringLiteral("<b style=\"color:%1\">").arg(ink) +
                     s.contextText.toHtmlEscaped() + QStringLiteral("</b>") + s.contextAfter.toHtmlEscaped());
  }
  context->setObjectName(QStringLiteral("selectionContext"));
  column_->addWidget(twoLines(context));

  // With one occurrence or no value id there is nothing to decide as a group, so the fallback text
  // stands here without buttons.
  if (s.valueID && s.occurrences > 1) {
    occurrences_ = new FitLayout(content);
    occurrences_->setObjectName(QStringLiteral("occurrenceLine"));
    // Builds one alternative of the occurrence line. link asks for the "Show in Values" button,
    // which is still left out while that tab is open.
    const auto line = [this, &s](const QString& text, bool link, bool small) {
      auto* holder = new QWidget;
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      auto* counts = plainLabel(text, DesignSystem::calloutFont(),
                                s.occurrencesWarn() ? DesignSystem::warning() : DesignSystem::inkTertiary());
      counts->setObjectName(QStringLiteral("occurrenceCounts"));
      row->addWidget(counts);
      if (link && !s.valuesTabOpen) {
        auto* show = new QPushButton(tr("Show in Values"), holder);
        show->setObjectName(QStringLiteral("showInValues"));
        show->setFlat(true);
        show->setCursor(Qt::PointingHandCursor);
        show->setFont(DesignSystem::font(DesignSystem::calloutFont()));
        setLabelColor(show, DesignSystem::accent());
        // The click handler outlives this function and s refers to summary_, which the next
        // rebuild replaces, so the id is copied.
        const std::string value = *s.valueID;
        connect(show, &QPushButton::clicked, this, [this, value] {
          // The value is focused first, so it is already set when the tab is asked for.
          model_.setFocusedValue(value);
          model_.showWorkbench(WorkbenchTab::values);
        });
        row->addWidget(show);
      }
      row->addSpacing(8);
      row->addStretch(1);
      row->addWidget(valueButtons(small));
      return holder;
    };
    // The alternatives go from widest to tightest: long counts with the link, long counts, short
    // counts, short counts with small buttons. Small buttons are used only below step 1, so from
    // step 1 on the fourth equals the third and the stacked form below is the next real saving.
    occurrences_->addAlternative(line(s.occurrenceLong(), true, false));
    occurrences_->addAlternative(line(s.occurrenceLong(), false, false));
    occurrences_->addAlternative(line(s.occurrenceShort(), false, false));
    occurrences_->addAlternative(line(s.occurrenceShort(), false, step < 1));
    {
      // Last resort at the largest text sizes: the counts above the buttons, so none is cut off.
      auto* stacked = new QWidget;
      auto* rows = new QVBoxLayout(stacked);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(2);
      auto* counts = plainLabel(s.occurrenceShort(), DesignSystem::calloutFont(),
                                s.occurrencesWarn() ? DesignSystem::warning() : DesignSystem::inkTertiary());
      counts->setObjectName(QStringLiteral("occurrenceCounts"));
      rows->addWidget(counts);
      rows->addWidget(valueButtons(true));
      occurrences_->addAlternative(stacked);
    }
    column_->addWidget(occurrences_);
  } else {
    column_->addWidget(plainLabel(s.occurrenceFallback(), DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
  }

  if (s.hasFindingButtons()) {
    column_->addSpacing(2);
    buttons_ = new FitLayout(content);
    buttons_->setObjectName(QStringLiteral("findingButtons"));
    // The key letters are the first thing given up when room is short: with single keys on there
    // are three alternatives, otherwise two.
    if (singleKeys_) buttons_->addAlternative(findingButtonRow(true, false));
    buttons_->addAlternative(findingButtonRow(false, false));
    buttons_->addAlternative(findingButtonRow(false, step < 1));
    column_->addWidget(buttons_);
  }
  // Takes the height left over when the panel is taller than its lines. If the panel height is 200
  // and the lines need 180, the 20 spare pixels end up here and the lines stay packed at the top.
  column_->addStretch(1);
  // The panel keeps one height per text size so the tabs below stay put, unless its lines need
  // more: squeezed below their own height they would be drawn over one another.
  setFixedHeight(std::max(SelectionSummary::panelHeight(step), content->minimumSizeHint().height()));
}

}  // namespace calverin::app
