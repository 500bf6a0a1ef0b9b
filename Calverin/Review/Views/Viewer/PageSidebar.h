#pragma once
// The column of page thumbnails beside the pages: each row shows the page, its number, whether it
// was looked at, and how many findings on it still need a decision or will be redacted. A filter
// narrows the list to the pages that still need work; choosing a row goes to that page.
#include "Common/Model/OncePerTurn.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

class QComboBox;
class QMenu;
class QListWidget;
class QListWidgetItem;
class QLabel;

namespace calverin::platform {
class SerialExecutor;
}

namespace calverin::app {

class PageSidebar : public QWidget {
  Q_OBJECT
public:
  enum class Filter { all, toReview, notViewed };
  static QString rawValue(Filter filter);
  static std::optional<Filter> fromRaw(const QString& raw);
  static QString title(Filter filter);

  explicit PageSidebar(ViewerModel* model, QWidget* parent = nullptr);
  ~PageSidebar() override;

  Filter filter() const { return filter_; }
  void setFilter(Filter filter);
  // The pages listed under the filter, in order.
  std::vector<int> shownPages() const;
  // What a screen reader says for a page's row.
  QString accessibleLabel(int page) const;
  QListWidget* list() const { return list_; }
  // The right-click menu of a page's row: redact the whole page, or take that redaction away.
  void fillPageMenu(QMenu& menu, int page);
  // The page's thumbnail as its row draws it, when already filtered to that size; else none.
  QImage fittedThumbnail(int page) const;
  // Rows this far past the current one (half as far before it) are filtered ahead of being shown.
  static constexpr int kFitAhead = 16;
  // How long the current page stands still before rows are filtered: pages passed in a run of
  // keys are drawn from their thumbnails as they are, and never filtered.
  static constexpr int kFitQuietMs = 80;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class Delegate;
  void rebuild();
  void fitAhead(int page);
  void scheduleFitAhead();
  // Filters one row's thumbnail on the worker; the row is drawn again once it is done.
  void fitRow(QListWidgetItem* item);
  // A row drawn without its filtered thumbnail: filtered once the current page stands still.
  void noteUnfitted(int page);
  void fitWhenQuiet();
  std::optional<std::tuple<qint64, int, int>> fitFor(QListWidgetItem* item) const;
  void refreshRow(int page);
  // A page's row shows: viewed, redactions, findings still to review.
  // Viewed, redacted, still to review, pseudonymised.
  using Figures = std::tuple<bool, int, int, int>;
  Figures figuresOf(int page) const;
  static QString label(int page, const Figures& figures);
  QListWidgetItem* itemOf(int page) const;
  QPointer<ViewerModel> model_;
  Filter filter_ = Filter::all;
  QComboBox* filterMenu_ = nullptr;
  QListWidget* list_ = nullptr;
  Delegate* delegate_ = nullptr;
  // Filters thumbnails to their drawn size off the GUI thread; made when first needed.
  std::unique_ptr<platform::SerialExecutor> fitter_;
  std::set<std::tuple<qint64, int, int>> fitting_;
  OncePerTurn aheadFit_{this, [this] {
                          if (model_) fitAhead(model_->currentPage());
                        }};
  QTimer fitQuiet_;
  std::set<int> unfitted_;
  QLabel* empty_ = nullptr;
  std::map<int, QImage> thumbnails_;
  // The row of each listed page, made with the list: a page's row is found without a walk.
  std::unordered_map<int, QListWidgetItem*> rows_;
  // What each row's accessible label was worded from.
  std::unordered_map<int, Figures> labelled_;
  bool following_ = false;
  // The page the list is to follow on the next turn; set while that turn is still to come.
  std::optional<int> followPage_;
  // The list's row was last moved with the keyboard: such a move is not remembered as a jump.
  bool byKeyboard_ = false;
};

}  // namespace calverin::app
