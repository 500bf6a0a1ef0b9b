#include "calverin/detect/Coverage/LineDirection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace calverin::detect {

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

std::optional<double> LineDirection::angleOf(const std::vector<Rect>& glyphs) {
  if (glyphs.size() < 3) return std::nullopt;
  std::vector<double> sides;
  for (const auto& g : glyphs) sides.push_back(std::min(g.standardized().width, g.standardized().height));
  // Rows as thick as half a glyph: the centres of one line fall into one or two of them.
  const double row = std::max(median(sides) / 2, 1e-9);
  // How sharply the centres fall into rows across `degrees`: the sum of squared row counts.
  auto sharpness = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    std::map<long, double> rows;
    for (const auto& g : glyphs) {
      const Rect b = g.standardized();
      rows[std::lround(std::floor((b.midY() * c + b.midX() * s) / row))] += 1;
    }
    double sum = 0;
    for (const auto& [k, n] : rows) sum += n * n;
    return sum;
  };
  // Every whole degree, then the middle of the best stretch at a quarter degree: a short line is
  // equally sharp over a few degrees, and the middle of them is its direction.
  double best = 0, bestScore = -1;
  for (int d = -89; d <= 90; ++d) {
    const double score = sharpness(d);
    if (score > bestScore) best = d, bestScore = score;
  }
  double from = best, to = best;
  for (double d = best - 0.25; d >= best - 3 && sharpness(d) >= bestScore; d -= 0.25) from = d;
  for (double d = best + 0.25; d <= best + 3 && sharpness(d) >= bestScore; d += 0.25) to = d;
  double angle = (from + to) / 2;
  // A short line is sharp over many degrees: its direction is then the one its fullest row's
  // centres lie along (their principal axis).
  {
    const double r = angle * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
    std::map<long, std::vector<const Rect*>> rows;
    for (const auto& g : glyphs) {
      const Rect b = g.standardized();
      rows[std::lround(std::floor((b.midY() * c + b.midX() * s) / row))].push_back(&g);
    }
    long fullest = rows.begin()->first;
    for (const auto& [k, members] : rows)
      if (members.size() > rows[fullest].size()) fullest = k;
    std::vector<std::pair<double, double>> centres;
    for (long k = fullest - 1; k <= fullest + 1; ++k)
      if (auto it = rows.find(k); it != rows.end())
        for (const Rect* g : it->second) centres.emplace_back(g->standardized().midX(), g->standardized().midY());
    if (centres.size() >= 3) {
      double mx = 0, my = 0;
      for (const auto& [x, y] : centres) mx += x, my += y;
      mx /= static_cast<double>(centres.size()), my /= static_cast<double>(centres.size());
      double sxx = 0, syy = 0, sxy = 0;
      for (const auto& [x, y] : centres)
        sxx += (x - mx) * (x - mx), syy += (y - my) * (y - my), sxy += (x - mx) * (y - my);
      // The principal axis; y grows downwards, so a line rising to the right has a negative slope.
      const double axis = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180.0 / std::numbers::pi;
      if (std::abs(std::remainder(-axis - angle, 180.0)) <= 6) angle = -axis;
    }
  }
  angle = std::remainder(angle, 180.0);
  if (angle <= -90) angle += 180;
  return angle;
}

bool LineDirection::looksLikeText(const std::vector<Glyph>& glyphs) {
  if (glyphs.size() < 3) return false;
  std::vector<double> heights;
  for (const auto& g : glyphs) heights.push_back(g.box.standardized().height);
  const double h = median(heights);
  if (!(h > 0)) return false;
  int letters = 0;
  for (const auto& g : glyphs) {
    const Rect b = g.box.standardized();
    const bool size = b.height >= 0.5 * h && b.height <= 2 * h;
    const bool shape = b.width <= 2.5 * h && b.width >= 0.05 * h;
    const bool inked = g.ink >= 0.08 && g.ink <= 0.85;
    if (size && shape && inked) ++letters;
  }
  return letters >= 3 && 2 * letters >= static_cast<int>(glyphs.size());
}

}  // namespace calverin::detect
