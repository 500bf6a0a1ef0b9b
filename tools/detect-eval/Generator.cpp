/*
 * Builds synthetic text pages in several languages with personal data planted in them, plus
 * separate address and name samples, and records what was planted next to the text that carries
 * it. Random helpers feed one maker per kind of value, several of which compute real check digits,
 * and the builders then put the value after a label or into a carrier sentence. Each builder that
 * takes a seed creates its own engine and passes it by reference through all its draws, so adding,
 * removing or reordering a draw changes everything generated after it. The word and phrase tables
 * are function-local statics, built on first use and only read afterwards.
 */
#include "Generator.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <random>

namespace detecteval {
namespace {

using Rng = std::mt19937_64;

// Reduces the engine's raw output modulo n, giving 0 to n - 1. n must be positive, since zero
// would divide by zero.
int pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
// Returns a reference into v, so v has to outlive the result and must not be empty. Changing the
// length of a list changes which entry a given draw selects.
template <class T>
const T& pick(Rng& rng, const std::vector<T>& v) {
  return v[static_cast<size_t>(pick(rng, static_cast<int>(v.size())))];
}

// Uses one draw per digit whether or not the first may be zero. With firstNonZero the leading
// digit is 1 to 9, which keeps numbers of a fixed length from starting with 0.
std::string digits(Rng& rng, int n, bool firstNonZero = false) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s.push_back(static_cast<char>('0' + ((i == 0 && firstNonZero) ? 1 + pick(rng, 9) : pick(rng, 10))));
  return s;
}

// Puts the separator before each position that is a multiple of size, except the first, so there
// is none at either end: 18 characters in fours become 4 4 4 4 2.
std::string grouped(const std::string& s, size_t size, char separator = ' ') {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && i % size == 0) out.push_back(separator);
    out.push_back(s[i]);
  }
  return out;
}

// Expects the digits without their check digit. For "18" the 8 doubles to 16 and counts as 7, the
// 1 counts as 1, the sum is 8 and the result is 2, so "182" passes the Luhn test.
int luhnCheckDigit(const std::string& payload) {
  int sum = 0;
  // Doubling starts at the rightmost payload digit, because that digit becomes second from the
  // right once the check digit is appended.
  bool dbl = true;
  for (auto it = payload.rbegin(); it != payload.rend(); ++it) {
    int d = *it - '0';
    if (dbl) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    dbl = !dbl;
  }
  return (10 - sum % 10) % 10;
}

// Works through the number digit by digit, because an IBAN turned into digits is too long for a
// built-in integer. The remainder stays below 97, so the intermediate value never exceeds 969.
// Letters must already have been converted.
int mod97(const std::string& numeric) {
  int r = 0;
  for (char c : numeric) r = (r * 10 + (c - '0')) % 97;
  return r;
}

// Computes the two IBAN check digits for an account part and returns the whole in groups of four.
// Country and account part must use capitals and digits only, since other characters would go into
// the arithmetic unconverted.
std::string ibanOf(const std::string& country, const std::string& bban) {
  std::string numeric;
  // The check is taken with the country moved behind the account part and "00" in place of the
  // check digits. Letters become two digits, A as 10 up to Z as 35, so "GB00" reads as 161100.
  for (char c : bban + country + "00") {
    if (c >= 'A' && c <= 'Z')
      numeric += std::to_string(c - 'A' + 10);
    else
      numeric.push_back(c);
  }
  // A remainder of 0 to 96 gives a check of 98 down to 2, hence the zero padding below 10. Adding
  // it to the number makes the total leave remainder 1 modulo 97, which is what an IBAN validator
  // tests.
  const int check = 98 - mod97(numeric);
  std::string out = country + (check < 10 ? "0" : "") + std::to_string(check) + bban;
  return grouped(out, 4);
}

std::string letters(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + pick(rng, 26)));
  return s;
}

