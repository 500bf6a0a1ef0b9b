#include "Letters.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Models/SubstringBoundsResolver.h>

namespace detecteval {
namespace {

struct Person {
  std::string title;     // as the letter's language writes it before the surname
  std::string first;     // given names
  std::string particle;  // "van der", "von", "" ...
  std::string surname;
};

std::string initialOf(const std::string& word) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(word);
  std::string out;
  icu::UnicodeString(u.char32At(0)).toUTF8String(out);
  return out;
}

std::vector<std::string> wordsIn(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// The forms a letter writes a person's name in.
std::string form(const Person& p, const std::string& kind) {
  const std::string sur = joined({p.particle, p.surname});
  if (kind == "full") return joined({p.first, sur});
  if (kind == "first") return p.first;
  if (kind == "sur") return sur;
  if (kind == "last") return p.surname;
  if (kind == "formal") {  // "A. v.d. Berg", "K. von Bergen"
    std::string initials;
    for (const auto& w : wordsIn(p.first)) initials += initialOf(w) + ".";
    std::string particle = p.particle;
    if (particle == "van der" || particle == "van den") particle = "v.d.";
    return joined({initials, particle, p.surname});
  }
  if (kind == "ini") {  // "AvdB": the initials run together, the particle's in lower case
    std::string out;
    for (const auto& w : wordsIn(p.first)) out += initialOf(w);
    for (const auto& w : wordsIn(p.particle)) out += initialOf(w);
    for (const auto& w : wordsIn(p.surname)) {
      if (w == "-") continue;
      out += initialOf(w);
    }
    return out;
  }
  return kind;
}

// Lines of a template: "{N:kind}" is a mention of person N written in that form; "<<value>>" is
// another personal value; a line "\f" starts the next page.
Letter expand(const std::string& language, const std::vector<Person>& people, const std::vector<std::string>& lines) {
  Letter letter;
  letter.language = language;
  letter.people = static_cast<int>(people.size());
  letter.pages.emplace_back();
  std::set<std::string> values;
  for (const auto& raw : lines) {
    if (raw == "\f") {
      letter.pages.emplace_back();
      continue;
    }
    std::string line;
    for (size_t i = 0; i < raw.size();) {
      if (raw.compare(i, 2, "<<") == 0) {
        const size_t close = raw.find(">>", i);
        const std::string value = raw.substr(i + 2, close - i - 2);
        line += value;
        values.insert(value);
        i = close + 2;
        continue;
      }
      if (raw[i] == '{' && i + 2 < raw.size() && raw[i + 2] == ':') {
        const size_t close = raw.find('}', i);
        const int person = raw[i + 1] - '0';
        const std::string text = form(people[static_cast<size_t>(person)], raw.substr(i + 3, close - i - 3));
        Mention m;
        m.page = static_cast<int>(letter.pages.size()) - 1;
        m.line = static_cast<int>(letter.pages.back().size());
        m.start = static_cast<int>(line.size());
        line += text;
        m.end = static_cast<int>(line.size());
        m.person = person;
        letter.mentions.push_back(m);
        i = close + 1;
        continue;
      }
      line += raw[i++];
    }
    letter.pages.back().push_back(line);
  }
  letter.otherValues.assign(values.begin(), values.end());
  return letter;
}

const std::vector<std::string>& dutch() {
  static const std::vector<std::string> t = {
      "Advocatenkantoor Kade & Partners",
      "Keizersgracht 123-1",
      "1015 CJ Amsterdam",
      "",
      "Aan {0:title} {0:formal}",
      "<<Dorpsstraat 12bis>>",
      "<<3512 AB Utrecht>>",
      "",
      "Ons kenmerk 2024/0153/{0:ini}",
      "Datum 3 maart 2024",
      "Betreft geschil met {2:full}",
      "",
      "Geachte {0:title} {0:sur},",
      "",
      "Naar aanleiding van ons gesprek van vorige week bericht ik u als volgt. De buurvrouw van uw",
      "perceel, {2:title} {2:full}, heeft mij laten weten dat zij de schutting niet zal verplaatsen.",
      "Volgens {2:last} staat de schutting sinds 1998 op dezelfde plaats. Ik heb {2:last} gevraagd om",
      "een kopie van de oude tekening van het kadaster.",
      "",
      "Gegevens cliënt",
      "Naam",
      "{0:sur}",
      "Voornamen",
      "{0:first}",
      "Geboortedatum",
      "<<12-04-1978>>",
      "Behandelaar",
      "{1:full}",
      "\f",
      "- 2 -",
      "Kenmerk 2024/0153/{0:ini}",
      "",
      "Ik stel voor dat u, {0:title} {0:sur}, de tekening meeneemt naar de zitting. {0:first} kan ook",
      "zelf getuigen; {2:last} heeft dat al aangeboden. De rechter heeft de zaak van {0:sur} tegen",
      "{2:last} op 14 mei op de rol gezet.",
      "",
      "Met vriendelijke groet,",
      "",
      "{1:full}",
      "advocaat",
      "",
      "cc {1:title} {1:formal}, kantoor Utrecht",
      "   {0:full}, per e-mail <<a.vdberg@example.nl>>",
  };
  return t;
}

const std::vector<std::string>& german() {
  static const std::vector<std::string> t = {
      "Kanzlei am Markt",
      "Marktplatz 7a",
      "04109 Leipzig",
      "",
      "{0:title} {0:full}",
      "<<Lindenstraße 14-1>>",
      "<<10115 Berlin>>",
      "",
      "Unser Zeichen 17/2024 {0:ini}",
      "Leipzig, den 5. März 2024",
      "",
      "Betreff Ihre Forderung gegen {2:title} {2:full}",
      "",
      "Sehr geehrte(r) {0:title} {0:sur},",
      "",
      "wir haben die Unterlagen geprüft, die Sie uns am 1. März übersandt haben. {2:title} {2:last}",
      "bestreitet die Forderung. Nach Auskunft von {2:last} wurde die Rechnung bereits bezahlt.",
      "",
      "Mandant",
      "Name",
      "{0:sur}",
      "Vorname",
      "{0:first}",
      "Geburtsdatum",
      "<<03.11.1969>>",
      "\f",
      "Seite 2",
      "",
      "Wir empfehlen Ihnen, {0:title} {0:sur}, die Quittung vorzulegen. {0:first} {0:sur} hat als",
      "Inhaber des Kontos alle Auszüge. Sollte {2:last} nicht zahlen, erheben wir Klage.",
      "",
      "Mit freundlichen Grüßen",
      "",
      "{1:full}",
      "Rechtsanwältin",
      "",
      "Kopie an {1:title} {1:formal}",
      "         {0:formal}, per E-Mail <<post@example.de>>",
  };
  return t;
}

const std::vector<std::string>& french() {
  static const std::vector<std::string> t = {
      "Cabinet Roche Avocats",
      "<<12 bis rue des Lilas>>",
      "<<75011 Paris>>",
      "",
      "Destinataire {0:title} {0:full}",
      "",
      "Nos réf. 2024-088/{0:ini}",
      "Paris, le 6 mars 2024",
      "Objet litige avec {2:title} {2:full}",
      "",
      "{0:title} {0:sur},",
      "",
      "Je fais suite à notre entretien du 28 février. {2:title} {2:last} conteste le montant des",
      "travaux. Selon {2:last}, le devis signé ne prévoyait pas la toiture.",
      "",
      "Client",
      "Nom",
      "{0:sur}",
      "Prénom",
      "{0:first}",
      "Date de naissance",
      "<<21/07/1981>>",
      "\f",
      "Page 2",
      "",
      "Je vous propose, {0:title} {0:sur}, de me transmettre le devis. {0:first} peut aussi joindre",
      "les photographies; {2:last} a déjà envoyé les siennes à l'expert.",
      "",
      "Veuillez agréer mes salutations distinguées.",
      "",
      "{1:full}",
      "Avocat au barreau de Paris",
      "",
      "Copie {1:title} {1:formal}",
      "      {0:full}, par courriel <<client@example.fr>>",
  };
  return t;
}

const std::vector<std::string>& english() {
  static const std::vector<std::string> t = {
      "Hale & Carter Solicitors",
      "<<14a Market Street>>",
      "<<Manchester M1 1AE>>",
      "",
      "{0:title} {0:full}",
      "<<22 Church Lane>>",
      "<<London SW1A 1AA>>",
      "",
      "Our ref HC/2024/311/{0:ini}",
      "Date 7 March 2024",
      "",
      "Dear {0:title} {0:sur},",
      "",
      "Re: your claim against {2:title} {2:full}",
      "",
      "Thank you for your letter of 1 March. {2:title} {2:last} denies that the fence was moved. In a",
      "call yesterday {2:last} said that the boundary has not changed since 1998.",
      "",
      "Client",
      "Name",
      "{0:sur}",
      "First names",
      "{0:first}",
      "Date of birth",
      "<<04/09/1975>>",
      "\f",
      "Page 2",
      "",
      "I suggest, {0:title} {0:sur}, that you bring the old plan to the hearing. {0:first} may also give",
      "evidence; {2:last} has offered to do the same.",
      "",
      "Yours sincerely,",
      "",
      "{1:full}",
      "Solicitor",
      "",
      "cc {1:title} {1:formal}",
      "   {0:full}, by e-mail <<client@example.co.uk>>",
  };
  return t;
}

// "{N:title}" is written here, the person's own title, not a mention.
std::vector<std::string> withTitles(const std::vector<std::string>& lines, const std::vector<Person>& people) {
  std::vector<std::string> out;
  for (std::string line : lines) {
    for (size_t k = 0; k < people.size(); ++k) {
      const std::string key = "{" + std::to_string(k) + ":title}";
      for (size_t at; (at = line.find(key)) != std::string::npos;) line.replace(at, key.size(), people[k].title);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

std::vector<Letter> inventedLetters(uint64_t seed) {
  struct Cast {
    std::string language;
    std::vector<Person> people;  // client, writer, other party
  };
  const std::vector<Cast> casts = {
      {"nl",
       {{"mevrouw", "Anna", "van der", "Berg"}, {"mr.", "Pieter", "de", "Wit"}, {"mevrouw", "Thi Linh", "", "Do"}}},
      {"nl",
       {{"de heer", "Johannes", "van den", "Heuvel"},
        {"mevrouw", "Marieke", "", "Jansen - de Vries"},
        {"de heer", "Wei", "", "Ma"}}},
      {"nl",
       {{"mevrouw", "Sanne", "ter", "Horst"}, {"de heer", "Bram", "van", "Dijk"}, {"de heer", "Minh Tuan", "", "Do"}}},
      {"de",
       {{"Herr", "Klaus", "von", "Bergen"},
        {"Frau", "Sabine", "", "Müller - Lüdenscheidt"},
        {"Frau", "Lan", "", "Ma"}}},
      {"de", {{"Frau", "Friederike", "zu", "Stolberg"}, {"Frau", "Julia", "", "Weber"}, {"Herr", "Van Hoa", "", "Do"}}},
      {"de",
       {{"Herr", "Maximilian", "von der", "Heide"},
        {"Frau", "Julia", "", "Schmidt - Brenner"},
        {"Herr", "Chen", "", "Ma"}}},
      {"fr",
       {{"Madame", "Claire", "", "Di Stefano"},
        {"Maître", "Jean", "", "Dupont - Moreau"},
        {"Madame", "Thu", "", "Do"}}},
      {"fr",
       {{"Madame", "Hélène", "de", "Villiers"},
        {"Maître", "Paul", "", "Lefèvre - Martin"},
        {"Monsieur", "Yan", "", "Ma"}}},
      {"fr",
       {{"Monsieur", "Antoine", "", "Di Marco"}, {"Maître", "Sophie", "", "Le Goff"}, {"Monsieur", "Bao", "", "Do"}}},
      {"en", {{"Ms", "Sarah", "", "Smith - Jones"}, {"Mr", "James", "", "O'Neill"}, {"Mrs", "Anh", "", "Do"}}},
      {"en", {{"Mrs", "Emily", "van der", "Merwe"}, {"Mr", "Oliver", "", "Hughes"}, {"Ms", "Li", "", "Ma"}}},
      {"en", {{"Mr", "Daniel", "de", "Souza"}, {"Ms", "Charlotte", "", "Baker"}, {"Mr", "Quang", "", "Do"}}},
  };
  std::vector<Letter> out;
  for (size_t i = 0; i < casts.size(); ++i) {
    // The seed only turns the order; the letters themselves are fixed, so figures compare over runs.
    const Cast& c = casts[(i + seed) % casts.size()];
    const auto& lines = c.language == "nl"   ? dutch()
                        : c.language == "de" ? german()
                        : c.language == "fr" ? french()
                                             : english();
    out.push_back(expand(c.language, c.people, withTitles(lines, c.people)));
  }
  return out;
}

namespace {

class EvenText final : public calverin::detect::RecognizedText {
public:
  EvenText(std::string s, calverin::detect::Rect line) : s_(std::move(s)), line_(line) {
    count_ = icu::UnicodeString::fromUTF8(s_).countChar32();
  }
  const std::string& string() const override { return s_; }
  std::optional<calverin::detect::Rect> boundingBox(calverin::detect::CharRange r) const override {
    if (r.start < 0 || r.end > count_ || r.start >= r.end || count_ == 0) return std::nullopt;
    const double w = line_.width / count_;
    return calverin::detect::Rect{line_.x + w * r.start, 1.0 - line_.y - line_.height, w * (r.end - r.start),
                                  line_.height};
  }

private:
  std::string s_;
  calverin::detect::Rect line_;
  int32_t count_ = 0;
};

icu::UnicodeString folded(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  u.foldCase();
  return u;
}

}  // namespace

// The key the app looks a word up by among the name words of a document: without the punctuation
// at its ends and a possessive ending, case folded.
std::string nameWordKey(const std::string& word) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(word);
  auto trimmed = [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; };
  int32_t s = 0, e = u.length();
  while (s < e && trimmed(u.char32At(s))) s = u.moveIndex32(s, 1);
  while (e > s && trimmed(u.char32At(u.moveIndex32(e, -1)))) e = u.moveIndex32(e, -1);
  icu::UnicodeString w(u, s, e - s);
  if (w.length() > 4 && (w.endsWith(u"'s") || w.endsWith(u"\u2019s"))) w.truncate(w.length() - 2);
  w.foldCase();
  std::string out;
  w.toUTF8String(out);
  return out;
}

namespace {
// The particles the app's spreading leaves alone (the same list as the detector's, kept here so
// that builds from before it can be measured too).
bool isParticle(const std::string& w) {
  static const std::set<std::string> particles{
      "de",  "van",  "der",  "den", "von", "vom", "zu", "di",  "da",    "du",  "del", "della",
      "dos", "das",  "le",   "la",  "ten", "ter", "te", "op",  "bin",   "ibn", "al",  "el",
      "ní",  "nic",  "mac",  "af",  "av",  "y",   "d",  "o",   "v.d.",  "v.d", "vd",  "v/d",
      "v.",  "i.d.", "a.d.", "d.",  "zum", "zur", "do", "dei", "degli", "des"};
  return particles.contains(w);
}
}  // namespace

std::set<std::string> documentNameWords(const std::vector<std::vector<calverin::detect::DetectionResult>>& findings,
                                        bool earlierSpreading) {
  using calverin::detect::PIICategory;
  std::set<std::string> nameWords;
  for (const auto& page : findings)
    for (const auto& f : page) {
      if (f.category() != PIICategory::personalName || !f.matchedText()) continue;
      const auto words = wordsIn(*f.matchedText());
      for (size_t i = 0; i < words.size(); ++i) {
        const std::string k = nameWordKey(words[i]);
        const int32_t length = icu::UnicodeString::fromUTF8(k).countChar32();
        if (earlierSpreading) {
          if (length >= 3) nameWords.insert(k);
          continue;
        }
        const bool lastCapitalised =
            i + 1 == words.size() && i > 0 && u_isupper(icu::UnicodeString::fromUTF8(words[i]).char32At(0));
        if (isParticle(k) && !lastCapitalised) continue;
        if (length >= 3 || (length == 2 && lastCapitalised)) nameWords.insert(k);
      }
    }
  return nameWords;
}

calverin::detect::OCRResult evenReading(const std::vector<std::string>& lines) {
  using namespace calverin::detect;
  std::vector<TextBlock> blocks;
  std::vector<RecognizedTextPtr> candidates;
  std::vector<Rect> bounds;
  std::string joined;
  const double n = static_cast<double>(std::max<size_t>(1, lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Rect box{0, static_cast<double>(i) / n, 1, 0.8 / n};  // lines parted as on paper
    blocks.emplace_back(lines[i], lines[i], std::vector<std::string>{}, false, std::vector<std::string>{}, box, 1.0f);
    candidates.push_back(std::make_shared<EvenText>(lines[i], box));
    bounds.push_back(box);
    if (i > 0) joined.push_back('\n');
    joined += lines[i];
  }
  auto resolver =
      std::make_shared<SubstringBoundsResolver>(candidates, std::map<int, RecognizedTextPtr>{}, bounds, std::set<int>{},
                                                std::map<int, SubstringBoundsResolver::ReRead>{});
  return OCRResult(std::move(blocks), joined, joined, {}, "", resolver, {}, 0);
}

std::vector<std::vector<bool>> coveredBytes(const std::vector<std::string>& lines,
                                            const std::vector<calverin::detect::DetectionResult>& findings,
                                            bool namesOnly) {
  using calverin::detect::PIICategory;
  std::vector<std::vector<bool>> out;
  for (const auto& l : lines) out.emplace_back(l.size(), false);
  const double n = static_cast<double>(std::max<size_t>(1, lines.size()));
  for (const auto& f : findings) {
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
        const double x = (k + 0.5) / count;
        if (x >= b.x && x <= b.x + b.width)
          std::fill(out[i].begin() + byte, out[i].begin() + byte + static_cast<long>(ch.size()), true);
        byte += static_cast<int32_t>(ch.size());
      }
    }
    // A value decided on a page is hidden wherever it stands on that page; the model's values
    // only where they are written as themselves, not as the common word in small letters.
    if (!f.matchedText() || f.matchedText()->empty() || f.matchedText()->find('\n') != std::string::npos) continue;
    const icu::UnicodeString value = folded(*f.matchedText());
    const UChar32 first = icu::UnicodeString::fromUTF8(*f.matchedText()).char32At(0);
    const bool fuzzy = f.tier() == calverin::detect::DetectionTier::fuzzy && u_isupper(first);
    for (size_t i = 0; i < lines.size(); ++i) {
      const icu::UnicodeString line = icu::UnicodeString::fromUTF8(lines[i]);
      const icu::UnicodeString hay = folded(lines[i]);
      if (hay.length() != line.length()) continue;  // folding changed the length: offsets would not hold
      for (int32_t at = hay.indexOf(value); at >= 0; at = hay.indexOf(value, at + 1)) {
        const int32_t end = at + value.length();
        if (at > 0 && u_isalnum(line.char32At(at - 1))) continue;
        if (end < line.length() && u_isalnum(line.char32At(end))) continue;
        if (fuzzy && u_islower(line.char32At(at))) continue;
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

void scoreLetter(const Letter& letter, const std::vector<std::vector<calverin::detect::DetectionResult>>& findings,
                 LetterScore& score, bool earlierSpreading) {
  using calverin::detect::PIICategory;
  ++score.letters;
  // The document's name words, as the app spreads them over every page.
  const std::set<std::string> nameWords = documentNameWords(findings, earlierSpreading);
  std::set<std::string> proposals;
  for (const auto& page : findings)
    for (const auto& f : page) {
      if (f.tier() == calverin::detect::DetectionTier::informational || f.category() == PIICategory::unreadText ||
          !f.matchedText())
        continue;
      std::string key;
      folded(*f.matchedText()).toUTF8String(key);
      proposals.insert(key);
    }
  score.proposals += static_cast<int>(proposals.size());
  // Each form a person's name is written in is a value of its own to decide ("Anna van der Berg",
  // "A. v.d. Berg", "AvdB"), as is every other value.
  std::set<std::string> real;
  for (const auto& m : letter.mentions) {
    const std::string& line = letter.pages[static_cast<size_t>(m.page)][static_cast<size_t>(m.line)];
    std::string key;
    folded(line.substr(static_cast<size_t>(m.start), static_cast<size_t>(m.end - m.start))).toUTF8String(key);
    real.insert(key);
  }
  score.realValues += static_cast<int>(real.size() + letter.otherValues.size());

  for (const auto& m : letter.mentions) {
    const std::string& line = letter.pages[static_cast<size_t>(m.page)][static_cast<size_t>(m.line)];
    const auto& pageFindings = findings[static_cast<size_t>(m.page)];
    std::vector<bool> covered =
        coveredBytes(letter.pages[static_cast<size_t>(m.page)], pageFindings, false)[static_cast<size_t>(m.line)];
    // The name words spread over the document; a lower-case word is no copy of a name the model found.
    std::vector<std::pair<size_t, size_t>> spans;  // the line's words
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && line[i] == ' ') ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      if (j > i) spans.emplace_back(i, j);
      i = j;
    }
    for (size_t w = 0; w < spans.size(); ++w) {
      const auto [i, j] = spans[w];
      const std::string word = line.substr(i, j - i);
      const UChar32 first = icu::UnicodeString::fromUTF8(word).char32At(0);
      if (!nameWords.count(nameWordKey(word)) || u_islower(first)) continue;
      std::fill(covered.begin() + static_cast<long>(i), covered.begin() + static_cast<long>(j), true);
      for (size_t p = w; !earlierSpreading && p-- > 0 && w - p <= 3;) {
        const auto [pi, pj] = spans[p];
        if (!isParticle(nameWordKey(line.substr(pi, pj - pi)))) break;
        std::fill(covered.begin() + static_cast<long>(pi), covered.begin() + static_cast<long>(pj), true);
      }
    }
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
