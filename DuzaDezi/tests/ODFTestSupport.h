/*
 * Builds OpenDocument packages in memory and opens them again for the tests. A test wraps its XML
 * fragment with content(), hands named parts to package(), and gets back ZIP bytes with a mimetype
 * entry and a manifest added. open() and workspace() then read those bytes through the library's
 * own package reader, and root() reaches into one parsed part, so a fixture takes the same route
 * as a file from disk.
 */
#pragma once
// OpenDocument packages built in code for the OpenDocument tests.

#include "PackageTestSupport.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <memory>

namespace odftest {

using packagetest::Bytes;
using packagetest::Parts;

// Starts with a space so that it can follow an element name directly. Fragments passed to
// content() use these prefixes without declaring them.
inline const std::string ns =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:officeooo=\"http://openoffice.org/2009/office\"";

// Both arguments are pasted in unescaped, so they must be well-formed XML, and body must bring its
// own office:text or similar element.
inline std::string content(const std::string& body, const std::string& automatic = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content" + ns +
         " office:version=\"1.3\"><office:automatic-styles>" + automatic + "</office:automatic-styles><office:body>" +
         body + "</office:body></office:document-content>";
}

inline std::string manifestOf(const std::vector<std::string>& paths, const std::string& mediaType) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
      mediaType + "\"/>";
  for (const auto& p : paths) s += "<manifest:file-entry manifest:full-path=\"" + p + "\" manifest:media-type=\"\"/>";
  return s + "</manifest:manifest>";
}

inline const std::string odtType = "application/vnd.oasis.opendocument.text";
inline const std::string odsType = "application/vnd.oasis.opendocument.spreadsheet";

// A package of the given parts; the manifest lists every part except those in `unlisted`.
inline Bytes package(const std::string& type, const Parts& parts, const std::vector<std::string>& unlisted = {}) {
  // OpenDocument wants mimetype as the first entry, uncompressed, hence its place here and the
  // stored method below.
  Parts all{{"mimetype", type}};
  std::vector<std::string> paths;
  // An unlisted part is left out of the manifest but still goes into the archive, which is how a
  // test gets an unreferenced part.
  for (const auto& [name, body] : parts)
    if (std::find(unlisted.begin(), unlisted.end(), name) == unlisted.end()) paths.push_back(name);
  all.push_back({"META-INF/manifest.xml", manifestOf(paths, type)});
  for (const auto& p : parts) all.push_back(p);
  return packagetest::zipOf(all, duzadezi::ZipWriter::Method::stored);
}

inline duzadezi::OfficePackage open(const Bytes& data) {
  return duzadezi::OfficePackage::read(data, duzadezi::ZipArchive::Limits{});
}

inline std::unique_ptr<duzadezi::Workspace> workspace(const Bytes& data) {
  return std::make_unique<duzadezi::Workspace>(open(data));
}

// Dereferences without a check, so the part must exist and have a root element.
inline duzadezi::XMLElement root(duzadezi::Workspace& w, const std::string& part) {
  return *w.xml(part)->rootElement();
}

}  // namespace odftest
