#pragma once
// Namespace URIs of the OpenDocument rules, and small text helpers they share.

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "duzadezi/XML/Namespaces.h"

namespace duzadezi::ODF {

namespace names {
inline constexpr std::string_view office = NS::odfOffice;
inline constexpr std::string_view text = NS::odfText;
inline constexpr std::string_view table = NS::odfTable;
inline constexpr std::string_view draw = NS::odfDrawing;
inline constexpr std::string_view style = NS::odfStyle;
inline constexpr std::string_view meta = NS::odfMeta;
inline constexpr std::string_view config = NS::odfConfig;
inline constexpr std::string_view manifest = NS::odfManifest;
inline constexpr std::string_view fo = NS::odfFO;
inline constexpr std::string_view dc = NS::dcElements;
inline constexpr std::string_view number = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
inline constexpr std::string_view officeooo = "http://openoffice.org/2009/office";
}  // namespace names

inline bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Unicode lower case in the root locale (the platform's; ASCII stays a plain copy).
std::string lowered(std::string_view s);
// Runs of at least four printable ASCII characters, then of UTF-16LE ones.
std::vector<std::string> printableRuns(const std::vector<std::uint8_t>& bytes);

}  // namespace duzadezi::ODF
