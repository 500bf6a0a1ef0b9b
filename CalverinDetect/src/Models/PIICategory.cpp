/*
 * Holds the fixed facts about each category in one compile-time table and answers lookups from it.
 * The table's order equals the enumerator values, which lets a category serve directly as an
 * index; static assertions stop the build when the two drift apart. Going from a raw string back
 * to a category scans the same table. National identifiers have a second, shorter table, which is
 * spread out on first use into one optional entry per category. Nothing here changes after it is
 * built, so lookups need no locking.
 */
#include <calverin/detect/Models/PIICategory.h>

#include <array>
#include <utility>

namespace calverin::detect {
namespace {

// One category's names and default tier. The text fields are views of string literals, which live
// as long as the program, so rows can be built at compile time and views of them handed out
// freely.
struct CategoryRow {
  PIICategory category;
  // Spelled like the enumerator. It also ends the localization key, so changing it here changes
  // the key under which a translation is looked up.
  std::string_view caseName;
  // The string that piiCategoryFromRaw turns back into a category. It is written out because it
  // does not follow from caseName by one rule: awsAccessKeyID gives aws_access_key_id, but
  // openAIKey gives openai_key. It has to be unique, since the reverse lookup stops at the first
  // match.
  std::string_view rawValue;
  // The tier a finding of this category gets when it carries no override of its own;
  // DetectionResult::tier falls back to this value.
  DetectionTier tier;
  // English wording for people. Some entries hold letters beyond ASCII, such as "Rodné číslo
  // (Czechia)", so the view's size is a number of bytes and not of characters.
  std::string_view displayName;
};

// One row per category, in declaration order.
constexpr std::array<CategoryRow, piiCategoryCount> kCategories{{
    {PIICategory::awsAccessKeyID, "awsAccessKeyID", "aws_access_key_id", DetectionTier::deterministic,
     "AWS Access Key ID"},
    {PIICategory::awsSecretAccessKey, "awsSecretAccessKey", "aws_secret_access_key", DetectionTier::deterministic,
     "AWS Secret Key"},
    {PIICategory::openAIKey, "openAIKey", "openai_key", DetectionTier::deterministic, "OpenAI API Key"},
    {PIICategory::anthropicKey, "anthropicKey", "anthropic_key", DetectionTier::deterministic, "Anthropic API Key"},
    {PIICategory::githubPAT, "githubPAT", "github_pat", DetectionTier::deterministic, "GitHub Token"},
    {PIICategory::githubAppToken, "githubAppToken", "github_app_token", DetectionTier::deterministic,
     "GitHub App Token"},
    {PIICategory::stripeSecretKey, "stripeSecretKey", "stripe_secret_key", DetectionTier::deterministic,
     "Stripe Secret Key"},
    {PIICategory::stripePublishableKey, "stripePublishableKey", "stripe_publishable_key", DetectionTier::deterministic,
     "Stripe Publishable Key"},
    {PIICategory::stripeTestKey, "stripeTestKey", "stripe_test_key", DetectionTier::fuzzy, "Stripe Test Key"},
    {PIICategory::slackToken, "slackToken", "slack_token", DetectionTier::deterministic, "Slack Token"},
    {PIICategory::slackWebhook, "slackWebhook", "slack_webhook", DetectionTier::deterministic, "Slack Webhook"},
    {PIICategory::jwtToken, "jwtToken", "jwt_token", DetectionTier::deterministic, "JWT Token"},
    {PIICategory::googleAPIKey, "googleAPIKey", "google_api_key", DetectionTier::deterministic, "Google API Key"},
    {PIICategory::twilioSID, "twilioSID", "twilio_sid", DetectionTier::deterministic, "Twilio SID"},
    {PIICategory::twilioAuthToken, "twilioAuthToken", "twilio_auth_token", DetectionTier::deterministic,
     "Twilio Auth Token"},
    {PIICategory::sendgridKey, "sendgridKey", "sendgrid_key", DetectionTier::deterministic, "SendGrid Key"},
    {PIICategory::herokuAPIKey, "herokuAPIKey", "heroku_api_key", DetectionTier::deterministic, "Heroku API Key"},
    {PIICategory::shopifyToken, "shopifyToken", "shopify_token", DetectionTier::deterministic, "Shopify Token"},
    {PIICategory::npmToken, "npmToken", "npm_token", DetectionTier::deterministic, "npm Token"},
    {PIICategory::pypiToken, "pypiToken", "pypi_token", DetectionTier::deterministic, "PyPI Token"},
    {PIICategory::genericHighEntropySecret, "genericHighEntropySecret", "generic_high_entropy_secret",
     DetectionTier::deterministic, "High-entropy secret"},
    {PIICategory::envCredential, "envCredential", "env_credential", DetectionTier::fuzzy, "Env credential"},
    {PIICategory::creditCard, "creditCard", "credit_card", DetectionTier::deterministic, "Credit Card"},
    {PIICategory::cardExpiry, "cardExpiry", "card_expiry", DetectionTier::deterministic, "Card Expiry"},
    {PIICategory::iban, "iban", "iban", DetectionTier::deterministic, "IBAN"},
    {PIICategory::emailAddress, "emailAddress", "email_address", DetectionTier::deterministic, "Email Address"},
    {PIICategory::phoneNumber, "phoneNumber", "phone_number", DetectionTier::deterministic, "Phone Number"},
    {PIICategory::ipv4Address, "ipv4Address", "ipv4_address", DetectionTier::deterministic, "IPv4 Address"},
    {PIICategory::ipv6Address, "ipv6Address", "ipv6_address", DetectionTier::deterministic, "IPv6 Address"},
    {PIICategory::macAddress, "macAddress", "mac_address", DetectionTier::deterministic, "MAC Address"},
    {PIICategory::postalAddress, "postalAddress", "postal_address", DetectionTier::deterministic, "Postal Address"},
    {PIICategory::face, "face", "face", DetectionTier::deterministic, "Face"},
    {PIICategory::qrCode, "qrCode", "qr_code", DetectionTier::deterministic, "QR Code"},
    {PIICategory::barcode, "barcode", "barcode", DetectionTier::deterministic, "Barcode"},
    {PIICategory::niNumber, "niNumber", "ni_number", DetectionTier::deterministic, "NI Number"},
    {PIICategory::ssn, "ssn", "ssn", DetectionTier::deterministic, "Social Security Number"},
    {PIICategory::sortCode, "sortCode", "sort_code", DetectionTier::deterministic, "Sort Code"},
    {PIICategory::licensePlateUK, "licensePlateUK", "license_plate_uk", DetectionTier::deterministic, "Licence Plate"},
    {PIICategory::licensePlateNL, "licensePlateNL", "license_plate_nl", DetectionTier::deterministic,
     "Licence Plate (Netherlands)"},
    {PIICategory::licensePlateFR, "licensePlateFR", "license_plate_fr", DetectionTier::deterministic,
     "Licence Plate (France)"},
    {PIICategory::licensePlateBE, "licensePlateBE", "license_plate_be", DetectionTier::deterministic,
     "Licence Plate (Belgium)"},
    {PIICategory::vin, "vin", "vin", DetectionTier::deterministic, "VIN"},
    {PIICategory::imei, "imei", "imei", DetectionTier::fuzzy, "IMEI"},
    {PIICategory::itin, "itin", "itin", DetectionTier::deterministic, "ITIN"},
    {PIICategory::idNumber, "idNumber", "id_number", DetectionTier::deterministic, "ID Number"},
    {PIICategory::twNationalID, "twNationalID", "tw_national_id", DetectionTier::deterministic, "Taiwan National ID"},
    {PIICategory::hkID, "hkID", "hk_id", DetectionTier::deterministic, "Hong Kong ID"},
    {PIICategory::cnResidentID, "cnResidentID", "cn_resident_id", DetectionTier::deterministic, "China Resident ID"},
    {PIICategory::twARC, "twARC", "tw_arc", DetectionTier::fuzzy, "Taiwan ARC"},
    {PIICategory::myNRIC, "myNRIC", "my_nric", DetectionTier::fuzzy, "Malaysian NRIC"},
    {PIICategory::egNationalID, "egNationalID", "eg_national_id", DetectionTier::fuzzy, "Egyptian National ID"},
    {PIICategory::ilNationalID, "ilNationalID", "il_national_id", DetectionTier::fuzzy, "Teudat Zehut (Israel)"},
    {PIICategory::esDNI, "esDNI", "es_dni", DetectionTier::deterministic, "DNI/NIE (Spain)"},
    {PIICategory::itCodiceFiscale, "itCodiceFiscale", "it_codice_fiscale", DetectionTier::deterministic,
     "Codice Fiscale (Italy)"},
    {PIICategory::frNIR, "frNIR", "fr_nir", DetectionTier::deterministic, "NIR (France)"},
    {PIICategory::deSteuerID, "deSteuerID", "de_steuer_id", DetectionTier::deterministic, "Steuer-ID (Germany)"},
    {PIICategory::nlBSN, "nlBSN", "nl_bsn", DetectionTier::fuzzy, "BSN (Netherlands)"},
    {PIICategory::plPESEL, "plPESEL", "pl_pesel", DetectionTier::fuzzy, "PESEL (Poland)"},
    {PIICategory::sePersonnummer, "sePersonnummer", "se_personnummer", DetectionTier::deterministic,
     "Personnummer (Sweden)"},
    {PIICategory::dkCPR, "dkCPR", "dk_cpr", DetectionTier::fuzzy, "CPR (Denmark)"},
    {PIICategory::noFodselsnummer, "noFodselsnummer", "no_fodselsnummer", DetectionTier::deterministic,
     "Fødselsnummer (Norway)"},
    {PIICategory::brCPF, "brCPF", "br_cpf", DetectionTier::fuzzy, "CPF (Brazil)"},
    {PIICategory::trTCKimlik, "trTCKimlik", "tr_tc_kimlik", DetectionTier::deterministic, "TC Kimlik (Türkiye)"},
    {PIICategory::roCNP, "roCNP", "ro_cnp", DetectionTier::deterministic, "CNP (Romania)"},
    {PIICategory::czRodneCislo, "czRodneCislo", "cz_rodne_cislo", DetectionTier::fuzzy, "Rodné číslo (Czechia)"},
    {PIICategory::ruSNILS, "ruSNILS", "ru_snils", DetectionTier::deterministic, "SNILS (Russia)"},
    {PIICategory::ruINN, "ruINN", "ru_inn", DetectionTier::fuzzy, "INN (Russia)"},
    {PIICategory::krRRN, "krRRN", "kr_rrn", DetectionTier::fuzzy, "RRN (South Korea)"},
    {PIICategory::jpMyNumber, "jpMyNumber", "jp_my_number", DetectionTier::fuzzy, "My Number (Japan)"},
    {PIICategory::thNationalID, "thNationalID", "th_national_id", DetectionTier::fuzzy, "National ID (Thailand)"},
    {PIICategory::saNationalID, "saNationalID", "sa_national_id", DetectionTier::fuzzy, "National ID (Saudi Arabia)"},
    {PIICategory::idNIK, "idNIK", "id_nik", DetectionTier::fuzzy, "NIK (Indonesia)"},
    {PIICategory::vnCCCD, "vnCCCD", "vn_cccd", DetectionTier::fuzzy, "CCCD (Vietnam)"},
    {PIICategory::inAadhaar, "inAadhaar", "in_aadhaar", DetectionTier::fuzzy, "Aadhaar (India)"},
    {PIICategory::beRijksregisternummer, "beRijksregisternummer", "be_rijksregisternummer",
     DetectionTier::deterministic, "National Register Number (Belgium)"},
    {PIICategory::iePPSN, "iePPSN", "ie_ppsn", DetectionTier::deterministic, "PPS Number (Ireland)"},
    {PIICategory::caSIN, "caSIN", "ca_sin", DetectionTier::fuzzy, "SIN (Canada)"},
    {PIICategory::auTFN, "auTFN", "au_tfn", DetectionTier::fuzzy, "TFN (Australia)"},
    {PIICategory::auMedicare, "auMedicare", "au_medicare", DetectionTier::fuzzy, "Medicare Number (Australia)"},
    {PIICategory::nzIRD, "nzIRD", "nz_ird", DetectionTier::fuzzy, "IRD Number (New Zealand)"},
    {PIICategory::gbNHSNumber, "gbNHSNumber", "gb_nhs_number", DetectionTier::fuzzy, "NHS Number (UK)"},
    {PIICategory::beEnterpriseNumber, "beEnterpriseNumber", "be_enterprise_number", DetectionTier::fuzzy,
     "Enterprise Number (Belgium)"},
    {PIICategory::luMatricule, "luMatricule", "lu_matricule", DetectionTier::deterministic, "Matricule (Luxembourg)"},
    {PIICategory::gbUTR, "gbUTR", "gb_utr", DetectionTier::deterministic, "UTR (UK)"},
    {PIICategory::caRAMQ, "caRAMQ", "ca_ramq", DetectionTier::fuzzy, "Health Insurance Number (Quebec)"},
    {PIICategory::caOHIP, "caOHIP", "ca_ohip", DetectionTier::fuzzy, "Health Number (Ontario)"},
    {PIICategory::usMBI, "usMBI", "us_mbi", DetectionTier::fuzzy, "Medicare Beneficiary Identifier (US)"},
    {PIICategory::usRoutingNumber, "usRoutingNumber", "us_routing_number", DetectionTier::fuzzy, "Routing Number (US)"},
    {PIICategory::auABN, "auABN", "au_abn", DetectionTier::fuzzy, "ABN (Australia)"},
    {PIICategory::auACN, "auACN", "au_acn", DetectionTier::fuzzy, "ACN (Australia)"},
    {PIICategory::nzNHI, "nzNHI", "nz_nhi", DetectionTier::fuzzy, "NHI Number (New Zealand)"},
    {PIICategory::personalName, "personalName", "personal_name", DetectionTier::fuzzy, "Name"},
    {PIICategory::streetAddress, "streetAddress", "street_address", DetectionTier::fuzzy, "Street Address"},
    {PIICategory::organisationName, "organisationName", "organisation_name", DetectionTier::fuzzy, "Organisation"},
    {PIICategory::dateOfBirth, "dateOfBirth", "date_of_birth", DetectionTier::fuzzy, "Date of Birth"},
    {PIICategory::handwrittenSignature, "handwrittenSignature", "handwritten_signature", DetectionTier::fuzzy,
     "Signature"},
    {PIICategory::dateTimestamp, "dateTimestamp", "date_timestamp", DetectionTier::fuzzy, "Date/Time"},
    {PIICategory::locationName, "locationName", "location_name", DetectionTier::fuzzy, "Location"},
    {PIICategory::currencyAmount, "currencyAmount", "currency_amount", DetectionTier::fuzzy, "Amount"},
    {PIICategory::longNumericID, "longNumericID", "long_numeric_id", DetectionTier::fuzzy, "Long ID"},
    {PIICategory::unreadText, "unreadText", "unread_text", DetectionTier::fuzzy, "Unread Text"},
    {PIICategory::legalReference, "legalReference", "legal_reference", DetectionTier::informational, "Legal reference"},
    {PIICategory::chatOverlayName, "chatOverlayName", "chat_overlay_name", DetectionTier::optIn, "Chat Participant"},
    {PIICategory::browserTabTitle, "browserTabTitle", "browser_tab_title", DetectionTier::optIn, "Browser Tab"},
    {PIICategory::whiteboardContent, "whiteboardContent", "whiteboard_content", DetectionTier::optIn,
     "Whiteboard Text"},
    {PIICategory::calendarAttendee, "calendarAttendee", "calendar_attendee", DetectionTier::optIn, "Calendar Attendee"},
    {PIICategory::customPattern, "customPattern", "custom_pattern", DetectionTier::deterministic, "Custom Pattern"},
    {PIICategory::manualRedaction, "manualRedaction", "manual_redaction", DetectionTier::deterministic, "Drawn Region"},
}};

// Region and local names of one national identifier, in a form the compiler can store as a
// constant. nationalID converts each row into a NationalID with strings of its own.
struct NationalIDRow {
  PIICategory category;
  // Two-letter region code. It is not a key: RU, BE, CA, AU, NZ, GB and US each stand in more than
  // one row.
  std::string_view region;
  // Pairs of language code and name, filled from the front. The array has room for three, and a
  // row with fewer leaves the remaining pairs empty.
  std::array<std::pair<std::string_view, std::string_view>, 3> names;
  // How many of the pairs are filled. It has to agree with the initializer: too low a number drops
  // names without notice, and too high a number within the array adds empty ones.
  std::size_t nameCount;
};

// Row order does not matter here, because nationalID files every row under its category. The size
// does matter: a row beyond 40 fails to compile, but a missing one would be filled with zeros, and
// category 0 is awsAccessKeyID, which would then receive an empty entry. Change the number
// together with the rows.
constexpr std::array<NationalIDRow, 40> kNationalIDs{{
    {PIICategory::ilNationalID, "IL", {{{"en", "Teudat Zehut"}, {"he", "תעודת זהות"}}}, 2},
    {PIICategory::esDNI, "ES", {{{"en", "DNI/NIE"}}}, 1},
    {PIICategory::itCodiceFiscale, "IT", {{{"en", "Codice Fiscale"}}}, 1},
    {PIICategory::frNIR, "FR", {{{"en", "NIR"}}}, 1},
    {PIICategory::deSteuerID, "DE", {{{"en", "Steuer-ID"}}}, 1},
    {PIICategory::nlBSN, "NL", {{{"en", "BSN"}}}, 1},
    {PIICategory::plPESEL, "PL", {{{"en", "PESEL"}}}, 1},
    {PIICategory::sePersonnummer, "SE", {{{"en", "Personnummer"}}}, 1},
    {PIICategory::dkCPR, "DK", {{{"en", "CPR"}}}, 1},
    {PIICategory::noFodselsnummer, "NO", {{{"en", "Fødselsnummer"}}}, 1},
    {PIICategory::brCPF, "BR", {{{"en", "CPF"}}}, 1},
    {PIICategory::trTCKimlik, "TR", {{{"en", "TC Kimlik"}}}, 1},
    {PIICategory::roCNP, "RO", {{{"en", "CNP"}}}, 1},
    {PIICategory::czRodneCislo, "CZ", {{{"en", "Rodné číslo"}}}, 1},
    {PIICategory::ruSNILS, "RU", {{{"en", "SNILS"}, {"ru", "СНИЛС"}}}, 2},
    {PIICategory::ruINN, "RU", {{{"en", "INN"}, {"ru", "ИНН"}}}, 2},
    {PIICategory::krRRN, "KR", {{{"en", "RRN"}, {"ko", "주민등록번호"}}}, 2},
    {PIICategory::jpMyNumber, "JP", {{{"en", "My Number"}, {"ja", "マイナンバー"}}}, 2},
    {PIICategory::thNationalID, "TH", {{{"th", "เลขประจำตัวประชาชน"}}}, 1},
    {PIICategory::saNationalID, "SA", {{{"ar", "رقم الهوية"}}}, 1},
    {PIICategory::idNIK, "ID", {{{"en", "NIK"}}}, 1},
    {PIICategory::vnCCCD, "VN", {{{"en", "CCCD"}}}, 1},
    {PIICategory::inAadhaar, "IN", {{{"en", "Aadhaar"}}}, 1},
    {PIICategory::beRijksregisternummer,
     "BE",
     {{{"en", "National Register Number"}, {"nl", "Rijksregisternummer"}, {"fr", "Numéro de registre national"}}},
     3},
    {PIICategory::iePPSN, "IE", {{{"en", "PPS Number"}}}, 1},
    {PIICategory::caSIN, "CA", {{{"en", "SIN"}, {"fr", "NAS"}}}, 2},
    {PIICategory::auTFN, "AU", {{{"en", "TFN"}}}, 1},
    {PIICategory::auMedicare, "AU", {{{"en", "Medicare number"}}}, 1},
    {PIICategory::nzIRD, "NZ", {{{"en", "IRD number"}}}, 1},
    {PIICategory::gbNHSNumber, "GB", {{{"en", "NHS number"}}}, 1},
    {PIICategory::beEnterpriseNumber,
     "BE",
     {{{"en", "Enterprise number"}, {"nl", "Ondernemingsnummer"}, {"fr", "Numéro d'entreprise"}}},
     3},
    {PIICategory::luMatricule, "LU", {{{"en", "Matricule"}}}, 1},
    {PIICategory::gbUTR, "GB", {{{"en", "UTR"}}}, 1},
    {PIICategory::caRAMQ, "CA", {{{"en", "RAMQ number"}, {"fr", "Numéro d'assurance maladie"}}}, 2},
    {PIICategory::caOHIP, "CA", {{{"en", "Ontario health number"}}}, 1},
    {PIICategory::usMBI, "US", {{{"en", "MBI"}}}, 1},
    {PIICategory::usRoutingNumber, "US", {{{"en", "Routing number"}}}, 1},
    {PIICategory::auABN, "AU", {{{"en", "ABN"}}}, 1},
    {PIICategory::auACN, "AU", {{{"en", "ACN"}}}, 1},
    {PIICategory::nzNHI, "NZ", {{{"en", "NHI number"}}}, 1},
}};

// Proves at compile time that row i describes the category with value i, which is what row()
// relies on.
constexpr bool rowsFollowDeclarationOrder() {
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    // Swapping the first two rows would put value 1 at index 0 and fail at once. A forgotten row
    // fails as well: the rows after it move up by one, and the slot left at the end is
    // zero-filled, so its category is 0 and not the last index.
    if (static_cast<std::size_t>(kCategories[i].category) != i) return false;
  }
  return true;
}
// Without this, a misplaced row would still compile and give one category the names and tier of
// another.
static_assert(rowsFollowDeclarationOrder(), "category table out of declaration order");
// Ties the count to the enumeration itself, which the check above cannot do, as it sees only the
// rows. A category added before manualRedaction without raising piiCategoryCount makes the left
// side one too large; manualRedaction therefore has to stay the last enumerator.
static_assert(static_cast<std::size_t>(PIICategory::manualRedaction) + 1 == piiCategoryCount);

// Constant-time access shared by the lookups below. The index is not checked, so the argument must
// be a declared enumerator and not an arbitrary number cast to the type.
constexpr const CategoryRow& row(PIICategory category) { return kCategories[static_cast<std::size_t>(category)]; }

// Copies the category column out of the table, so the list of all categories needs no upkeep of
// its own and keeps declaration order.
constexpr std::array<PIICategory, piiCategoryCount> makeAll() {
  std::array<PIICategory, piiCategoryCount> all{};
  // The array is created with every element at value 0 and then overwritten in full, as both
  // arrays have piiCategoryCount elements.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = kCategories[i].category;
  return all;
}
// Computed by the compiler, so it is ready before any code runs, including the initializers of
// static objects in other source files.
constexpr std::array<PIICategory, piiCategoryCount> kAll = makeAll();

}  // namespace

