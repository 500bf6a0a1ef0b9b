/*
 * Records which number ranges have been used under each prefix, and from that tells where the next
 * range may start and which earlier uses a planned one meets. Lookups fold the prefix first, so "
 * ABC" and "abc" share one entry, and both ends of a stored range are inclusive. The whole ledger
 * is a single JSON record kept through SealedStore; changes to an object reach the disk only when
 * it is saved. The two delete functions work on the stored record directly and return a receipt of
 * what was gone afterwards.
 */
#include "calverin/kit/Writers/BatesLedger.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/kit/Records/Coding.h>
#include <calverin/platform/Text.h>

namespace calverin::kit {

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, the reference of stored dates.
constexpr double referenceDate = 978307200.0;

SealedStore store(const SealedStore::Environment& environment) {
  return SealedStore(BatesLedger::service, BatesLedger::recordID, BatesLedger::directory, environment);
}

// The inverse of dateFromReference. A Unix time of 978307260 is stored as 60, and earlier dates
// than the reference come out negative.
double secondsSinceReference(BatesLedger::Date date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDate;
}

BatesLedger::Date dateFromReference(double seconds) {
  const double unix = seconds + referenceDate;
  // Far-off dates are clamped to what a time point can hold rather than overflowing.
  constexpr double limit = 9.0e9;  // about the year 2255 either side: well inside the clock's range
  // The value must be finite already, which fromJSON checks: NaN has no order against the limits,
  // so clamping would not bound it.
  const double bounded = std::clamp(unix, -limit, limit);
  return BatesLedger::Date(
      std::chrono::duration_cast<BatesLedger::Date::duration>(std::chrono::duration<double>(bounded)));
}

std::int64_t integerMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer())
    throw DecodingError(std::string("A Bates ledger use has no whole number \"") + key + "\".");
  // The JSON library holds non-negative numbers as unsigned. Without this test 9223372036854775808
  // would turn negative when read as a signed number.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw DecodingError(std::string("A Bates ledger use's \"") + key + "\" is too large.");
  return found->get<std::int64_t>();
}

}  // namespace

BatesLedgerError::BatesLedgerError(Kind kind)
    : std::runtime_error("The Bates numbers of this range run past the largest number that can be recorded."),
      kind_(kind) {}

// Trims white space at both ends and lowercases the rest, so " ABC-" becomes "abc-"; white space
// inside the prefix stays. This is the form used as the key of `uses`.
std::string BatesLedger::normalisedPrefix(std::string_view prefix) {
  const icu::UnicodeString text = platform::text::toUtf16(prefix);
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    // Moves back by a whole code point, so a surrogate pair is tested as one character and the cut
    // cannot fall inside it.
    const int32_t before = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(before))) break;
    end = before;
  }
  return platform::text::toUtf8(platform::text::lowercase(icu::UnicodeString(text, start, end - start)));
}

// Continues after the highest number ever used, without filling gaps: with uses 1–50 and 200–260
// and atLeast 100, the answer is 261. A prefix without uses gives atLeast itself.
std::int64_t BatesLedger::nextStart(std::string_view prefix, std::int64_t atLeast) const {
  const auto entry = uses.find(normalisedPrefix(prefix));
  if (entry == uses.end() || entry->second.empty()) return atLeast;
  std::int64_t largest = entry->second.front().last;
  // Uses stand in the order they were recorded, so the last one need not hold the largest number.
  for (const Use& use : entry->second) largest = std::max(largest, use.last);
  // Adding one to the largest value would overflow, so this is an error rather than a number.
  if (largest == std::numeric_limits<std::int64_t>::max())
    throw BatesLedgerError(BatesLedgerError::Kind::numbersExhausted);
  return std::max(largest + 1, atLeast);
}

std::vector<BatesLedger::Use> BatesLedger::overlaps(std::string_view prefix, std::int64_t start,
                                                    std::int64_t count) const {
  if (count < 1) return {};
  // A planned range past the largest number still meets every use up to it.
  std::int64_t end = 0;
  // Five numbers from 10 cover 10 to 14, hence count - 1.
  if (__builtin_add_overflow(start, count - 1, &end)) end = std::numeric_limits<std::int64_t>::max();
  const auto entry = uses.find(normalisedPrefix(prefix));
  if (entry == uses.end()) return {};
  std::vector<Use> met;
  for (const Use& use : entry->second) {
    // Inclusive ranges meet when each begins no later than the other ends: a use of 1–10 meets a
    // plan of 10–14, a use of 1–9 does not.
    if (use.first <= end && use.last >= start) met.push_back(use);
  }
  return met;
}

