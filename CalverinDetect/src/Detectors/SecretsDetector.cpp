#include "calverin/detect/Detectors/SecretsDetector.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <optional>

#include "Support/DetectLog.h"
#include "Support/ResourceFolder.h"
#include "Normalization/TextSupport.h"

namespace calverin::detect {

namespace {

using nlohmann::json;

const json& member(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end())
    throw DetectorError::invalidPatternJSON(where + ": the required key \"" + key + "\" is missing");
  return *it;
}

[[noreturn]] void wrongType(const char* key, const char* expected, const std::string& where) {
  throw DetectorError::invalidPatternJSON(where + ": \"" + key + "\" must be " + expected);
}

bool startsWithWebAddress(const icu::UnicodeString& v, bool withFtp) {
  icu::UnicodeString l = text::lower(v);
  // An address in angle brackets or parentheses, "<http://7-zip.org/sdk.html>".
  while (l.startsWith(u"<") || l.startsWith(u"(")) l.remove(0, 1);
  return l.startsWith(u"http://") || l.startsWith(u"https://") || (withFtp && l.startsWith(u"ftp://"));
}

// Case-insensitive test of the context words in a window.
bool windowHasKeyword(const icu::UnicodeString& window, const std::vector<std::string>& keywords) {
  const icu::UnicodeString folded = text::foldString(window, true, false);
  for (const auto& k : keywords) {
    const icu::UnicodeString fk = text::foldString(text::u16(k), true, false);
    if (!fk.isEmpty() && folded.indexOf(fk) >= 0) return true;
  }
  return false;
}

// The text from `radius` characters before a UTF-16 range to `radius` characters after it.
icu::UnicodeString contextWindow(const icu::UnicodeString& t, const std::vector<int32_t>& bounds, Utf16Range r,
                                 int radius) {
  const int32_t count = static_cast<int32_t>(bounds.size()) - 1;
  const int32_t s = std::max(0, text::charIndexFloor(bounds, r.location) - radius);
  const int32_t e = std::min(count, text::charIndexCeil(bounds, r.end()) + radius);
  return icu::UnicodeString(t, bounds[static_cast<size_t>(s)],
                            bounds[static_cast<size_t>(e)] - bounds[static_cast<size_t>(s)]);
}

}  // namespace

SecretPatternList SecretPatternList::parse(std::string_view bytes) {
  json root;
  try {
    root = json::parse(bytes.begin(), bytes.end());
  } catch (const json::exception& e) {
    throw DetectorError::invalidPatternJSON(e.what());
  }
  if (!root.is_object()) throw DetectorError::invalidPatternJSON("the list must be a JSON object");
  SecretPatternList list;
  const json& version = member(root, "version", "list");
  if (!version.is_string()) wrongType("version", "a string", "list");
  list.version_ = version.get<std::string>();
  const json& patterns = member(root, "patterns", "list");
  if (!patterns.is_array()) wrongType("patterns", "an array", "list");
  std::vector<Entry> decoded;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string where = "patterns[" + std::to_string(i) + "]";
    const json& p = patterns[i];
    if (!p.is_object()) throw DetectorError::invalidPatternJSON(where + " must be an object");
    Entry e;
    const json& category = member(p, "category", where);
    if (!category.is_string()) wrongType("category", "a string", where);
    e.category = category.get<std::string>();
    const json& pattern = member(p, "pattern", where);
    if (!pattern.is_string()) wrongType("pattern", "a string", where);
    e.pattern = pattern.get<std::string>();
    const json& needsContext = member(p, "requiresContext", where);
    if (!needsContext.is_boolean()) wrongType("requiresContext", "a boolean", where);
    e.requiresContext = needsContext.get<bool>();
    const json& keywords = member(p, "contextKeywords", where);
    if (!keywords.is_array()) wrongType("contextKeywords", "an array of strings", where);
    for (const auto& k : keywords) {
      if (!k.is_string()) wrongType("contextKeywords", "an array of strings", where);
      e.contextKeywords.push_back(k.get<std::string>());
    }
    const json& tier = member(p, "tier", where);
    if (!tier.is_number_integer()) wrongType("tier", "an integer", where);
    e.tier = tier.get<int>();
    decoded.push_back(std::move(e));
  }
  for (size_t i = 0; i < decoded.size(); ++i) {
    try {
      decoded[i].regex = RegularExpression::asciiBounded(decoded[i].pattern, UREGEX_CASE_INSENSITIVE);
      list.entries_.push_back(std::move(decoded[i]));
    } catch (const RegexCompileError& err) {
      list.uncompiled_.push_back(i);
      log::error("SecretsDetector", "secret pattern " + std::to_string(i) + " does not compile: " + err.what());
    }
  }
  return list;
}

