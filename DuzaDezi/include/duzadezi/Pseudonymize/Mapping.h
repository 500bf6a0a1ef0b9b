#pragma once
// A pseudonymisation project's values: each entity is one real value with all
// the spellings under which it may occur and the placeholder that stands for
// it in every file of the project. Texts are UTF-8; positions handed out by the
// text operations are UTF-16 code units.

#include "duzadezi/Model/ModelJSON.h"
#include "duzadezi/Pseudonymize/TextRewriter.h"

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

// Reading the JSON form failed: a member is missing, has the wrong JSON type,
// or the bytes are not JSON at all. No default is ever filled in.
class MappingDecodeError : public ModelJSONError {
public:
  using ModelJSONError::ModelJSONError;
};

class Mapping {
public:
  struct Entity {
    std::string placeholder;            // e.g. "(PERSON-1)"; fixed once given
    std::string type;                   // upper case, e.g. "PERSON"
    std::vector<std::string> variants;  // every spelling, in the order added
    bool operator==(const Entity&) const = default;
  };

  struct Pair {
    std::string value;
    std::string placeholder;
    bool operator==(const Pair&) const = default;
  };

  // What the Office files window shows while values are being collected.
  struct Preview {
    std::vector<TextRange> occurrences;         // value ranges in the given text
    std::map<std::string, std::size_t> counts;  // placeholder -> times put in
    icu::UnicodeString text;                    // the text with values replaced
    std::vector<TextRange> placeholders;        // placeholder ranges in `text`
    bool searchable = true;                     // false: no search could be built
    bool operator==(const Preview&) const = default;
  };

  std::vector<Entity> entities;

  bool operator==(const Mapping&) const = default;

  // "(" + type + "-" + number + ")", the type exactly as given.
  static std::string placeholder(std::string_view type, std::int64_t number);

  // Joins the spellings to the first entity of the upper-cased type that
  // already holds one of them (ignoring case), or creates a new entity.
  // Returns the placeholder the spellings now stand under. Never fails.
  std::string add(std::string_view type, const std::vector<std::string>& variants);

  // Adds every usable line of a terms file: "TYPE: spelling | spelling", or
  // a bare value of type TERM; "#" starts a comment line. Never fails.
  void addTerms(std::string_view terms);

  // Moves the spellings of the entity `placeholder` into the entity `into`;
  // the first stays, without spellings, so that its number is never handed
  // out again. Does nothing when either is missing, they are the same
  // entity, or their types differ.
  void merge(std::string_view placeholder, std::string_view into);

  // One pair per variant of every entity, longest value (in characters)
  // first; equal lengths keep entity and variant order.
  std::vector<Pair> pairs() const;

  // Placeholders unique, and no spelling present twice ignoring case.
  bool isConsistent() const;

  // --- text operations (a Replacer built for this call) ---
  // Value ranges in the text with their placeholders; empty when the mapping
  // cannot be compiled into a search.
  std::vector<TextMatch> occurrences(const icu::UnicodeString& text) const;
  // The text with every value replaced; unchanged with count 0 when the
  // mapping cannot be compiled into a search.
  Rewritten pseudonymized(std::string_view text) const;
  Preview preview(const icu::UnicodeString& text) const;

  // --- JSON form: {"entities":[{"placeholder","type","variants"}]} ---
  nlohmann::json toJSON() const;
  // Strict: throws MappingDecodeError.
  static Mapping fromJSON(const nlohmann::json& json);
  // Compact JSON text; throws nlohmann::json::type_error for text that is not UTF-8.
  std::string encoded() const;
  // Parses JSON text strictly; throws MappingDecodeError.
  static Mapping decoded(std::string_view json);
};

// For nlohmann's `json j = mapping;` and `j.get<Mapping>()`.
void to_json(nlohmann::json& json, const Mapping::Entity& entity);
void from_json(const nlohmann::json& json, Mapping::Entity& entity);
void to_json(nlohmann::json& json, const Mapping& mapping);
void from_json(const nlohmann::json& json, Mapping& mapping);

}  // namespace duzadezi
