#pragma once
// The engine's SVG layer: recognising SVG pictures in a package, a guarded
// parser, a scan that reports (and on request removes) metadata, scripts and
// references to outside resources, the entity-expansion guard and the cheap
// XML sniff that the package reader uses. Nothing here throws: trouble shows
// as an absent result or as the `unread` flag.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "duzadezi/XML/SVGExpansion.h"
#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi::SVG {

// What one scan found.
struct Findings {
  std::int64_t metadata = 0;
  std::vector<std::string> texts;
  std::vector<std::string> links;
  std::int64_t scripts = 0;
  std::vector<std::string> scriptTexts;
  // Part of the picture escaped examination.
  bool unread = false;
  bool operator==(const Findings&) const = default;
};

// The verdict on one reference (an href or a CSS url/@import target).
struct Link {
  enum class Kind { allowed, external, unreadable, replaced };
  Kind kind = Kind::allowed;
  std::string replacement;  // the new data URI, for `replaced`
  static Link allowed() { return {Kind::allowed, {}}; }
  static Link external() { return {Kind::external, {}}; }
  static Link unreadable() { return {Kind::unreadable, {}}; }
  static Link replaced(std::string uri) { return {Kind::replaced, std::move(uri)}; }
  bool operator==(const Link&) const = default;
};

// Whether a package part is an SVG picture: below "Pictures/" and either an
// XML part or named .svg / .svgz (any letter case).
bool isXMLPicture(std::string_view part, const std::set<std::string>& xmlParts);

// The picture's tree, or nothing when it cannot be read safely. A simple
// document type declaration is expanded and dropped first.
std::optional<XMLDocument> parse(ByteView bytes, std::string_view part, std::stop_token stop = {});

// Reports what the picture carries; with `apply`, removes or rewrites it in place.
Findings scan(const XMLDocument& document, bool apply);

Link link(std::string_view value);

// Whether a picture part of a written package is not fully examinable.
bool isUnread(std::string_view part, const std::optional<Bytes>& bytes, const std::set<std::string>& xmlParts);

}  // namespace duzadezi::SVG
