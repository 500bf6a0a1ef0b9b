#pragma once
// The syntax layer's object types, named without their namespace across the reader's sources.
#include <string_view>

#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/ObjRef.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/PDFStream.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

using pdf::Fuel;
using pdf::Node;
using pdf::ObjectError;
using pdf::ObjRef;
using pdf::PDFDict;
using pdf::PDFObject;
using pdf::PDFStream;
using pdf::ToleranceCounter;

// The dictionary names its kind `type` (its /Type).
inline bool hasType(const PDFDict& dict, std::string_view type) {
  const PDFObject* t = dict.value(std::string_view("Type"));
  return t && t->isName(type);
}

}  // namespace calverin::pdfreader
