#pragma once
// The colour of a burnt-in fill, components 0 to 1.
#include <string_view>

namespace calverin::detect {

struct RedactionStyle {
  RedactionStyle(double red, double green, double blue, double alpha)
      : red(red), green(green), blue(blue), alpha(alpha) {}

  double red;
  double green;
  double blue;
  double alpha;

  // Opaque black.
  static const RedactionStyle& defaultStyle();

  // The kind of fill as audit records name it; the same for every colour.
  std::string_view name() const noexcept { return "solidFill"; }
};

}  // namespace calverin::detect