SecretPatternList SecretPatternList::load(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec))
    throw DetectorError::patternFileNotFound(std::string(fileName));
  if (size > maximumFileSize)
    throw DetectorError::invalidPatternJSON("the list is larger than " + std::to_string(maximumFileSize) + " bytes");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DetectorError::patternFileNotFound(std::string(fileName));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in && !in.eof()) throw DetectorError::patternFileNotFound(std::string(fileName));
  return parse(buffer.str());
}

std::optional<std::filesystem::path> SecretPatternList::installedFile() {
  auto folder = resourcesFolder();
  if (!folder) return std::nullopt;
  return *folder / std::string(fileName);
}

const std::variant<std::shared_ptr<const SecretPatternList>, DetectorError>& SecretPatternList::shared() {
  static const std::variant<std::shared_ptr<const SecretPatternList>, DetectorError> outcome =
      []() -> std::variant<std::shared_ptr<const SecretPatternList>, DetectorError> {
    try {
      auto file = installedFile();
      if (!file) throw DetectorError::patternFileNotFound(std::string(fileName));
      return std::make_shared<const SecretPatternList>(load(*file));
    } catch (const DetectorError& e) {
      log::error("SecretsDetector", e.what());
      return e;
    }
  }();
  return outcome;
}

const SecretPatternList& SecretsDetector::list() const {
  if (list_) return *list_;
  const auto& outcome = SecretPatternList::shared();
  if (const auto* error = std::get_if<DetectorError>(&outcome)) throw *error;
  return *std::get<std::shared_ptr<const SecretPatternList>>(outcome);
}

double SecretsDetector::shannonEntropy(const icu::UnicodeString& value) {
  const auto bounds = text::graphemeBounds(value);
  const size_t n = bounds.size() - 1;
  if (n == 0) return 0;
  std::map<icu::UnicodeString, int> counts;
  for (size_t k = 0; k < n; ++k) ++counts[icu::UnicodeString(value, bounds[k], bounds[k + 1] - bounds[k])];
  double entropy = 0;
  for (const auto& [c, count] : counts) {
    const double p = static_cast<double>(count) / static_cast<double>(n);
    entropy -= p * std::log2(p);
  }
  return entropy;
}

const std::string& SecretsDetector::authHeaderPattern() {
  static const std::string pattern =
      "(?ix)\n"
      "(?:^|[\\s\\-\"'(])\n"
      "(?:Authorization|X[-_]?API[-_]?Key|X[-_]?Auth[-_]?Token|X[-_]?Access[-_]?Token\n"
      "  |api[-_]?key|auth[-_]?token|access[-_]?token|bearer[-_]?token)\n"
      "\\s*[:=]\\s*\n"
      "\"?\n"
      "(?:Bearer\\s+|Token\\s+|Basic\\s+)?\n"
      "([A-Za-z0-9._\\-+/=]{12,})\n"
      "\"?";
  return pattern;
}