// The span refers to a constant with static storage, so callers may keep it; it owns nothing and
// allocates nothing.
std::span<const PIICategory> allPIICategories() noexcept { return kAll; }

// The view points at a literal and stays valid after the call.
std::string_view rawValue(PIICategory category) noexcept { return row(category).rawValue; }

// Reverse of rawValue. The comparison is exact and case-sensitive: "email_address" gives
// emailAddress, while "emailAddress" and "EMAIL_ADDRESS" give nothing.
std::optional<PIICategory> piiCategoryFromRaw(std::string_view raw) noexcept {
  // The rows are ordered by enumerator and not by text, so a binary search would not work here;
  // the scan is bounded by the table's fixed size.
  for (const auto& r : kCategories) {
    if (r.rawValue == raw) return r.category;
  }
  // Unknown text is an ordinary outcome and not an error, so the caller has to decide what a
  // string from elsewhere means when no category matches.
  return std::nullopt;
}

std::string_view caseName(PIICategory category) noexcept { return row(category).caseName; }

std::string_view displayName(PIICategory category) noexcept { return row(category).displayName; }

// For iban the key is "PIICategory.iban". Unlike the plain lookups, this one builds a new string,
// which may allocate and throw, so it is not noexcept.
std::string localizationKey(PIICategory category) {
  std::string key = "PIICategory.";
  key += row(category).caseName;
  return key;
}

