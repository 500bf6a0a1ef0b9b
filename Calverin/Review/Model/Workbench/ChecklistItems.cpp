/*
 * Builds the checklist of what still deserves a look in a review, and carries out the action
 * attached to a row. Input::of gathers the needed state from the model, items() turns that into
 * rows in a fixed order, and split() parts open rows from done ones. Since items() reads only its
 * Input, the rows describe the moment the Input was taken and must be built again after the review
 * changes. perform() is the one step that acts on the model, using the page or text stored in the
 * action.
 */
#include "Review/Model/Workbench/ChecklistItems.h"

#include "Common/Model/Plural.h"
#include <QCoreApplication>

#include "Review/Model/ReviewModel.h"

namespace calverin::app::Checklist {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Checklist", text); }
// Takes the untranslated title and translates it here, so callers pass the source text. The page
// matters only to goToPage and the form only to find; other kinds leave the defaults.
ReadinessAction act(ReadinessAction::Kind kind, const char* title, std::int64_t page = 0, std::string form = {}) {
  return ReadinessAction{kind, tr(title), page, std::move(form)};
}
}  // namespace

Input Input::of(const ReviewModel& model) { return of(model, ReviewCounts::of(model)); }

// For a caller that already has the counts, which saves working them out again. They should come
// from the same state of the model, or the rows would contradict each other.
Input Input::of(const ReviewModel& model, const ReviewCounts& counts) {
  Input in;
  in.counts = counts;
  // Indices are gathered in the order of the units, so the front one, where the "Show" action
  // leads, is the first page not viewed.
  for (const auto& page : model.units())
    if (!page->viewed()) in.notViewedPages.push_back(page->index());
  in.inventory = model.inventory();
  in.secondLook = model.secondLook();
  in.mode = model.handling().mode;
  return in;
}

// Counts kinds, not items: each comparison adds 0 or 1, so three attachments and a script make 2.
// The result runs from 0 to 10.
int hiddenContentKinds(const kit::InventoryRecord& r) {
  int kinds = 0;
  // A count the record does not have is taken as 0 and adds no kind.
  kinds += r.invisibleTextRuns.value_or(0) > 0;
  kinds += r.estimatedRevisions.value_or(0) > 0;
  // Document info and XMP are both metadata about the file and count as one kind even when both
  // are present.
  kinds += !r.infoKeys.empty() || r.hasXMP;
  kinds += r.attachments > 0;
  kinds += !r.annotationsBySubtype.empty();
  kinds += r.formFields > 0;
  kinds += r.hiddenLayers > 0;
  kinds += r.hasJavaScript;
  kinds += r.pagesWithContentOutsideCropBox > 0;
  kinds += !r.imageMetadataKinds.empty();
  return kinds;
}

