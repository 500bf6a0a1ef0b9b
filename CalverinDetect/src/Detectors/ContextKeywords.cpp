/*
 * Holds the words that, standing near a value, suggest what kind of value it is, grouped by
 * category. One table is built on first use and both lookups hand out references into it, so
 * callers share it and must not expect a copy of their own.
 */
#include "calverin/detect/Detectors/ContextKeywords.h"

namespace calverin::detect {

// A word may stand under several categories: "account" is listed for both sort codes and ID
// numbers, so finding it does not settle the category.
const std::map<ContextKeywords::Category, std::vector<std::string>>& ContextKeywords::keywords() {
  static const std::map<Category, std::vector<std::string>> table = {
      {Category::sortCode,
       {"sort code", "sortcode", "sort-code", "bank", "account", "bacs", "faster payment", "routing", "clearing",
        "bankleitzahl", "code guichet"}},
      {Category::idNumber,
       {"id", "student", "employee", "staff", "member", "number", "nr", "no.", "ref", "reference", "account",
        "registration", "enrolment", "enrollment", "badge", "permit", "patient", "client", "customer",
        // The labels of file, case, customer, staff and patient numbers in Dutch, German and English
        // letters, written as one word with their number word
        "file", "dossier", "kenmerk", "referentie", "klantnummer", "klantnr", "personeelsnummer", "dossiernummer",
        "relatienummer", "pati\u00ebntnummer", "patientnummer", "kundennummer", "kunden-nr", "personalnummer",
        "mitarbeiternummer", "aktenzeichen", "patientennummer", "vorgangsnummer", "referenz"}},
      {Category::dateOfBirth,
       {"dob", "date of birth", "birth date", "born", "birthday", "d.o.b", "date de naissance", "geburtsdatum",
        "geboortedatum", "geboren", "n\u00e9 le", "n\u00e9e le", "naissance", "fecha de nacimiento"}},
  };
  return table;
}

const std::vector<std::string>& ContextKeywords::keywords(Category category) {
  // A category without an entry gets this shared empty list; being static, it outlives the
  // returned reference.
  static const std::vector<std::string> none;
  const auto& table = keywords();
  auto it = table.find(category);
  return it == table.end() ? none : it->second;
}

}  // namespace calverin::detect
