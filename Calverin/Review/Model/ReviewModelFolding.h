#pragma once
// The folded words find searches on one page: the recognised words that hold text, then the
// text layer. Pure data in, pure data out, so a load can prepare it off the main thread.
#include <vector>

#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Intake/TextLayer.h>

namespace calverin::app {

std::vector<kit::PhraseSearch::Folded> foldedPageWords(const std::vector<detect::OCRTextRegion>& recognised,
                                                       const std::vector<kit::TextLayerWord>& layer);

}  // namespace calverin::app
