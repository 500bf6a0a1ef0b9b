/*
 * Supplies one shared, constant set of default options, built on first use.
 */
#include <calverin/detect/Models/AnalysisOptions.h>

namespace calverin::detect {

const AnalysisOptions& AnalysisOptions::defaultOptions() {
  static const AnalysisOptions options(0.3f, false, false);
  return options;
}

}  // namespace calverin::detect
