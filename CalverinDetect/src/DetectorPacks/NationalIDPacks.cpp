/*
 * Builds the national identifier packs, one per country, each tying a region code to one or more
 * patterns. A pattern picks out text of the right shape, and its validator then tests the digits,
 * by a function here or one from NationalIDCheck. Keywords, two scores, an optional tier and a
 * flag travel with each pattern. The packs are made on the first call of all() and shared from
 * then on; PackRegistry copies them into its own list and selects among them by region.
 */
#include "calverin/detect/DetectorPacks/DetectorPack.h"
#include "calverin/detect/DetectorPacks/NationalIDCheck.h"

namespace calverin::detect::NationalIDPacks {
namespace {

namespace C = NationalIDCheck;
using T = DetectionTier;
using P = PIICategory;
// Names for the last argument of spec(), which would otherwise be a bare true or false at the end
// of a long positional list.
constexpr bool anywhere = true;
constexpr bool notAnywhere = false;

// The arguments are positional, and minimum and contextless stand side by side: two plain numbers
// given in the wrong order still compile. A contextless of std::nullopt is not the same as 0.0; it
// passes on that there is no such value.
PatternSpec spec(std::string id, P category, std::string pattern, PatternSpec::Validator validate,
                 std::vector<std::string> keywords, double minimum, std::optional<double> contextless,
                 std::optional<DetectionTier> tier, bool firesAnywhere) {
  // Every national expression runs over the script-mapped text.
  return PatternSpec(std::move(id), category, std::move(pattern), true, std::move(validate), std::move(keywords),
                     minimum, contextless, tier, firesAnywhere);
}

// Each pack gets the same name, so the region code is what tells one country's pack from
// another's.
DetectorPack pack(std::string region, std::vector<PatternSpec> patterns) {
  return DetectorPack{"NationalIDPack", {std::move(region)}, std::move(patterns)};
}

// The pattern admits any nine digits, so the Luhn sum does the real filtering. For 123456782 the
// sum is 1+4+3+8+5+3+7+7+2 = 40, a multiple of ten, and it passes.
bool israel(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 9 && C::luhn(d);
}

// The digits are read as day, month, year. The fixed year 2000 is a leap year, so 290200-1234
// passes as 29 February whatever century is meant, while 310200-1234 fails. No checksum is
// computed here.
bool denmark(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 10 && C::isDate(2000, 10 * d[2] + d[3], 10 * d[0] + d[1]);
}

// The first digit must be 1 or 2, as in the pattern, and the Luhn sum must hold over all ten
// digits.
bool saudiArabia(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 10 && (d[0] == 1 || d[0] == 2) && C::luhn(d);
}

// There is no checksum to test, only the three leading digits read as a number from 1 to 96: 001
// gives 1 and passes, 000 and 097 fail. With so weak a test, the pack entry for this check carries
// no contextless value.
bool vietnam(std::string_view text) {
  const auto d = C::digits(text);
  if (d.size() != 12) return false;
  const int province = 100 * d[0] + 10 * d[1] + d[2];
  return province >= 1 && province <= 96;
}

// The Verhoeff check works on the whole number including its last digit. A leading 0 or 1 is
// refused here as well as in the pattern, so the two must be changed together.
bool india(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 12 && d[0] >= 2 && C::verhoeff(d);
}

// The Luhn sum alone is not enough: 046 454 286 sums to 50 and would pass, but is refused for its
// leading 0. The pattern leaves out 0 and 8 in the same way.
bool canadaSIN(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 9 && d[0] != 0 && d[0] != 8 && C::luhn(d);
}

// The pattern may take in two letters after the number. They are not part of the count: exactly
// ten digits must remain, and the Luhn sum runs over those.
bool ontarioHealth(std::string_view text) {
  const auto d = C::digits(text);
  return d.size() == 10 && C::luhn(d);
}

std::vector<DetectorPack> build() {
  // Shared by the dotted and the bare form of the register number, so a label added here serves
  // both. The enterprise number has a list of its own.
  const std::vector<std::string> belgianKeywords = {"rijksregisternummer",
                                                    "rijksregister",
                                                    "registre national",
                                                    "numéro national",
                                                    "nationaal nummer",
                                                    "identificatienummer",
                                                    "nn",
                                                    "bis-nummer",
                                                    "bisnummer",
                                                    "numéro bis"};
  // Shared by the hyphenated and the bare Thai pattern.
  const std::vector<std::string> thaiKeywords = {"เลขประจำตัวประชาชน", "บัตรประชาชน"};

  std::vector<DetectorPack> packs;
  // Nine bare digits are also what the Dutch, American routing and several other patterns accept,
  // so a text can match in more than one active pack.
  packs.push_back(
      pack("IL", {spec("il.teudat_zehut", P::ilNationalID, R"(\b\d{9}\b)", israel,
                       {"ת.ז", "תעודת זהות", "מספר זהות", "teudat zehut"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // Both forms report the same category and share one validator, which therefore has to cope with
  // a leading X, Y or Z as well as with a number that starts with a digit.
  packs.push_back(pack("ES", {spec("es.dni", P::esDNI, R"(\b\d{8}-?[A-Za-z]\b)", C::spain,
                                   {"dni", "documento nacional"}, 1.0, 1.0, std::nullopt, anywhere),
                              spec("es.nie", P::esDNI, R"(\b[XYZxyz]-?\d{7}-?[A-Za-z]\b)", C::spain, {"nie"}, 1.0, 1.0,
                                   std::nullopt, anywhere)}));
  // Where digits are expected the pattern also takes the letters L, M, N, P, Q, R, S, T, U and V,
  // which replace digits when two people would otherwise get the same code. The month is one of
  // twelve letters.
  packs.push_back(pack(
      "IT",
      {spec(
          "it.codice_fiscale", P::itCodiceFiscale,
          R"(\b[A-Za-z]{6}[0-9LMNPQRSTUVlmnpqrstuv]{2}[ABCDEHLMPRSTabcdehlmprst][0-9LMNPQRSTUVlmnpqrstuv]{2}[A-Za-z][0-9LMNPQRSTUVlmnpqrstuv]{3}[A-Za-z]\b)",
          C::italy, {"codice fiscale"}, 1.0, 1.0, std::nullopt, anywhere)}));
  // The month may be 01 to 12 or 20 to 99, so 00 and 13 to 19 never reach the validator. The
  // department may be 2A or 2B, so the validator gets letters as well as digits.
  packs.push_back(pack(
      "FR",
      {spec("fr.nir", P::frNIR,
            R"(\b[1-478] ?\d{2} ?(?:0[1-9]|1[0-2]|[2-9]\d) ?(?:\d{2}|2[ABab]) ?\d{3} ?\d{3} ?\d{2}\b)", C::france,
            {"sécurité sociale", "securite sociale", "numéro de sécu", "insee"}, 1.0, 1.0, std::nullopt, anywhere)}));
  // Two digits and three groups of three make eleven, with the first one never 0. The space before
  // each group is optional on its own.
  packs.push_back(pack("DE", {spec("de.steuer_id", P::deSteuerID, R"(\b[1-9]\d(?: ?\d{3}){3}\b)", C::germany,
                                   {"steuer-id", "steuerid", "steueridentifikationsnummer", "idnr"}, 1.0, 1.0,
                                   std::nullopt, notAnywhere)}));
  // The number is printed whole, or in groups of four, two and three digits joined by full stops,
  // spaces or hyphens ("1234.56.782", "0119 58 492").
  packs.push_back(
      pack("NL",
           {spec("nl.bsn", P::nlBSN, R"(\b\d{9}\b|\b\d{4}\.\d{2}\.\d{3}\b|\b\d{4} \d{2} \d{3}\b|\b\d{4}-\d{2}-\d{3}\b)",
                 C::netherlands, {"bsn", "burgerservicenummer", "sofinummer"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // The pattern is any eleven digits, the same as the bare Brazilian and Belgian ones; the
  // validator has to tell them apart.
  packs.push_back(pack("PL", {spec("pl.pesel", P::plPESEL, R"(\b\d{11}\b)", C::poland, {"pesel"}, 0.7, 0.7,
                                   std::nullopt, notAnywhere)}));
  // The separator is required, so ten digits in a row do not match. The century is optional:
  // 850101-1234 and 19850101-1234 both have the right shape.
  packs.push_back(pack("SE", {spec("se.personnummer", P::sePersonnummer, R"(\b(?:19|20)?\d{6}[-+]\d{4}\b)", C::sweden,
                                   {"personnummer", "samordningsnummer"}, 1.0, 1.0, std::nullopt, anywhere)}));
  // The hyphen is required by the pattern; the date is the only thing denmark() tests beyond that.
  packs.push_back(pack("DK", {spec("dk.cpr", P::dkCPR, R"(\b\d{6}-\d{4}\b)", denmark, {"cpr", "cpr-nr", "personnummer"},
                                   0.7, 0.7, std::nullopt, notAnywhere)}));
  // One space may stand after the six date digits, and nowhere else.
  packs.push_back(pack("NO", {spec("no.fodselsnummer", P::noFodselsnummer, R"(\b\d{6} ?\d{5}\b)", C::norway,
                                   {"fødselsnummer", "fodselsnummer", "personnummer", "d-nummer"}, 1.0, 1.0,
                                   std::nullopt, notAnywhere)}));
  // The same number in two written forms. The punctuated one is distinctive, so it has the higher
  // minimum, a fixed tier and may fire anywhere; eleven bare digits get none of these. Both go
  // through the same validator.
  packs.push_back(pack(
      "BR", {spec("br.cpf", P::brCPF, R"(\b\d{3}\.\d{3}\.\d{3}-\d{2}\b)", C::brazil, {"cpf"}, 1.0, 1.0,
                  T::deterministic, anywhere),
             spec("br.cpf_bare", P::brCPF, R"(\b\d{11}\b)", C::brazil, {"cpf"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  packs.push_back(
      pack("TR", {spec("tr.tc_kimlik", P::trTCKimlik, R"(\b[1-9]\d{10}\b)", C::turkey,
                       {"tc kimlik", "t.c. kimlik", "kimlik no", "tckn"}, 1.0, 1.0, std::nullopt, notAnywhere)}));
  // Thirteen digits with no leading 0, a shape that overlaps the bare Thai number when the first
  // digit is 1 to 8.
  packs.push_back(pack("RO", {spec("ro.cnp", P::roCNP, R"(\b[1-9]\d{12}\b)", C::romania,
                                   {"cnp", "cod numeric personal"}, 1.0, 1.0, std::nullopt, notAnywhere)}));
  // The slash is part of the pattern, so ten digits written without it are not considered.
  packs.push_back(pack("CZ", {spec("cz.rodne_cislo", P::czRodneCislo, R"(\b\d{6}/\d{4}\b)", C::czechia,
                                   {"rodné číslo", "rodne cislo"}, 0.7, 0.7, std::nullopt, anywhere)}));
  // The second pattern takes ten or twelve digits but not eleven: after ten digits the optional
  // pair must be there in full or the word must end.
  packs.push_back(pack("RU", {spec("ru.snils", P::ruSNILS, R"(\b\d{3}-\d{3}-\d{3}[ -]\d{2}\b)", C::russiaSNILS,
                                   {"снилс", "snils"}, 1.0, 1.0, std::nullopt, anywhere),
                              spec("ru.inn", P::ruINN, R"(\b\d{10}(?:\d{2})?\b)", C::russiaINN, {"инн", "inn"}, 0.7,
                                   0.7, std::nullopt, notAnywhere)}));
  // The digit after the hyphen is limited to 1 to 8 before the validator is called.
  packs.push_back(pack("KR", {spec("kr.rrn", P::krRRN, R"(\b\d{6}-[1-8]\d{6}\b)", C::korea, {"주민등록번호", "rrn"},
                                   0.7, 0.7, std::nullopt, anywhere)}));
  packs.push_back(pack("JP", {spec("jp.my_number", P::jpMyNumber, R"(\b\d{4} ?\d{4} ?\d{4}\b)", C::japan,
                                   {"マイナンバー", "個人番号"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // Both patterns want thirteen digits starting with 1 to 8. The hyphenated one, grouped
  // 1-4-5-2-1, may fire anywhere; the bare one may not.
  packs.push_back(pack("TH", {spec("th.national_id", P::thNationalID, R"(\b[1-8]-\d{4}-\d{5}-\d{2}-\d\b)", C::thailand,
                                   thaiKeywords, 0.7, 0.7, std::nullopt, anywhere),
                              spec("th.national_id_bare", P::thNationalID, R"(\b[1-8]\d{12}\b)", C::thailand,
                                   thaiKeywords, 0.7, 0.7, std::nullopt, notAnywhere)}));
  packs.push_back(
      pack("SA", {spec("sa.national_id", P::saNationalID, R"(\b[12]\d{9}\b)", saudiArabia,
                       {"رقم الهوية", "الهوية الوطنية", "الإقامة", "iqama"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  packs.push_back(pack("ID", {spec("id.nik", P::idNIK, R"(\b\d{16}\b)", C::indonesia, {"nik", "no. ktp", "ktp"}, 0.7,
                                   0.7, std::nullopt, notAnywhere)}));
  // The leading 0 in the pattern goes with the limit of 96 in vietnam(), since a first digit of 1
  // would already give 100 or more.
  packs.push_back(
      pack("VN", {spec("vn.cccd", P::vnCCCD, R"(\b0\d{11}\b)", vietnam, {"cccd", "căn cước", "số định danh"}, 0.7,
                       std::nullopt, std::nullopt, notAnywhere)}));
  packs.push_back(pack("IN", {spec("in.aadhaar", P::inAadhaar, R"(\b[2-9]\d{3} ?\d{4} ?\d{4}\b)", india,
                                   {"aadhaar", "आधार"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // The dotted register number may fire anywhere, while its bare form is set to the fuzzy tier
  // with a lower minimum. The enterprise number is ten digits starting with 0 or 1, with or
  // without a BE prefix, so its validator must accept the prefix too.
  packs.push_back(
      pack("BE", {spec("be.rijksregisternummer", P::beRijksregisternummer, R"(\b\d{2}\.\d{2}\.\d{2}-\d{3}\.\d{2}\b)",
                       C::belgium, belgianKeywords, 1.0, 1.0, std::nullopt, anywhere),
                  spec("be.rijksregisternummer_bare", P::beRijksregisternummer, R"(\b\d{11}\b)", C::belgium,
                       belgianKeywords, 0.7, 0.7, T::fuzzy, notAnywhere),
                  spec("be.enterprise_number", P::beEnterpriseNumber,
                       R"(\b(?:BE ?)?[01]\d{3}\.\d{3}\.\d{3}\b|\b(?:BE ?)?[01]\d{9}\b)", C::belgiumEnterprise,
                       {"ondernemingsnummer", "kbo", "kbo-nummer", "bce", "numéro d'entreprise", "btw", "btw-nummer",
                        "tva", "n° tva", "enterprise number", "vat"},
                       0.7, 0.7, std::nullopt, notAnywhere)}));
  // Thirteen digits whose first four are a year from 1900 to 2099. Each separator is optional on
  // its own, and a hyphen is allowed only before the group of three.
  packs.push_back(pack(
      "LU", {spec("lu.matricule", P::luMatricule, R"(\b(?:19|20)\d{2}[ .]?\d{2}[ .]?\d{2}[ .\-]?\d{3}[ .]?\d{2}\b)",
                  C::luxembourg, {"matricule", "numéro d'identification", "identifiant national"}, 1.0, 1.0,
                  std::nullopt, notAnywhere)}));
  packs.push_back(pack("IE", {spec("ie.ppsn", P::iePPSN, R"(\b\d{7}[A-Za-z][A-Za-z]?\b)", C::ireland,
                                   {"ppsn", "pps no", "pps number"}, 1.0, 1.0, std::nullopt, anywhere)}));
  // An SIN and an OHIP number differ in length, nine digits against ten, so the word boundaries
  // keep one from matching inside the other when written without separators.
  packs.push_back(
      pack("CA", {spec("ca.sin", P::caSIN, R"(\b[1-79]\d{2}[ -]?\d{3}[ -]?\d{3}\b)", canadaSIN,
                       {"sin", "social insurance", "nas", "assurance sociale"}, 0.7, 0.7, std::nullopt, notAnywhere),
                  spec("ca.ramq", P::caRAMQ, R"(\b[A-Z]{4} ?\d{4} ?\d{4}\b)", C::quebecRAMQ,
                       {"ramq", "assurance maladie", "assurance-maladie", "health insurance"}, 0.7, 0.7, std::nullopt,
                       notAnywhere),
                  spec("ca.ohip", P::caOHIP, R"(\b\d{4}[ -]?\d{3}[ -]?\d{3}(?:[ -]?[A-Z]{2})?\b)", ontarioHealth,
                       {"ohip", "health card", "health number", "carte santé"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // The letter classes leave out B, I, L, O, S and Z. The routing number is any nine digits that
  // satisfy its validator, and unlike the first pattern it has no contextless value.
  packs.push_back(pack(
      "US",
      {spec(
           "us.mbi", P::usMBI,
           R"(\b[1-9][AC-HJKMNP-RT-Y][AC-HJKMNP-RT-Y0-9]\d-?[AC-HJKMNP-RT-Y][AC-HJKMNP-RT-Y0-9]\d-?[AC-HJKMNP-RT-Y]{2}\d{2}\b)",
           C::unitedStatesMBI, {"mbi", "medicare beneficiary identifier", "medicare number", "medicare id", "medicare"},
           0.7, 0.7, std::nullopt, notAnywhere),
       spec("us.routing_number", P::usRoutingNumber, R"(\b\d{9}\b)", C::abaRouting,
            {"routing number", "routing", "aba", "rtn", "routing transit number"}, 0.7, std::nullopt, std::nullopt,
            notAnywhere)}));
  // The lookbehind in the last pattern stops it from matching the tail of a spaced ABN: in "51 824
  // 753 556" the nine digits from 824 on follow "1 " and are skipped.
  packs.push_back(
      pack("AU", {spec("au.tfn", P::auTFN, R"(\b\d{3}[ -]?\d{3}[ -]?\d{3}\b)", C::australiaTFN,
                       {"tfn", "tax file number"}, 0.7, 0.7, std::nullopt, notAnywhere),
                  spec("au.medicare", P::auMedicare, R"(\b[2-6]\d{3}[ -]?\d{5}[ -]?\d(?:[ -]?\d)?\b)",
                       C::australiaMedicare, {"medicare"}, 0.7, 0.7, std::nullopt, notAnywhere),
                  spec("au.abn", P::auABN, R"(\b\d{2} ?\d{3} ?\d{3} ?\d{3}\b)", C::australiaABN,
                       {"abn", "australian business number"}, 0.7, 0.7, std::nullopt, notAnywhere),
                  spec("au.acn", P::auACN, R"((?<!\d )\b\d{3} ?\d{3} ?\d{3}\b)", C::australiaACN,
                       {"acn", "australian company number"}, 0.7, std::nullopt, std::nullopt, notAnywhere)}));
  packs.push_back(
      pack("NZ", {spec("nz.ird", P::nzIRD, R"(\b\d{2,3}-\d{3}-\d{3}\b|\b\d{8,9}\b)", C::newZealand,
                       {"ird", "ird number"}, 0.7, 0.7, std::nullopt, notAnywhere),
                  spec("nz.nhi", P::nzNHI, R"(\b[A-HJ-NP-Z]{3}\d{2}(?:\d{2}|[A-HJ-NP-Z]{2})\b)", C::newZealandNHI,
                       {"nhi", "nhi number", "national health index"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  // Spaces and hyphens cannot be mixed: "943 476 5919" and "943-476-5919" match, "943-476 5919"
  // does not. The last digit may also stand apart, as in "943 476 591 9".
  packs.push_back(
      pack("GB", {spec("gb.nhs_number", P::gbNHSNumber, R"(\b\d{3}(?: ?\d{3} ?(?:\d{4}|\d{3} \d)|-\d{3}-\d{4})\b)",
                       C::unitedKingdomNHS, {"nhs number", "nhs no", "nhs"}, 0.7, 0.7, std::nullopt, notAnywhere)}));
  return packs;
}

}  // namespace

// The static is built on the first call, which C++ makes thread-safe, and the reference stays
// valid until the program ends.
const std::vector<DetectorPack>& all() {
  static const std::vector<DetectorPack> packs = build();
  return packs;
}

}  // namespace calverin::detect::NationalIDPacks
