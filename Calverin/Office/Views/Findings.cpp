/*
 * Turns an inventory into rows grouped under headings, each with a title, a count, an id and, if
 * there is evidence, a button that opens or closes it. The open rows are kept as a set of finding
 * ids apart from the inventory. New data and a click on a button both change that state first and
 * then call refresh(), so build() draws from the two members alone.
 */
#include "Office/Views/Findings.h"

#include <QHBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Office/Views/OfficeWording.h"

namespace calverin::app {

using namespace office;

Findings::Findings(duzadezi::Inventory inventory, QWidget* parent) : Pane(parent), inventory_(std::move(inventory)) {
  setObjectName(QStringLiteral("findings"));
  refresh();
}

void Findings::setInventory(duzadezi::Inventory inventory) {
  // Equal findings and evidence leave the rows as they are, which avoids rebuilding them under the
  // user's pointer or focus.
  if (inventory.findings == inventory_.findings && inventory.evidence == inventory_.evidence) return;
  inventory_ = std::move(inventory);
  refresh();
}

// The ids are not cleared when a new inventory comes in, so a finding with the same id stays open.
// Adding an id twice or removing an absent one does no harm to the set.
void Findings::setRevealed(const std::string& id, bool shown) {
  if (shown)
    revealed_.insert(id);
  else
    revealed_.erase(id);
  refresh();
}

void Findings::build() {
  const auto groups = findingGroups(inventory_);
  // An empty result still gets a heading and a notice, so the pane is not left blank.
  if (groups.empty()) {
    column()->addWidget(new SectionLabel(words(QStringLiteral("Found")), std::nullopt, false, this));
    auto* inner = indented(8);
    inner->addWidget(
        new Notice(words(QStringLiteral("Nothing hidden found. Export still writes a fresh copy and verifies it.")),
                   DesignSystem::success(), this));
    return;
  }
  for (const FindingGroup& group : groups) {
    column()->addWidget(new SectionLabel(words(group.heading), QString::number(group.total), false, this));
    for (const auto& finding : group.findings) {
      auto* block = indented(4);
      const QString title = words(QString::fromStdString(finding.title));
      auto* line = new QHBoxLayout;
      line->setSpacing(8);
      line->addWidget(text(title, DesignSystem::bodyFont(), DesignSystem::ink(), this), 1);
      const auto shown = revealedEvidence(inventory_, finding);
      // Without evidence lines there is nothing to open, so the row gets no button.
      if (!shown.lines.empty()) {
        const bool open = revealed_.count(finding.id) != 0;
        auto* toggle = button(words(open ? QStringLiteral("Hide") : QStringLiteral("Show")),
                              QStringLiteral("reveal:") + QString::fromStdString(finding.id), this);
        toggle->setFlat(true);
        toggle->setAccessibleName(
            say({open ? QStringLiteral("Hide what was found: %@") : QStringLiteral("Show what was found: %@"),
                 {title},
                 {}}));
        // The id is copied because finding belongs to the local groups, which end with build(),
        // while the button lives on. open is the state drawn here, so a click on "Hide" calls
        // setRevealed() with false.
        connect(toggle, &QPushButton::clicked, this, [this, id = finding.id, open] { setRevealed(id, !open); });
        line->addWidget(toggle, 0, Qt::AlignTop);
      }
      line->addWidget(text(QString::number(finding.count), DesignSystem::monoSubheadlineFont(),
                           DesignSystem::inkSecondary(), this, false),
                      0, Qt::AlignTop);
      block->addLayout(line);
      block->addWidget(text(QString::fromStdString(finding.id), DesignSystem::monoSubheadlineFont(),
                            DesignSystem::inkTertiary(), this));
      if (revealed_.count(finding.id) != 0) {
        for (const QString& evidence : shown.lines) {
          auto* label = text(evidence, DesignSystem::calloutFont(), DesignSystem::inkSecondary(), this);
          label->setObjectName(QStringLiteral("evidence"));
          block->addWidget(label);
        }
        // The evidence list can be cut short: with 5 lines shown and 3 left out, the last line
        // reads "and 3 more".
        if (shown.more > 0) {
          auto* more = text(say({QStringLiteral("and %lld more"), {static_cast<long long>(shown.more)}, {}}),
                            DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
          more->setObjectName(QStringLiteral("evidenceMore"));
          block->addWidget(more);
        }
      }
    }
  }
}

}  // namespace calverin::app
