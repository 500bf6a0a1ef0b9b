#pragma once
// Validation of national identifiers: length, embedded dates or region codes, check digits.
// Each check takes the matched text with its separators still in it and never fails:
// anything that does not fit is simply not a valid identifier.
#include <string_view>
#include <vector>

namespace calverin::detect::NationalIDCheck {

bool luhn(const std::vector<int>& values) noexcept;
bool verhoeff(const std::vector<int>& values) noexcept;

bool spain(std::string_view text) noexcept;
bool italy(std::string_view text) noexcept;
bool france(std::string_view text) noexcept;
bool germany(std::string_view text) noexcept;
bool netherlands(std::string_view text) noexcept;
bool poland(std::string_view text) noexcept;
bool sweden(std::string_view text) noexcept;
bool norway(std::string_view text) noexcept;
bool brazil(std::string_view text) noexcept;
bool turkey(std::string_view text) noexcept;
bool romania(std::string_view text) noexcept;
bool czechia(std::string_view text) noexcept;
bool russiaSNILS(std::string_view text) noexcept;
bool russiaINN(std::string_view text) noexcept;
bool korea(std::string_view text) noexcept;
bool japan(std::string_view text) noexcept;
bool thailand(std::string_view text) noexcept;
bool indonesia(std::string_view text) noexcept;
bool belgium(std::string_view text) noexcept;
bool belgiumEnterprise(std::string_view text) noexcept;
bool ireland(std::string_view text) noexcept;
bool quebecRAMQ(std::string_view text) noexcept;
bool unitedStatesMBI(std::string_view text) noexcept;
bool abaRouting(std::string_view text) noexcept;
bool australiaTFN(std::string_view text) noexcept;
bool australiaMedicare(std::string_view text) noexcept;
bool australiaABN(std::string_view text) noexcept;
bool australiaACN(std::string_view text) noexcept;
bool newZealand(std::string_view text) noexcept;
bool newZealandNHI(std::string_view text) noexcept;
bool unitedKingdomNHS(std::string_view text) noexcept;
bool luxembourg(std::string_view text) noexcept;

// True when the Gregorian calendar has that date (29 February only in leap years).
bool isDate(int year, int month, int day) noexcept;
// The whole-number values of the characters that have one (decimal digits of every script).
std::vector<int> digits(std::string_view text);

}  // namespace calverin::detect::NationalIDCheck
