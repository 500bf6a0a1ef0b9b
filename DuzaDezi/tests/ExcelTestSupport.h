/*
 * Builds small workbook packages in memory from XML fragments held as strings, and gives tests
 * file access and a way to run shell commands. Book::build() wraps each fragment in its root
 * element, gathers the workbook's relationships while it adds parts, and passes the lot to zip().
 * The resulting bytes go through package() to become an OfficePackage, from which a test makes its
 * Workspace. Fragments are pasted in as they are, so callers must escape special characters
 * themselves.
 */
#pragma once
// Helpers shared by the spreadsheet rule tests: packages built from named
// parts or read from the fixtures, and runs of the real tools that check
// what the rules write.

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipWriter.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "TempFolder.h"

namespace exceltest {

using Bytes = std::vector<std::uint8_t>;
using Parts = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* mainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* relNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash so that a type such as "worksheet" can be appended. relNS has none, because a
// namespace must match exactly.
inline constexpr const char* rt = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Entries are written in the order given, and names are not checked for duplicates here.
inline Bytes zip(const Parts& parts) {
  duzadezi::ZipWriter writer;
  for (const auto& [name, text] : parts) writer.add(name, bytesOf(text), duzadezi::ZipWriter::Method::deflated);
  return writer.finish();
}

inline duzadezi::OfficePackage package(const Bytes& data) {
  return duzadezi::OfficePackage::read(data, duzadezi::ZipArchive::Limits{});
}

// Each entry is Id, Type and Target, in that order.
inline std::string rels(const std::vector<std::array<std::string, 3>>& entries) {
  std::string s = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& e : entries) {
    const bool external = e[2].rfind("http", 0) == 0 || e[2].rfind("file:", 0) == 0;
    s += "<Relationship Id=\"" + e[0] + "\" Type=\"" + e[1] + "\" Target=\"" + e[2] + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
  }
  return s + "</Relationships>";
}

// A workbook package: the given workbook body (inside <workbook>), sheets as
// (name in the workbook element is the caller's) worksheet bodies, extra
// parts and extra workbook relationships.
struct Book {
  // The r:id values here must match the ids that build() hands out: rId1 for the first entry in
  // sheets, rId2 for the second, and so on.
  std::string workbookBody = "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  std::vector<std::string> sheets{"<sheetData/>"};
  // Ids must stay clear of rId1 up to the number of sheets, and of rIdSS and rIdST, which build()
  // uses itself. Targets are relative to the xl folder.
  std::vector<std::array<std::string, 3>> workbookRels;
  std::string sharedStrings;  // <si> items; empty for no table
  std::string styles;         // styleSheet body; empty for none
  // Names are full paths within the package, such as "xl/persons/person.xml". A part that needs a
  // relationship from the workbook also needs an entry in workbookRels.
  Parts extra;
  std::vector<std::string> overrides;  // "/part|type"

  Bytes build() const {
    // Sheets, shared strings and styles get no override of their own, so they fall under the
    // default for xml unless the caller adds one to overrides.
    std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (const auto& o : overrides) {
      // The bar is required: without it find() gives npos, npos + 1 wraps to 0, and the whole
      // entry would land in both attributes.
      const auto bar = o.find('|');
      types += "<Override PartName=\"" + o.substr(0, bar) + "\" ContentType=\"" + o.substr(bar + 1) + "\"/>";
    }
    types += "</Types>";
    Parts parts{{"[Content_Types].xml", types},
                {"_rels/.rels", rels({{"rId1", std::string(rt) + "officeDocument", "xl/workbook.xml"}})},
                {"xl/workbook.xml", std::string("<workbook xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS + "\">" +
                                        workbookBody + "</workbook>"}};
    // Works on a copy, so build() can stay const and a second call doesn't add the sheets'
    // relationships twice.
    auto bookRels = workbookRels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      // Ids and file names count from 1: index 0 becomes rId1 and xl/worksheets/sheet1.xml.
      const std::string n = std::to_string(i + 1);
      bookRels.push_back({"rId" + n, std::string(rt) + "worksheet", "worksheets/sheet" + n + ".xml"});
      parts.push_back(
          {"xl/worksheets/sheet" + n + ".xml",
           std::string("<worksheet xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS + "\">" + sheets[i] + "</worksheet>"});
    }
    if (!sharedStrings.empty()) {
      bookRels.push_back({"rIdSS", std::string(rt) + "sharedStrings", "sharedStrings.xml"});
      parts.push_back(
          {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + mainNS + "\">" + sharedStrings + "</sst>"});
    }
    if (!styles.empty()) {
      bookRels.push_back({"rIdST", std::string(rt) + "styles", "styles.xml"});
      parts.push_back(
          {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + mainNS + "\">" + styles + "</styleSheet>"});
    }
    // Has to come after the sheets, strings and styles, as each of them adds to bookRels.
    parts.push_back({"xl/_rels/workbook.xml.rels", rels(bookRels)});
    // Added last and as they are; an extra part doesn't replace a built one of the same name.
    for (const auto& p : extra) parts.push_back(p);
    return zip(parts);
  }
};

// CALVERIN_SOURCE_DIR must be defined by the build as a string.
inline std::string fixturePath(const std::string& name) {
  return std::string(CALVERIN_SOURCE_DIR) + "/DuzaDezi/tests/fixtures/excel/" + name;
}

// Reads raw bytes with no line-ending conversion. A missing file gives an empty result, the same
// as an empty one.
inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Overwrites an existing file. Failures to open or write are not reported to the caller.
inline void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A missing part and an empty one both give an empty string.
inline std::string partText(duzadezi::Workspace& w, const std::string& part) {
  const auto data = w.data(part);
  return data ? textOf(*data) : std::string();
}

// Runs a command and returns its standard output and exit status.
inline std::pair<std::string, int> run(const std::string& command) {
  // The command goes through the shell, so paths with spaces need quoting. Standard error isn't
  // captured unless the command redirects it.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {out, -1};
  std::array<char, 4096> buffer{};
  // Appending by count rather than as a C string keeps zero bytes in the output.
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  // This is the wait status from pclose: 0 means success, but on Linux an exit code of 1 arrives
  // as 256. The -1 above means the pipe couldn't be opened.
  const int status = pclose(pipe);
  return {out, status};
}

// A fresh private folder for one test's files, removed afterwards.
using calverin::platform::testing::TempFolder;

}  // namespace exceltest
