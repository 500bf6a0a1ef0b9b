#include "duzadezi/Verify/ResidualScan.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <optional>

#include "calverin/platform/Text.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipArchive.h"

namespace duzadezi::ResidualScan {

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowered(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Percent-decoding as UTF-8; absent on a bad escape or bytes that are not UTF-8.
std::optional<std::string> percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!calverin::platform::text::isValidUtf8(out)) return std::nullopt;
  return out;
}

struct DeclaredTypes {
  std::map<std::string, std::string> defaults, overrides;

  std::optional<std::string> type(const std::string& name) const {
    std::string key = lowered(name);
    if (auto it = overrides.find(key); it != overrides.end()) return it->second;
    std::string last = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    std::size_t dot = last.find_last_of('.');
    if (dot == std::string::npos) return std::nullopt;
    if (auto it = defaults.find(lowered(last.substr(dot + 1))); it != defaults.end()) return it->second;
    return std::nullopt;
  }
};

// The declared media types of "[Content_Types].xml", read as the package layer reads them.
std::optional<DeclaredTypes> contentTypes(const Bytes& bytes) {
  try {
    XMLDocument doc = SafeXML::parse(bytes, "[Content_Types].xml");
    DeclaredTypes t;
    if (auto root = doc.rootElement())
      for (const XMLElement& child : root->childElements()) {
        std::string local = child.localName().value_or("");
        if (local == "Default") {
          auto ext = child.value(std::nullopt, "Extension"), type = child.value(std::nullopt, "ContentType");
          if (ext && type) t.defaults[lowered(*ext)] = *type;
        } else if (local == "Override") {
          auto part = child.value(std::nullopt, "PartName"), type = child.value(std::nullopt, "ContentType");
          if (part && type) {
            std::string name = percentDecoded(*part).value_or(*part);
            if (!name.empty() && name[0] == '/') name.erase(0, 1);
            t.overrides[lowered(name)] = *type;
          }
        }
      }
    return t;
  } catch (const SafeXML::Failure&) {
    return std::nullopt;
  }
}

// OpenDocument: full path to media type from the manifest.
std::optional<std::map<std::string, std::string>> manifestTypes(const Bytes& bytes) {
  try {
    XMLDocument doc = SafeXML::parse(bytes, "META-INF/manifest.xml");
    std::map<std::string, std::string> types;
    if (auto root = doc.rootElement())
      for (const XMLElement& entry : root->children(NS::odfManifest, "file-entry")) {
        auto path = entry.value(NS::odfManifest, "full-path");
        if (!path) continue;
        types[*path] = entry.value(NS::odfManifest, "media-type").value_or("");
      }
    return types;
  } catch (const SafeXML::Failure&) {
    return std::nullopt;
  }
}

bool isXMLMediaType(const std::string& type) { return endsWith(type, "/xml") || endsWith(type, "+xml"); }

} // namespace

bool isXMLContentType(const std::string& type) {
  return endsWith(type, "+xml") || endsWith(type, "/xml") || type.find("vmlDrawing") != std::string::npos;
}

std::set<std::string> xmlParts(const std::vector<std::string>& partNames, const PartLookup& part) {
  std::function<bool(const std::string&)> declared = [](const std::string&) { return false; };
  std::optional<DeclaredTypes> types;
  std::optional<std::map<std::string, std::string>> manifest;
  if (const Bytes* ct = part("[Content_Types].xml"); ct != nullptr && (types = contentTypes(*ct))) {
    declared = [&types](const std::string& name) {
      auto t = types->type(name);
      return t && isXMLContentType(*t);
    };
  } else if (const Bytes* mf = part("META-INF/manifest.xml"); mf != nullptr && (manifest = manifestTypes(*mf))) {
    declared = [&manifest](const std::string& name) {
      auto it = manifest->find(name);
      return it != manifest->end() && isXMLMediaType(it->second);
    };
  }
  std::set<std::string> result;
  for (const std::string& name : partNames) {
    std::string low = lowered(name);
    if (endsWith(low, ".xml") || endsWith(low, ".rels") || endsWith(low, ".vml") || endsWith(low, ".rdf") ||
        declared(name)) {
      result.insert(name);
      continue;
    }
    const Bytes* bytes = part(name);
    if (bytes != nullptr && ZipArchive::Limits::sniffsXML(*bytes)) result.insert(name);
  }
  return result;
}

} // namespace duzadezi::ResidualScan
