#pragma once
// The sidebar of the Batch window: every document of the set in its order, each with a symbol for
// its state, its name, a line saying where it stands and its page count. Selecting one narrows the
// map of values to it; double-clicking a document that is ready opens it page by page; a written
// file can be dragged out of its row. Holds no state: everything comes from the batch model.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QScrollArea>

#include "Batch/Model/BatchModel.h"
#include "Common/Views/Design/DesignSystem.h"

class QMenu;
class QHBoxLayout;
class QVBoxLayout;

namespace calverin::app {

class DocumentRow;

class DocumentList : public QScrollArea {
  Q_OBJECT
public:
  using OpenInReview = std::function<void(const kit::BatchDocument&)>;
  using ShowInFolder = std::function<void(const std::vector<std::filesystem::path>&)>;

  // The symbol at the head of each row; hidden from assistive technologies (the line says it).
  class StateSymbol : public QLabel {
  public:
    StateSymbol(kit::BatchDocumentState state, bool problem, QWidget* parent = nullptr);
    void setState(kit::BatchDocumentState state, bool problem);
    const QString& symbolName() const { return name_; }
    const ColorToken* colour() const { return colour_; }

  private:
    QString name_;
    const ColorToken* colour_ = nullptr;
  };

  // `openInReview` none: documents cannot be opened page by page (no review model).
  DocumentList(BatchModel& model, OpenInReview openInReview, ShowInFolder showInFolder, QWidget* parent = nullptr);

  // The state line of a document ("Waiting", "14 found", "Written: …").
  QString stateLine(const kit::BatchDocument& document) const;
  bool hasProblem(const kit::BatchDocument& document) const;
  // The accessibility hint of a row.
  QString hint(const kit::BatchDocument& document) const;
  // The row of a document, if it is in the set.
  DocumentRow* row(const std::string& documentID) const;
  std::vector<DocumentRow*> rows() const;
  // The row menu's items for a document (none when it left the set), built as a right-click would.
  std::unique_ptr<QMenu> menuFor(const std::string& documentID);

  // What the rows' actions do, also reached by keys and assistive technologies.
  void select(const std::optional<std::string>& documentID);
  void openDocument(const std::string& documentID);
  void removeDocument(const std::string& documentID);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  const kit::BatchDocument* document(const std::string& id) const;

  BatchModel& model_;
  OpenInReview openInReview_;
  ShowInFolder showInFolder_;
  QVBoxLayout* rows_ = nullptr;
  std::map<std::string, DocumentRow*> byID_;
};

// One document's row: focusable, selectable, and one element for assistive technologies with the
// named actions "Review pages" and "Remove from batch".
class DocumentRow : public QFrame {
  Q_OBJECT
public:
  DocumentRow(DocumentList& list, std::string documentID, QWidget* parent);
  const std::string& documentID() const { return id_; }
  void display(const kit::BatchDocument& document, const QString& line, bool problem, const QString& hint,
               const std::optional<std::filesystem::path>& writtenFile);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QString spokenText() const;
  QString name() const;
  QString line() const;
  QString pages() const;
  DocumentList::StateSymbol* symbol() const { return symbol_; }
  QLabel* lineLabel() const { return line_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* pagesLabel() const { return pages_; }
  void reviewPages();
  void removeFromBatch();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void placePages();

  DocumentList& list_;
  std::string id_;
  DocumentList::StateSymbol* symbol_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* line_ = nullptr;
  QLabel* pages_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QVBoxLayout* texts_ = nullptr;
  bool selected_ = false;
};

}  // namespace calverin::app
