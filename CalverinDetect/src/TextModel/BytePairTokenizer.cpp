/*
 * Loads a byte-pair vocabulary from JSON and turns single words into token ids. fromFile() reads
 * the bytes, fromJSON() walks them once with a small scanner, and the constructor resolves the
 * merges from strings to ids. encode() then splits a word into starting tokens through append()
 * and joins neighbours by merge rank. The tables are filled during construction and only read by
 * encoding.
 */
#include <calverin/detect/TextModel/BytePairTokenizer.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include <unicode/utf8.h>

#include <calverin/detect/TextModel/TextModelError.h>
#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

// Being noreturn, it lets functions such as comma() end on a failure without a return value.
[[noreturn]] void corrupt(const char* what) {
  throw TextModelError(TextModelError::Kind::fileReadCorruptFile, std::string("tokenizer file: ") + what);
}

// A forward-only cursor over JSON text that reads values straight into the caller's variables
// without building a tree. It holds only a view, so the bytes must outlive it. Malformed input
// that it detects ends in corrupt().
class JSONScanner {
public:
  explicit JSONScanner(std::string_view bytes) : bytes_(bytes) {}

  bool atEnd() noexcept {
    skipWhitespace();
    return position_ >= bytes_.size();
  }
  // Moves past whitespace but not past the byte it returns, so afterwards position_ stands on that
  // byte. skipValue() relies on this when it steps over a bracket with a bare increment.
  char peek() {
    skipWhitespace();
    if (position_ >= bytes_.size()) corrupt("unexpected end");
    return bytes_[position_];
  }
  char take() {
    const char c = peek();
    ++position_;
    return c;
  }
  void expect(char c) {
    if (take() != c) corrupt("unexpected byte");
  }
  // Drives the do/while loops over lists and objects: true means another item follows, false means
  // the closing byte has been consumed. Empty containers must be handled before such a loop, since
  // its body expects an item at once.
  bool comma(char closing) {
    const char c = take();
    if (c == ',') return true;
    if (c == closing) return false;
    corrupt("expected a comma");
  }
  // After the opening quote it reads bytes directly and not through take(), which would drop
  // spaces inside the string. Unescaped bytes are copied as they are, so UTF-8 sequences pass
  // through unchanged.
  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      if (position_ >= bytes_.size()) corrupt("unterminated string");
      const char c = bytes_[position_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (position_ >= bytes_.size()) corrupt("unterminated escape");
      const char e = bytes_[position_++];
      if (const auto control = platform::text::controlEscape(e)) {
        out.push_back(*control);
        continue;
      }
      switch (e) {
        case 'u': {
          uint32_t value = hex();
          // A high surrogate needs a low one straight after it. For D83D and DE00 the sum is
          // 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
          if (value >= 0xD800 && value <= 0xDBFF) {
            if (bytes_.size() - position_ >= 6 && bytes_[position_] == '\\' && bytes_[position_ + 1] == 'u') {
              const size_t mark = position_;
              position_ += 2;
              const uint32_t low = hex();
              if (low >= 0xDC00 && low <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
              } else {
                position_ = mark;
                value = 0xFFFD;
              }
            } else {
              value = 0xFFFD;
            }
          } else if (value >= 0xDC00 && value <= 0xDFFF) {
            value = 0xFFFD;
          }
          platform::text::appendUtf8(out, value);  // a scalar: surrogates were paired or replaced above
          break;
        }
        default:
          // An escape that no earlier step took stands for its own character, so \q reads as "q".
          out.push_back(e);
          break;
      }
    }
  }
  // Gathers signs and digits first and checks the order afterwards, so "1-2" is refused as one bad
  // number. A fraction or exponent is not consumed; the caller's next comma() then fails on it.
  int64_t integer() {
    skipWhitespace();
    const size_t start = position_;
    while (position_ < bytes_.size() &&
           (bytes_[position_] == '-' || (bytes_[position_] >= '0' && bytes_[position_] <= '9')))
      ++position_;
    const std::string_view run = bytes_.substr(start, position_ - start);
    if (run.empty()) corrupt("expected a number");
    size_t i = 0;
    bool negative = false;
    if (run[0] == '-') {
      negative = true;
      i = 1;
    }
    if (i >= run.size()) corrupt("lone sign");
    uint64_t value = 0;
    for (; i < run.size(); ++i) {
      if (run[i] == '-') corrupt("misplaced sign");
      value = value * 10 + static_cast<uint64_t>(run[i] - '0');
      if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1u : 0u))
        corrupt("number overflows");
    }
    // The magnitude 2^63 has no positive int64_t to negate, so the minimum is returned directly.
    if (negative)
      return value == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1u
                 ? std::numeric_limits<int64_t>::min()
                 : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
  }
  // Expects the cursor just after the "u" and takes exactly four digits, highest first: 00e9 gives
  // 0xE9.
  uint32_t hex() {
    if (bytes_.size() - position_ < 4) corrupt("short escape");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = platform::text::hexDigitValue(static_cast<unsigned char>(bytes_[position_++]));
      if (digit < 0) corrupt("bad escape");
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
  }
  // Steps over a value of any kind, calling itself for nested ones. The depth limit keeps a deeply
  // nested file from exhausting the stack.
  void skipValue(int depth = 0) {
    if (depth > 512) corrupt("nested too deeply");
    const char c = peek();
    if (c == '"') {
      string();
    } else if (c == '[') {
      ++position_;
      if (peek() == ']') {
        ++position_;
        return;
      }
      do skipValue(depth + 1);
      while (comma(']'));
    } else if (c == '{') {
      ++position_;
      if (peek() == '}') {
        ++position_;
        return;
      }
      do {
        string();
        expect(':');
        skipValue(depth + 1);
      } while (comma('}'));
    } else {
      // Numbers, true, false and null are passed over without being interpreted. The delimiter
      // stays unread, because the caller's comma() has to see it.
      while (position_ < bytes_.size()) {
        const char s = bytes_[position_];
        if (s == ' ' || s == '\t' || s == '\n' || s == '\r' || s == ',' || s == '}' || s == ']') break;
        ++position_;
      }
    }
  }