// Gives each country its own account length and layout. A country not listed falls through to the
// British form. Belgian and French accounts contain a national key, which must be in place before
// ibanOf runs because the IBAN check digits cover it.
std::string iban(Rng& rng, const std::string& country) {
  if (country == "NL") return ibanOf("NL", letters(rng, 4) + digits(rng, 10));
  if (country == "DE") return ibanOf("DE", digits(rng, 18));
  if (country == "BE") {
    const std::string head = digits(rng, 10);
    int key = static_cast<int>(std::stoll(head) % 97);
    // The Belgian key runs from 1 to 97, so a remainder of 0 is written as 97. For 5390075470 the
    // remainder is 34 and the account ends in 34.
    if (key == 0) key = 97;
    return ibanOf("BE", head + (key < 10 ? "0" : "") + std::to_string(key));
  }
  if (country == "FR") {
    const std::string bank = digits(rng, 5), branch = digits(rng, 5), account = digits(rng, 11);
    // The weighted sum gives the same remainder as the full French account number times 100,
    // without needing an integer that large. The key below is then 1 to 97, never 0.
    const long long sum = 89LL * std::stoll(bank) + 15LL * std::stoll(branch) + 3LL * (std::stoll(account) % 97);
    const int key = static_cast<int>(97 - sum % 97);
    return ibanOf("FR", bank + branch + account + (key < 10 ? "0" : "") + std::to_string(key));
  }
  if (country == "ES") return ibanOf("ES", digits(rng, 20));
  if (country == "SE") return ibanOf("SE", digits(rng, 20));
  return ibanOf("GB", letters(rng, 4) + digits(rng, 14));
}

// Either prefix makes 15 digits, and the Luhn digit completes 16. The 14 digits for the first form
// are drawn even when the second form replaces them.
std::string card(Rng& rng) {
  std::string p = "4" + digits(rng, 14);
  if (pick(rng, 2) == 0) p = "5" + std::to_string(1 + pick(rng, 5)) + digits(rng, 13);
  p.push_back(static_cast<char>('0' + luhnCheckDigit(p)));
  return grouped(p, 4);
}

// Weights the first eight digits 9 down to 2 and uses the remainder modulo 11 as the ninth. For
// 11122233 the sum is 69, the remainder 3, and the number 111222333.
std::string bsn(Rng& rng) {
  for (;;) {
    std::string s = digits(rng, 8, true);
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += (9 - i) * (s[static_cast<size_t>(i)] - '0');
    const int check = sum % 11;
    // A remainder of 10 does not fit in one digit, so the whole number is drawn again.
    if (check == 10) continue;
    return s + static_cast<char>('0' + check);
  }
}

