/*
 * Converts choices, findings and coverage entries to and from JSON. The decoders read through
 * small typed accessors that throw ModelJSONError, naming the member where they can, when
 * something is missing or has the wrong type. Members unknown to a decoder are ignored.
 */
#include "duzadezi/Model/ModelJSON.h"

namespace duzadezi::ModelJSON {

using nlohmann::json;

// Returns a reference into object, which must outlive it. A member that is present but null is
// returned as such and then fails the type check of the caller.
const json& member(const json& object, const char* name) {
  if (!object.is_object()) throw ModelJSONError("expected an object");
  auto it = object.find(name);
  if (it == object.end()) throw ModelJSONError(std::string("missing member ") + name);
  return *it;
}

std::string text(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_string()) throw ModelJSONError(std::string("member ") + name + " is not text");
  return value.get<std::string>();
}

// A number written as 3.0 is a float to the JSON library and is refused, even though its value is
// whole.
std::int64_t integer(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_number_integer()) throw ModelJSONError(std::string("member ") + name + " is not an integer");
  return value.get<std::int64_t>();
}

bool boolean(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_boolean()) throw ModelJSONError(std::string("member ") + name + " is not a Boolean");
  return value.get<bool>();
}

namespace {

// Tells an open question from a bad answer: an absent or null member gives nullopt, while text
// that fromRaw does not know throws. Treating the second as open would silently lose what was
// recorded. The caller must have checked that object is an object, since find throws its own
// exception type otherwise.
template <typename E>
std::optional<E> optionalAnswer(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ModelJSONError(std::string("member ") + name + " is not text");
  auto value = fromRaw<E>(it->get<std::string>());
  if (!value) throw ModelJSONError(std::string("unknown answer for ") + name);
  return value;
}

}  // namespace

// ordered_json keeps members in the order they are inserted, so the output order is the order of
// these statements. Open questions are left out instead of being written as null; decodeChoices
// reads both the same way.
nlohmann::ordered_json encode(const CleanChoices& c) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (c.trackedChanges) out["trackedChanges"] = std::string(rawValue(*c.trackedChanges));
  if (c.hiddenSheets) out["hiddenSheets"] = std::string(rawValue(*c.hiddenSheets));
  if (c.hiddenRowsAndColumns) out["hiddenRowsAndColumns"] = std::string(rawValue(*c.hiddenRowsAndColumns));
  if (c.invisibleContent) out["invisibleContent"] = std::string(rawValue(*c.invisibleContent));
  out["keepTitle"] = c.keepTitle;
  out["keepComments"] = c.keepComments;
  // Written only when true, so its absence means the default.
  if (c.allowUnattended) out["allowUnattended"] = true;
  return out;
}

CleanChoices decodeChoices(const json& object) {
  if (!object.is_object()) throw ModelJSONError("choices are not an object");
  CleanChoices c;
  c.trackedChanges = optionalAnswer<CleanChoices::TrackedChanges>(object, "trackedChanges");
  c.hiddenSheets = optionalAnswer<CleanChoices::HiddenSheets>(object, "hiddenSheets");
  c.hiddenRowsAndColumns = optionalAnswer<CleanChoices::HiddenCells>(object, "hiddenRowsAndColumns");
  c.invisibleContent = optionalAnswer<CleanChoices::Invisible>(object, "invisibleContent");
  // Unlike the answers above, these two members are required, matching encode, which writes them
  // unconditionally.
  c.keepTitle = boolean(object, "keepTitle");
  c.keepComments = boolean(object, "keepComments");
  // Absent or null leaves the default of CleanChoices in place; another type is an error.
  auto it = object.find("allowUnattended");
  if (it != object.end() && !it->is_null()) {
    if (!it->is_boolean()) throw ModelJSONError("member allowUnattended is not a Boolean");
    c.allowUnattended = it->get<bool>();
  }
  return c;
}

json encode(const Finding& f) {
  return json{{"id", f.id},
              {"title", f.title},
              {"risk", std::string(rawValue(f.risk))},
              {"count", f.count},
              {"parts", f.parts}};
}

// The five members that encode writes are all required. An empty parts list is accepted, but one
// non-text element rejects the whole finding.
Finding decodeFinding(const json& object) {
  Finding f;
  f.id = text(object, "id");
  f.title = text(object, "title");
  // fromRaw gives nullopt for an unknown name, which is turned into an error here instead of being
  // mapped to some default risk.
  auto risk = fromRaw<Risk>(text(object, "risk"));
  if (!risk) throw ModelJSONError("unknown risk");
  f.risk = *risk;
  f.count = integer(object, "count");
  const json& parts = member(object, "parts");
  if (!parts.is_array()) throw ModelJSONError("parts is not a list");
  for (const auto& p : parts) {
    if (!p.is_string()) throw ModelJSONError("a part name is not text");
    f.parts.push_back(p.get<std::string>());
  }
  return f;
}

json encode(const Coverage::Entry& e) { return json{{"part", e.part}, {"reason", e.reason}}; }

// Braced initialisation relies on part and reason being the first two fields of Entry, in that
// order.
Coverage::Entry decodeEntry(const json& object) { return {text(object, "part"), text(object, "reason")}; }

}  // namespace duzadezi::ModelJSON
