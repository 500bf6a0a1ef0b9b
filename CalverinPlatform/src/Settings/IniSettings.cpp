/*
 * Reads INI text into a map from "section/key" names to strings or string lists. load() fetches
 * the bytes of a regular file up to a size cap and hands them to parse(), which takes one logical
 * line at a time, keeps the current section as a key prefix, unescapes key and value, and resolves
 * the @-forms. The last line for a key decides its value. A file that cannot be opened or is too
 * large gives empty settings instead of an error.
 */
#include "calverin/platform/IniSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>

#include <cerrno>

#include "calverin/platform/AsciiText.h"

namespace calverin::platform {

namespace {

// The line and value grammar follows QSettings' INI reader, so files it writes read back alike.

bool isIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The characters that can change the state of readIniLine(); its inner loop runs over the others.
bool isIniSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

// Finds the next logical line: quotes and backslashes may carry it over line ends; ';' starts a
// comment. equalsPos is the first '=' outside quotes, or npos.
bool readIniLine(std::string_view data, std::size_t& dataPos, std::size_t& lineStart, std::size_t& lineLen,
                 std::size_t& equalsPos) {
  const std::size_t dataLen = data.size();
  bool inQuotes = false;
  equalsPos = std::string_view::npos;
  // The positions handed back are offsets into the whole data, not into the line. dataPos ends up
  // where the next call must start, and the result is false once no line is left.
  lineStart = dataPos;
  while (lineStart < dataLen && isIniSpace(data[lineStart])) ++lineStart;
  std::size_t i = lineStart;
  while (i < dataLen) {
    char ch = data[i];
    while (!isIniSpecial(ch)) {
      if (++i == dataLen) goto done;
      ch = data[i];
    }
    ++i;
    if (ch == '=') {
      // i has already moved past the '=', hence the minus one. Later '=' signs belong to the
      // value.
      if (!inQuotes && equalsPos == std::string_view::npos) equalsPos = i - 1;
    } else if (ch == '\n' || ch == '\r') {
      if (i == lineStart + 1) {
        ++lineStart;
      } else if (!inQuotes) {
        // Leaves the line end unread; the next call skips it as leading space.
        --i;
        goto done;
      }
    } else if (ch == '\\') {
      // The character after a backslash is consumed with it, so an escaped quote does not toggle
      // inQuotes and an escaped line end does not end the line. CR LF counts as one line end.
      if (i < dataLen) {
        const char c1 = data[i++];
        if (i < dataLen) {
          const char c2 = data[i];
          if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n')) ++i;
        }
      }
    } else if (ch == '"') {
      inQuotes = !inQuotes;
    } else {  // ';'
      if (i == lineStart + 1) {
        while (i < dataLen && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < dataLen && isIniSpace(data[i])) ++i;
        lineStart = i;
      } else if (!inQuotes) {
        // Steps back so that the next call starts at the ';' and drops the rest as a comment. For
        // "a=1;note", this call yields "a=1", and the next one skips ";note" and goes on with the
        // following line.
        --i;
        goto done;
      }
    }
  }
done:
  dataPos = i;
  lineLen = i - lineStart;
  return lineLen > 0;
}

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// "\" separates subgroups; %XX and %UXXXX escape other characters.
std::string unescapeKey(std::string_view key) {
  // Works on UTF-16 units because %UXXXX names one unit. A surrogate pair written as two escapes
  // becomes one character again in toUtf8().
  const icu::UnicodeString decoded = fromUtf8(key);
  icu::UnicodeString result;
  const std::int32_t size = decoded.length();
  std::int32_t i = 0;
  while (i < size) {
    const char16_t ch = decoded.charAt(i);
    if (ch == u'\\') {
      result.append(u'/');
      ++i;
      continue;
    }
    // A '%' in last place is plain text; this test also keeps the look at the next character in
    // range.
    if (ch != u'%' || i == size - 1) {
      result.append(ch);
      ++i;
      continue;
    }
    // In "a%20b" the '%' is at 1, so first is 2 and the two digits give 0x20, a space; reading
    // resumes at 4. With "%U" the digits start one place later and there are four.
    std::int32_t digits = 2;
    std::int32_t first = i + 1;
    if (decoded.charAt(i + 1) == u'U') {
      ++first;
      digits = 4;
    }
    bool ok = first + digits <= size;
    std::uint32_t value = 0;
    for (std::int32_t k = 0; ok && k < digits; ++k) {
      const char16_t d = decoded.charAt(first + k);
      const int h = text::hexDigitValue(d);
      if (h < 0) ok = false;
      value = value * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
    }
    // A malformed escape keeps its '%' and advances by one only, so "%zz" comes out unchanged.
    if (!ok) {
      result.append(u'%');
      ++i;
      continue;
    }
    result.append(static_cast<char16_t>(value));
    i = first + digits;
  }
  return toUtf8(result);
}

// Characters before limit are kept even if they are spaces, because they came from an escape or
// from quotes.
void chopTrailingSpaces(icu::UnicodeString& s, std::int32_t limit) {
  std::int32_t n = s.length() - 1;
  while (n >= limit && (s.charAt(n) == u' ' || s.charAt(n) == u'\t')) {
    s.truncate(n);
    --n;
  }
}

// Returns true and fills `list` when the value is a comma-separated list; else fills `single`.
bool unescapeValue(std::string_view str, icu::UnicodeString& single, std::vector<icu::UnicodeString>& list) {
  // inQuoted tells whether the position is between quotes; currentQuoted tells whether the current
  // item had quotes at all, which protects its trailing spaces. So the value a, "b ", c gives the
  // items "a", "b " and "c".
  bool isList = false;
  bool inQuoted = false;
  bool currentQuoted = false;
  bool chopAtEnd = true;
  std::size_t i = 0;
  const std::size_t n = str.size();
  auto skipSpaces = [&] {
    while (i < n && (str[i] == ' ' || str[i] == '\t')) ++i;
  };
  skipSpaces();
  std::int32_t chopLimit = single.length();
  while (i < n) {
    const char c = str[i];
    if (c == '\\') {
      ++i;
      if (i >= n) {
        // A lone backslash at the end is dropped, but the spaces before it are kept.
        chopAtEnd = false;
        break;
      }
      const char e = str[i++];
      // Zero means that no single-letter escape matched, and the numeric and line-end forms are
      // tried next.
      char16_t simple = 0;
      switch (e) {
        case 'a':
          simple = u'\a';
          break;
        case 'b':
          simple = u'\b';
          break;
        case 'f':
          simple = u'\f';
          break;
        case 'n':
          simple = u'\n';
          break;
        case 'r':
          simple = u'\r';
          break;
        case 't':
          simple = u'\t';
          break;
        case 'v':
          simple = u'\v';
          break;
        case '"':
          simple = u'"';
          break;
        case '?':
          simple = u'?';
          break;
        case '\'':
          simple = u'\'';
          break;
        case '\\':
          simple = u'\\';
          break;
        default:
          break;
      }
      if (simple != 0) {
        single.append(simple);
      } else if (e == 'x') {
        if (i >= n) {
          chopAtEnd = false;
          break;
        }
        if (text::hexDigitValue(str[i]) >= 0) {
          // Takes as many hex digits as follow and keeps the low 16 bits: \x12345 gives 0x2345.
          std::uint16_t value = 0;
          while (i < n && text::hexDigitValue(str[i]) >= 0) {
            value = static_cast<std::uint16_t>((value << 4) + text::hexDigitValue(str[i]));
            ++i;
          }
          single.append(static_cast<char16_t>(value));
        }
      } else if (e >= '0' && e <= '7') {
        // Octal digits add up the same way: \101 goes 1, 8, 65 and gives "A".
        std::uint16_t value = static_cast<std::uint16_t>(e - '0');
        while (i < n && str[i] >= '0' && str[i] <= '7') {
          value = static_cast<std::uint16_t>((value << 3) + (str[i] - '0'));
          ++i;
        }
        single.append(static_cast<char16_t>(value));
      } else if (e == '\n' || e == '\r') {
        // An escaped line end joins two lines and adds nothing to the value; a CR LF pair is
        // skipped whole.
        if (i < n && (str[i] == '\n' || str[i] == '\r') && str[i] != e) ++i;
      }
      // Text up to here survives trimming: in "a\t " the escaped tab stays and only the final
      // space is cut.
      chopLimit = single.length();
    } else if (c == '"') {
      ++i;
      currentQuoted = true;
      inQuoted = !inQuoted;
      if (!inQuoted) {
        skipSpaces();
        chopLimit = single.length();
      }
    } else if (c == ',' && !inQuoted) {
      if (!currentQuoted) chopTrailingSpaces(single, chopLimit);
      if (!isList) {
        isList = true;
        list.clear();
      }
      list.push_back(single);
      single.remove();
      currentQuoted = false;
      ++i;
      skipSpaces();
      chopLimit = 0;
    } else {
      // Starting at i + 1 takes a comma inside quotes as plain text and makes sure the loop
      // advances. The stop characters are ASCII, so a run is not cut inside a multi-byte UTF-8
      // character.
      std::size_t j = i + 1;
      while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
      single.append(fromUtf8(str.substr(i, j - i)));
      i = j;
    }
  }
  if (chopAtEnd && !currentQuoted) chopTrailingSpaces(single, chopLimit);
  // The last item has no comma after it, so it is added here; "a," gives "a" and an empty item.
  if (isList) list.push_back(single);
  return isList;
}

// @-forms QSettings uses for non-string values. nullopt: the value is invalid or of a type
// this reader does not take.
std::optional<std::string> decodeStringValue(const icu::UnicodeString& s) {
  if (s.startsWith(u"@")) {
    if (s.endsWith(u")")) {
      if (s.startsWith(u"@ByteArray(")) {
        std::string bytes;
        // 11 is the length of "@ByteArray(", and the closing bracket is left out. Each UTF-16 unit
        // stands for one byte, so the result need not be valid UTF-8.
        for (std::int32_t i = 11; i < s.length() - 1; ++i) {
          const char16_t c = s.charAt(i);
          bytes += c <= 0xFF ? static_cast<char>(c) : '?';
        }
        return bytes;
      }
      if (s.startsWith(u"@String(")) return toUtf8(s.tempSubStringBetween(8, s.length() - 1));
      if (s.startsWith(u"@Variant(") || s.startsWith(u"@DateTime(") || s.startsWith(u"@Rect(") ||
          s.startsWith(u"@Size(") || s.startsWith(u"@Point(") || s == u"@Invalid()") {
        return std::nullopt;
      }
    }
    // A doubled "@" escapes a real one: "@@home" means "@home".
    if (s.startsWith(u"@@")) return toUtf8(s.tempSubString(1));
  }
  return toUtf8(s);
}

}  // namespace

IniSettings IniSettings::parse(std::string_view data) {
  IniSettings settings;
  // A byte order mark left in place would become part of the first section or key name.
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  std::string section;  // "" or "group/"
  std::size_t dataPos = 0, lineStart = 0, lineLen = 0, equalsPos = 0;
  while (readIniLine(data, dataPos, lineStart, lineLen, equalsPos)) {
    const std::string_view line = data.substr(lineStart, lineLen);
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      if (close == std::string_view::npos) close = line.size();
      const std::string_view name = trimmed(line.substr(1, close - 1));
      auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
        return text::asciiLowercase(a) == text::asciiLowercase(b);
      };
      // Keys under [General] get no prefix, while [%General] is a group really called General:
      // "size" becomes "size" in the first and "General/size" in the second.
      if (equalsIgnoringCase(name, "general")) {
        section.clear();
      } else if (equalsIgnoringCase(name, "%general")) {
        section = std::string(name.substr(1)) + "/";
      } else {
        section = unescapeKey(name) + "/";
      }
      continue;
    }
    if (equalsPos == std::string_view::npos) continue;
    // equalsPos counts from the start of the data: with the line at 10 and the '=' at 14, the key
    // is the first 4 characters.
    const std::size_t eq = equalsPos - lineStart;
    const std::string key = section + unescapeKey(trimmed(line.substr(0, eq)));
    icu::UnicodeString single;
    std::vector<icu::UnicodeString> list;
    if (unescapeValue(line.substr(eq + 1), single, list)) {
      std::vector<std::string> items;
      items.reserve(list.size());
      // An item that cannot be decoded becomes an empty string, so the other items keep their
      // places.
      for (const auto& item : list) items.push_back(decodeStringValue(item).value_or(std::string()));
      settings.values_[key] = std::move(items);
    } else if (auto decoded = decodeStringValue(single)) {
      settings.values_[key] = std::move(*decoded);
    } else {
      // An unusable value also removes what an earlier line set for this key.
      settings.values_.erase(key);
    }
  }
  return settings;
}

IniSettings IniSettings::load(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IniSettings();
  struct stat info {};
  std::string data;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= kMaxFileSize) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      // The file can grow after fstat, so the cap is tested again; past it everything is dropped
      // rather than parsing a cut-off file.
      if (data.size() > kMaxFileSize) {
        data.clear();
        break;
      }
    }
  }
  ::close(fd);
  return parse(data);
}

std::optional<SettingValue> IniSettings::value(std::string_view key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

}  // namespace calverin::platform