// Makes ten digits in which exactly one value occurs twice and one is absent, then adds a check
// digit computed with the ISO 7064 modulo 11,10 scheme.
std::string steuerID(Rng& rng) {
  for (;;) {
    std::array<int, 10> p{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(p.begin(), p.end(), rng);
    std::vector<int> d(p.begin(), p.begin() + 9);
    // Copies one of the nine distinct digits to an index from 1 to 9. The first digit therefore
    // stays the shuffled one, and the next line rejects the attempt if it is zero.
    d.insert(d.begin() + 1 + pick(rng, 9), d[static_cast<size_t>(pick(rng, 9))]);
    if (d[0] == 0) continue;
    int product = 10;
    for (int x : d) {
      int sum = (x + product) % 10;
      if (sum == 0) sum = 10;
      product = (sum * 2) % 11;
    }
    // product is never 0 here, because sum is 1 to 10 and twice that is never a multiple of 11.
    // The check is thus 1 to 10, and 10 is written as 0.
    int check = 11 - product;
    if (check == 10) check = 0;
    std::string s;
    for (int x : d) s.push_back(static_cast<char>('0' + x));
    return s + static_cast<char>('0' + check);
  }
}

// Computes the key over the 13 digits without spaces, then returns the same parts spaced out. Both
// expressions must list the parts in the same order or the key no longer fits the printed number.
std::string nir(Rng& rng) {
  const int month = 1 + pick(rng, 12);
  int dept = 1 + pick(rng, 95);
  // Corsica uses 2A and 2B instead of 20, which would break the purely numeric key calculation, so
  // 20 becomes 21.
  if (dept == 20) dept = 21;
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string sex = std::to_string(1 + pick(rng, 2)), year = two(pick(rng, 100)), commune = digits(rng, 3),
                    order = digits(rng, 3);
  const std::string body = sex + year + two(month) + two(dept) + commune + order;
  const int key = 97 - static_cast<int>(std::stoll(body) % 97);
  return sex + " " + year + " " + two(month) + " " + two(dept) + " " + commune + " " + order + " " + two(key);
}

// The letter is looked up by the number modulo 23, so the order of the table is part of the check.
// 12345678 leaves 14 and gets Z.
std::string dni(Rng& rng) {
  const std::string n = digits(rng, 8);
  return n + "TRWAGMYFPDXBNJZSQVHLCKE"[std::stoll(n) % 23];
}

// Draws a birth date from years 40 to 99 with days up to 28, so the date exists in every month,
// then three serial digits and a check digit.
std::string personnummer(Rng& rng) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string body = two(40 + pick(rng, 60)) + two(1 + pick(rng, 12)) + two(1 + pick(rng, 28)) + digits(rng, 3);
  // Luhn over nine digits, weights starting with 2.
  int sum = 0;
  // The body always has nine digits, so doubling the even indexes from the left matches Luhn
  // counted from the right. For 811218987 the sum is 44 and the check digit 6, giving 811218-9876.
  for (size_t i = 0; i < body.size(); ++i) {
    int d = (body[i] - '0') * (i % 2 == 0 ? 2 : 1);
    sum += d > 9 ? d - 9 : d;
  }
  return body.substr(0, 6) + "-" + body.substr(6) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string niNumber(Rng& rng) {
  // A fixed list is used because the numbering scheme bars certain letters and pairs from the
  // prefix, which two random letters could hit.
  static const std::vector<std::string> prefixes = {"AB", "CE", "JH", "KL", "MR", "PW", "SY", "WE", "YH", "ZA"};
  return pick(rng, prefixes) + " " + digits(rng, 2) + " " + digits(rng, 2) + " " + digits(rng, 2) + " " +
         std::string(1, "ABCD"[pick(rng, 4)]);
}

// Weights nine digits 10 down to 2 and takes 11 minus the remainder. For 943476591 the sum is 299,
// the remainder 2 and the check digit 9, printed as 943 476 5919.
std::string nhsNumber(Rng& rng) {
  for (;;) {
    const std::string s = digits(rng, 9, true);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (10 - i) * (s[static_cast<size_t>(i)] - '0');
    // The result is 1 to 11. 11 is written as 0, while 10 has no single digit and forces a new
    // draw.
    const int check = 11 - sum % 11;
    if (check == 10) continue;
    const std::string n = s + static_cast<char>('0' + (check == 11 ? 0 : check));
    return n.substr(0, 3) + " " + n.substr(3, 3) + " " + n.substr(6);
  }
}

// A number valid under the numbering plan of a region, written internationally.
std::string phone(Rng& rng, const std::string& region) {
  using namespace i18n::phonenumbers;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  struct Plan {
    const char* region;
    const char* prefix;
    int rest;
  };
  // Each plan holds a national prefix without the leading trunk zero and the count of random
  // digits after it. The two must add up to a length the region accepts, or the attempts below are
  // rejected.
  static const std::vector<Plan> plans = {{"NL", "6", 8},  {"DE", "151", 8},  {"FR", "6", 8},  {"ES", "6", 8},
                                          {"SE", "70", 7}, {"GB", "7700", 6}, {"GB", "20", 8}, {"DE", "30", 8},
                                          {"NL", "20", 7}, {"FR", "1", 8}};
  for (int tries = 0; tries < 100; ++tries) {
    std::vector<Plan> mine;
    for (const auto& p : plans)
      if (region == p.region) mine.push_back(p);
    // A region without a plan uses the first entry, so it gets a Dutch number. The reference may
    // point into mine, which lives until the end of this attempt.
    const Plan& plan = mine.empty() ? plans[0] : pick(rng, mine);
    const std::string national = std::string(plan.prefix) + digits(rng, plan.rest);
    PhoneNumber number;
    // The digits carry no country code, so the plan's region tells the parser which numbering plan
    // to apply.
    if (util.Parse(national, plan.region, &number) != PhoneNumberUtil::NO_PARSING_ERROR) continue;
    if (!util.IsValidNumber(number)) continue;
    std::string out;
    // About half the numbers come out in national form, without the country code, so a detector
    // needs the region to recognise them.
    util.Format(number, pick(rng, 2) == 0 ? PhoneNumberUtil::INTERNATIONAL : PhoneNumberUtil::NATIONAL, &out);
    return out;
  }
  // Reached only when 100 attempts gave no valid number. It ends the search with a fixed value
  // whatever the region.
  return "+31 6 12345678";
}

struct Words {
  std::vector<std::string> first, last, domains, towns;
};

const Words& words() {
  static const Words w = {{"jan", "anna", "pieter", "fleur", "lukas", "mila", "claire", "hugo", "lucia", "pablo",
                           "sven", "ingrid", "fenna", "elena", "marco", "sofia"},
                          {"jansen", "devries", "kortman", "mueller", "schneider", "dubois", "lefevre", "garcia",
                           "martinez", "lindqvist", "berg", "smith", "taylor", "vandam", "weber", "moreau"},
                          {"example.org", "meijer-verheij.com", "post-kantoor.nl", "mail.de", "courrier.fr",
                           "correo.es", "brev.se", "firma-schulz.de", "letters.co.uk"},
                          {}};
  return w;
}

// Builds the local part in one of three shapes: jan.jansen, jjansen or jan42.
std::string email(Rng& rng) {
  const auto& w = words();
  std::string local = pick(rng, w.first);
  switch (pick(rng, 3)) {
    case 0:
      local += "." + pick(rng, w.last);
      break;
    case 1:
      // Takes one byte as the initial, which works because the first names are plain ASCII. An
      // accented first letter would be cut in the middle of its UTF-8 sequence.
      local = local.substr(0, 1) + pick(rng, w.last);
      break;
    default:
      local += digits(rng, 2);
      break;
  }
  return local + "@" + pick(rng, w.domains);
}

// The first part is 11 to 110, above the private 10 block and below loopback at 127. The last is 1
// to 254, leaving out 0 and 255.
std::string ipv4(Rng& rng) {
  return std::to_string(11 + pick(rng, 100)) + "." + std::to_string(pick(rng, 256)) + "." +
         std::to_string(pick(rng, 256)) + "." + std::to_string(1 + pick(rng, 254));
}

std::string mac(Rng& rng) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    if (i) s.push_back(':');
    s.push_back(hex[pick(rng, 16)]);
    s.push_back(hex[pick(rng, 16)]);
  }
  return s;
}

