#pragma once
// The closed vocabulary of kinds of personal data. Raw values are written into files and
// must never change; the declaration order is the order of allPIICategories().
#include <calverin/detect/Models/DetectionTier.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace calverin::detect {

enum class PIICategory : unsigned char {
  awsAccessKeyID,
  awsSecretAccessKey,
  openAIKey,
  anthropicKey,
  githubPAT,
  githubAppToken,
  stripeSecretKey,
  stripePublishableKey,
  stripeTestKey,
  slackToken,
  slackWebhook,
  jwtToken,
  googleAPIKey,
  twilioSID,
  twilioAuthToken,
  sendgridKey,
  herokuAPIKey,
  shopifyToken,
  npmToken,
  pypiToken,
  genericHighEntropySecret,
  envCredential,
  creditCard,
  cardExpiry,
  iban,
  emailAddress,
  phoneNumber,
  ipv4Address,
  ipv6Address,
  macAddress,
  postalAddress,
  face,
  qrCode,
  barcode,
  niNumber,
  ssn,
  sortCode,
  licensePlateUK,
  licensePlateNL,
  licensePlateFR,
  licensePlateBE,
  vin,
  imei,
  itin,
  idNumber,
  twNationalID,
  hkID,
  cnResidentID,
  twARC,
  myNRIC,
  egNationalID,
  ilNationalID,
  esDNI,
  itCodiceFiscale,
  frNIR,
  deSteuerID,
  nlBSN,
  plPESEL,
  sePersonnummer,
  dkCPR,
  noFodselsnummer,
  brCPF,
  trTCKimlik,
  roCNP,
  czRodneCislo,
  ruSNILS,
  ruINN,
  krRRN,
  jpMyNumber,
  thNationalID,
  saNationalID,
  idNIK,
  vnCCCD,
  inAadhaar,
  beRijksregisternummer,
  iePPSN,
  caSIN,
  auTFN,
  auMedicare,
  nzIRD,
  gbNHSNumber,
  beEnterpriseNumber,
  luMatricule,
  gbUTR,
  caRAMQ,
  caOHIP,
  usMBI,
  usRoutingNumber,
  auABN,
  auACN,
  nzNHI,
  personalName,
  streetAddress,
  organisationName,
  dateOfBirth,
  handwrittenSignature,
  dateTimestamp,
  locationName,
  currencyAmount,
  longNumericID,
  unreadText,
  legalReference,
  chatOverlayName,
  browserTabTitle,
  whiteboardContent,
  calendarAttendee,
  customPattern,
  manualRedaction,
};

inline constexpr std::size_t piiCategoryCount = 108;

// The name of a national identifier scheme per language code, and the issuing region.
struct NationalID {
  std::map<std::string, std::string> names;
  std::string region;  // two-letter region code
};

// All categories in declaration order.
std::span<const PIICategory> allPIICategories() noexcept;

std::string_view rawValue(PIICategory category) noexcept;
// Exact match only: no case folding, no trimming.
std::optional<PIICategory> piiCategoryFromRaw(std::string_view raw) noexcept;

// The case name as declared above ("awsAccessKeyID").
std::string_view caseName(PIICategory category) noexcept;
// English display name.
std::string_view displayName(PIICategory category) noexcept;
// "PIICategory." followed by the case name (not the raw value).
std::string localizationKey(PIICategory category);
// The category's default tier; a finding may override it (DetectionResult::tier()).
DetectionTier tier(PIICategory category) noexcept;
// Present for national identifier schemes with a known name and region only.
const std::optional<NationalID>& nationalID(PIICategory category);

}  // namespace calverin::detect
