#include <calverin/kit/Pipeline/DocumentPipeline.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <calverin/kit/Writers/ImageWriter.h>

namespace calverin::kit {

namespace {

double areaOf(const detect::Rect& r) { return r.width * r.height; }

// Whether two boxes share the place a placeholder is written in: they overlap by more than a
// sliver each way. A placeholder keeps clear of its box's edges by more than such a sliver, so two
// values whose boxes only touch once each is fitted ("Van Dam Notarissen" and the street beside
// it) each keep their own placeholder; with one placeholder over both, one of them had none and
// any reading of the fills there failed it.
bool sharesPlaceholderSpace(const detect::Rect& a, const detect::Rect& b) {
  constexpr double sliver = 0.03;
  const auto i = a.standardized().intersection(b.standardized());
  if (!i || !(i->width * i->height > 0)) return false;
  return i->width > sliver * std::min(std::fabs(a.width), std::fabs(b.width)) &&
         i->height > sliver * std::min(std::fabs(a.height), std::fabs(b.height));
}

std::size_t findRoot(std::size_t k, const std::vector<std::size_t>& parent) {
  while (parent[k] != k) k = parent[k];
  return k;
}

// Region indexes grouped by a key per region, members ascending, groups by key ascending.
std::map<std::size_t, std::vector<std::size_t>> groupsBy(const std::vector<std::size_t>& keys) {
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < keys.size(); ++k) groups[keys[k]].push_back(k);
  return groups;
}

// The PDF writer writes one byte per character: anything outside Latin-1 (less the C1 controls)
// cannot be written as an invisible word.
bool writable(const std::string& text) { return !MinimalPDFWriter::containsUnwritableCharacters(text); }

}  // namespace

std::vector<std::size_t> DocumentPipeline::representatives(const std::vector<ApprovedRegion>& regions) {
  const std::size_t n = regions.size();
  std::vector<std::size_t> parent(n);
  for (std::size_t k = 0; k < n; ++k) parent[k] = k;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (sharesPlaceholderSpace(regions[i].bounds, regions[j].bounds))
        parent[findRoot(j, parent)] = findRoot(i, parent);
    }
  }
  std::vector<std::size_t> roots(n);
  for (std::size_t k = 0; k < n; ++k) roots[k] = findRoot(k, parent);
  std::vector<std::size_t> out(n);
  for (const auto& [root, members] : groupsBy(roots)) {
    (void)root;
    std::size_t choice = members.front();
    for (std::size_t m = 1; m < members.size(); ++m) {
      if (areaOf(regions[members[m]].bounds) > areaOf(regions[choice].bounds)) choice = members[m];
    }
    for (std::size_t member : members) out[member] = choice;
  }
  return out;
}

std::vector<DocumentPipeline::PseudonymPlace> DocumentPipeline::pseudonymPlaces(
    const std::vector<ApprovedRegion>& regions) {
  std::vector<PseudonymPlace> places;
  for (const auto& [representative, members] : groupsBy(representatives(regions))) {
    const bool allCarry =
        std::all_of(members.begin(), members.end(), [&](std::size_t m) { return regions[m].placeholder.has_value(); });
    if (!allCarry) continue;
    PseudonymPlace place;
    for (std::size_t m : members) place.boxes.push_back(regions[m].bounds);
    place.label = regions[representative].bounds;
    place.placeholder = *regions[representative].placeholder;
    places.push_back(std::move(place));
  }
  return places;
}

std::vector<ApprovedRegion> DocumentPipeline::regionsCheckedBeforeWrite(const std::vector<ApprovedRegion>& regions) {
  const auto reps = representatives(regions);
  std::vector<std::size_t> groupSize(regions.size(), 0);
  for (std::size_t r : reps) ++groupSize[r];
  std::vector<ApprovedRegion> out;
  out.reserve(regions.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    // The group's placeholder is drawn once at its label box, so no member expects its own label.
    if (groupSize[reps[k]] > 1 && regions[k].placeholder)
      out.push_back(regions[k].expecting(std::nullopt));
    else
      out.push_back(regions[k]);
  }
  return out;
}