// Per language: labels of each kind, prose without personal data, and unlabelled carrier phrases.
struct Language {
  std::string tag;
  // Country code that selects the phone plan, IBAN, national identifier, date order and address
  // form. A code those functions don't know gets British identifiers and no address.
  std::string region;
  std::vector<std::string> prose;
  std::string ibanLabel, cardLabel, emailLabel, phoneLabel, idLabel, birthLabel, addressLabel;
  std::vector<std::string> carriers;  // "{}" is replaced by the value; no label words
};

// The order of entries decides which page gets which language, because generatePages walks the
// list in turn.
const std::vector<Language>& languages() {
  static const std::vector<Language> l = {
      {"en-GB",
       "GB",
       {"The committee reviewed the annual report and agreed to publish it next month.",
        "Please find enclosed the minutes of the meeting held on Tuesday afternoon.",
        "Our records show that the invoice was settled after the second reminder.",
        "The contractor will deliver the remaining materials before the end of the quarter.",
        "We would be grateful if you could confirm receipt of this letter at your convenience."},
       "IBAN",
       "Card number",
       "Email",
       "Telephone",
       "National Insurance number",
       "Date of birth",
       "Address",
       {"Please transfer the amount to {} before Friday.", "You can reach me at {} during office hours.",
        "The details we hold are {} as agreed.", "As discussed, {} was used for the booking."}},
      {"de-DE",
       "DE",
       {"Der Ausschuss hat den Jahresbericht geprüft und die Veröffentlichung beschlossen.",
        "Anbei erhalten Sie das Protokoll der Sitzung vom vergangenen Dienstag.",
        "Die Rechnung wurde nach der zweiten Mahnung vollständig beglichen.",
        "Wir bitten Sie, den Eingang dieses Schreibens kurz zu bestätigen.",
        "Die restlichen Unterlagen folgen mit der nächsten Lieferung."},
       "IBAN",
       "Kartennummer",
       "E-Mail",
       "Telefon",
       "Steuer-ID",
       "Geburtsdatum",
       "Anschrift",
       {"Bitte überweisen Sie den Betrag auf {} bis Freitag.", "Sie erreichen mich unter {} während der Bürozeiten.",
        "Die bei uns hinterlegten Angaben lauten {} wie vereinbart.", "Wie besprochen wurde {} verwendet."}},
      {"fr-FR",
       "FR",
       {"Le comité a examiné le rapport annuel et décidé de le publier le mois prochain.",
        "Veuillez trouver ci-joint le procès-verbal de la réunion de mardi après-midi.",
        "La facture a été réglée après le deuxième rappel envoyé par courrier.",
        "Nous vous serions reconnaissants de bien vouloir accuser réception de ce courrier.",
        "Les documents restants suivront avec la prochaine livraison."},
       "IBAN",
       "Numéro de carte",
       "Courriel",
       "Téléphone",
       "Numéro de sécurité sociale",
       "Date de naissance",
       "Adresse",
       {"Merci de virer le montant sur {} avant vendredi.", "Vous pouvez me joindre au {} aux heures de bureau.",
        "Les données que nous conservons sont {} comme convenu.", "Comme convenu, {} a été utilisé."}},
      {"nl-NL",
       "NL",
       {"De commissie heeft het jaarverslag besproken en besloten het volgende maand te publiceren.",
        "Bijgaand treft u het verslag aan van de vergadering van dinsdagmiddag.",
        "Volgens onze administratie is de factuur na de tweede herinnering voldaan.",
        "Wij verzoeken u vriendelijk de ontvangst van deze brief te bevestigen.",
        "De overige stukken volgen met de volgende levering."},
       "IBAN",
       "Kaartnummer",
       "E-mail",
       "Telefoon",
       "BSN",
       "Geboortedatum",
       "Adres",
       {"Wilt u het bedrag overmaken op {} voor vrijdag.", "U kunt mij bereiken op {} tijdens kantooruren.",
        "De gegevens die wij hebben zijn {} zoals afgesproken.", "Zoals besproken is {} gebruikt."}},
      {"es-ES",
       "ES",
       {"El comité revisó el informe anual y acordó publicarlo el mes próximo.",
        "Adjuntamos el acta de la reunión celebrada el martes por la tarde.",
        "Según nuestros registros la factura se pagó después del segundo aviso.",
        "Le agradeceríamos que confirmara la recepción de esta carta.",
        "Los documentos restantes llegarán con el próximo envío."},
       "IBAN",
       "Número de tarjeta",
       "Correo electrónico",
       "Teléfono",
       "DNI",
       "Fecha de nacimiento",
       "Dirección",
       {"Por favor transfiera el importe a {} antes del viernes.", "Puede localizarme en {} en horario de oficina.",
        "Los datos que tenemos son {} según lo acordado.", "Como se habló, se utilizó {} para la reserva."}},
      {"sv-SE",
       "SE",
       {"Kommittén har granskat årsredovisningen och beslutat att publicera den nästa månad.",
        "Bifogat finner ni protokollet från mötet i tisdags eftermiddag.",
        "Enligt våra uppgifter betalades fakturan efter den andra påminnelsen.",
        "Vi vore tacksamma om ni bekräftar att ni mottagit detta brev.",
        "Resterande handlingar skickas med nästa leverans."},
       "IBAN",
       "Kortnummer",
       "E-post",
       "Telefon",
       "Personnummer",
       "Födelsedatum",
       "Adress",
       {"Vänligen överför beloppet till {} före fredag.", "Ni når mig på {} under kontorstid.",
        "Uppgifterna vi har är {} enligt överenskommelse.", "Som vi sa användes {} för bokningen."}},
  };
  return l;
}

