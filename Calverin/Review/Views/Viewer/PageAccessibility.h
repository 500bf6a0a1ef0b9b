#pragma once
// Screen readers see every mark on the pages as a button with the finding's title, the legend of
// its state as value, and the actions Press (select and flip), "Redact" and "Leave visible".
namespace calverin::app {

// Installs the accessibility of the page canvas, once per process.
void installPageAccessibility();

}  // namespace calverin::app
