/*
 * Converts between part names, the names of their relationships parts, and the targets written in
 * relationships. Names carry no leading slash, and the empty string stands for the package itself
 * as a source.
 */
#include "duzadezi/Package/OPC.h"

#include "Package/PackageText.h"
#include "calverin/platform/AsciiText.h"
#include "calverin/platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace duzadezi::OPC {

namespace {

std::string directoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string fileNameOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Empty pieces are dropped, so "/a//b/" gives a and b, and an empty text gives no components.
std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto slash = text.find('/', start);
    const auto end = slash == std::string::npos ? text.size() : slash;
    if (end > start) out.push_back(text.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

// Fails when the escapes cannot be decoded or when the decoded bytes are not valid UTF-8, leaving
// the caller to choose a fallback.
std::optional<std::string> percentDecoded(const std::string& text) {
  auto out = calverin::platform::text::percentDecoded(text);
  if (!out || !calverin::platform::text::isValidUtf8(*out)) return std::nullopt;
  return out;
}

std::string relsPath(const std::string& part) {
  if (part.empty()) return "_rels/.rels";
  const std::string directory = directoryOf(part);
  const std::string file = fileNameOf(part);
  if (!directory.empty()) return directory + "/_rels/" + file + ".rels";
  return "_rels/" + file + ".rels";
}

// Reverses relsPath: "word/_rels/document.xml.rels" gives "word/document.xml". The result is empty
// for the package's own relationships and nullopt for a name that is not a relationships part.
std::optional<std::string> source(const std::string& relsPart) {
  if (!PackageText::endsWith(relsPart, ".rels")) return std::nullopt;
  if (relsPart == "_rels/.rels") return std::string();
  const std::string directory = directoryOf(relsPart);
  if (fileNameOf(directory) != "_rels") return std::nullopt;
  const std::string parent = directoryOf(directory);
  const std::string file = fileNameOf(relsPart);
  // Drops the five characters of ".rels", known to be there from the first check.
  const std::string stem = file.substr(0, file.size() - 5);
  return parent.empty() ? stem : parent + "/" + stem;
}

std::string resolve(const std::string& target, const std::string& source) {
  std::string text = percentDecoded(target).value_or(target);
  // Some writers separate folders with backslashes; readers follow them.
  std::replace(text.begin(), text.end(), '\\', '/');
  if (const auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  std::vector<std::string> stack;
  // A target starting with a slash counts from the package root; others count from the source's
  // folder. From "word/document.xml", "../media/a.png" starts with word on the stack, pops it and
  // gives "media/a.png".
  if (text.empty() || text.front() != '/') stack = components(directoryOf(source));
  for (const std::string& component : components(text)) {
    if (component == ".") continue;
    if (component == "..") {
      // A ".." above the root is ignored.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(component);
  }
  return calverin::platform::text::joined(stack, "/");
}

std::string relativeTarget(const std::string& target, const std::string& source) {
  const std::vector<std::string> base = components(directoryOf(source));
  const std::vector<std::string> parts = components(target);
  // The shared folders are counted, stopping before the target's last component so that the file
  // name stays in the result. From "xl/worksheets/sheet1.xml" to "xl/sharedStrings.xml" one folder
  // is shared, giving "../sharedStrings.xml".
  std::size_t common = 0;
  while (common < base.size() && common + 1 < parts.size() && base[common] == parts[common]) ++common;
  std::vector<std::string> out(base.size() - common, "..");
  out.insert(out.end(), parts.begin() + static_cast<std::ptrdiff_t>(common), parts.end());
  return calverin::platform::text::joined(out, "/");
}

}  // namespace duzadezi::OPC
