/*
 * Builds letters from templates in which each name and personal value is known, then counts how
 * many of them a set of findings hides or proposes. While the lines are written out, the byte
 * range of each name is recorded; scoring later checks those same bytes. Pages have no image, so
 * boxes are made up on one grid: line i of n starts at i/n and is 0.8/n high, and its characters
 * share the width equally. The reading, the page words and the check of what is covered must all
 * keep to that grid. Offsets come as UTF-8 bytes, UTF-16 units and whole characters, and are
 * converted wherever they meet.
 */
#include "Letters.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Detectors/ColumnGap.h>
#include <calverin/detect/Models/SubstringBoundsResolver.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Records/ValueFolding.h>
#include <calverin/platform/Uuid.h>

namespace detecteval {
namespace {

// Skips anything that is not a letter, so "'t" gives "t". Returns an empty string when the word
// has no letter, which callers append without a check.
std::string firstLetter(const std::string& word, bool lower) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(word);
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (!u_isalpha(c)) continue;
    std::string out;
    icu::UnicodeString(lower ? u_tolower(c) : c).toUTF8String(out);
    return out;
  }
  return {};
}

std::vector<std::string> wordsIn(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Empty parts are dropped, so a lone "-" gives no parts and "Anne--Marie" gives two.
std::vector<std::string> hyphenParts(const std::string& word) {
  std::vector<std::string> out;
  std::string part;
  for (char c : word) {
    if (c == '-') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// Empty parts are left out together with their space, so a person without a particle gets "Eva
// Linden" and not two spaces in the middle.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// "E.M." for "Eva Maria", "J.-B." for "Jean-Baptiste".
std::string initialsOf(const std::string& first) {
  std::string out;
  for (const auto& w : wordsIn(first)) {
    const auto parts = hyphenParts(w);
    // Only parts within one word are tied by a hyphen; separate given names follow each other
    // directly, so "Anne-Marie Sophie" becomes "A.-M.S.".
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "-" : "") + firstLetter(parts[i], false) + ".";
  }
  return out;
}

std::string capitalised(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  if (u.isEmpty()) return s;
  const UChar32 c = u.char32At(0);
  // The first character may take two UTF-16 units, so its own length is replaced, not one unit.
  // The rest stays as it was: "van der Linden" becomes "Van der Linden".
  u.replace(0, U16_LENGTH(c), icu::UnicodeString(u_toupper(c)));
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Lines of a template: "{N:kind}" is a mention of person N written in that form; "<<value>>" is
// another personal value; a line "\f" starts the next page.
Letter expand(const LetterText& text) {
  Letter letter;
  letter.language = text.language;
  letter.heldOut = text.heldOut;
  letter.people = static_cast<int>(text.people.size());
  letter.pages.emplace_back();
  std::vector<std::string> values;
  for (const auto& raw : text.lines) {
    if (raw == "\f") {
      letter.pages.emplace_back();
      continue;
    }
    std::string line;
    for (size_t i = 0; i < raw.size();) {
      // The marks are not checked: a template has to close each "<<" with ">>" and each "{" with
      // "}" on the same line.
      if (raw.compare(i, 2, "<<") == 0) {
        const size_t close = raw.find(">>", i);
        std::string value = raw.substr(i + 2, close - i - 2);
        // "<<+...>>" goes on with the value of the line before: an address over several lines is one.
        const bool goesOn = !value.empty() && value[0] == '+';
        if (goesOn) value.erase(0, 1);
        line += value;
        // The page line holds only its own part, while the value grows over the lines:
        // "<<Kerkstraat 1>>" and then "<<+1234 AB Delft>>" give one value with a line break
        // inside. A "+" with no value before it starts a new one.
        if (goesOn && !values.empty())
          values.back() += "\n" + value;
        else
          values.push_back(value);
        i = close + 2;
        continue;
      }
      // The person number is a single digit, so a letter can refer to people 0 to 9, and the digit
      // has to be a valid index into its people.
      if (raw[i] == '{' && i + 2 < raw.size() && raw[i + 2] == ':') {
        const size_t close = raw.find('}', i);
        const int person = raw[i + 1] - '0';
        const std::string kind = raw.substr(i + 3, close - i - 3);
        const Person& who = text.people[static_cast<size_t>(person)];
        // A title is written out but not recorded as a mention, so scoring does not ask for it to
        // be hidden.
        if (kind == "title") {
          line += who.title;
          i = close + 1;
          continue;
        }
        Mention m;
        m.page = static_cast<int>(letter.pages.size()) - 1;
        m.line = static_cast<int>(letter.pages.back().size());
        // The offset is taken from the line as expanded so far, not from the template, and the end
        // is taken after the name is added. "Dear {0:first}" with "Eva" gives start 5 and end 8,
        // the end being one past the last byte.
        m.start = static_cast<int>(line.size());
        line += nameForm(who, kind);
        m.end = static_cast<int>(line.size());
        m.person = person;
        letter.mentions.push_back(m);
        i = close + 1;
        continue;
      }
      line += raw[i++];
    }
    // Pushed only once the line is complete: the mentions above took the page's line count as
    // their line index, which is right only while this line is not yet in it.
    letter.pages.back().push_back(line);
  }
  letter.otherValues = std::move(values);
  return letter;
}

}  // namespace

std::string nameForm(const Person& p, const std::string& kind) {
  const std::string sur = joined({p.particle, p.surname});
  std::string shortParticle = p.particle;
  // Only these two particles have a short form; any other, such as "von", is used unchanged in
  // "formal" and "firstshort".
  if (shortParticle == "van der" || shortParticle == "van den") shortParticle = "v.d.";
  if (kind == "full") return joined({p.first, sur});
  if (kind == "first") return p.first;
  if (kind == "sur") return sur;
  if (kind == "Sur") return capitalised(sur);
  if (kind == "last") return p.surname;
  if (kind == "initsur") return joined({initialsOf(p.first), sur});
  if (kind == "formal") return joined({initialsOf(p.first), shortParticle, p.surname});
  if (kind == "firstshort") return joined({p.first, shortParticle, p.surname});
  // Given names are split at hyphens but the surname only at spaces: "Jean-Baptiste" adds "JB",
  // while "Smit-Jansen" adds "S" and "Smit - Jansen" adds "SJ".
  if (kind == "ini") {
    std::string out;
    for (const auto& w : wordsIn(p.first))
      for (const auto& part : hyphenParts(w)) out += firstLetter(part, false);
    for (const auto& w : wordsIn(p.particle)) out += firstLetter(w, false);  // "vd", "dL": as written
    for (const auto& w : wordsIn(p.surname))
      if (w != "-") out += firstLetter(w, false);
    return out;
  }
  // An unknown kind comes back as its own text, so a mistyped kind shows up in the letter as a
  // mention.
  return kind;
}

std::vector<Letter> inventedLetters() {
  std::vector<Letter> out;
  for (const auto& text : letterTexts()) out.push_back(expand(text));
  return out;
}

namespace {

// Stands in for a recognised line, sharing its box equally among its characters. Ranges count
// whole characters, not bytes, with the end left out.
class EvenText final : public calverin::detect::RecognizedText {
public:
  EvenText(std::string s, calverin::detect::Rect line) : s_(std::move(s)), line_(line) {
    count_ = icu::UnicodeString::fromUTF8(s_).countChar32();
  }
  const std::string& string() const override { return s_; }
  std::optional<calverin::detect::Rect> boundingBox(calverin::detect::CharRange r) const override {
    // An empty range or one outside the text has no box; the test on the count also keeps the
    // division below from meeting zero.
    if (r.start < 0 || r.end > count_ || r.start >= r.end || count_ == 0) return std::nullopt;
    const double w = line_.width / count_;
    // The box is kept with y measured from the top and handed out with y measured from the other
    // edge: y 0.5 and height 0.4 come out as 0.1.
    return calverin::detect::Rect{line_.x + w * r.start, 1.0 - line_.y - line_.height, w * (r.end - r.start),
                                  line_.height};
  }

private:
  std::string s_;
  calverin::detect::Rect line_;
  int32_t count_ = 0;
};

// Folding can change the length ("ß" becomes "ss"), so a caller may use offsets from the folded
// text on the original only after comparing lengths.
icu::UnicodeString folded(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  u.foldCase();
  return u;
}

}  // namespace

calverin::detect::OCRResult evenReading(const std::vector<std::string>& lines) {
  using namespace calverin::detect;
  std::vector<TextBlock> blocks;
  std::vector<RecognizedTextPtr> candidates;
  std::vector<Rect> bounds;
  // At least one, so that a page without lines does not divide by zero.
  const double n = static_cast<double>(std::max<size_t>(1, lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line's parts apart by three spaces or more are blocks of their own, as a recogniser reads
    // the columns of a table; the page's text joins them as the engine does (a gutter is a line end).
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(lines[i]);
    const double count = std::max<int32_t>(1, u.countChar32());
    std::vector<std::pair<int32_t, int32_t>> parts;  // character ranges
    int32_t k = 0, start = -1, spaces = 0;
    // Here k counts characters and at counts UTF-16 units. In "Name   Eva" the E is reached at k =
    // 7 with three spaces behind it, so the first part closes as 0 to 4 and the next opens at 7;
    // the end of the line closes it as 7 to 10. One or two spaces stay inside a part.
    for (int32_t at = 0; at < u.length(); at = u.moveIndex32(at, 1), ++k) {
      if (u.char32At(at) == u' ') {
        ++spaces;
        continue;
      }
      if (start >= 0 && spaces >= 3) {
        parts.emplace_back(start, k - spaces);
        start = -1;
      }
      if (start < 0) start = k;
      spaces = 0;
    }
    if (start >= 0) parts.emplace_back(start, k - spaces);
    // A blank line still gives one empty block, so it keeps its place in the reading.
    if (parts.empty()) parts.emplace_back(0, 0);
    for (const auto& [from, to] : parts) {
      std::string text;
      u.tempSubString(u.moveIndex32(0, from), u.moveIndex32(0, to) - u.moveIndex32(0, from)).toUTF8String(text);
      // Positions are shares of the whole line, gaps included, so a column stays where it stands:
      // in "Name   Eva" the second part runs from 0.7 to 1.0. An empty part gets the width of one
      // character.
      const Rect box{from / count, static_cast<double>(i) / n, std::max(to - from, 1) / count, 0.8 / n};
      // The three lists grow together, so one index means the same part in blocks, candidates and
      // bounds.
      blocks.emplace_back(text, text, std::vector<std::string>{}, false, std::vector<std::string>{}, box, 1.0f);
      candidates.push_back(std::make_shared<EvenText>(text, box));
      bounds.push_back(box);
    }
  }
  const std::string joined = lineAwareJoin(blocks, BlockField::text);
  auto resolver =
      std::make_shared<SubstringBoundsResolver>(candidates, std::map<int, RecognizedTextPtr>{}, bounds, std::set<int>{},
                                                std::map<int, SubstringBoundsResolver::ReRead>{});
  return OCRResult(std::move(blocks), joined, joined, {}, "", resolver, {}, 0);
}

// Must place characters just as evenReading does, or the words and the findings would no longer
// lie on top of each other.
std::vector<PageWord> evenWords(const std::vector<std::string>& lines) {
  std::vector<PageWord> out;
  const double n = static_cast<double>(std::max<size_t>(1, lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(lines[i]);
    const double count = std::max<int32_t>(1, u.countChar32());
    int32_t k = 0, start = -1;
    icu::UnicodeString word;
    // Runs when k is already one past the word, which makes k - start its length. Does nothing
    // between words, so a run of spaces adds no empty entries.
    auto finish = [&] {
      if (start < 0) return;
      std::string text;
      word.toUTF8String(text);
      out.push_back({text, {start / count, static_cast<double>(i) / n, (k - start) / count, 0.8 / n}});
      word.remove();
      start = -1;
    };
    for (int32_t at = 0; at < u.length(); at = u.moveIndex32(at, 1), ++k) {
      const UChar32 c = u.char32At(at);
      if (u_isUWhiteSpace(c)) {
        finish();
        continue;
      }
      if (start < 0) start = k;
      word.append(c);
    }
    // Closes a word that reaches the end of the line, where no space follows to do it.
    finish();
  }
  return out;
}

std::vector<std::vector<bool>> coveredBytes(const std::vector<std::string>& lines,
                                            const std::vector<calverin::detect::DetectionResult>& findings,
                                            bool namesOnly, bool valuesToo) {
  using calverin::detect::PIICategory;
  std::vector<std::vector<bool>> out;
  for (const auto& l : lines) out.emplace_back(l.size(), false);
  const double n = static_cast<double>(std::max<size_t>(1, lines.size()));
  for (const auto& f : findings) {
    // These findings hide nothing, neither by their box nor by their value.
    if (f.category() == PIICategory::unreadText || f.tier() == calverin::detect::DetectionTier::informational) continue;
    if (namesOnly && f.category() != PIICategory::personalName) continue;
    const auto& b = f.bounds();
    for (size_t i = 0; i < lines.size(); ++i) {
      const double mid = (static_cast<double>(i) + 0.4) / n;
      if (mid < b.y || mid > b.y + b.height) continue;
      const icu::UnicodeString u = icu::UnicodeString::fromUTF8(lines[i]);
      const int32_t count = u.countChar32();
      int32_t byte = 0, k = 0;
      for (int32_t at = 0; at < u.length(); at = u.moveIndex32(at, 1), ++k) {
        std::string ch;
        icu::UnicodeString(u.char32At(at)).toUTF8String(ch);
        // Testing the middle of a character keeps neighbours out when edges meet: with ten
        // characters and a box from 0.7 to 1.0, character 7 lies at 0.75 and is covered, character
        // 6 at 0.65 is not.
        const double x = (k + 0.5) / count;
        if (x >= b.x && x <= b.x + b.width)
          std::fill(out[i].begin() + byte, out[i].begin() + byte + static_cast<long>(ch.size()), true);
        byte += static_cast<int32_t>(ch.size());
      }
    }
    // A value decided on a page is hidden wherever it stands on that page; the model's values
    // only where they are written as themselves, not as the common word in small letters.
    if (!valuesToo || !f.matchedText() || f.matchedText()->empty() || f.matchedText()->find('\n') != std::string::npos)
      continue;
    // A value with a line break never gets here, as it cannot stand within one line; its box alone
    // covers it.
    const icu::UnicodeString value = folded(*f.matchedText());
    const UChar32 first = icu::UnicodeString::fromUTF8(*f.matchedText()).char32At(0);
    // Applies only if the value itself starts with a capital: a fuzzy "Rose" leaves "rose" alone,
    // while values of other tiers cover both spellings.
    const bool fuzzy = f.tier() == calverin::detect::DetectionTier::fuzzy && u_isupper(first);
    for (size_t i = 0; i < lines.size(); ++i) {
      const icu::UnicodeString line = icu::UnicodeString::fromUTF8(lines[i]);
      const icu::UnicodeString hay = folded(lines[i]);
      if (hay.length() != line.length()) continue;  // folding changed the length: offsets would not hold
      for (int32_t at = hay.indexOf(value); at >= 0; at = hay.indexOf(value, at + 1)) {
        const int32_t end = at + value.length();
        // Whole words only, so "Linden" is not covered inside "Lindenlaan". The search goes on one
        // unit further after a rejected place.
        if (at > 0 && u_isalnum(line.char32At(at - 1))) continue;
        if (end < line.length() && u_isalnum(line.char32At(end))) continue;
        if (fuzzy && u_islower(line.char32At(at))) continue;
        // The match is in UTF-16 units but the result is per byte, so the text before it and the
        // match itself are written as UTF-8 and their sizes used.
        std::string before, piece;
        line.tempSubString(0, at).toUTF8String(before);
        line.tempSubString(at, end - at).toUTF8String(piece);
        std::fill(out[i].begin() + static_cast<long>(before.size()),
                  out[i].begin() + static_cast<long>(before.size() + piece.size()), true);
      }
    }
  }
  return out;
}

std::vector<std::vector<calverin::detect::DetectionResult>> spreadOverDocument(
    const std::vector<std::vector<std::string>>& pages,
    const std::vector<std::vector<calverin::detect::DetectionResult>>& findings) {
  std::vector<calverin::kit::UnitAnalysis> units;
  for (size_t p = 0; p < pages.size(); ++p) {
    calverin::kit::UnitAnalysis unit;
    unit.index = static_cast<std::int64_t>(p);
    // Pages beyond the end of the findings count as pages without any, and can still receive
    // values from others.
    unit.detections = p < findings.size() ? findings[p] : std::vector<calverin::detect::DetectionResult>{};
    for (auto& w : evenWords(pages[p]))
      unit.textRegions.emplace_back(calverin::platform::Uuid::random(), std::move(w.text), w.bounds);
    units.push_back(std::move(unit));
  }
  // The results are read back in the order the units return, and callers index them by page, so
  // that order has to stay the page order.
  units = calverin::kit::DocumentAnalyser::propagate(std::move(units));
  std::vector<std::vector<calverin::detect::DetectionResult>> out;
  for (auto& unit : units) out.push_back(std::move(unit.detections));
  return out;
}

// Adds to the score it is given, so one score can sum many letters and one letter can go into
// several scores. Distinct values are counted per letter: a value found in two letters counts
// twice.
void scoreLetter(const Letter& letter, const std::vector<std::vector<calverin::detect::DetectionResult>>& pageFindings,
                 LetterScore& score) {
  using calverin::detect::PIICategory;
  ++score.letters;
  // Comes first, because both the proposals and the hidden mentions below are counted on the
  // spread findings.
  const auto findings = spreadOverDocument(letter.pages, pageFindings);
  // Each form a person's name is written in is a value of its own to decide ("Eva van der Linden",
  // "E.M. v.d. Linden", "EMvdL"), as is every other value.
  // Values as the review groups them: by kind and folded spelling (case, accents and white space
  // aside; punctuation counts).
  std::set<std::string> real;
  for (const auto& m : letter.mentions) {
    const std::string& line = letter.pages[static_cast<size_t>(m.page)][static_cast<size_t>(m.line)];
    real.insert(calverin::kit::folding::foldedValue(
        line.substr(static_cast<size_t>(m.start), static_cast<size_t>(m.end - m.start))));
  }
  for (const auto& v : letter.otherValues) real.insert(calverin::kit::folding::foldedValue(v));
  score.realValues += static_cast<int>(real.size());
  std::set<std::string> proposals;
  for (const auto& page : findings)
    for (const auto& f : page) {
      if (f.tier() == calverin::detect::DetectionTier::informational || f.category() == PIICategory::unreadText ||
          !f.matchedText())
        continue;
      const std::string key = calverin::kit::folding::foldedValue(*f.matchedText());
      // The key includes the category, so one text found under two categories makes two proposals,
      // while its copies on other pages add none. Whether it is real is judged on the text alone,
      // whatever the category. Inserting first lists each extra proposal once per letter.
      if (proposals.insert(std::string(rawValue(f.category())) + "|" + key).second && !real.count(key)) {
        std::string shown = *f.matchedText();
        std::replace(shown.begin(), shown.end(), '\n', '/');
        score.extra.push_back(letter.language + ": " + std::string(rawValue(f.category())) + " | " + shown);
      }
    }
  score.proposals += static_cast<int>(proposals.size());
  // A set again, so a value that the letter repeats counts once.
  std::set<std::string> others;
  for (const auto& v : letter.otherValues) others.insert(calverin::kit::folding::foldedValue(v));
  for (const auto& v : others) {
    ++score.otherValues;
    // Proposals are stored as category, bar, value, so the value must be the whole tail with the
    // bar right before it. "12" is not matched by a proposal ending in "|312". Any category will
    // do.
    const bool proposed = std::any_of(proposals.begin(), proposals.end(), [&](const std::string& p) {
      return p.size() > v.size() && p.compare(p.size() - v.size(), v.size(), v) == 0 &&
             p[p.size() - v.size() - 1] == '|';
    });
    if (proposed)
      ++score.otherProposed;
    else
      score.unproposed.push_back(letter.language + ": " + v);
  }

  // Unlike values, mentions are counted at each place they stand, and a finding of any category
  // may hide them.
  for (const auto& m : letter.mentions) {
    const std::string& line = letter.pages[static_cast<size_t>(m.page)][static_cast<size_t>(m.line)];
    const std::vector<bool> covered =
        coveredBytes(letter.pages[static_cast<size_t>(m.page)], findings[static_cast<size_t>(m.page)],
                     false)[static_cast<size_t>(m.line)];
    // Only ASCII letters and digits and the bytes of other characters have to be covered; spaces
    // and ASCII punctuation may stay bare. For "J.-B." the J and the B decide, and one uncovered
    // letter makes the whole mention missed.
    bool hidden = true;
    for (int k = m.start; k < m.end; ++k)
      if (std::isalnum(static_cast<unsigned char>(line[static_cast<size_t>(k)])) ||
          static_cast<unsigned char>(line[static_cast<size_t>(k)]) >= 0x80)
        hidden = hidden && covered[static_cast<size_t>(k)];
    ++score.mentions;
    if (hidden)
      ++score.hidden;
    else
      score.missed.push_back(letter.language + " p" + std::to_string(m.page + 1) + ": " +
                             line.substr(static_cast<size_t>(m.start), static_cast<size_t>(m.end - m.start)) + "  | " +
                             line);
  }
}

}  // namespace detecteval
