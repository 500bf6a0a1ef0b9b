/*
 * Builds the load file of a production as one string: a heading line, then one line per document,
 * in one of three dialects. The dialect settles the list of columns, and that same list drives
 * both the headings and the rows, so the two stay aligned. Rows come from
 * EvidenceTable::documents, and headings and values alike pass through one quoting step before the
 * delimiter joins them. Nothing here touches the disk.
 */
#include <calverin/kit/Evidence/LoadFile.h>

#include <array>

namespace calverin::kit::LoadFile {

namespace {
constexpr std::array<Dialect, 3> kDialects{Dialect::sec, Dialect::begEnd, Dialect::classic};

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one matches at each position and the
// loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}
}  // namespace

std::string_view rawValue(Dialect dialect) noexcept {
  switch (dialect) {
    case Dialect::sec:
      return "sec";
    case Dialect::begEnd:
      return "begEnd";
    case Dialect::classic:
      return "classic";
  }
  return "sec";
}

std::optional<Dialect> dialectFromRaw(std::string_view raw) noexcept {
  for (auto d : kDialects) {
    if (rawValue(d) == raw) return d;
  }
  return std::nullopt;
}

std::span<const Dialect> allDialects() noexcept { return kDialects; }

// The order here is the column order of the output. The classic dialect has no columns for the
// bare file name, text path, hash or redaction reason.
std::vector<Field> fields(Dialect dialect) {
  using F = Field;
  if (dialect == Dialect::classic) {
    return {F::firstBates, F::lastBates, F::docID, F::pageCount, F::filePath, F::redacted, F::withheldPages};
  }
  return {F::firstBates, F::lastBates, F::docID,    F::pageCount,       F::fileName,     F::filePath,
          F::textPath,   F::sha256,    F::redacted, F::redactionReason, F::withheldPages};
}

// begEnd shares its Bates headings with classic but its page headings with sec: a page count is
// PAGES in classic and PAGECOUNT in the other two.
std::string_view columnName(Field field, Dialect dialect) noexcept {
  const bool sec = dialect == Dialect::sec;
  const bool classic = dialect == Dialect::classic;
  switch (field) {
    case Field::firstBates:
      return sec ? "FIRSTBATES" : "BEGBATES";
    case Field::lastBates:
      return sec ? "LASTBATES" : "ENDBATES";
    case Field::docID:
      return "DOCID";
    case Field::pageCount:
      return classic ? "PAGES" : "PAGECOUNT";
    case Field::fileName:
      return sec ? "FILE_NAME" : "FILENAME";
    case Field::filePath:
      return classic ? "NATIVEFILE" : "FILEPATH";
    case Field::textPath:
      return "TEXTPATH";
    case Field::sha256:
      return "SHA256";
    case Field::redacted:
      return "REDACTED";
    case Field::redactionReason:
      return "REDACTIONREASON";
    case Field::withheldPages:
      return classic ? "WITHHELD" : "WITHHELDPAGES";
  }
  return "";
}

// Quote and delimiter marks are removed from the value, not escaped, so it cannot end its own cell
// early. Each CR or LF becomes one space, which keeps a record on one line; a CRLF pair therefore
// leaves two spaces.
std::string cell(std::string_view value) {
  std::string s(value);
  replaceAll(s, quote, "");
  replaceAll(s, delimiter, "");
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::string(quote) + s + std::string(quote);
}

std::string make(const RedactionReportV3& report, const EvidenceContext& context, Dialect dialect,
                 const std::map<std::string, std::string>& textPaths) {
  const auto columns = fields(dialect);
  const bool backslashes = dialect != Dialect::classic;
  auto withBackslashes = [](std::string s) {
    for (char& c : s) {
      if (c == '/') c = '\\';
    }
    return s;
  };
  // The sec and begEnd dialects start with the UTF-8 byte order mark; classic starts directly with
  // its first heading.
  std::string text = dialect == Dialect::classic ? "" : "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) text.append(delimiter);
    text += cell(columnName(columns[i], dialect));
  }
  text += "\r\n";
  for (const auto& row : EvidenceTable::documents(report, context)) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::string value;
      switch (columns[i]) {
        case Field::firstBates:
          value = row.firstBates.value_or("");
          break;
        case Field::lastBates:
          value = row.lastBates.value_or("");
          break;
        case Field::docID:
          value = row.documentID;
          break;
        case Field::pageCount:
          value = std::to_string(row.pages);
          break;
        case Field::fileName:
          if (row.fileName) {
            // "a/b/c.pdf" gives "c.pdf"; a name without a slash is used whole.
            const auto slash = row.fileName->find_last_of('/');
            value = slash == std::string::npos ? *row.fileName : row.fileName->substr(slash + 1);
          }
          break;
        case Field::filePath:
          value = row.fileName ? (backslashes ? withBackslashes(*row.fileName) : *row.fileName) : "";
          break;
        case Field::textPath:
          if (auto it = textPaths.find(row.documentID); it != textPaths.end()) value = withBackslashes(it->second);
          break;
        // Keeps the last non-empty part between colons, so "sha256:ab12" becomes "AB12", and a
        // trailing colon does not blank the value. Without any such part the stored string is used
        // as it is. Only ASCII letters are raised, independent of the locale.
        case Field::sha256: {
          std::string last;
          std::size_t start = 0;
          const std::string& sha = row.sha256;
          bool found = false;
          while (start <= sha.size()) {
            std::size_t colon = sha.find(':', start);
            if (colon == std::string::npos) colon = sha.size();
            if (colon > start) {
              last = sha.substr(start, colon - start);
              found = true;
            }
            start = colon + 1;
          }
          value = found ? last : sha;
          for (char& c : value) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          }
          break;
        }
        case Field::redacted:
          value = row.boxes > 0 ? "Y" : "N";
          break;
        case Field::redactionReason: {
          for (const auto& g : row.grounds) {
            if (!g.code) continue;
            if (!value.empty()) value += "; ";
            value += *g.code;
          }
          break;
        }
        case Field::withheldPages:
          value = std::to_string(row.pagesWithheld);
          break;
      }
      if (i) text.append(delimiter);
      text += cell(value);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace calverin::kit::LoadFile