private:
  void skipWhitespace() noexcept {
    while (position_ < bytes_.size()) {
      const char c = bytes_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++position_;
    }
  }

  std::string_view bytes_;
  // Never passes bytes_.size(): each advance follows a bounds check. The unsigned subtractions in
  // string() and hex() depend on that.
  size_t position_ = 0;
};

// Packs two ids into one map key, left in the high half: (1, 2) gives 0x0000000100000002. Going
// through uint32_t keeps a negative right id from spreading its sign bits over the left one.
uint64_t pairKey(int32_t left, int32_t right) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(right);
}

}  // namespace

BytePairTokenizer BytePairTokenizer::fromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is normal here, so only bad(), a real read error, is tested.
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  return fromJSON(bytes);
}

// Members may come in any order, since merges are kept as strings and matched to the vocabulary
// only after the whole object has been read.
BytePairTokenizer BytePairTokenizer::fromJSON(std::string_view bytes) {
  std::unordered_map<std::string, int32_t> vocab;
  std::vector<std::pair<std::string, std::string>> merges;
  // Sized up front for the largest vocabularies, but never beyond what the file could hold
  // (an entry takes at least six bytes, a merge at least nine).
  vocab.reserve(std::min<size_t>(256000, bytes.size() / 6 + 1));
  merges.reserve(std::min<size_t>(600000, bytes.size() / 9 + 1));
  std::optional<std::string> type;
  std::optional<std::string> unk;

  JSONScanner s(bytes);
  s.expect('{');
  if (s.peek() == '}') {
    s.take();
  } else {
    do {
      const std::string key = s.string();
      s.expect(':');
      if (key != "model") {
        s.skipValue();
        // In a do/while, continue jumps to the condition, so comma() still runs and consumes the
        // separator after the skipped member.
        continue;
      }
      s.expect('{');
      if (s.peek() == '}') {
        s.take();
        continue;
      }
      do {
        const std::string member = s.string();
        s.expect(':');
        if (member == "type") {
          type = s.string();
        } else if (member == "unk_token") {
          unk = s.string();
        } else if (member == "vocab") {
          s.expect('{');
          if (s.peek() == '}') {
            s.take();
          } else {
            do {
              std::string token = s.string();
              s.expect(':');
              const int64_t id = s.integer();
              if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max())
                corrupt("identifier out of range");
              // If a token appears twice, the later id wins.
              vocab[std::move(token)] = static_cast<int32_t>(id);
            } while (s.comma('}'));
          }
        } else if (member == "merges") {
          s.expect('[');
          if (s.peek() == ']') {
            s.take();
          } else {
            do {
              s.expect('[');
              std::string left = s.string();
              s.expect(',');
              std::string right = s.string();
              s.expect(']');
              // Ranks are stored as int32_t, and encode() uses the largest value for "no merge".
              // This limit keeps every real rank below it.
              if (merges.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) corrupt("too many merges");
              merges.emplace_back(std::move(left), std::move(right));
            } while (s.comma(']'));
          }
        } else {
          s.skipValue();
        }
      } while (s.comma('}'));
    } while (s.comma('}'));
  }
  // An absent type is an empty optional, which also compares unequal and is refused.
  if (type != "BPE") corrupt("not a byte-pair model");
  if (!unk) corrupt("no unknown token");
  const auto it = vocab.find(*unk);
  if (it == vocab.end()) corrupt("unknown token not in the vocabulary");
  const int32_t unknown = it->second;
  return BytePairTokenizer(std::move(vocab), merges, unknown);
}

