/*
 * Supplies the built-in profiles: one per task, defined here as a few changes to the standard
 * values, and one per country, taken from Country. Each profile and list is a static local made on
 * first use, so the lists can be built from the other functions without depending on start-up
 * order, and references to them stay valid. description() and isBuiltIn() recognise a profile by
 * its stored country or id, so the ids must stay the same wherever they are written.
 */
#include "calverin/kit/Profiles/Presets.h"

#include <utility>

namespace calverin::kit::Presets {

namespace {

RedactionProfile named(std::string id, std::string name) {
  RedactionProfile profile;  // the standard values
  profile.id = std::move(id);
  profile.name = std::move(name);
  return profile;
}

const std::vector<std::pair<std::string_view, std::string_view>>& taskDescriptions() {
  // The ids here must match those passed to named() below; a task preset without a matching row
  // has no description.
  static const std::vector<std::pair<std::string_view, std::string_view>> table{
      {"preset.foi",
       "A disclosure that will be read by the public. Records the input hash for your own audit trail, and names the "
       "output as a proposed release with the date."},
      {"preset.sar",
       "Someone's own records, with third parties removed. Leaves dates alone \u2014 the chronology is what the "
       "response is about."},
      {"preset.litigation",
       "A production that will be cited by number. Stamps every page, makes the text searchable and names each file "
       "by its Bates range; set your matter name as the prefix before the first export. PDFs with a load file and a "
       "text file each, not single-page TIFF images: some agencies, the SEC among them, accept PDFs only by "
       "agreement."},
      {"preset.scans",
       "Photographed or scanned paper. Reads at 400 DPI, which is the difference between finding a printed phone "
       "number and not finding it."},
      {"preset.research",
       "A corpus that has to stay analysable. Replaces each person with a consistent label rather than a blank box."},
      {"preset.journalism",
       "A document whose whole purpose is that a name is not in it. Black-and-white pages remove printer tracking "
       "dots; boxes are widened so they do not give away a name's length; no labels, no key and no text layer. What "
       "no software can fix: a copy marked for its recipient, wording only one person used, and access logs showing "
       "who opened the file."},
  };
  return table;
}

}  // namespace

const RedactionProfile& foi() {
  // The lambda runs once, on the first call; later calls return the same object. It starts from
  // the standard values, so settings not named here follow any change to those.
  static const RedactionProfile profile = [] {
    auto p = named("preset.foi", "Freedom of information");
    p.outputNaming = "{name}-proposed-release-{date}";
    p.recordInputHash = true;
    return p;
  }();
  return profile;
}

const RedactionProfile& sar() {
  static const RedactionProfile profile = [] {
    auto p = named("preset.sar", "Subject access request");
    // Assigns the whole set, so dates are the only category switched off, whatever the standard
    // profile disables.
    p.disabledCategories = {detect::PIICategory::dateTimestamp};
    p.reasonCodeSetID = "gdpr-access";
    // Gives personal names the redact action in the review rules, under the category's raw text,
    // not its enumerator.
    p.reviewRules = ReviewRules(
        {{std::string(detect::rawValue(detect::PIICategory::personalName)), ReviewRules::Action::redact}}, {}, {});
    return p;
  }();
  return profile;
}

const RedactionProfile& litigation() {
  static const RedactionProfile profile = [] {
    auto p = named("preset.litigation", "Litigation production");
    // Goes together with the production stamp below, since {bates} stands for the Bates range in
    // the file name.
    p.outputNaming = "{bates} {name}";
    p.recordInputHash = true;
    p.searchableOutput = true;
    p.productionStamp = ProductionStamp::fromFields("", 1, 6, ProductionStamp::Corner::bottomRight, "-", std::nullopt);
    return p;
  }();
  return profile;
}

const RedactionProfile& scans() {
  static const RedactionProfile profile = [] {
    auto p = named("preset.scans", "Scans and photographs");
    p.minimumOCRConfidence = 0.2f;
    // A lower confidence limit goes with the 400 DPI below: poor scans give uncertain readings,
    // and a higher limit would drop more of them.
    p.dpi = 400;
    return p;
  }();
  return profile;
}

const RedactionProfile& research() {
  static const RedactionProfile profile = [] {
    auto p = named("preset.research", "Research de-identification");
    p.pseudonymise = true;
    return p;
  }();
  return profile;
}

const RedactionProfile& journalism() {
  static const RedactionProfile profile = [] {
    auto p = named("preset.journalism", "Protecting a source");
    // Bilevel output has only black and white pixels, which is how the faint printer dots named in
    // the description are removed.
    p.compression = PDFImageCompression::bilevel;
    p.boxWidthStep = 0.15;
    return p;
  }();
  return profile;
}

const std::vector<RedactionProfile>& tasks() {
  // Holds copies, in the order written here, which all() keeps. A new task preset has to be added
  // here as well, or isBuiltIn will not know its id.
  static const std::vector<RedactionProfile> list{foi(), sar(), litigation(), scans(), research(), journalism()};
  return list;
}

const std::vector<RedactionProfile>& countries() {
  static const std::vector<RedactionProfile> list = [] {
    std::vector<RedactionProfile> out;
    // Follows the order of Country::allCases, so a country missing there has no preset in the
    // lists.
    for (const auto code : Country::allCases) out.push_back(Country{code}.preset());
    return out;
  }();
  return list;
}

const std::vector<RedactionProfile>& all() {
  static const std::vector<RedactionProfile> list = [] {
    // Countries come first, then tasks. The copy leaves the list in countries() unchanged.
    std::vector<RedactionProfile> out = countries();
    out.insert(out.end(), tasks().begin(), tasks().end());
    return out;
  }();
  return list;
}

std::optional<std::string> description(const RedactionProfile& profile) {
  // The country is tried before the id, so a renamed copy of a country preset keeps its
  // description. A copy of a task preset with a new id has none, and an unknown country falls
  // through to the search by id.
  if (profile.country) {
    if (const auto country = Country::fromRaw(*profile.country)) return std::string(country->description());
  }
  for (const auto& [id, text] : taskDescriptions()) {
    if (profile.id == id) return std::string(text);
  }
  return std::nullopt;
}

// Compares ids only: a profile that was edited but kept a built-in id still counts as built in.
bool isBuiltIn(std::string_view id) {
  for (const auto& profile : all()) {
    if (profile.id == id) return true;
  }
  return false;
}

}  // namespace calverin::kit::Presets
