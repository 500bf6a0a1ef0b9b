/*
 * Assigns Alt-key letters within one menu level in two rounds. Titles that already mark a letter
 * reserve it first, then the rest pick from what is left in list order, so reordering titles can
 * change their letters. The result keeps the order and number of the input.
 */
#include "Review/Model/Window/Mnemonics.h"

#include <set>

namespace calverin::app {

namespace {

// The letter a title already marks, as its position in the title; -1 without one.
qsizetype markedLetter(const QString& title) {
  for (qsizetype i = 0; i + 1 < title.size(); ++i) {
    if (title[i] != QLatin1Char('&')) continue;
    // A doubled "&" is a literal one, so both characters are skipped: "A&&B" marks nothing, while
    // "R&D" marks the D.
    if (title[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    if (title[i + 1].isLetterOrNumber()) return i + 1;
  }
  return -1;
}

// Doubles every "&" that marks no letter.
QString escaped(const QString& title) {
  QString out;
  out.reserve(title.size() + 2);
  for (qsizetype i = 0; i < title.size(); ++i) {
    out += title[i];
    if (title[i] != QLatin1Char('&')) continue;
    if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) {
      out += title[++i];
    } else {
      out += QLatin1Char('&');
    }
  }
  return out;
}

bool startsWord(const QString& text, qsizetype i) { return i == 0 || !text[i - 1].isLetterOrNumber(); }

}  // namespace

std::vector<QString> withMnemonics(const std::vector<QString>& titles) {
  std::vector<QString> out(titles.size());
  std::set<QChar> used;
  std::vector<bool> done(titles.size(), false);
  // Letters already chosen by a title are taken first, wherever that title stands.
  for (std::size_t t = 0; t < titles.size(); ++t) {
    const qsizetype at = markedLetter(titles[t]);
    if (at < 0) continue;
    // Letters are compared in lower case, so "S" and "s" count as the same key.
    used.insert(titles[t][at].toLower());
    out[t] = titles[t];
    done[t] = true;
  }
  for (std::size_t t = 0; t < titles.size(); ++t) {
    if (done[t]) continue;
    const QString plain = escaped(titles[t]);
    const auto free = [&](qsizetype i) {
      return plain[i].isLetterOrNumber() && used.count(plain[i].toLower()) == 0 &&
             (i == 0 || plain[i - 1] != QLatin1Char('&'));
    };
    qsizetype chosen = -1;
    // Each pass loosens the rule. After "Save" has taken S, "Save As" finds A in the first pass
    // and becomes "Save &As".
    for (int pass = 0; pass < 3 && chosen < 0; ++pass) {
      for (qsizetype i = 0; i < plain.size() && chosen < 0; ++i) {
        if (!free(i)) continue;
        if (pass == 0 && (!startsWord(plain, i) || !plain[i].isUpper())) continue;
        if (pass == 1 && !startsWord(plain, i)) continue;
        chosen = i;
      }
    }
    if (chosen < 0) {
      out[t] = plain;
      continue;
    }
    used.insert(plain[chosen].toLower());
    out[t] = plain.left(chosen) + QLatin1Char('&') + plain.mid(chosen);
  }
  return out;
}

QString withoutMnemonic(const QString& title) {
  QString out;
  out.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == QLatin1Char('&')) {
      if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) out += title[++i];
      continue;
    }
    out += title[i];
  }
  return out;
}

}  // namespace calverin::app