std::vector<SearchableWord> DocumentPipeline::searchableWords(const std::vector<detect::OCRTextRegion>& words,
                                                              const std::vector<ApprovedRegion>& regions,
                                                              double overlapRatioThreshold, double dilation,
                                                              double maximumDilation) {
  const auto reps = representatives(regions);
  std::vector<std::size_t> pseudonymised;
  for (std::size_t k = 0; k < regions.size(); ++k) {
    if (regions[reps[k]].placeholder) pseudonymised.push_back(k);
  }
  auto toUnit = [](const detect::Rect& r) { return UnitRect{r.x, r.y, r.width, r.height}; };
  std::vector<bool> emitted(regions.size(), false);
  std::vector<SearchableWord> out;
  for (const auto& word : words) {
    const double midX = word.bounds.midX(), midY = word.bounds.midY();
    const double wordArea = areaOf(word.bounds);
    auto hits = [&](const detect::Rect& b) {
      if (midX >= b.minX() && midX < b.maxX() && midY >= b.minY() && midY < b.maxY()) return true;
      if (!(wordArea > 0)) return false;
      const double d = std::min(dilation * b.height, maximumDilation);
      const detect::Rect grown{b.x - d, b.y - d, b.width + 2 * d, b.height + 2 * d};
      const auto i = grown.intersection(word.bounds);
      return i && areaOf(*i) / wordArea >= overlapRatioThreshold;
    };
    std::vector<std::size_t> hitReps;
    for (std::size_t k : pseudonymised) {
      if (hits(regions[k].bounds) && std::find(hitReps.begin(), hitReps.end(), reps[k]) == hitReps.end())
        hitReps.push_back(reps[k]);
    }
    if (hitReps.empty()) {
      // A word under a plain fill is the recogniser's reading of the fill (or of a value the page
      // check will fail): it is never written.
      // A word that runs into a fill is not written either: read as printed, it can carry the
      // value beside its own letters ("Jansen," in "name:Jansen,").
      bool underFill = false;
      for (std::size_t k = 0; k < regions.size() && !underFill; ++k) {
        if (regions[reps[k]].placeholder) continue;
        const auto cut = regions[k].bounds.intersection(word.bounds);
        underFill = hits(regions[k].bounds) || (cut && wordArea > 0 && areaOf(*cut) > 0.02 * wordArea);
      }
      if (!underFill) out.push_back({word.text, toUnit(word.bounds), word.quarterTurns});
      continue;
    }
    std::stable_sort(hitReps.begin(), hitReps.end(),
                     [&](std::size_t a, std::size_t b) { return regions[a].bounds.minX() < regions[b].bounds.minX(); });
    for (std::size_t r : hitReps) {
      if (emitted[r]) continue;
      emitted[r] = true;
      out.push_back({*regions[r].placeholder, toUnit(regions[r].bounds), word.quarterTurns});
    }
  }
  for (std::size_t k : pseudonymised) {
    const std::size_t r = reps[k];
    if (r != k || emitted[r]) continue;
    emitted[r] = true;
    out.push_back({*regions[r].placeholder, toUnit(regions[r].bounds)});
  }
  std::erase_if(out, [](const SearchableWord& w) { return !writable(w.text); });
  return out;
}

std::optional<DocumentPipeline::Bytes> DocumentPipeline::croppedPNG(const platform::Image& raster,
                                                                    const detect::Rect& rect) {
  const double W = raster.width(), H = raster.height();
  if (W <= 0 || H <= 0) return std::nullopt;
  const double values[] = {rect.minX(), rect.minY(), rect.maxX(), rect.maxY()};
  for (double v : values) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  const double left = std::max(0.0, std::floor(rect.minX() * W)), top = std::max(0.0, std::floor(rect.minY() * H));
  const double right = std::min(W, std::ceil(rect.maxX() * W)), bottom = std::min(H, std::ceil(rect.maxY() * H));
  if (right <= left || bottom <= top) return std::nullopt;
  const int x = static_cast<int>(left), y = static_cast<int>(top);
  const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
  try {
    platform::Image crop(w, h, raster.format());
    const std::size_t rowBytes = static_cast<std::size_t>(w) * platform::Image::bytesPerPixel(raster.format());
    const std::size_t offset = static_cast<std::size_t>(x) * platform::Image::bytesPerPixel(raster.format());
    for (int row = 0; row < h; ++row) std::memcpy(crop.row(row), raster.row(y + row) + offset, rowBytes);
    return ImageWriter::encode(std::vector<platform::Image>{std::move(crop)}, ImageOutputFormat::png);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace calverin::kit
