#pragma once
// The inspector pane of the Batch window: for the one value selected in the map, what it is and
// how it is decided, two buttons that decide it for the whole batch, and where it occurs, grouped
// by document with the words around each place; for no value or several, a short explanation.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Batch/Model/BatchModel.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace calverin::app {

class EmptyContent;
class SectionLabel;

class ValueInspector : public QWidget {
  Q_OBJECT
public:
  using OpenInReview = std::function<void(const kit::BatchDocument&)>;
  static constexpr std::size_t kListed = 200;

  // `openInReview` none: no "Review Pages" (no review model).
  ValueInspector(BatchModel& model, OpenInReview openInReview, QWidget* parent = nullptr);

  // Which form shows: the value, or the empty-content view.
  bool showsValue() const;
  EmptyContent* emptyState() const { return empty_; }
  // The value view's parts.
  QLabel* nameLabel() const { return name_; }
  QLabel* factsLabel() const { return facts_; }
  QLabel* readAsLabel() const { return readAs_; }
  QPushButton* redactButton() const { return redact_; }
  QPushButton* leaveButton() const { return leave_; }
  SectionLabel* whereHeading() const { return where_; }
  QLabel* listedNote() const { return listed_; }
  // One block per document: its name and, when offered, its "Review Pages" button; each place's
  // page and context text.
  struct Block {
    QString name;
    QPushButton* reviewPages = nullptr;
    std::vector<std::pair<QString, QString>> places;  // "Page 3", the words around it
  };
  std::vector<Block> blocks() const;

  // "Read as %@": the written forms sorted by code points and joined by ", ".
  static QString readAs(const std::set<std::string>& spellings);

private:
  void refresh();
  void showValue(const kit::EntityIndex::Entity& value);
  void loadWords(const kit::EntityIndex::Entity& value);
  void fillPlaces(const kit::EntityIndex::Entity& value);

  BatchModel& model_;
  OpenInReview openInReview_;
  QStackedWidget* forms_ = nullptr;
  EmptyContent* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* facts_ = nullptr;
  QLabel* readAs_ = nullptr;
  QPushButton* redact_ = nullptr;
  QPushButton* leave_ = nullptr;
  SectionLabel* where_ = nullptr;
  QVBoxLayout* places_ = nullptr;
  QLabel* listed_ = nullptr;
  std::string shownValue_;
  std::string loadIdentity_;
  // The surrounding words of the listed places, by position; empty while loading.
  BatchModel::Words contexts_;
  std::vector<std::pair<std::size_t, QLabel*>> contextLabels_;
};

}  // namespace calverin::app
