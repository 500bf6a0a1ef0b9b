#pragma once
// Small keyed records that also appear in saved data: versions, rectangles and points.
#include <compare>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace calverin::pdf {

struct PDFVersion {
  std::uint8_t major = 1;
  std::uint8_t minor = 4;

  static const PDFVersion v1_4;
  static const PDFVersion v1_5;
  static const PDFVersion v1_7;
  static const PDFVersion v2_0;

  friend constexpr bool operator==(PDFVersion, PDFVersion) = default;
  friend constexpr auto operator<=>(PDFVersion, PDFVersion) = default;
};
inline constexpr PDFVersion PDFVersion::v1_4{1, 4};
inline constexpr PDFVersion PDFVersion::v1_5{1, 5};
inline constexpr PDFVersion PDFVersion::v1_7{1, 7};
inline constexpr PDFVersion PDFVersion::v2_0{2, 0};

// Corners in any order.
struct PDFRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  PDFRect normalized() const noexcept;
  // The zero rectangle when any coordinate is NaN; otherwise the overlap of the normalised
  // rectangles, which may be inverted (reported by isEmpty) when they are disjoint.
  PDFRect intersection(const PDFRect& other) const noexcept;
  // True unless x0 < x1 and y0 < y1.
  bool isEmpty() const noexcept { return !(x0 < x1 && y0 < y1); }

  friend constexpr bool operator==(const PDFRect&, const PDFRect&) = default;
};

struct PDFPoint {
  double x = 0, y = 0;
  friend constexpr bool operator==(const PDFPoint&, const PDFPoint&) = default;
};

// Keyed records; with nlohmann::ordered_json the keys keep the order given here.
template <typename Json>
void to_json(Json& j, const PDFVersion& v) {
  j = Json::object();
  j["major"] = v.major;
  j["minor"] = v.minor;
}
template <typename Json>
void from_json(const Json& j, PDFVersion& v) {
  j.at("major").get_to(v.major);
  j.at("minor").get_to(v.minor);
}
template <typename Json>
void to_json(Json& j, const PDFRect& v) {
  j = Json::object();
  j["x0"] = v.x0;
  j["y0"] = v.y0;
  j["x1"] = v.x1;
  j["y1"] = v.y1;
}
template <typename Json>
void from_json(const Json& j, PDFRect& v) {
  j.at("x0").get_to(v.x0);
  j.at("y0").get_to(v.y0);
  j.at("x1").get_to(v.x1);
  j.at("y1").get_to(v.y1);
}
template <typename Json>
void to_json(Json& j, const PDFPoint& v) {
  j = Json::object();
  j["x"] = v.x;
  j["y"] = v.y;
}
template <typename Json>
void from_json(const Json& j, PDFPoint& v) {
  j.at("x").get_to(v.x);
  j.at("y").get_to(v.y);
}

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::PDFVersion> {
  std::size_t operator()(calverin::pdf::PDFVersion v) const noexcept {
    return (static_cast<std::size_t>(v.major) << 8) | v.minor;
  }
};
