#pragma once
// The text a cleaned output keeps on purpose, part by part, for the residual
// scan to tell a kept occurrence of a removed value from a residue.

#include "duzadezi/Package/OfficePackage.h"
#include "Verify/ResidualScan.h"
#include "duzadezi/Verify.h"
#include "duzadezi/XML/PartTrees.h"

namespace duzadezi::Verifier {

// Walks, when called: the visible lines of `visible` (the output's own
// reading) under the parts that hold them (a Word story, an OpenDocument
// content part, an Excel sheet and its shared strings, the workbook for the
// sheet names); every text of the output's charts; the names of styles,
// fonts and theme schemes; and the settings of an OpenDocument file other
// than its printer's. Parts are parsed with `trees` when given. Both
// arguments must outlive the walk; parts that cannot be read give nothing.
ResidualScan::KeptText keptText(const OfficePackage& output, const VisibleContent& visible, PartTrees* trees);

// Whether an attribute names a style (its id, its name, a reference to it)
// or a theme's scheme, in Word, Excel, DrawingML or OpenDocument markup.
bool namesStyle(const XMLElement& element, const XMLAttribute& attribute);

}  // namespace duzadezi::Verifier
