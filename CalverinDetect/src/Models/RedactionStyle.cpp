/*
 * Supplies one shared default style, built on first use and returned by reference.
 */
#include <calverin/detect/Models/RedactionStyle.h>

namespace calverin::detect {

const RedactionStyle& RedactionStyle::defaultStyle() {
  static const RedactionStyle style(0, 0, 0, 1);
  return style;
}

}  // namespace calverin::detect
