/*
 * Builds a checksum list for the files of a package and writes it beside them. text resolves each
 * file, requires it to lie inside the folder, hashes it and sorts the lines by normalised relative
 * path, so the order does not depend on how the caller listed files with different names. write
 * computes that text before it opens a pending file, so a file that cannot be read leaves nothing
 * half done, and then commits under the first free numbered name.
 */
#include <calverin/kit/Audit/PackageManifest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/FileWriter.h>

namespace calverin::kit::PackageManifest {

namespace fs = std::filesystem;

namespace {

std::string digestOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw fs::filesystem_error("cannot read file", file, std::error_code(errno ? errno : EIO, std::generic_category()));
  platform::crypto::Sha256 sha;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    // The last read usually comes up short and sets the fail state while still delivering bytes.
    // They are hashed before the loop tests the stream again.
    if (got > 0) sha.update({reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(got)});
  }
  if (in.bad()) throw fs::filesystem_error("cannot read file", file, std::error_code(EIO, std::generic_category()));
  return platform::hexEncode(sha.finish());
}

// The composed form, so canonically equivalent names sort as one; UTF-8 byte order is scalar order.
std::string sortKey(const std::string& path) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without the normaliser the path itself is the key, so the manifest is still produced.
  if (U_FAILURE(status)) return path;
  const icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(path), status);
  if (U_FAILURE(status)) return path;
  std::string out;
  composed.toUTF8String(out);
  return out;
}

// sha256sum's form for names it cannot print plainly: a leading backslash and escapes.
std::string line(const std::string& digest, const std::string& path) {
  // The marker applies to the whole line: a file named a\b is listed as a backslash, the digest,
  // two spaces and a\\b.
  if (path.find_first_of("\\\n\r") == std::string::npos) return digest + "  " + path;
  std::string escaped;
  for (char c : path) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '\r')
      escaped += "\\r";
    else
      escaped += c;
  }
  return "\\" + digest + "  " + escaped;
}

}  // namespace

std::string text(std::span<const fs::path> files, const fs::path& folder) {
  // Root and files are both made canonical, so symbolic links cannot make the prefix comparison
  // below fail or succeed wrongly. A missing folder throws here.
  const fs::path root = fs::canonical(folder);
  const std::vector<fs::path> rootParts(root.begin(), root.end());
  std::vector<std::pair<std::string, std::string>> lines;  // sort key, line
  for (const fs::path& file : files) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(file, ec);
    const std::vector<fs::path> parts(resolved.begin(), resolved.end());
    // Comparing by component keeps "/pkg2/a" from counting as inside "/pkg", which a plain text
    // prefix would allow. The size test rejects the folder itself.
    if (ec || parts.size() <= rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
      throw fs::filesystem_error("not a file of the package", file,
                                 std::make_error_code(std::errc::no_such_file_or_directory));
    std::string relative;
    for (auto it = parts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()); it != parts.end(); ++it)
      relative += (relative.empty() ? "" : "/") + it->string();
    // The key is used for sorting only; the line shows the path as the file system spells it.
    lines.emplace_back(sortKey(relative), line(digestOf(resolved), relative));
  }
  // Stable sorting keeps the caller's order for equal keys, and a file given twice is listed
  // twice.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, text] : lines) out += text + "\n";
  // An empty list gives a single line feed, not an empty text.
  if (lines.empty()) out = "\n";
  return out;
}

fs::path write(std::span<const fs::path> files, const fs::path& folder, std::string_view name) {
  const std::string content = text(files, folder);
  // Written under a pending name and moved into place under the first free name, never over a file.
  platform::PendingFile pending(folder / (std::string(name) + ".sha256"), 0644);
  pending.write(content);
  for (int n = 1;; ++n) {
    // The number goes before the extension: "name.sha256", then "name 2.sha256".
    const std::string fileName = std::string(name) + (n == 1 ? "" : " " + std::to_string(n)) + ".sha256";
    if (OutputFolder::isTaken(folder / fileName)) continue;
    // A refused commit means trying the next number with the same pending file.
    if (pending.commitAs(fileName)) return folder / fileName;
  }
}

}  // namespace calverin::kit::PackageManifest
