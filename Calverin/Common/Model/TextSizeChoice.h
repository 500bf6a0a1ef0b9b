#pragma once
// The text sizes a user may choose, offered alike by the View menu and the General settings.
namespace calverin::app {

struct TextSizeChoice {
  const char* title;
  int step;
};
// "Smaller", "Default", "Larger", "Largest".
const TextSizeChoice* textSizeChoices(int* count);
// A stored step outside -1…2 behaves as the nearest end.
int effectiveTextSizeStep(int stored);

}  // namespace calverin::app
