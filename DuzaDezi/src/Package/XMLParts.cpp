/*
 * Finds the parts of a package that hold XML, going by three signs in turn: the name's ending, the
 * declared media type and the first look at the bytes. The declarations come from the content
 * types part or, failing that, from the OpenDocument manifest. A part needs just one sign, so XML
 * under a misleading name or type is still found.
 */
#include "duzadezi/Package/XMLParts.h"

#include <map>
#include <optional>
#include <string_view>

#include "calverin/platform/Text.h"
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipArchive.h"

namespace duzadezi::ResidualScan {

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lowered(const std::string& s) { return calverin::platform::text::lowercase(s); }

// The declared media types, read as the package layer reads them; absent when
// the hardened reader refuses the part.
std::optional<ContentTypes> contentTypes(const Bytes& bytes) {
  try {
    return ContentTypes(SafeXML::parse(bytes, "[Content_Types].xml"));
  } catch (const SafeXML::Failure&) {
    // Only a refusal by the reader counts as "no declarations"; other exceptions pass on to the
    // caller.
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
        // An entry without a media type is kept as an empty string, which does not count as XML.
        // If a path is listed twice, the later entry wins.
        types[*path] = entry.value(NS::odfManifest, "media-type").value_or("");
      }
    return types;
  } catch (const SafeXML::Failure&) {
    return std::nullopt;
  }
}

bool isXMLMediaType(const std::string& type) { return endsWith(type, "/xml") || endsWith(type, "+xml"); }

}  // namespace

bool isXMLContentType(const std::string& type) {
  // The drawing type "application/vnd.openxmlformats-officedocument.vmlDrawing" has neither XML
  // ending although its content is XML, hence the search by name.
  return endsWith(type, "+xml") || endsWith(type, "/xml") || type.find("vmlDrawing") != std::string::npos;
}

std::set<std::string> xmlParts(const std::vector<std::string>& partNames, const PartLookup& part) {
  std::function<bool(const std::string&)> declared = [](const std::string&) { return false; };
  std::optional<ContentTypes> types;
  std::optional<std::map<std::string, std::string>> manifest;
  // A content types part that is absent or refused leads on to the manifest. If that fails too,
  // declared keeps answering false, and names and bytes decide alone.
  if (const Bytes* ct = part("[Content_Types].xml"); ct != nullptr && (types = contentTypes(*ct))) {
    declared = [&types](const std::string& name) {
      std::optional<std::string> t = types->type(name);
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
    // Only the ending is tested in lower case; the declared type is asked for under the name as
    // written.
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

std::set<std::string> xmlParts(const OfficePackage& package) { return xmlParts(package.partNames, package.parts); }

}  // namespace duzadezi::ResidualScan
