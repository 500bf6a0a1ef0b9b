/*
 * Turns short strings into parsed XML, ZIP bytes and opened packages, and turns results back into
 * strings that tests can compare. Hand-built packages go from the markup helpers through zipOf to
 * openPackage, so they are really written and read back. inspectWord and cleanWord chain the
 * library's steps in a fixed order, and cleanWord inspects before it changes anything because the
 * Word clean takes the inventory.
 */
#pragma once
// Small helpers shared by the OOXML rule tests.

#include "duzadezi/Formats/OOXML/DocumentProperties.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/OOXML/OOXMLPackageRules.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ooxmltest {

// Has no space at either end, so whoever splices it into a tag has to add one.
inline constexpr const char* wordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

inline duzadezi::XMLDocument parseXML(const std::string& text) {
  duzadezi::SafeXML::Bytes bytes(text.begin(), text.end());
  return duzadezi::SafeXML::parse(bytes, "test.xml");
}

// A Word document part whose body holds the given markup.
inline duzadezi::XMLDocument wordBody(const std::string& body) {
  return parseXML(std::string("<w:document ") + wordNamespaces + "><w:body>" + body + "</w:body></w:document>");
}

inline std::string serialise(const duzadezi::XMLDocument& doc) {
  auto bytes = duzadezi::SafeXML::serialise(doc);
  return std::string(bytes.begin(), bytes.end());
}

// The markup inside <w:body>, as serialised.
inline std::string bodyOf(const duzadezi::XMLDocument& doc) {
  std::string s = serialise(doc);
  auto a = s.find("<w:body>");
  auto b = s.rfind("</w:body>");
  // An empty body written as a single tag has no closing tag to find; the whole document then
  // comes back and shows up in the failed comparison.
  if (a == std::string::npos || b == std::string::npos) return s;
  // The 8 is the length of the opening tag: with that tag at 10 and the closing one at 21, the 3
  // characters from 18 on are returned.
  return s.substr(a + 8, b - a - 8);
}

using Bytes = std::vector<std::uint8_t>;

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures/word" / name;
}

inline Bytes readFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector,
  // not an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline duzadezi::OfficePackage openPackage(const Bytes& bytes) {
  // The reader's own checks apply here. It refuses a package without content types, so a test that
  // wants one removes that part after opening.
  return duzadezi::OfficePackage::read(bytes, duzadezi::ZipArchive::Limits());
}

// The ZIP bytes of the given parts, in order.
inline Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& parts) {
  duzadezi::ZipWriter writer;
  for (const auto& [name, text] : parts)
    writer.add(name, Bytes(text.begin(), text.end()), duzadezi::ZipWriter::Method::deflated);
  return writer.finish();
}

// A package made of the given parts, in order, written and read back.
inline duzadezi::OfficePackage packageOf(const std::vector<std::pair<std::string, std::string>>& parts) {
  return openPackage(zipOf(parts));
}

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Relationship and content-type parts for hand-built packages.
inline std::string rels(const std::string& inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + inner +
         "</Relationships>";
}
inline std::string rel(const std::string& id, const std::string& typeTail, const std::string& target,
                       bool external = false) {
  // A tail such as "image" is expanded by relType(), while a full type that starts with http is
  // used as it stands. The values go into the markup unescaped, so they must already be valid
  // attribute text.
  std::string type = typeTail.rfind("http", 0) == 0 ? typeTail : duzadezi::ooxml::relType(typeTail);
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}
inline std::string types(const std::string& inner) {
  // The rels and xml defaults give hand-built parts with these extensions a type from the start;
  // an override for the part's name takes precedence.
  return "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         inner + "</Types>";
}
inline std::string override(const std::string& part, const std::string& type) {
  // The slash is added here, so the part is named as in the package: word/a.xml becomes
  // /word/a.xml.
  return "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
}
inline const std::string mainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline const std::string wmlType(const std::string& tail) {
  return "application/vnd.openxmlformats-officedocument.wordprocessingml." + tail + "+xml";
}
inline std::string document(const std::string& body) {
  return std::string("<w:document ") + wordNamespaces + "><w:body>" + body + "</w:body></w:document>";
}
inline std::string officeDocumentRel() { return rel("rId1", "officeDocument", "word/document.xml"); }

// The full inspection of a Word package, as the inspector runs it.
inline duzadezi::Inventory inspectWord(duzadezi::Workspace& workspace) {
  duzadezi::Inventory inventory;
  // No source path is passed, so the attributes of a file on disk are not looked at.
  duzadezi::PackageRules::inspectContainer(workspace.package, std::nullopt, inventory);
  duzadezi::PackageRules::inspectOOXML(workspace, "W-20", inventory);
  duzadezi::Properties::inspect(workspace, {"W-1", "W-2", "W-3"}, inventory);
  duzadezi::Word::inspect(workspace, inventory);
  return inventory;
}

// The Word clean as the cleaner runs it: format rules, properties, the
// package pass, strays; then the written bytes.
inline Bytes cleanWord(const Bytes& input, const duzadezi::CleanChoices& choices) {
  duzadezi::Workspace workspace(openPackage(input));
  auto inventory = inspectWord(workspace);
  duzadezi::Word::clean(workspace, choices, inventory);
  duzadezi::Properties::clean(workspace, choices.keepTitle);
  duzadezi::PackageRules::cleanOOXML(workspace, mainType, choices.keepComments);
  workspace.stripStrays();
  return workspace.finish().write();
}

// Runs a command; returns its exit status and standard output.
inline std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // This is the wait status and not the bare exit code: 0 means success, and an exit code of 1
  // arrives as 256 on Linux. The loop above has read to the end of the output, so the command is
  // not cut off while it writes.
  int status = ::pclose(pipe);
  return {status, output};
}

}  // namespace ooxmltest
