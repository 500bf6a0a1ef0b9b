#include <calverin/kit/Pipeline/ReviewedDocument.h>

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Review/HidingRule.h>

namespace calverin::kit {

namespace {

using Hidden = ReviewedDocument::Hidden;

// Whether the box hides nearly all of `area`.
bool covers(const detect::Rect& box, const detect::Rect& area) {
  const detect::Rect a = area.standardized();
  if (!(a.width > 0 && a.height > 0)) return false;
  const auto cut = box.standardized().intersection(a);
  return cut && cut->width * cut->height >= 0.9 * a.width * a.height;
}

bool coveredBy(const std::vector<ApprovedRegion>& regions, const detect::Rect& area) {
  return std::any_of(regions.begin(), regions.end(), [&](const ApprovedRegion& r) { return covers(r.bounds, area); });
}

// The pieces of a text: the runs of letters and digits of its words ("jan" and "bakker" of
// "jan.bakker@example.nl").
std::vector<std::string> textPieces(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  auto finish = [&] {
    if (!piece.empty()) out.push_back(std::move(piece));
    piece.clear();
  };
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || std::isalnum(u))
      piece += c;
    else
      finish();
  }
  finish();
  return out;
}

// A piece too short to be a key of the check's ("Do" of "Thi Linh Do"), keyed as the spread keys
// the name words it spreads; none for a piece the check keys.
std::string shortKey(const std::string& piece) {
  if (!VerificationPass::valueKey(piece).empty()) return {};
  return DocumentAnalyser::matchKey(piece);
}

// A decided value's spellings, each a key of the check's: the whole value, and each word of it;
// and the keys of its pieces too short for the check, by which a short word spread alone is told.
struct Source {
  detect::PIICategory category;
  std::vector<std::string> keys;
  std::vector<std::string> shortKeys;
  Hidden how;
};

Source sourceOf(const detect::DetectionResult& finding, Hidden how) {
  Source out{finding.category(), {}, {}, std::move(how)};
  const std::string text = finding.matchedText().value_or(std::string());
  out.keys.push_back(VerificationPass::valueKey(text));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.keys.push_back(VerificationPass::valueKey(text.substr(start, end - start)));
    start = end + 1;
  }
  for (const auto& piece : textPieces(text))
    if (std::string key = shortKey(piece); !key.empty()) out.shortKeys.push_back(std::move(key));
  return out;
}

// The decision that hides the value an occurrence repeats: the one whose value or a word of it it
// spells; else the one whose words its pieces spell (a surname with its particles, a word beside
// a misread one); else the one whose short words they spell (a surname of two letters spread
// alone); else one of its category. Where the occurrence could repeat values hidden under
// different placeholders, it is hidden without one: another person's placeholder would name the
// wrong person.
std::optional<Hidden> sourceFor(const detect::DetectionResult& occurrence, const std::vector<Source>& sources) {
  const std::string text = occurrence.matchedText().value_or(std::string());
  const std::string key = VerificationPass::valueKey(text);
  auto spelling = [&](const std::string& k) {
    std::vector<const Source*> out;
    if (k.empty()) return out;
    for (const auto& s : sources)
      if (std::find(s.keys.begin(), s.keys.end(), k) != s.keys.end()) out.push_back(&s);
    return out;
  };
  std::vector<const Source*> candidates = spelling(key);
  auto add = [&](const Source* s) {
    if (std::find(candidates.begin(), candidates.end(), s) == candidates.end()) candidates.push_back(s);
  };
  if (candidates.empty()) {
    for (const auto& piece : textPieces(text))
      for (const Source* s : spelling(VerificationPass::valueKey(piece))) add(s);
  }
  if (candidates.empty()) {
    for (const auto& piece : textPieces(text)) {
      const std::string k = shortKey(piece);
      if (k.empty()) continue;
      for (const auto& s : sources)
        if (std::find(s.shortKeys.begin(), s.shortKeys.end(), k) != s.shortKeys.end()) add(&s);
    }
  }
  if (candidates.empty()) {
    for (const auto& s : sources)
      if (s.category == occurrence.category()) candidates.push_back(&s);
  }
  if (candidates.empty()) return std::nullopt;
  Hidden how = candidates.front()->how;
  const bool onePlaceholder = std::all_of(candidates.begin(), candidates.end(),
                                          [&](const Source* s) { return s->how.pseudonym == how.pseudonym; });
  if (!onePlaceholder) how.pseudonym.reset();
  return how;
}

}  // namespace