// Most checks add a row either way, open or done, so the list also shows what has been settled.
// The low-confidence and text-model checks add nothing when their count is 0.
std::vector<ReadinessItem> items(const Input& in) {
  using K = ReadinessAction::Kind;
  const auto& c = in.counts;
  std::vector<ReadinessItem> rows;
  // What is to review beyond the findings that need a decision is the low-confidence rest: 9 to
  // review with 6 needing a decision gives "3 possible, low confidence".
  if (const auto low = c.toReview - c.needsDecision; low >= 1)
    rows.push_back({false, tr("%1 possible, low confidence").arg(low), act(K::showLowConfidence, "Show")});

  if (in.notViewedPages.empty())
    rows.push_back({true, tr("Every page viewed"), std::nullopt});
  else
    rows.push_back(
        {false,
         Plural::format(tr("{1, plural, one {{0} of # page not viewed yet} other {{0} of # pages not viewed yet}}"),
                        {static_cast<long long>(in.notViewedPages.size()), static_cast<long long>(c.pages)}),
         act(K::goToPage, "Show", in.notViewedPages.front())});

  // Unread boxes still to look at are reported even when the coverage records count no unread
  // line, so the row never claims every line was read while one is waiting.
  if (c.unreadLinesToLookAt >= 1)
    rows.push_back({false,
                    Plural::format(tr("{0, plural, one {# unread line to look at} other {# unread lines to look at}}"),
                                   {static_cast<long long>(c.unreadLinesToLookAt)}),
                    act(K::nextUnreadLine, "Next")});
  else if (c.unreadLineCount >= 1)
    rows.push_back(
        {true,
         Plural::format(tr("{0, plural, one {# unread line, looked at} other {# unread lines, each looked at}}"),
                        {static_cast<long long>(c.unreadLineCount)}),
         std::nullopt});
  else
    rows.push_back({true, tr("Every line was read"), std::nullopt});

  // Marked done although it has an action: the row informs and does not hold up the checklist, so
  // split() files it with the settled ones.
  if (c.notReadByTextModel >= 1)
    rows.push_back(
        {true,
         Plural::format(
             tr("{0, plural, one {# line not read by the text model} other {# lines not read by the text model}}"),
             {static_cast<long long>(c.notReadByTextModel)}),
         act(K::nextTextModelLine, "Show")});

  // Hidden content also counts as done, because the row says the export removes it; "Details" only
  // leads to the list of what was found.
  if (const int kinds = hiddenContentKinds(in.inventory); kinds >= 1)
    rows.push_back({true,
                    Plural::format(tr("{0, plural, one {# kind of hidden content, removed on export} other {# kinds of "
                                      "hidden content, removed on export}}"),
                                   {static_cast<long long>(kinds)}),
                    act(K::showFileTab, "Details")});
  else
    rows.push_back({true, tr("Nothing hidden in the file"), std::nullopt});

  // A single done row stands for the whole check, worded for the handling mode. With short forms
  // present this is skipped and the loop below adds an open row for each instead.
  if (in.secondLook.shortForms.empty())
    rows.push_back({true,
                    in.mode == kit::HandlingMode::pseudonymise ? tr("No shorter forms of pseudonymised names")
                    : in.mode == kit::HandlingMode::hybrid ? tr("No shorter forms of redacted or pseudonymised names")
                                                           : tr("No shorter forms of redacted names"),
                    std::nullopt});
  // The form goes into both the sentence and the action, so "Find" searches for exactly the text
  // the row quotes. A form with 3 places reads as appearing 3 more times uncovered.
  for (const auto& form : in.secondLook.shortForms)
    rows.push_back({false,
                    Plural::format(tr("{1, plural, =1 {\u201C{0}\u201D appears once more uncovered} "
                                      "other {\u201C{0}\u201D appears # more times uncovered}}"),
                                   {QString::fromStdString(form.form), static_cast<long long>(form.places)}),
                    act(K::find, "Find", 0, form.form)});

  if (in.secondLook.emptyPages.empty())
    rows.push_back({true, tr("Every page has a finding"), std::nullopt});
  else
    rows.push_back(
        {false,
         Plural::format(tr("{0, plural, one {# page with nothing found} other {# pages with nothing found}}"),
                        {static_cast<qlonglong>(in.secondLook.emptyPages.size())}),
         act(K::goToPage, "Show", in.secondLook.emptyPages.front())});

  // The action leads to the first page listed; the others are reached once that one no longer
  // appears in a newly built list.
  if (in.secondLook.otherScriptPages.empty())
    rows.push_back({true, tr("Every word is in a covered script"), std::nullopt});
  else
    rows.push_back(
        {false,
         Plural::format(tr("{0, plural, one {# page with words in a script the profile's languages do not cover} other "
                           "{# pages with words in a script the profile's languages do not cover}}"),
                        {static_cast<qlonglong>(in.secondLook.otherScriptPages.size())}),
         act(K::goToPage, "Show", in.secondLook.otherScriptPages.front())});
  return rows;
}

// The first list holds the open rows and the second the done ones, each in the order items() gave
// them.
std::pair<std::vector<ReadinessItem>, std::vector<ReadinessItem>> split(const std::vector<ReadinessItem>& all) {
  std::pair<std::vector<ReadinessItem>, std::vector<ReadinessItem>> out;
  for (const auto& item : all) (item.done ? out.second : out.first).push_back(item);
  return out;
}

// Each kind reads only the fields act() filled for it. The switch has no default, so a compiler
// can point out a new kind that is not handled.
void perform(ReviewModel& model, const ReadinessAction& a) {
  using K = ReadinessAction::Kind;
  switch (a.kind) {
    case K::showLowConfidence:
      model.setValuesFilter(ValuesFilter::lowConfidence);
      model.showWorkbench(WorkbenchTab::values);
      break;
    case K::goToPage:
      model.goToPage(a.page, std::nullopt, true);
      break;
    // The last argument tells the two line rows apart: false for lines that were not read, true
    // for those the text model did not read.
    case K::nextUnreadLine:
      model.revealNextUnreadLine(1, false);
      break;
    case K::nextTextModelLine:
      model.revealNextUnreadLine(1, true);
      break;
    case K::showFileTab:
      model.setWorkbenchTab(WorkbenchTab::file);
      break;
    case K::find:
      model.setSearchTerm(QString::fromStdString(a.form));
      model.setWorkbenchTab(WorkbenchTab::find);
      break;
  }
}

}  // namespace calverin::app::Checklist
