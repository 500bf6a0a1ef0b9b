#pragma once
// The syntax layer's object types, named without their namespace across the reader's sources.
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

}  // namespace calverin::pdfreader