std::vector<DetectionResult> SecretsDetector::findMatches(const SecretPatternList::Entry& entry, PIICategory category,
                                                          const std::string& textValue, const icu::UnicodeString& t,
                                                          const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  const auto matches = entry.regex->allMatches(t);
  if (matches.empty()) return out;
  if (entry.requiresContext && entry.contextKeywords.empty()) return out;
  const auto bounds = text::graphemeBounds(t);
  for (const auto& m : matches) {
    const Utf16Range r = m.front();
    if (r.length == 0) continue;
    if (entry.requiresContext && !windowHasKeyword(contextWindow(t, bounds, r, 60), entry.contextKeywords)) continue;
    const std::string matched = text::u8(t, r.location, r.end());
    // Placed by where this occurrence stands, so a value repeated on the page gets a box at
    // each place; the text search is only the fallback.
    const CharRange chars{text::charIndexFloor(bounds, r.location), text::charIndexCeil(bounds, r.end())};
    auto box = ocr.boundingBox(chars, textValue, ocr.textBlocks);
    if (!box) box = ocr.boundingBox(matched);
    if (!box) continue;
    out.emplace_back(DetectionResult::freshID(), category, *box, 1.0f, matched,
                     id_ + "." + std::string(rawValue(category)), std::nullopt);
  }
  return out;
}

std::vector<DetectionResult> SecretsDetector::alternativeMatches(const OCRResult& ocr,
                                                                 const EngineConfiguration& configuration) const {
  std::vector<DetectionResult> out;
  const auto& entries = list().entries();
  const icu::UnicodeString page = text::u16(ocr.normalisedText);
  for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
    const TextBlock& block = ocr.textBlocks[i];
    const auto& candidates = block.alternativeCandidates();
    for (size_t a = 0; a < candidates.size(); ++a) {
      const icu::UnicodeString t = text::u16(candidates[a]);
      std::optional<std::vector<int32_t>> bounds;
      for (const auto& entry : entries) {
        auto category = piiCategoryFromRaw(entry.category);
        if (!category || tier(*category) != DetectionTier::deterministic ||
            configuration.disabledCategories.contains(*category))
          continue;
        for (const auto& m : entry.regex->allMatches(t)) {
          const Utf16Range r = m.front();
          if (r.length == 0) continue;
          const icu::UnicodeString matched(t, r.location, r.length);
          if (page.indexOf(matched) >= 0) continue;
          if (!bounds) bounds = text::graphemeBounds(t);
          if (entry.requiresContext && (entry.contextKeywords.empty() ||
                                        !windowHasKeyword(contextWindow(t, *bounds, r, 60), entry.contextKeywords)))
            continue;
          const CharRange chars{text::charIndexFloor(*bounds, r.location), text::charIndexCeil(*bounds, r.end())};
          auto box = ocr.bounds(chars, static_cast<int>(a), static_cast<int>(i));
          out.emplace_back(DetectionResult::freshID(), *category, box ? *box : block.bounds(), 0.95f, text::u8(matched),
                           id_ + "." + std::string(rawValue(*category)) + ".altCandidate", std::nullopt);
        }
      }
    }
  }
  return out;
}

