/*
 * Shows pairs of names that may belong to one person, each with buttons to merge them or keep them
 * apart. Every refresh throws the rows away and builds them anew from the model's visible
 * suggestions, then settles the count in the heading and the two notes below the list. The buttons
 * hand their suggestion to the model and change no row themselves; the list follows when a model
 * signal leads back to refresh. The names are painted by a label of its own kind, because one line
 * mixes two weights and may need shortening.
 */
#include "Batch/Views/NameSuggestions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchSymbols.h"
#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/PackageText.h"

namespace calverin::app {

namespace {

// The names of a suggestion: both quoted and semibold, " could be " between them, on one line,
// shortened in the middle when it does not fit.
class NamesLabel : public QLabel {
public:
  // The text set here is not what gets drawn, since paintEvent is replaced; it gives the label its
  // size hints and its text for assistive technologies. The Ignored policy lets the row give the
  // label whatever width is left, so long names are shortened rather than widening the row.
  NamesLabel(QString from, QString into, QWidget* parent)
      : QLabel(parent), from_(std::move(from)), into_(std::move(into)) {
    setTextFormat(Qt::PlainText);
    setText(plain());
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFont(DesignSystem::font(DesignSystem::bodyFont()));
  }
  // Builds the same three pieces as paintEvent, and the two must stay alike: this string is what
  // is shortened when space runs out and what the row uses as its accessible name. "J. Smith" and
  // "John Smith" give “J. Smith” could be “John Smith”.
  QString plain() const {
    return EntityMap::NameSuggestions::tr("“%1”").arg(from_) + EntityMap::NameSuggestions::tr(" could be ") +
           EntityMap::NameSuggestions::tr("“%1”").arg(into_);
  }
  QSize minimumSizeHint() const override { return {48, QLabel::minimumSizeHint().height()}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    QFont regular = font();
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QString first = EntityMap::NameSuggestions::tr("“%1”").arg(from_);
    const QString middle = EntityMap::NameSuggestions::tr(" could be ");
    const QString last = EntityMap::NameSuggestions::tr("“%1”").arg(into_);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics regularMetrics(regular);
    // Each piece is measured in the weight it is drawn in, as semibold text usually runs wider.
    // Advances of 90, 60 and 110 make 260: in an area 240 wide the line is shortened, in one 280
    // wide the pieces start at 0, 90 and 150 from the left edge.
    const int full = boldMetrics.horizontalAdvance(first) + regularMetrics.horizontalAdvance(middle) +
                     boldMetrics.horizontalAdvance(last);
    painter.setPen(palette().color(QPalette::WindowText));
    if (full > area.width()) {
      // Too long: the whole line shortened in the middle, in the regular weight.
      painter.setFont(regular);
      painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       regularMetrics.elidedText(plain(), Qt::ElideMiddle, area.width()));
      return;
    }
    int x = area.left();
    const auto draw = [&](const QString& text, const QFont& f) {
      painter.setFont(f);
      painter.drawText(QRect(x, area.top(), area.right() - x, area.height()),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
      // Moves on by the advance in the same font, so the next piece starts where this one ends.
      x += QFontMetrics(f).horizontalAdvance(text);
    };
    draw(first, bold);
    draw(middle, regular);
    draw(last, bold);
  }

private:
  QString from_;
  QString into_;
};

}  // namespace

EntityMap::NameSuggestions::NameSuggestions(BatchModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("nameSuggestions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The "0" is a placeholder until the refresh at the end of the constructor sets the count.
  heading_ = new SectionLabel(tr("Possibly the same person"), QStringLiteral("0"), false, this);
  heading_->textLabel()->setTextFormat(Qt::PlainText);
  heading_->trailingLabel()->setTextFormat(Qt::PlainText);
  column->addWidget(heading_);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 12);
  body->setSpacing(4);
  // The rows have a layout of their own, so refresh can empty it without touching the two notes
  // that follow.
  list_ = new QVBoxLayout;
  list_->setSpacing(4);
  body->addLayout(list_);
  more_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  otherScripts_ = batch::plainLabel(tr("Names in other scripts are not linked."), DesignSystem::calloutFont(),
                                    DesignSystem::inkTertiary(), this);
  body->addWidget(more_);
  body->addWidget(otherScripts_);
  column->addLayout(body);
  for (auto signal : {&BatchModel::nameSuggestionsChanged, &BatchModel::dismissedSuggestionsChanged,
                      &BatchModel::namesInOtherScriptsChanged, &BatchModel::entitiesVersionChanged}) {
    connect(&model_, signal, this, &NameSuggestions::refresh);
  }
  refresh();
}

// Falls back to the id itself when the model has no label for it, so a row still names both sides.
QString EntityMap::NameSuggestions::shownLabel(const std::string& id) const {
  const auto found = model_.labels().find(id);
  return batch::qs(found == model_.labels().end() ? id : found->second);
}

void EntityMap::NameSuggestions::refresh() {
  const auto visible = model_.visibleSuggestions();
  heading_->trailingLabel()->setText(QString::number(static_cast<long long>(visible.size())));
  heading_->setAccessibleName(tr("Possibly the same person") + QStringLiteral(", ") +
                              QString::number(static_cast<long long>(visible.size())));
  batch::clearLayout(list_);
  // rows_ holds pointers to the row's widgets, so it is emptied together with the layout.
  rows_.clear();
  // However many there are, at most six rows are built; the rest are only counted.
  const std::size_t shown = std::min<std::size_t>(visible.size(), kRows);
  for (std::size_t i = 0; i < shown; ++i) {
    // A copy, which the button handlers copy again; they stay valid after this list of suggestions
    // is gone.
    const auto suggestion = visible[i];
    const QString from = shownLabel(suggestion.from);
    const QString into = shownLabel(suggestion.into);
    Row r;
    r.view = new QWidget(this);
    auto* row = new QHBoxLayout(r.view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* names = new NamesLabel(from, into, r.view);
    r.names = names->plain();
    row->addWidget(names, 1);
    // One other name with the same surname is enough for the mark, as a merge could then join two
    // different people. At 0 the row goes straight from the names to the buttons.
    r.checkFirst = suggestion.othersWithSameSurname >= 1;
    if (r.checkFirst) {
      auto* check = new QWidget(r.view);
      auto* l = new QHBoxLayout(check);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(4);
      auto* symbol = new QLabel(check);
      symbol->setTextFormat(Qt::PlainText);
      const int side = QFontMetrics(DesignSystem::font(DesignSystem::calloutFont())).height();
      symbol->setPixmap(
          BatchSymbols::icon(QStringLiteral("exclamationmark.triangle"), batch::tone(DesignSystem::warning()))
              .pixmap(side, side));
      l->addWidget(symbol);
      l->addWidget(batch::plainLabel(tr("Check first"), DesignSystem::calloutFont(), DesignSystem::warning(), check));
      row->addWidget(check, 0);
    }
    row->addSpacing(8);
    r.keepSeparate =
        batch::pushButton(tr("Keep Separate"), r.view, [this, suggestion] { model_.dismissSuggestion(suggestion); });
    r.merge = batch::pushButton(tr("Merge"), r.view, [this, suggestion] { model_.acceptSuggestion(suggestion); });
    for (auto* b : {r.keepSeparate, r.merge}) {
      batch::sizeForTextStep(b);
      row->addWidget(b, 0);
    }
    // Worded with the shown names rather than the ids, and used both as the tooltip and as the
    // description for assistive technologies.
    r.help = PackageText::linkReason(suggestion, from, into);
    r.view->setToolTip(r.help);
    // One element for assistive technologies: the names and why, with the two buttons inside.
    r.view->setAccessibleName(r.names);
    r.view->setAccessibleDescription(r.help);
    // The buttons have the same titles in each row, so the names are what tells one row's Merge
    // from another's.
    r.keepSeparate->setAccessibleDescription(r.names);
    r.merge->setAccessibleDescription(r.names);
    list_->addWidget(r.view);
    rows_.push_back(r);
  }
  // Taken as a signed number, so fewer suggestions than rows give a negative result and hide the
  // note: with six rows, 4 suggestions give -2, while 9 give 3 and "3 more after these."
  const long long beyond = static_cast<long long>(visible.size()) - kRows;
  more_->setVisible(beyond >= 1);
  if (beyond >= 1) more_->setText(Plural::format(tr("{0} more after these."), {beyond}));
  const auto& others = model_.namesInOtherScripts();
  otherScripts_->setVisible(!others.empty());
  // The note's own text is fixed and the names go in its tooltip, which is left as it was while
  // the note is hidden.
  if (!others.empty()) {
    QStringList names;
    for (const auto& n : others) names << batch::qs(n);
    otherScripts_->setToolTip(tr("Linking assumes the last word is the surname, which holds for Latin script only: ") +
                              names.join(QStringLiteral(", ")));
  }
}

}  // namespace calverin::app
