/*
 * Guesses personal names from whole OCR blocks. A block counts as a name when its trimmed text
 * starts with a listed Chinese or Korean surname and holds two to five Han or Hangul characters.
 * The public entry point hands the page's blocks to the block loop, which reports the full trimmed
 * text with the block's own bounds, not a part of it. The label and surname lists are built on
 * first use and only read afterwards.
 */
#include "calverin/detect/Detectors/CJKNameHeuristic.h"

#include <unicode/uchar.h>

#include <set>

#include "Normalization/TextSupport.h"

namespace calverin::detect {
namespace {

const std::vector<std::string>& nameFieldLabels() {
  static const std::vector<std::string> labels = {"姓名", "名字", "名前", "이름", "성명"};
  return labels;
}

// Entries are single characters because the lookup uses only the first grapheme of a block; a
// surname of two characters added here would never match.
const std::set<std::string>& chineseSurnames() {
  static const std::set<std::string> names = {
      "王", "李", "張", "劉", "陳", "楊", "黃", "趙", "吳", "周", "徐", "孫", "馬", "朱", "胡", "郭", "何", "高", "林",
      "郑", "谢", "罗", "梁", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "萧", "田", "董", "袁", "潘", "于",
      "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "卢", "鄭", "謝", "羅", "馮", "鄧", "蕭", "盧"};
  return names;
}

const std::set<std::string>& koreanSurnames() {
  static const std::set<std::string> names = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임",
                                              "한", "오", "서", "신", "권", "황", "안", "송", "류", "전",
                                              "홍", "고", "문", "양", "손", "배", "백", "허", "유", "남"};
  return names;
}

// Basic Han ideographs and composed Hangul syllables. Kana, Latin letters, digits and spaces do
// not count.
bool isNameCharacter(UChar32 c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3); }

// Spaces and tabs only: a line break is part of the block's text.
bool isTrimmed(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Steps by code point, so a surrogate pair is not split. Text of nothing but spaces comes back
// empty.
icu::UnicodeString trimmed(const icu::UnicodeString& s) {
  int32_t start = 0, end = s.length();
  while (start < end && isTrimmed(s.char32At(start))) start = s.moveIndex32(start, 1);
  while (end > start) {
    const int32_t before = s.moveIndex32(end, -1);
    if (!isTrimmed(s.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(s, start, end - start);
}

}  // namespace

std::vector<DetectionResult> CJKNameHeuristic::detect(const PageImage&, const OCRResult* ocrResult,
                                                      const EngineConfiguration&, std::stop_token) const {
  return ocrResult ? detectNamesInBlocks(*ocrResult) : std::vector<DetectionResult>{};
}

// Finds a label anywhere in the text, while the block loop skips a block only when it equals a
// label.
bool CJKNameHeuristic::containsNameLabel(const std::string& text) const {
  for (const auto& label : nameFieldLabels())
    if (text.find(label) != std::string::npos) return true;
  return false;
}

std::vector<DetectionResult> CJKNameHeuristic::detectNamesInBlocks(const OCRResult& ocrResult) const {
  std::vector<DetectionResult> out;
  for (const auto& block : ocrResult.textBlocks) {
    const icu::UnicodeString t = trimmed(block.text16());
    if (t.isEmpty()) continue;
    const std::string text = text::u8(t);
    if (std::find(nameFieldLabels().begin(), nameFieldLabels().end(), text) != nameFieldLabels().end()) continue;
    const auto bounds = text::graphemeBounds(t);
    // The text is not empty here, so there is a first grapheme and bounds[1] is its end.
    const icu::UnicodeString first(t, 0, bounds[1]);
    const std::string firstText = text::u8(first);
    if (!chineseSurnames().count(firstText) && !koreanSurnames().count(text::lower(firstText))) continue;
    int count = 0;
    for (int32_t i = 0; i < t.length(); i = t.moveIndex32(i, 1))
      if (isNameCharacter(t.char32At(i))) ++count;
    // "王小明" counts 3 and is kept; "王" alone counts 1 and is dropped.
    if (count < 2 || count > 5) continue;
    out.emplace_back(DetectionResult::freshID(), PIICategory::personalName, block.bounds(), 0.7f, text,
                     id_ + ".cjk_name", std::nullopt);
  }
  return out;
}

}  // namespace calverin::detect
