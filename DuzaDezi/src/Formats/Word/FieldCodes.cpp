#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Model/Whitespace.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace duzadezi::Word {

using ooxml::wordNS;

namespace {

// A complete field as positions in the part's runs: its code runs are runs[first..last], the
// begin run up to the run that separates it (or ends it, unseparated). Held as a span, so that
// fields nested many deep do not list each run again for every field open around it.
struct FieldSpan {
  std::string code;
  std::size_t first = 0, last = 0;
  bool separated = false;
  std::optional<XMLElement> end;
};

struct Fields {
  std::vector<XMLElement> runs;
  std::vector<FieldSpan> complete;  // in the order they end
};

Fields scanFields(XMLElement root) {
  Fields out;
  out.runs = root.descendants(wordNS, "r");
  std::vector<FieldSpan> open;
  for (std::size_t i = 0; i < out.runs.size(); ++i) {
    for (XMLElement child : out.runs[i].childElements()) {
      if (!child.hasURI(wordNS)) continue;
      const std::string_view local = child.localNameView();
      if (local == "fldChar") {
        auto type = child.value(wordNS, "fldCharType");
        if (!type) continue;
        if (*type == "begin") {
          open.push_back(FieldSpan{"", i, i, false, std::nullopt});
        } else if (*type == "separate") {
          if (!open.empty() && !open.back().separated) {
            open.back().separated = true;
            open.back().last = i;
          }
        } else if (*type == "end") {
          if (!open.empty()) {
            FieldSpan done = std::move(open.back());
            open.pop_back();
            if (!done.separated) done.last = i;
            done.end = out.runs[i];
            out.complete.push_back(std::move(done));
          }
        }
      } else if (local == "instrText") {
        if (!open.empty()) open.back().code += child.stringValue();
      }
    }
  }
  // Fields still open at the end never completed: they are dropped.
  return out;
}

}  // namespace

std::vector<ComplexField> complexFields(XMLElement root) {
  const Fields fields = scanFields(root);
  std::vector<ComplexField> result;
  for (const FieldSpan& span : fields.complete) {
    ComplexField field{span.code, {}, span.separated, span.end};
    field.codeRuns.assign(fields.runs.begin() + static_cast<std::ptrdiff_t>(span.first),
                          fields.runs.begin() + static_cast<std::ptrdiff_t>(span.last) + 1);
    result.push_back(std::move(field));
  }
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
  for (const auto& field : scanFields(root).complete)
    if (revealing.count(fieldName(field.code))) codes.push_back(field.code);
  for (XMLElement simple : root.descendants(wordNS, "fldSimple")) {
    auto instr = simple.value(wordNS, "instr");
    if (instr && revealing.count(fieldName(*instr))) codes.push_back(*instr);
  }
  return codes;
}

void convertRevealingFields(XMLElement root) {
  const auto& revealing = revealingFields();
  const Fields fields = scanFields(root);
  // Each code run goes once, however many revealing fields it belongs to.
  std::vector<bool> removing(fields.runs.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto& field : fields.complete) {
    if (!revealing.count(fieldName(field.code))) continue;
    spans.emplace_back(field.first, field.last);
    if (field.end) {
      for (XMLElement mark : field.end->children(wordNS, "fldChar"))
        if (mark.value(wordNS, "fldCharType") == "end") mark.remove();
    }
  }
  std::sort(spans.begin(), spans.end());
  std::size_t reached = 0;
  for (const auto& [first, last] : spans) {
    for (std::size_t i = std::max(first, reached); i <= last; ++i) removing[i] = true;
    reached = std::max(reached, last + 1);
  }
  for (std::size_t i = 0; i < fields.runs.size(); ++i)
    if (removing[i]) fields.runs[i].remove();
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