ReviewedDocument ReviewedDocument::withUnits(std::int64_t count) {
  ReviewedDocument out;
  for (std::int64_t i = 0; i < count; ++i) {
    out.units.emplace_back();
    out.units.back().index = i;
  }
  return out;
}

ReviewedDocument ReviewedDocument::decided(std::int64_t count, std::vector<PageDecisions> pages, const Spread& spread) {
  ReviewedDocument out = withUnits(count);
  std::erase_if(pages, [&](const PageDecisions& p) { return p.page.index < 0 || p.page.index >= count; });

  // The findings hidden for every occurrence of their value, spread among themselves as the
  // analysis spreads values: a finding the decisions leave visible covers nothing, so "Jansen"
  // read as a place on one page is hidden there all the same when "Maria Jansen" is elsewhere.
  std::vector<Source> sources;
  std::vector<UnitAnalysis> boxedOnly;
  boxedOnly.reserve(pages.size());
  for (const auto& p : pages) {
    UnitAnalysis copy;
    copy.index = p.page.index;
    copy.textRegions = p.page.textRegions;
    copy.textLayer = p.page.textLayer;
    for (const auto& d : p.page.detections) {
      if (detect::isNotReadByTextModel(d)) continue;
      const std::string id = d.id().toString();
      std::optional<Hidden> how;
      if (const auto h = p.hidden.find(id); h != p.hidden.end()) {
        how = h->second;
      } else {
        const auto box =
            std::find_if(p.boxes.begin(), p.boxes.end(), [&](const ApprovedRegion& r) { return r.id == id; });
        if (box != p.boxes.end()) how = box->hidingOf();
      }
      if (!how || !decidesEveryOccurrence(how->decidedBy)) continue;
      copy.detections.push_back(d);
      sources.push_back(sourceOf(d, std::move(*how)));
    }
    boxedOnly.push_back(std::move(copy));
  }
  if (!sources.empty()) {
    boxedOnly = DocumentAnalyser::propagate(std::move(boxedOnly));
    // The words this spread leaves as the document's own are the ones the check leaves too.
    for (std::size_t at = 0; at < pages.size(); ++at)
      out.units[static_cast<std::size_t>(pages[at].page.index)].ordinaryWords = boxedOnly[at].ordinaryWords;
  }

  for (std::size_t at = 0; at < pages.size(); ++at) {
    PageDecisions& p = pages[at];
    auto& unit = out.units[static_cast<std::size_t>(p.page.index)];
    std::unordered_set<std::string> known;
    // Every finding handed over is the page's, and each one its decisions hide is boxed by the one
    // rule, a block the text model left unread as much as a value.
    for (auto& d : p.page.detections) {
      known.insert(d.id().toString());
      if (const auto h = p.hidden.find(d.id().toString()); h != p.hidden.end())
        unit.approvals.push_back(ApprovedRegion::hiding(d, h->second));
      unit.detections.push_back(d);
    }
    unit.approvals.insert(unit.approvals.end(), p.boxes.begin(), p.boxes.end());
    for (const auto& d : boxedOnly[at].detections) {
      if (d.detectorID() != DocumentAnalyser::propagatorDetectorID || known.count(d.id().toString())) continue;
      if (coveredBy(unit.approvals, d.bounds())) continue;
      std::optional<Hidden> source = sourceFor(d, sources);
      if (!source) continue;
      // A link or an e-mail address boxed for a name read inside it is not that name: it is hidden
      // as the name's decision hides the name, whatever rule its own kind has, and without the
      // name's placeholder, which would call the address a person.
      const std::string key = VerificationPass::valueKey(d.matchedText().value_or(std::string()));
      const bool itsOwn = std::any_of(sources.begin(), sources.end(), [&](const Source& s) {
        return std::find(s.keys.begin(), s.keys.end(), key) != s.keys.end();
      });
      const bool inAddress = !itsOwn && DocumentAnalyser::addressKind(d.matchedText().value_or(std::string()));
      if (inAddress) source->pseudonym.reset();
      const std::optional<Hidden> how = spread && !inAddress ? spread(d, *source) : std::optional<Hidden>(*source);
      if (!how) continue;
      unit.approvals.push_back(ApprovedRegion::hiding(d, *how));
      unit.detections.push_back(d);
    }
    unit.coverage = p.page.coverage;
    unit.words = p.page.readRegions();
    unit.textTurns = p.page.textTurns();
    unit.textAngles = p.page.textAngles();
    unit.uprightWords = UnitAnalysis::uprightOf(p.page.textLayer);
    unit.quietTurns = p.page.quietTurns();
    unit.pixelsRead = p.page.pixelsRead;
    unit.undecidedLeftVisible = p.undecidedLeftVisible;
  }

  // A decided value read inside a longer word ("www.jansen-advies.nl", "maria.jansen@…") is
  // hidden with the whole word: the check reads it there, and a box over part of a read word is
  // only a guess at where its letters stand.
  std::vector<VerificationPass::DecidedValue> values;
  std::map<std::string, ApprovedRegion> deciding;
  for (const auto& unit : out.units) {
    for (auto& value : DocumentPipeline::decidedValues(unit.approvals, unit.detections, unit.ordinaryWords)) {
      if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.key == value.key; }))
        values.push_back(std::move(value));
    }
    for (const auto& region : unit.approvals) deciding.emplace(region.id, region);
  }
  if (values.empty()) return out;
  for (const auto& p : pages) {
    auto& unit = out.units[static_cast<std::size_t>(p.page.index)];
    std::vector<std::vector<VerificationPass::Recognised>> lists(2);
    for (const auto& r : p.page.textRegions)
      if (!r.text.empty()) lists[0].push_back({r.text, r.bounds, r.quarterTurns});
    for (const auto& w : p.page.textLayer) lists[1].push_back({w.text, w.bounds, w.quarterTurns});
    for (const auto& words : lists) {
      for (const auto& place : VerificationPass::valuePlaces(words, values)) {
        const bool hidden = std::all_of(place.words.begin(), place.words.end(),
                                        [&](std::size_t k) { return coveredBy(unit.approvals, words[k].bounds); });
        if (hidden) continue;
        const auto decider = deciding.find(values[place.value].regionID);
        if (decider == deciding.end()) continue;
        const Hidden source = decider->second.hidingOf();
        // A value read over a line break ("Amer-" at a line's end, "ican" at the next one's start)
        // is boxed line by line: one box over both lines would hide the rest of each.
        for (const auto& line : VerificationPass::linesOf(words, place.words)) {
          std::string text;
          detect::Rect bounds = words[line.front()].bounds;
          for (const std::size_t k : line) {
            text += (text.empty() ? "" : " ") + words[k].text;
            bounds = bounds.united(words[k].bounds);
          }
          detect::PIICategory category =
              detect::piiCategoryFromRaw(decider->second.category).value_or(detect::PIICategory::personalName);
          // A name read inside a link or an e-mail address hides the whole address as what it is,
          // as the name's decision hides the name: the person's placeholder there would call a web
          // address a person, and the address's own kind may be one no rule hides.
          const auto kind = DocumentAnalyser::addressKind(text);
          const bool inAddress = kind && *kind != category;
          Hidden kept = source;
          if (inAddress) {
            category = *kind;
            kept.pseudonym.reset();
          }
          const detect::DetectionResult occurrence(detect::DetectionResult::freshID(), category, bounds, 1.0F, text,
                                                   DocumentAnalyser::propagatorDetectorID, std::nullopt);
          const std::optional<Hidden> how =
              spread && !inAddress ? spread(occurrence, kept) : std::optional<Hidden>(kept);
          if (!how) continue;
          unit.approvals.push_back(ApprovedRegion::hiding(occurrence, *how));
          unit.detections.push_back(occurrence);
        }
      }
    }
  }
  return out;
}

