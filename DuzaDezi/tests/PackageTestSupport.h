/*
 * Builds test packages from an ordered list of part names and texts, which zipOf packs in that
 * order. The XML helpers nest: override and rel each make one element, types and rels wrap such
 * elements in a full part, and wordParts joins them into a package that opens. The rest reads
 * corpus files, writes to a scratch folder and runs shell commands.
 */
#pragma once

// Small Office packages built in code, for the package and workspace tests.

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Zip/ZipWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "TempFolder.h"

namespace packagetest {

using Bytes = std::vector<std::uint8_t>;
using Parts = std::vector<std::pair<std::string, std::string>>;

// Copies byte for byte without a terminator, so zero bytes inside a string survive both ways.
inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One method applies to all entries. A test can store everything to rule out effects of
// compression.
inline Bytes zipOf(const Parts& parts, duzadezi::ZipWriter::Method method = duzadezi::ZipWriter::Method::deflated) {
  duzadezi::ZipWriter writer;
  for (const auto& [name, content] : parts) writer.add(name, bytes(content), method);
  return writer.finish();
}

inline const std::string wordMain = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline const std::string officeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The two defaults cover .rels and .xml names. With an empty inner text, a main part still
// resolves to plain application/xml, which is no document type.
inline std::string types(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         inner + "</Types>";
}

// Adds the leading slash that part names have in content types, so callers pass the name as it
// stands in the archive. The texts go in unescaped and must already be valid inside an attribute.
inline std::string override(const std::string& part, const std::string& type) {
  return "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
}

inline std::string rels(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         inner + "</Relationships>";
}

// Writes no TargetMode, which makes the relationship internal by default.
inline std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

inline const std::string wordDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>";

// A minimal Word package whose main part has the given content type.
inline Parts wordParts(const std::string& mainType = wordMain, const std::string& mainPart = "word/document.xml") {
  // The name of the main part appears in three places that have to agree: the override, the
  // relationship and the entry itself. Tests rely on this order, with content types first and the
  // main part last.
  return {
      {"[Content_Types].xml", types(override(mainPart, mainType))},
      {"_rels/.rels", rels(rel("rId1", officeDocument, mainPart))},
      {mainPart, wordDocument},
  };
}

// A file that cannot be opened gives an empty result and no exception. Binary mode keeps line
// endings as they are.
inline Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path corpus(const std::string& name) {
  return std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2" / name;
}

// A scratch folder removed at the end of the test.
struct ScratchDir {
  calverin::platform::testing::TempFolder folder;
  // Initialised from folder, so folder has to be declared before it.
  std::filesystem::path path = folder.path();
  // Replaces a file of the same name. The stream closes on return, so the data is on disk before
  // another program is given the path.
  std::filesystem::path write(const std::string& name, const Bytes& data) const {
    const auto file = path / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return file;
  }
};

// Exit status of a shell command (its output discarded unless asked for).
inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace packagetest