namespace {

// The assignment and header expressions need a ':' or '=' between name and value; a text
// without either is not searched with them.
bool holdsAssignmentSign(const icu::UnicodeString& t) { return t.indexOf(u':') >= 0 || t.indexOf(u'=') >= 0; }

RegexPtr plainExpression(const char* pattern) {
  try {
    return RegularExpression::compile(pattern);
  } catch (const RegexCompileError&) {
    return nullptr;
  }
}

// An e-mail address, a host name (with port and path) or a file or URL path, whole.
bool isAddressLike(const icu::UnicodeString& value) {
  static const RegexPtr email = plainExpression(R"(^[\p{L}\p{N}._%+\-']+@(?:[\p{L}\p{N}\-]+\.)+\p{L}{2,24}[.;]?$)");
  static const RegexPtr host =
      plainExpression(R"(^(?:[\p{L}\p{N}\-]{1,63}\.)+\p{L}{2,24}(?::\d{1,5})?(?:[/?#][^\s]*)?$)");
  static const RegexPtr path = plainExpression(R"(^(?:~|\.{1,2})?/[\p{L}\p{N}._~%/\-]*$)");
  for (const RegexPtr* re : {&email, &host, &path})
    if (*re && (*re)->search(value)) return true;
  return false;
}

// Apostrophes join words too ("liste-d'architectures"), and a sentence's mark may end one ("Ausgezeichnet!").
bool isLettersAndHyphens(const icu::UnicodeString& value) {
  int32_t end = value.length();
  while (end > 0 && icu::UnicodeString(u"!?.,;)").indexOf(value.charAt(end - 1)) >= 0) --end;
  for (int32_t i = 0; i < end; i = value.moveIndex32(i, 1)) {
    const UChar32 c = value.char32At(i);
    if (c != u'-' && c != u'\'' && c != 0x2019 && !text::isAlphabetic(c)) return false;
  }
  return end > 0;
}

// A run of one character that is no letter or digit ("********"): a masked value, the secret is not in the text.
bool isMask(const icu::UnicodeString& value) {
  const UChar32 first = value.char32At(0);
  if (text::isAlphabetic(first) || u_isdigit(first)) return false;
  for (int32_t i = 0; i < value.length(); i = value.moveIndex32(i, 1))
    if (value.char32At(i) != first) return false;
  return true;
}

// A chart's or a map's key ("Key: 0.003-0.03"): the bare word before a quantity with a decimal
// point, or a range of two, says what a line or a shade stands for and holds no credential.
bool isLegendOfQuantities(const icu::UnicodeString& key, const icu::UnicodeString& value) {
  static const RegexPtr legend = plainExpression(R"((?i)^keys?$)");
  static const RegexPtr quantities = plainExpression(R"(^[<>]?[0-9]*\.[0-9]+%?(?:[-\x{2013}][<>]?[0-9]*\.[0-9]+%?)?$)");
  return legend && quantities && legend->search(key) && quantities->search(value);
}

// Brackets, closing punctuation and a hyphen where a line broke, around a value in a command's synopsis.
icu::UnicodeString withoutSynopsisMarks(const icu::UnicodeString& value) {
  int32_t s = 0;
  int32_t e = value.length();
  while (s < e && value.charAt(s) == u'[') ++s;
  while (e > s && icu::UnicodeString(u"]);,.\u2010-").indexOf(value.charAt(e - 1)) >= 0) --e;
  return icu::UnicodeString(value, s, e - s);
}

// A placeholder in upper case: a name of words joined by '_' ("S3_CLOUDFRONT_DOMAIN", "EXTERNAL_IPV6_ADDRESS").
// Every part of three or more letters holds a vowel and no part more than one digit, as words do and drawn
// characters seldom do.
bool isUpperSnakePlaceholder(const icu::UnicodeString& v) {
  if (v.indexOf(u'_') < 0) return false;
  int32_t partStart = 0;
  for (int32_t i = 0; i <= v.length(); ++i) {
    if (i < v.length() && v.charAt(i) != u'_') continue;
    const int32_t n = i - partStart;
    if (n == 0) return false;
    int digits = 0;
    int letters = 0;
    bool vowel = false;
    for (int32_t j = partStart; j < i; ++j) {
      const char16_t c = v.charAt(j);
      if (c >= u'0' && c <= u'9') {
        ++digits;
      } else if (c >= u'A' && c <= u'Z') {
        ++letters;
        vowel = vowel || icu::UnicodeString(u"AEIOUY").indexOf(c) >= 0;
      } else {
        return false;
      }
    }
    if (digits > 1 || (letters >= 3 && !vowel)) return false;
    partStart = i + 1;
  }
  return true;
}

// Whether the query or fragment of an address names a credential ("?access_token=...", "&sig=...").
bool queryMayHoldCredential(const icu::UnicodeString& address, const RegexPtr& keyWords) {
  int32_t q = address.indexOf(u'?');
  const int32_t f = address.indexOf(u'#');
  if (q < 0 || (f >= 0 && f < q)) q = f;
  if (q < 0) return false;
  const icu::UnicodeString query(address, q);
  return !keyWords || keyWords->search(query) || text::lower(query).indexOf(u"sig=") >= 0;
}

// A value made of words and numbers joined by punctuation, as names, paths, option lists and
// manual references are ("man:bluetoothd(8)", "/opt/foo/bin:$PATH", "HP5590-Scanner-Familie",
// "org.freedesktop.systemd1.LoadFailed:", "CPUQuota=20%"), and drawn characters seldom are: two or
// more runs of letters and digits, each a number, a word (lower case, upper case, capitalised or camel
// case, its humps of three letters or more, "newOS" ending in an acronym) with up to four digits after
// it, or a number with up to three letters after it ("150MiB", "57cb"). One run alone ("abcdefgh1234")
// may be a password.
bool isMadeOfWords(const icu::UnicodeString& value) {
  static const RegexPtr piece = plainExpression(
      R"(^(?:[0-9]+|(?:\p{Lu}+|\p{Lu}?\p{Ll}+)(?:\p{Lu}\p{Ll}{2,})*(?:\p{Lu}{2,})?[0-9]{0,4}|[0-9]+\p{L}{1,3})$)");
  if (!piece) return false;
  int runs = 0;
  int32_t start = -1;
  for (int32_t i = 0; i <= value.length(); i = i < value.length() ? value.moveIndex32(i, 1) : i + 1) {
    const bool inside = i < value.length() && (text::isAlphabetic(value.char32At(i)) || u_isdigit(value.char32At(i)));
    if (inside && start < 0) start = i;
    if (!inside && start >= 0) {
      if (!piece->search(icu::UnicodeString(value, start, i - start))) return false;
      ++runs;
      start = -1;
    }
  }
  return runs >= 2;
}

// Credentials written into an address before its host ("//user:pass@host").
bool holdsUserInformation(const icu::UnicodeString& value) {
  static const RegexPtr userInfo = plainExpression(R"(//[^\s/@:\[\]]+:[^\s/@]+@)");
  return userInfo && userInfo->search(value);
}

// An identifier of software or hardware under a key that names one: a digest or id in hexadecimal
// ("buildId": "7c89...", "boot_id"), or a UUID ("UUID=1884...-...") under any key that names no secret.
bool isIdentifierOfSoftware(const icu::UnicodeString& key, const icu::UnicodeString& value) {
  static const RegexPtr uuid = plainExpression(
      R"(^(?:(?:PART)?UUID=)?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$)");
  static const RegexPtr hex = plainExpression(R"(^(?:[0-9a-f]{16,}|[0-9A-F]{16,})$)");
  static const RegexPtr idKey = plainExpression(
      R"((?i)(?:id|build|commit|hash|sum|digest|sha\d*|md5|uuid|guid|etag|checksum|fingerprint|revision)$)");
  // A session's id or a request's nonce is a credential, though named as an id.
  static const RegexPtr credentialKey = plainExpression(R"((?i)session|cookie|csrf|xsrf|nonce|salt|sig|otp)");
  if (credentialKey && credentialKey->search(key)) return false;
  if (uuid && uuid->search(value)) return true;
  return hex && idKey && hex->search(value) && idKey->search(key);
}

// A key that may name a secret in words the key expression does not hold ("pass", "pwd", "pin",
// "passphrase", "wifi"): what it holds is judged by its entropy alone, as before these rules.
bool mayNameSecret(const icu::UnicodeString& key) {
  static const RegexPtr words =
      plainExpression(R"((?i)pass|pwd|^pw$|[-_.]pw$|pin|phrase|priv|sig|session|cookie|salt|otp|psk|wpa|wifi|seed)");
  return !words || words->search(key);
}

// A key that names a public value ("PublicKey", "public_key"): what it holds is meant to be shown.
bool namesPublicValue(const icu::UnicodeString& key) {
  static const RegexPtr publicKey = plainExpression(R"((?i)^pub(?:lic)?[-_]?key$)");
  return publicKey && publicKey->search(key);
}

// Upper case and letters only, '-' and '_' left out: "mount-path" and "MOUNTPATH" both give "MOUNTPATH".
icu::UnicodeString placeholderForm(const icu::UnicodeString& name) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < name.length(); ++i)
    if (name.charAt(i) != u'-' && name.charAt(i) != u'_') out.append(name.charAt(i));
  return out.toUpper(icu::Locale::getRoot());
}

}  // namespace

