#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Model/Whitespace.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace duzadezi::Word {

using ooxml::wordNS;

std::vector<ComplexField> complexFields(XMLElement root) {
  std::vector<ComplexField> open;
  std::vector<ComplexField> result;
  for (XMLElement run : root.descendants(wordNS, "r")) {
    for (auto& field : open)
      if (!field.separated) field.codeRuns.push_back(run);
    for (XMLElement child : run.childElements()) {
      if (!child.hasURI(wordNS)) continue;
      const std::string_view local = child.localNameView();
      if (local == "fldChar") {
        auto type = child.value(wordNS, "fldCharType");
        if (!type) continue;
        if (*type == "begin") {
          open.push_back(ComplexField{"", {run}, false, std::nullopt});
        } else if (*type == "separate") {
          if (!open.empty()) open.back().separated = true;
        } else if (*type == "end") {
          if (!open.empty()) {
            ComplexField done = std::move(open.back());
            open.pop_back();
            done.end = run;
            result.push_back(std::move(done));
          }
        }
      } else if (local == "instrText") {
        if (!open.empty()) open.back().code += child.stringValue();
      }
    }
  }
  // Fields still open at the end never completed: they are dropped.
  return result;
}

std::string fieldName(std::string_view instruction) {
  const auto* s = reinterpret_cast<const uint8_t*>(instruction.data());
  const int32_t length = static_cast<int32_t>(instruction.size());
  int32_t i = 0;
  int32_t start = -1;
  int32_t end = length;
  while (i < length) {
    int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    bool white = c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c));
    if (start < 0) {
      if (!white) start = at;
    } else if (white) {
      end = at;
      break;
    }
  }
  if (start < 0) return "";
  icu::UnicodeString word = icu::UnicodeString::fromUTF8(icu::StringPiece(instruction.data() + start, end - start));
  word.toUpper(icu::Locale::getRoot());
  std::string out;
  word.toUTF8String(out);
  return out;
}

std::vector<std::string> revealingFieldCodes(XMLElement root) {
  std::vector<std::string> codes;
  const auto& revealing = revealingFields();
  for (const auto& field : complexFields(root))
    if (revealing.count(fieldName(field.code))) codes.push_back(field.code);
  for (XMLElement simple : root.descendants(wordNS, "fldSimple")) {
    auto instr = simple.value(wordNS, "instr");
    if (instr && revealing.count(fieldName(*instr))) codes.push_back(*instr);
  }
  return codes;
}

void convertRevealingFields(XMLElement root) {
  const auto& revealing = revealingFields();
  for (const auto& field : complexFields(root)) {
    if (!revealing.count(fieldName(field.code))) continue;
    for (XMLElement run : field.codeRuns) run.remove();
    if (field.end) {
      for (XMLElement mark : field.end->children(wordNS, "fldChar"))
        if (mark.value(wordNS, "fldCharType") == "end") mark.remove();
    }
  }
  auto simples = root.descendants(wordNS, "fldSimple");
  for (auto it = simples.rbegin(); it != simples.rend(); ++it) {
    XMLElement simple = *it;
    std::string name = fieldName(simple.value(wordNS, "instr").value_or(""));
    if (!revealing.count(name)) continue;
    if (auto data = simple.child(wordNS, "fldData")) data->remove();
    simple.unwrap();
  }
}

}  // namespace duzadezi::Word