ReviewedDocument ReviewedDocument::fromAnalyses(std::int64_t count, const std::vector<UnitAnalysis>& analyses,
                                                std::map<int, std::vector<ApprovedRegion>> regions) {
  std::vector<PageDecisions> pages;
  std::set<std::int64_t> analysed;
  for (const auto& analysis : analyses) {
    if (!analysed.insert(analysis.index).second) continue;
    PageDecisions page;
    page.page.index = analysis.index;
    page.page.detections = analysis.detections;
    page.page.coverage = analysis.coverage;
    page.page.textRegions = analysis.textRegions;
    page.page.textLayer = analysis.textLayer;
    page.page.turnsRead = analysis.turnsRead;
    page.page.pixelsRead = analysis.pixelsRead;
    if (auto list = regions.find(static_cast<int>(analysis.index)); list != regions.end())
      page.boxes = std::move(list->second);
    pages.push_back(std::move(page));
  }
  ReviewedDocument out = decided(count, std::move(pages));
  // Regions of a page without an analysis are hidden all the same.
  for (auto& [index, list] : regions) {
    if (analysed.count(index) || index < 0 || index >= count) continue;
    auto& approvals = out.units[static_cast<std::size_t>(index)].approvals;
    approvals.insert(approvals.end(), list.begin(), list.end());
  }
  return out;
}

}  // namespace calverin::kit