// Replaces the first "{}" only. The carrier must contain one: otherwise find returns npos and
// replace throws std::out_of_range.
std::string fill(const std::string& carrier, const std::string& value) {
  std::string out = carrier;
  out.replace(out.find("{}"), 2, value);
  return out;
}

// The language's own national identifier.
std::pair<std::string, std::string> nationalValue(Rng& rng, const std::string& region) {
  if (region == "NL") return {"nl_bsn", bsn(rng)};
  if (region == "DE") return {"de_steuer_id", steuerID(rng)};
  if (region == "FR") return {"fr_nir", nir(rng)};
  if (region == "ES") return {"es_dni", dni(rng)};
  if (region == "SE") return {"se_personnummer", personnummer(rng)};
  return pick(rng, 2) == 0 ? std::pair<std::string, std::string>{"ni_number", niNumber(rng)}
                           : std::pair<std::string, std::string>{"gb_nhs_number", nhsNumber(rng)};
}

// Days stop at 28, so every month is valid, and years run from 1940 to 2004. Regions without their
// own branch share day/month/year with slashes.
std::string birthDate(Rng& rng, const std::string& region) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string d = two(1 + pick(rng, 28)), m = two(1 + pick(rng, 12)), y = std::to_string(1940 + pick(rng, 65));
  if (region == "DE") return d + "." + m + "." + y;
  if (region == "NL") return d + "-" + m + "-" + y;
  if (region == "SE") return y + "-" + m + "-" + d;
  return d + "/" + m + "/" + y;
}

