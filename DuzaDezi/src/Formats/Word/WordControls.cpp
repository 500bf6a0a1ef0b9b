/*
 * Picks out content controls by the properties named in controlBindings() and gathers the
 * attribute values of those properties. boundControls and controlEvidence share isBindingProperty,
 * so a control that is counted is also one that can be quoted.
 */
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"

namespace duzadezi::Word {

using ooxml::wordNS;

namespace {

bool isBindingProperty(const XMLElement& e) { return controlBindings().count(e.localNameView()) > 0; }

}  // namespace

std::vector<XMLElement> boundControls(XMLElement root) {
  std::vector<XMLElement> controls;
  for (XMLElement sdt : root.descendants(wordNS, "sdt")) {
    auto properties = sdt.child(wordNS, "sdtPr");
    if (!properties) continue;
    for (const XMLElement& p : properties->childElements()) {
      if (isBindingProperty(p)) {
        // A control with both a tag and an alias is still listed once, because the search stops at
        // the first match.
        controls.push_back(sdt);
        break;
      }
    }
  }
  return controls;
}

std::vector<std::string> controlEvidence(XMLElement control) {
  std::vector<std::string> values;
  auto properties = control.child(wordNS, "sdtPr");
  if (!properties) return values;
  for (XMLElement p : properties->childElements()) {
    if (!isBindingProperty(p)) continue;
    // The property goes in with its descendants: tag keeps its value on itself, placeholder in a
    // child element.
    std::vector<XMLElement> elements{p};
    for (XMLElement d : p.descendants()) elements.push_back(d);
    for (const XMLElement& e : elements)
      for (const XMLAttribute& a : e.attributes()) values.push_back(a.value());
  }
  return values;
}

}  // namespace duzadezi::Word
