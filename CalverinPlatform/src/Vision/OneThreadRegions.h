#pragma once

namespace calverin::platform {

// Does nothing; referenced by the recogniser so that the program carries the inline one-thread
// OpenMP regions (OneThreadRegions.cpp) wherever it reads text.
void keepOneThreadRegionsInline();

}  // namespace calverin::platform