std::vector<DetectionResult> SecretsDetector::detectHighEntropySecrets(const OCRResult& ocr) const {
  static const RegexPtr assignment = []() -> RegexPtr {
    try {
      return RegularExpression::compile(R"re(^\s*"?([A-Za-z][A-Za-z0-9_\-]+)"?\s*[=:]\s*"?([^"\s,}]{8,})"?,?)re",
                                        UREGEX_MULTILINE);
    } catch (const RegexCompileError&) {
      return nullptr;
    }
  }();
  static const RegexPtr keyWords = []() -> RegexPtr {
    try {
      return RegularExpression::compile("token|key|secret|password|passwd|credential|auth|api",
                                        UREGEX_CASE_INSENSITIVE);
    } catch (const RegexCompileError&) {
      return nullptr;
    }
  }();
  std::vector<DetectionResult> out;
  if (!assignment) return out;
  RegularExpression::Lease lease(*assignment);  // one matcher for every block
  for (const auto& block : ocr.textBlocks) {
    const icu::UnicodeString& t = block.normalisedText16();
    if (!holdsAssignmentSign(t)) continue;
    for (const auto& m : assignment->allMatches(t, &lease)) {
      if (m.size() < 3 || m[1].location < 0 || m[2].location < 0) continue;
      const icu::UnicodeString key(t, m[1].location, m[1].length);
      const icu::UnicodeString value(t, m[2].location, m[2].length);
      if (startsWithWebAddress(value, true)) continue;
      // E-mail addresses, host names and paths are varied but public; they are not credentials.
      if (isAddressLike(value)) continue;
      const bool namedSecret = keyWords && keyWords->search(key) && !namesPublicValue(key);
      if (isMask(value)) continue;
      if (namesPublicValue(key)) continue;
      if (isLegendOfQuantities(key, value)) continue;
      // Written straight after the key with one ':' between: "Debug::pkgAcquire" is a scope operator and
      // "https://host/path" an address whose scheme was read as the key. Credentials in an address
      // ("//user:pass@host") stay searched.
      const bool joinedByOneColon = m[2].location == m[1].end() + 1 && t.charAt(m[1].end()) == u':';
      if (!namedSecret && joinedByOneColon && value.startsWith(u":")) continue;
      // "SSLKey::example.org": a scope operator before a host name, under any key.
      if (joinedByOneColon && value.startsWith(u":") && isAddressLike(icu::UnicodeString(value, 1))) continue;
      if (!namedSecret && joinedByOneColon && value.startsWith(u"//") && value.indexOf(u'@') < 0 &&
          !queryMayHoldCredential(value, keyWords))
        continue;
      bool optionNamesSecret = false;
      if (!namedSecret) {
        // A command's placeholder: "--location=LOCATION", "[--flag=S3_CLOUDFRONT_DOMAIN]", "TOPIC_NAME]".
        icu::UnicodeString bare = withoutSynopsisMarks(value);
        const int32_t sign = bare.indexOf(u'=');
        icu::UnicodeString option;
        if (sign >= 0) {
          option = icu::UnicodeString(bare, 0, sign);
          bare.remove(0, sign + 1);
          while (option.startsWith(u"-")) option.remove(0, 1);
        }
        optionNamesSecret = !option.isEmpty() && ((keyWords && keyWords->search(option)) || mayNameSecret(option));
        if (!optionNamesSecret) {
          if (isUpperSnakePlaceholder(bare)) continue;
          if (!option.isEmpty() && !bare.isEmpty() && placeholderForm(option) == bare) continue;
        }
      }
      // A word of letters and hyphens (a street or a surname) is only a secret under a secret's key; so
      // are names, paths, lists and identifiers of software made of words and numbers.
      if (!namedSecret && isLettersAndHyphens(value)) continue;
      const bool plainKey = !namedSecret && !optionNamesSecret && !mayNameSecret(key);
      if (plainKey && !holdsUserInformation(value) && isMadeOfWords(value)) continue;
      if (plainKey && isIdentifierOfSoftware(key, value)) continue;
      const double entropy = shannonEntropy(value);
      float confidence = 0;
      if (namedSecret) {
        confidence = entropy > 3.5 ? 0.9f : 0.8f;
      } else if (entropy > 3.5) {
        confidence = 0.9f;
      } else {
        continue;
      }
      out.emplace_back(DetectionResult::freshID(), PIICategory::genericHighEntropySecret, block.bounds(), confidence,
                       text::u8(value), id_ + ".genericHighEntropySecret", std::nullopt);
    }
  }
  return out;
}

std::vector<DetectionResult> SecretsDetector::detectAuthHeaders(const OCRResult& ocr) const {
  std::vector<DetectionResult> out;
  RegexPtr re;
  try {
    re = RegularExpression::asciiBounded(authHeaderPattern());
  } catch (const RegexCompileError&) {
    return out;
  }
  RegularExpression::Lease lease(*re);  // one matcher for every block
  for (const auto& block : ocr.textBlocks) {
    const icu::UnicodeString& t = block.normalisedText16();
    if (!holdsAssignmentSign(t)) continue;
    for (const auto& m : re->allMatches(t, &lease)) {
      if (m.size() < 2 || m[1].location < 0) continue;
      const icu::UnicodeString credential(t, m[1].location, m[1].length);
      if (startsWithWebAddress(credential, false)) continue;
      out.emplace_back(DetectionResult::freshID(), PIICategory::envCredential, block.bounds(), 0.85f,
                       text::u8(credential), id_ + ".authHeader", std::nullopt);
    }
  }
  return out;
}

std::vector<DetectionResult> SecretsDetector::detect(const PageImage&, const OCRResult* ocr,
                                                     const EngineConfiguration& configuration,
                                                     std::stop_token stop) const {
  std::vector<DetectionResult> out;
  if (ocr == nullptr) return out;
  const SecretPatternList& patterns = list();
  auto append = [&](std::vector<DetectionResult>&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  const auto& tiers = configuration.enabledTiers;
  const icu::UnicodeString normalised16 = text::u16(ocr->normalisedText);
  std::optional<icu::UnicodeString> full16;  // only when a pattern of another tier runs
  for (const auto& entry : patterns.entries()) {
    if (stop.stop_requested()) return out;
    auto category = piiCategoryFromRaw(entry.category);
    if (!category) continue;
    const DetectionTier t = tier(*category);
    if (!tiers.contains(t) || configuration.disabledCategories.contains(*category)) continue;
    if (t == DetectionTier::deterministic) {
      append(findMatches(entry, *category, ocr->normalisedText, normalised16, *ocr));
    } else {
      if (!full16) full16 = text::u16(ocr->fullText);
      append(findMatches(entry, *category, ocr->fullText, *full16, *ocr));
    }
  }
  if (tiers.contains(DetectionTier::deterministic)) {
    append(alternativeMatches(*ocr, configuration));
    if (!configuration.disabledCategories.contains(PIICategory::genericHighEntropySecret))
      append(detectHighEntropySecrets(*ocr));
  }
  if (tiers.contains(DetectionTier::fuzzy) && !configuration.disabledCategories.contains(PIICategory::envCredential))
    append(detectAuthHeaders(*ocr));
  return out;
}

}  // namespace calverin::detect