// A one-line address of the region, or nothing where the address forms do not cover it.
std::string address(Rng& rng, const std::string& region) {
  // Drawn before the region is looked at, so a region without an address form still uses up one
  // draw.
  const std::string n = std::to_string(1 + pick(rng, 240));
  static const std::vector<std::string> nlStreets = {"Keizersgracht", "Prinsengracht", "Dorpsstraat", "Stationsweg",
                                                     "Kerkplein"};
  static const std::vector<std::string> nlTowns = {"Amsterdam", "Utrecht", "Den Haag", "Zwolle", "Groningen"};
  static const std::vector<std::string> deStreets = {"Hauptstraße", "Elena-Schuchhardt-Allee", "Bahnhofstraße",
                                                     "Marktplatz", "Lindenweg"};
  static const std::vector<std::string> deTowns = {"Berlin", "Eichstätt", "Grevesmühlen", "Frankfurt am Main", "Köln"};
  static const std::vector<std::string> frStreets = {"rue de la Paix", "avenue Victor Hugo", "boulevard Saint-Michel",
                                                     "place du Marché"};
  static const std::vector<std::string> frTowns = {"Paris", "Lyon", "Bordeaux", "Aix-en-Provence"};
  static const std::vector<std::string> esStreets = {"Calle de Alcalá", "Avenida de la Constitución", "Calle Mayor"};
  static const std::vector<std::string> esTowns = {"Madrid", "Sevilla", "Valencia"};
  static const std::vector<std::string> gbStreets = {"Wellington Road", "High Street", "Station Road", "Church Lane"};
  static const std::vector<std::string> gbTowns = {"Manchester", "Leeds", "Bristol", "York"};
  if (region == "NL")
    return pick(rng, nlStreets) + " " + n + ", " + digits(rng, 4, true) + " " + letters(rng, 2) + " " +
           pick(rng, nlTowns);
  if (region == "DE") return pick(rng, deStreets) + " " + n + ", " + digits(rng, 5, true) + " " + pick(rng, deTowns);
  if (region == "FR") return n + " " + pick(rng, frStreets) + ", " + digits(rng, 5, true) + " " + pick(rng, frTowns);
  if (region == "ES") return pick(rng, esStreets) + " " + n + ", " + digits(rng, 5, true) + " " + pick(rng, esTowns);
  // Assembles the postcode from one letter, 1 to 20, a digit and two letters, which gives shapes
  // such as M14 6EE.
  if (region == "GB")
    return n + " " + pick(rng, gbStreets) + ", " + pick(rng, gbTowns) + " " + letters(rng, 1) +
           std::to_string(1 + pick(rng, 20)) + " " + std::to_string(pick(rng, 10)) + letters(rng, 2);
  return "";
}

}  // namespace

// Returns one fixed address per country, and the seed only changes the house number, from 1 to
// 180. Some are split over two lines to cover addresses that wrap.
std::vector<AddressSample> addressSamples(uint64_t seed) {
  Rng rng(seed);
  const std::string n = std::to_string(1 + pick(rng, 180));
  auto d = [&](int k) { return digits(rng, k, true); };
  std::vector<AddressSample> out = {
      {"NL", {"Keizersgracht " + n + ", 1015 CJ Amsterdam"}, ""},
      {"BE", {"Rue de la Loi " + n, "1040 Bruxelles"}, ""},
      {"DE", {"Elena-Schuchhardt-Allee " + n + ", 88101 Eichstätt"}, ""},
      {"AT", {"Mariahilfer Straße " + n + ", 1060 Wien"}, ""},
      {"CH", {"Bahnhofstrasse " + n, "8001 Zürich"}, ""},
      {"FR", {n + " rue de la Paix, 75002 Paris"}, ""},
      {"ES", {"Calle de Alcalá " + n + ", 28014 Madrid"}, ""},
      {"IT", {"Via Roma " + n + ", 00184 Roma RM"}, ""},
      {"PT", {"Rua Augusta " + n + ", 1100-048 Lisboa"}, ""},
      {"GB", {n + " Wellington Road, Manchester M14 6EE"}, ""},
      {"IE", {n + " Merrion Square, Dublin 2, D02 XY45"}, ""},
      {"US", {n + " Main Street, Springfield, IL 62701"}, ""},
      {"CA", {n + " Rue Sainte-Catherine", "Montréal QC H3B 1A7"}, ""},
  };
  (void)d;
  // Joins the lines with a newline between them and none at the end, so a one-line address has
  // whole equal to its single line.
  for (auto& a : out) {
    for (size_t i = 0; i < a.lines.size(); ++i) a.whole += (i ? "\n" : "") + a.lines[i];
  }
  return out;
}

// Collects the labels that generatePages can print in front of values, including the two it passes
// as literals. Repeats are kept: "IBAN" occurs once for each language.
const std::vector<std::string>& labelWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w = {"IP", "MAC"};
    for (const auto& l : languages())
      for (const auto* label : {&l.ibanLabel, &l.cardLabel, &l.emailLabel, &l.phoneLabel, &l.idLabel, &l.birthLabel,
                                &l.addressLabel})
        w.push_back(*label);
    return w;
  }();
  return words;
}