// This is the category's default only: creditCard is deterministic and imei is fuzzy, whatever
// tier a particular finding has been given.
DetectionTier tier(PIICategory category) noexcept { return row(category).tier; }

// Returns a reference into a table that lives until static objects are destroyed at exit, so
// callers need not copy the entry. beRijksregisternummer yields region BE with names in en, nl and
// fr. A category without a row yields an empty optional, and that includes personal numbers such
// as ssn and hkID, so the result must be tested before use.
const std::optional<NationalID>& nationalID(PIICategory category) {
  // Built by the first call, and only once even if several threads arrive together; later calls
  // just index it. That first call allocates strings and can therefore throw, in which case the
  // next call tries again.
  static const std::array<std::optional<NationalID>, piiCategoryCount> table = [] {
    // Every slot starts out empty, and only categories that have a row are filled below.
    std::array<std::optional<NationalID>, piiCategoryCount> out;
    for (const auto& r : kNationalIDs) {
      NationalID id;
      id.region = std::string(r.region);
      // Stops at nameCount, because the pairs after it are padding and would add a name with an
      // empty language code.
      for (std::size_t i = 0; i < r.nameCount; ++i) {
        id.names.emplace(std::string(r.names[i].first), std::string(r.names[i].second));
      }
      // The slot is chosen by category value, which allows the direct index below. Two rows for
      // one category would leave only the later one.
      out[static_cast<std::size_t>(r.category)] = std::move(id);
    }
    return out;
  }();
  return table[static_cast<std::size_t>(category)];
}

}  // namespace calverin::detect
