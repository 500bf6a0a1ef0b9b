#pragma once
// Inputs of the text-analysis benchmark, shared with detect_findings (which pins what they give).
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace detectbench {

inline const std::vector<std::vector<std::string>> kProse = {
    {"The committee reviewed the annual report and agreed to publish it next month.",
     "Please find attached the minutes of the meeting held on Tuesday afternoon.",
     "Our records show that the invoice was settled after the second reminder.",
     "The contractor will deliver the remaining materials before the end of the quarter."},
    {"Der Ausschuss hat den Jahresbericht geprüft und die Veröffentlichung beschlossen.",
     "Anbei erhalten Sie das Protokoll der Sitzung vom vergangenen Dienstag.",
     "Die Rechnung wurde nach der zweiten Mahnung vollständig beglichen."},
    {"Le comité a examiné le rapport annuel et décidé de le publier le mois prochain.",
     "Veuillez trouver ci-joint le procès-verbal de la réunion de mardi après-midi.",
     "La facture a été réglée après le deuxième rappel envoyé par courrier."},
    {"De commissie heeft het jaarverslag besproken en besloten het volgende maand te publiceren.",
     "Bijgaand treft u het verslag aan van de vergadering van dinsdagmiddag.",
     "Volgens onze administratie is de factuur na de tweede herinnering voldaan."},
    {"El comité revisó el informe anual y acordó publicarlo el mes próximo.",
     "Adjuntamos el acta de la reunión celebrada el martes por la tarde."},
    {"Komisja rozpatrzyła sprawozdanie roczne i postanowiła je opublikować.",
     "W załączeniu przesyłamy protokół z posiedzenia, które odbyło się we wtorek."},
};

inline std::string digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

inline std::string personalLine(std::mt19937& rng) {
  switch (rng() % 9) {
    case 0:
      return "Contact: jan.jansen" + digits(rng, 2) + "@example.org or +31 6 " + digits(rng, 8);
    case 1:
      return "IBAN: NL91 ABNA 0417 1643 00, card 4111 1111 1111 1111 valid thru 09/27";
    case 2:
      return "Phone (212) 555-01" + digits(rng, 2) + ", fax 020 7946 0" + digits(rng, 3);
    case 3:
      return "Server 192.168.1." + std::to_string(rng() % 250) + " mac 00:1A:2B:3C:4D:5E";
    case 4:
      return "NI number AB 12 34 56 C, SSN 123-45-" + digits(rng, 4) + ", sort code 12-34-56";
    case 5:
      return "api_key = Xk9mP2qR7vL4nW8z" + digits(rng, 4) + " AKIAIOSFODNN7EXAMPLE";
    case 6:
      return "Ref " + digits(rng, 8) + ", patient number " + digits(rng, 9) + ", total \u20ac 1.234,56";
    case 7:
      return "Zaaknummer: C/09/" + digits(rng, 6) + ", see art. 6:162 BW and ECLI:NL:HR:2020:1234";
    default:
      return "Postcode: 1000, plate AB12 CDE, account 8012345678901234";
  }
}

inline std::vector<std::vector<std::string>> corpus() {
  std::mt19937 rng(20261213);
  std::vector<std::vector<std::string>> pages;
  for (int p = 0; p < 500; ++p) {
    const auto& language = kProse[static_cast<size_t>(p) % kProse.size()];
    const bool personal = p % 2 == 0;
    std::vector<std::string> page;
    size_t size = 0;
    while (size < 3000) {
      std::string line = personal && rng() % 5 == 0 ? personalLine(rng) : language[rng() % language.size()];
      size += line.size() + 1;
      page.push_back(std::move(line));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

inline std::string repeated(const std::string& piece, size_t size) {
  std::string s;
  while (s.size() < size) s += piece;
  return s;
}

// The inputs whose time once grew with the square of their length.
inline const std::vector<std::pair<std::string, std::vector<std::string>>>& pathological() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> inputs = [] {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    out.push_back({"100 KB line of '1 '", {repeated("1 ", 100000)}});
    out.push_back({"100 KB line of hex after AKIA", {"AKIA" + repeated("0123456789abcdef", 100000)}});
    out.push_back({"100 KB line of '1-'", {repeated("1-", 100000)}});
    out.push_back({"100 KB line of IBAN-like groups", {repeated("DE47 4908 6067 8067 ", 100000)}});
    out.push_back({"50,000 one-character lines", std::vector<std::string>(50000, "a")});
    return out;
  }();
  return inputs;
}

}  // namespace detectbench
