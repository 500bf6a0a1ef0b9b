#pragma once
// JSON forms of the inspection records, shared by reports, saved profiles and
// the verifier exchange. Reading is strict: a missing required member, a wrong
// type or an unknown raw value throws ModelJSONError and yields nothing.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Coverage.h"
#include "duzadezi/Model/Finding.h"
#include "duzadezi/Model/Risk.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace duzadezi {

class ModelJSONError : public std::runtime_error {
public:
  explicit ModelJSONError(const std::string& what) : std::runtime_error(what) {}
};

namespace ModelJSON {

// Members in the order of the record; answers only when set, allowUnattended
// only when true.
nlohmann::ordered_json encode(const CleanChoices& choices);
CleanChoices decodeChoices(const nlohmann::json& object);

nlohmann::json encode(const Finding& finding);
Finding decodeFinding(const nlohmann::json& object);

nlohmann::json encode(const Coverage::Entry& entry);
Coverage::Entry decodeEntry(const nlohmann::json& object);

// Helpers for strict readers of other records.
const nlohmann::json& member(const nlohmann::json& object, const char* name);
std::string text(const nlohmann::json& object, const char* name);
std::int64_t integer(const nlohmann::json& object, const char* name);
bool boolean(const nlohmann::json& object, const char* name);

}  // namespace ModelJSON
}  // namespace duzadezi