// Appends the range without comparing it with earlier ones, so overlapping or repeated uses are
// kept side by side; call `overlaps` beforehand to learn of them. A count below 1 records nothing
// and creates no entry for the prefix.
void BatesLedger::record(std::string_view prefix, std::int64_t start, std::int64_t count, Date date) {
  if (count < 1) return;
  std::int64_t last = 0;
  // Throws before `uses` is touched, so a range that cannot be recorded leaves the ledger
  // unchanged. A plan is cut off at the largest number in `overlaps`, but a record has to be
  // exact.
  if (__builtin_add_overflow(start, count - 1, &last)) throw BatesLedgerError(BatesLedgerError::Kind::numbersExhausted);
  uses[normalisedPrefix(prefix)].push_back(Use{start, last, date});
}

std::vector<std::string> BatesLedger::prefixes() const {
  std::vector<std::string> out;
  for (const auto& [prefix, list] : uses) out.push_back(prefix);
  return out;  // the map's order is plain byte order
}

std::int64_t BatesLedger::forget(std::string_view prefix) {
  const auto entry = uses.find(normalisedPrefix(prefix));
  if (entry == uses.end()) return 0;
  const auto count = static_cast<std::int64_t>(entry->second.size());
  uses.erase(entry);
  return count;
}

std::string BatesLedger::json() const {
  nlohmann::json byPrefix = nlohmann::json::object();
  for (const auto& [prefix, list] : uses) {
    nlohmann::json array = nlohmann::json::array();
    for (const Use& use : list)
      array.push_back({{"first", use.first}, {"last", use.last}, {"date", secondsSinceReference(use.date)}});
    byPrefix[prefix] = std::move(array);
  }
  // The strict handler throws on a prefix that is not valid UTF-8; replacing the bad bytes would
  // store the uses under a different key.
  return nlohmann::json{{"uses", std::move(byPrefix)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

BatesLedger BatesLedger::fromJSON(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value and is reported as
  // a DecodingError below.
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw DecodingError("The Bates ledger is not a JSON object.");
  const auto usesMember = parsed.find("uses");
  if (usesMember == parsed.end() || !usesMember->is_object()) throw DecodingError("The Bates ledger has no \"uses\".");
  BatesLedger ledger;
  for (const auto& [prefix, list] : usesMember->items()) {
    if (!list.is_array()) throw DecodingError("A Bates ledger entry is not a list.");
    std::vector<Use> decoded;
    for (const auto& use : list) {
      if (!use.is_object()) throw DecodingError("A Bates ledger use is not an object.");
      const auto date = use.find("date");
      if (date == use.end() || !date->is_number() || !std::isfinite(date->get<double>()))
        throw DecodingError("A Bates ledger use has no date.");
      decoded.push_back(
          Use{integerMember(use, "first"), integerMember(use, "last"), dateFromReference(date->get<double>())});
    }
    // The key is taken as stored: `record` folded the prefix before it was written out, so later
    // lookups find it.
    ledger.uses[prefix] = std::move(decoded);
  }
  return ledger;
}

BatesLedger BatesLedger::load(const SealedStore::Environment& environment) {
  const auto text = store(environment).loadJSON();
  // Only a missing record or key gives an empty ledger. One that fails to open or decode throws,
  // so it is not mistaken for a fresh start and then saved over.
  if (!text) return BatesLedger{};
  return fromJSON(*text);
}

void BatesLedger::save(const SealedStore::Environment& environment) const { store(environment).saveJSON(json()); }

DeletionReceipt BatesLedger::deletePrefix(std::string_view prefix, const SealedStore::Environment& environment) {
  BatesLedger ledger = load(environment);
  ledger.forget(prefix);
  ledger.save(environment);
  // The record is read again after saving, so the receipt reflects what is stored and not the
  // object in memory. A prefix that was never there is also reported as gone.
  const BatesLedger reloaded = load(environment);
  DeletionReceipt receipt;
  receipt.kind = DeletionReceipt::Kind::batesPrefix;
  receipt.deletedAt = std::chrono::system_clock::now();
  receipt.items = {{DeletionReceipt::Item::Part::entry, reloaded.uses.count(normalisedPrefix(prefix)) == 0}};
  return receipt;
}

// The receipt lists key and file separately, since SealedStore::remove can succeed with one and
// not the other.
DeletionReceipt BatesLedger::deleteAll(const SealedStore::Environment& environment) {
  SealedStore::Removal removal;
  try {
    removal = store(environment).remove();
  } catch (const std::exception&) {
    // Reported as not deleted.
  }
  DeletionReceipt receipt;
  receipt.kind = DeletionReceipt::Kind::batesLedger;
  receipt.deletedAt = std::chrono::system_clock::now();
  receipt.items = {{DeletionReceipt::Item::Part::key, removal.keyRemoved},
                   {DeletionReceipt::Item::Part::file, removal.fileRemoved}};
  return receipt;
}

// The date belongs to the whole ledger file, so any save moves it, whichever prefix changed. When
// the file is missing or cannot be examined the result is nullopt.
std::optional<BatesLedger::Date> BatesLedger::fileDate(const SealedStore::Environment& environment) {
  struct stat info {};
  if (::stat(store(environment).fileURL().c_str(), &info) != 0) return std::nullopt;
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                         std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace calverin::kit
