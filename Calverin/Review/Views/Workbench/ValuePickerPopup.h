#pragma once
// Opens the value picker under the text selected on a page: below the selection's lines, moved
// above them when the screen has no room below. Closing it any way (a choice, a click outside,
// Escape) gives the keyboard back to the page.
namespace calverin::app {

class PageCanvasView;
class ReviewModel;
class ValuePicker;

// None when nothing is selected on a shown page or no document is under review.
ValuePicker* openValuePicker(ReviewModel& model, PageCanvasView& canvas);

}  // namespace calverin::app
