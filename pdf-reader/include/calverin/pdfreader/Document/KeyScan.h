#pragma once
// Looks through objects and their direct sub-objects for producer-private keys (names holding a
// colon) and for dictionaries that repeat a key.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

using PrivateKeyTally = std::map<std::string, std::int64_t>;

// Never follows a reference. Throws only the fuel's PDFFailure.
void scanObjects(const std::vector<pdf::PDFObject>& objects, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances,
                 PrivateKeyTally& privateKeys);

}  // namespace calverin::pdfreader