BytePairTokenizer::BytePairTokenizer(std::unordered_map<std::string, int32_t> vocab,
                                     const std::vector<std::pair<std::string, std::string>>& merges, int32_t unknown)
    : vocab_(std::move(vocab)), unknown_(unknown) {
  merges_.reserve(merges.size());
  for (size_t i = 0; i < merges.size(); ++i) {
    // The lookups go to vocab_, because the parameter vocab has already been moved from.
    const auto a = vocab_.find(merges[i].first);
    const auto b = vocab_.find(merges[i].second);
    const auto ab = vocab_.find(merges[i].first + merges[i].second);
    if (a == vocab_.end() || b == vocab_.end() || ab == vocab_.end()) corrupt("merge outside the vocabulary");
    // The position in the list is the rank, lower being applied first. try_emplace() keeps the
    // first entry, so a repeated pair retains its better rank.
    merges_.try_emplace(pairKey(a->second, b->second), static_cast<int32_t>(i), ab->second);
  }
  // Looks up the fallback token for each byte value, spelled with two capital hex digits such as
  // <0x0A>. A byte without one keeps an empty slot, which append() answers with the unknown token.
  for (int b = 0; b < 256; ++b) {
    char name[8];
    std::snprintf(name, sizeof name, "<0x%02X>", b);
    const auto t = vocab_.find(name);
    if (t != vocab_.end()) byteTokens_[static_cast<size_t>(b)] = t->second;
  }
}

std::optional<int32_t> BytePairTokenizer::id(const std::string& token) const {
  const auto it = vocab_.find(token);
  if (it == vocab_.end()) return std::nullopt;
  return it->second;
}

// Tries the whole character as a token, then one token per byte, then the unknown token. Byte ids
// are collected aside, so a character with one missing byte leaves none of them in ids.
// Neighbouring unknowns collapse into one.
void BytePairTokenizer::append(std::string_view scalarBytes, std::vector<int32_t>& ids) const {
  const auto it = vocab_.find(std::string(scalarBytes));
  if (it != vocab_.end()) {
    ids.push_back(it->second);
    return;
  }
  std::vector<int32_t> bytes;
  for (const char c : scalarBytes) {
    const auto& t = byteTokens_[static_cast<uint8_t>(c)];
    if (!t) {
      if (ids.empty() || ids.back() != unknown_) ids.push_back(unknown_);
      return;
    }
    bytes.push_back(*t);
  }
  ids.insert(ids.end(), bytes.begin(), bytes.end());
}

std::vector<int32_t> BytePairTokenizer::encode(std::string_view word) const {
  // U+2581 goes in front to mark the start of a word, so even an empty word yields at least one
  // id.
  std::string text = "\xE2\x96\x81";
  text.append(word);
  std::vector<int32_t> ids;
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    (void)c;  // an ill-formed sequence is taken as the bytes U8_NEXT skipped over
    append(std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(i - start)), ids);
  }
  constexpr int32_t none = std::numeric_limits<int32_t>::max();
  auto rank = [&](size_t k) -> int32_t {
    const auto it = merges_.find(pairKey(ids[k], ids[k + 1]));
    return it == merges_.end() ? none : it->second.first;
  };
  // priorities[k] is the rank of the pair at k and k + 1, so this list stays one shorter than ids.
  std::vector<int32_t> priorities;
  for (size_t k = 0; k + 1 < ids.size(); ++k) priorities.push_back(rank(k));
  // Applies the lowest rank until no pair has one; on a tie the leftmost wins. With ids A B C and
  // ranks 5 and 2, B and C join first, leaving A BC and one priority, which is then looked up
  // anew. Each turn removes one id, so the loop ends.
  while (!priorities.empty()) {
    size_t best = 0;
    for (size_t k = 1; k < priorities.size(); ++k)
      if (priorities[k] < priorities[best]) best = k;
    if (priorities[best] == none) break;
    ids[best] = merges_.at(pairKey(ids[best], ids[best + 1])).second;
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    priorities.erase(priorities.begin() + static_cast<std::ptrdiff_t>(best));
    // Only the pairs touching the merged token have changed, so just these two ranks are
    // refreshed. At either end of the word one of them does not exist.
    if (best < priorities.size()) priorities[best] = rank(best);
    if (best > 0) priorities[best - 1] = rank(best - 1);
  }
  return ids;
}

}  // namespace calverin::detect
