/*
 * Edits WordprocessingML trees in place, dropping runs with nothing to show and adding the two
 * settings that strip personal data.
 */
#include "duzadezi/Formats/OOXMLNames.h"
#include "duzadezi/Formats/Word.h"

namespace duzadezi::Word {

using ooxml::wordNS;

// A run with no child elements, or with only rPr, counts as empty.
void removeEmptyRuns(XMLElement root) {
    for (XMLElement run : root.descendants(wordNS, "r")) {
        bool empty = true;
        for (const XMLElement& child : run.childElements())
            if (!child.isElement(wordNS, "rPr")) empty = false;
        if (empty) run.remove();
    }
}

void setPrivacyFlags(XMLElement root) {
    // Stays 0, the front, unless one of the three elements below is found.
    std::size_t at = 0;
    std::size_t position = 0;
    for (const XMLNode& node : root.XMLNode::children()) {
        ++position;
        auto e = node.asElement();
        if (e && (e->isElement(wordNS, "writeProtection") || e->isElement(wordNS, "view") ||
                  e->isElement(wordNS, "zoom")))
            at = position;
    }
    // Both insertions use the same index, so removePersonalInformation, inserted second, ends up
    // ahead of removeDateAndTime. An existing element is left as it is.
    if (!root.child(wordNS, "removeDateAndTime"))
        root.insertChild(root.makeElement(wordNS, "removeDateAndTime"), at);
    if (!root.child(wordNS, "removePersonalInformation"))
        root.insertChild(root.makeElement(wordNS, "removePersonalInformation"), at);
}

} // namespace duzadezi::Word