// Makes 60 samples, ten per language, each pairing a full name with a line that contains it
// exactly once. With withValues the line also carries a labelled account, phone number or e-mail
// address, which tests names next to other findings.
std::vector<NameSample> nameSamples(uint64_t seed, bool withValues) {
  Rng rng(seed);
  // Given names and surnames of many origins, none of them words of the page languages.
  static const std::vector<std::string> given = {"Tomasz", "Ingrid", "Kwame", "Aoife", "Rafael", "Mirela", "Yusuf",
                                                 "Helga", "Oluwaseun", "Brigitte", "Joaquín", "Fenna", "Dmitri",
                                                 "Saoirse", "Matteo", "Ewa", "Lars", "Amélie", "Priya", "Gunnar"};
  static const std::vector<std::string> family = {
      "Kowalczyk", "Haraldsen", "Mensah",    "Ní Bhriain", "Okonkwo",  "Vasilescu", "Demirci",
      "Brandauer", "Adeyemi",   "Lefebvre",  "Etxeberria", "Wiersma",  "Sokolov",   "Fitzgerald",
      "Bianchini", "Zielińska", "Lindqvist", "Rousseau",   "Raghavan", "Thorsson"};
  static const std::vector<std::vector<std::string>> carriers = {
      {"Yesterday I spoke with {} about the new rota.", "The letter was signed by {} last week.",
       "{} will attend the hearing on Monday.", "We forwarded the complaint to {} as agreed."},
      {"Gestern habe ich mit {} über den Dienstplan gesprochen.", "Der Brief wurde von {} unterschrieben.",
       "{} nimmt am Montag an der Anhörung teil.", "Die Beschwerde ging wie vereinbart an {}."},
      {"Hier, j'ai parlé avec {} du nouveau planning.", "La lettre a été signée par {} la semaine dernière.",
       "{} assistera à l'audience lundi.", "Nous avons transmis la plainte à {} comme convenu."},
      {"Gisteren sprak ik met {} over het nieuwe rooster.", "De brief is vorige week ondertekend door {}.",
       "{} is maandag aanwezig bij de hoorzitting.", "Wij hebben de klacht zoals afgesproken doorgestuurd aan {}."},
      {"Ayer hablé con {} sobre el nuevo horario.", "La carta fue firmada por {} la semana pasada.",
       "{} asistirá a la audiencia el lunes.", "Enviamos la queja a {} según lo acordado."},
      {"Igår talade jag med {} om det nya schemat.", "Brevet undertecknades av {} förra veckan.",
       "{} deltar i förhandlingen på måndag.", "Vi skickade klagomålet till {} som avtalat."}};
  // Lines that also carry a value the pattern detectors find, with its own label: a statement, a
  // contact line, a transfer ("{}" the name, "{V}" the value).
  static const std::vector<std::vector<std::string>> besideValues = {
      {"Payment to {}, account {V}.", "Please call {} on telephone {V} after nine.",
       "Refund sent to {}, IBAN {V}, on Friday.", "Contact {} by e-mail: {V}"},
      {"Zahlung an {}, Konto {V}.", "Bitte rufen Sie {} unter Telefon {V} an.",
       "Erstattung an {}, IBAN {V}, am Freitag.", "Kontakt {} per E-Mail: {V}"},
      {"Paiement à {}, compte {V}.", "Veuillez appeler {} au téléphone {V} après neuf heures.",
       "Remboursement à {}, IBAN {V}, vendredi.", "Contacter {} par courriel : {V}"},
      {"Betaling aan {}, rekening {V}.", "Bel {} op telefoonnummer {V} na negen uur.",
       "Terugbetaling aan {}, IBAN {V}, op vrijdag.", "Contact met {} via e-mail: {V}"},
      {"Pago a {}, cuenta {V}.", "Llame a {} al teléfono {V} después de las nueve.",
       "Reembolso a {}, IBAN {V}, el viernes.", "Contacto con {} por correo electrónico: {V}"},
      {"Betalning till {}, konto {V}.", "Ring {} på telefon {V} efter nio.",
       "Återbetalning till {}, IBAN {V}, på fredag.", "Kontakta {} via e-post: {V}"}};
  // Runs parallel to carriers and besideValues: index l must mean the same language in all three,
  // or a sentence would get a value from another country.
  static const std::vector<std::string> regions = {"GB", "DE", "FR", "NL", "ES", "SE"};
  std::vector<NameSample> out;
  for (int i = 0; i < 60; ++i) {
    const size_t l = static_cast<size_t>(i) % carriers.size();
    const std::string name = pick(rng, given) + " " + pick(rng, family);
    if (!withValues) {
      out.push_back({name, fill(pick(rng, carriers[l]), name)});
      continue;
    }
    // The index picks both the sentence and the kind of value, so each language must keep the same
    // order: account, telephone, IBAN, e-mail. Indexes 0 and 2 both take an IBAN.
    const size_t which = static_cast<size_t>(pick(rng, 4));
    const std::string& region = regions[l];
    const std::string value = which == 1   ? phone(rng, region)
                              : which == 3 ? email(rng)
                                           : iban(rng, region);
    // The name goes in first. The search for "{}" does not match "{V}", so the second placeholder
    // stays for the next step.
    std::string line = fill(besideValues[l][which], name);
    line.replace(line.find("{V}"), 3, value);
    out.push_back({name, line});
  }
  return out;
}

