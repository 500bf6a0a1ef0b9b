/*
 * Scores the engine's findings on pages whose values are known in advance. scorePage goes over a
 * page twice: from labels to findings for recall, then from findings to labels for precision and
 * false alarms. Both passes compare text in the form that comparable gives it. The totals add up
 * in one Score over as many pages as are passed in, and print turns them into ratios.
 */
#include "Scorer.h"

#include <cctype>
#include <iomanip>

namespace detecteval {

using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;

// Drops ASCII punctuation and spaces and lowers ASCII letters, so "AB-12 34" and "ab1234" compare
// equal. Bytes from 0x80 up pass unchanged, which keeps UTF-8 letters whole but leaves their case
// significant.
std::string comparable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x80)
      out.push_back(static_cast<char>(c));
    else if (std::isalnum(c))
      out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

namespace {

bool overlaps(const std::string& a, const std::string& b) {
  // find matches an empty string at position 0, so without this a finding made of punctuation
  // alone would overlap every label.
  if (a.empty() || b.empty()) return false;
  return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// Nothing to count gives 1.0, so a category without labels prints a recall of 1.000 beside a total
// of 0.
double ratio(int a, int b) { return b == 0 ? 1.0 : static_cast<double>(a) / b; }

}  // namespace

void scorePage(const Page& page, const std::vector<DetectionResult>& findings, Score& score) {
  std::vector<std::string> found;
  for (const auto& f : findings) found.push_back(comparable(f.matchedText().value_or("")));
  for (const auto& label : page.labels) {
    const std::string value = comparable(label.value);
    bool hit = false;
    // A hit needs the whole value inside the finding: for "Anna Smith" a finding "Smith" is a miss
    // here, though the second pass can still count it as correct. The tier is not looked at, so an
    // informational finding can be a hit.
    for (size_t i = 0; i < findings.size(); ++i)
      if (std::string(rawValue(findings[i].category())) == label.category && found[i].find(value) != std::string::npos)
        hit = true;
    auto& c = score.categories[label.category];
    (label.labelled ? c.labelledTotal : c.bareTotal)++;
    if (hit) (label.labelled ? c.labelledFound : c.bareFound)++;
    if (label.validated) {
      (label.labelled ? score.validatedLabelledTotal : score.validatedBareTotal)++;
      if (hit) (label.labelled ? score.validatedLabelledFound : score.validatedBareFound)++;
    }
    if (!hit && score.misses.size() < 40)
      score.misses.push_back(page.language + " " + label.category + (label.labelled ? " (labelled) " : " ") +
                             label.value);
  }
  for (size_t i = 0; i < findings.size(); ++i) {
    const auto& f = findings[i];
    if (f.tier() == DetectionTier::informational) continue;
    const std::string category(rawValue(f.category()));
    // Matching a label word does not end the finding's turn: it is still classified below and can
    // count as a false alarm as well.
    for (const auto& label : labelWords())
      if (found[i] == comparable(label)) {
        ++score.labelFindings;
        if (score.wrong.size() < 40) score.wrong.push_back("(label word) " + category + " " + f.matchedText().value_or(""));
      }
    auto& c = score.categories[category];
    ++c.findings;
    ++score.findings;
    bool same = false, other = false;
    for (const auto& label : page.labels) {
      if (!overlaps(found[i], comparable(label.value))) continue;
      (label.category == category ? same : other) = true;
    }
    // Exactly one branch runs, so findings equals correct + wrongCategory + falseAlarms. A label
    // of the finding's own category wins over others it overlaps.
    if (same) {
      ++c.correct;
    } else if (other) {
      ++c.wrongCategory;
      ++score.wrongCategory;
      if (score.wrong.size() < 40) score.wrong.push_back(category + " " + f.matchedText().value_or(""));
    } else {
      ++c.falseAlarms;
      ++score.falseAlarms;
      if (score.wrong.size() < 40) score.wrong.push_back("(no label) " + category + " " + f.matchedText().value_or(""));
    }
  }
}

void print(const Score& score, std::ostream& out) {
  out << std::fixed << std::setprecision(3);
  out << "category                 labelled-recall   bare-recall   precision  findings wrong-cat false\n";
  for (const auto& [name, c] : score.categories) {
    out << std::left << std::setw(24) << name << std::right << "  " << std::setw(5)
        << ratio(c.labelledFound, c.labelledTotal) << " (" << std::setw(4) << c.labelledTotal << ")  " << std::setw(5)
        << ratio(c.bareFound, c.bareTotal) << " (" << std::setw(4) << c.bareTotal << ")  " << std::setw(6)
        << ratio(c.correct, c.findings) << "  " << std::setw(7) << c.findings << " " << std::setw(9) << c.wrongCategory
        << " " << std::setw(5) << c.falseAlarms << "\n";
  }
  out << "validated identifiers: recall with a label "
      << ratio(score.validatedLabelledFound, score.validatedLabelledTotal) << " (" << score.validatedLabelledTotal
      << "), without " << ratio(score.validatedBareFound, score.validatedBareTotal) << " (" << score.validatedBareTotal
      << ")\n";
  out << "label words reported as findings: " << score.labelFindings << "\n";
  // max keeps the divisor at 1 when there are no findings; ratio would otherwise give 1.0 and
  // print 100 %.
  out << "findings " << score.findings << ", wrong category " << score.wrongCategory << " ("
      << 100.0 * ratio(score.wrongCategory, std::max(1, score.findings)) << " %), with no labelled value "
      << score.falseAlarms << "\n";
}

}  // namespace detecteval