// Lists the tags in the order in which generatePages cycles through them.
const std::vector<std::string>& pageLanguages() {
  static const std::vector<std::string> tags = [] {
    std::vector<std::string> t;
    for (const auto& l : languages()) t.push_back(l.tag);
    return t;
  }();
  return tags;
}

// Gives page p the language at p modulo the number of languages, so page 7 of six languages is
// German. A count of zero or less returns no pages.
std::vector<Page> generatePages(uint64_t seed, int count) {
  Rng rng(seed);
  std::vector<Page> pages;
  static const std::vector<std::string> ibanCountries = {"NL", "DE", "BE", "FR", "ES", "SE", "GB"};
  for (int p = 0; p < count; ++p) {
    const Language& lang = languages()[static_cast<size_t>(p) % languages().size()];
    Page page;
    page.language = lang.tag;
    auto prose = [&] { page.lines.push_back(pick(rng, lang.prose)); };
    // Writes the line and records the value in the same call, so labels follow the order of the
    // lines and hold the value exactly as printed. validated is simply stored, and is false for
    // phone numbers, birth dates and addresses.
    auto add = [&](const std::string& category, const std::string& value, const std::string& label, bool validated,
                   bool labelled) {
      if (labelled)
        page.lines.push_back(label + ": " + value);
      else
        page.lines.push_back(fill(pick(rng, lang.carriers), value));
      page.labels.push_back({category, value, labelled, validated});
    };
    // The limit is drawn again on each pass, so a page opens with two to four prose lines, not
    // evenly spread: two come up in a third of cases and four in two ninths.
    for (int k = 0; k < 2 + pick(rng, 3); ++k) prose();
    // Drawn once before the loop, unlike the prose limits, so the page makes exactly three to six
    // attempts at a value.
    const int values = 3 + pick(rng, 4);
    for (int v = 0; v < values; ++v) {
      // Drawn for each value, even for the kinds below that fix their own setting, so the sequence
      // of draws does not depend on the kind.
      const bool labelled = pick(rng, 2) == 0;
      switch (pick(rng, 9)) {
        case 0:
          // About one IBAN in three comes from the wider country list, which adds Belgium and can
          // also return the page's own country.
          add("iban", iban(rng, pick(rng, 3) == 0 ? pick(rng, ibanCountries) : lang.region), lang.ibanLabel, true,
              labelled);
          break;
        case 1:
          add("credit_card", card(rng), lang.cardLabel, true, labelled);
          break;
        case 2:
          add("email_address", email(rng), lang.emailLabel, true, labelled);
          break;
        case 3:
          add("phone_number", phone(rng, lang.region), lang.phoneLabel, false, labelled);
          break;
        case 4: {
          auto [category, value] = nationalValue(rng, lang.region);
          add(category, value, lang.idLabel, true, labelled);
          break;
        }
        case 5:
          // Always placed in a carrier sentence, so the label passed here is not printed. The same
          // holds for the MAC address.
          add("ipv4_address", ipv4(rng), "IP", true, false);
          break;
        case 6:
          add("mac_address", mac(rng), "MAC", true, false);
          break;
        case 7:
          // Always labelled, since without its label the line would hold just a date with nothing
          // to mark it as a birth date.
          add("date_of_birth", birthDate(rng, lang.region), lang.birthLabel, false, true);
          break;
        default: {
          const std::string a = address(rng, lang.region);
          // Swedish pages get an empty address and add nothing here, so they can end up with fewer
          // values than attempts.
          if (!a.empty()) add("postal_address", a, lang.addressLabel, false, labelled);
          break;
        }
      }
      if (pick(rng, 2) == 0) prose();
    }
    // As with the opening prose, the limit is redrawn on each pass. The page closes with one to
    // three lines, so a value is never the last line.
    for (int k = 0; k < 1 + pick(rng, 3); ++k) prose();
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace detecteval
