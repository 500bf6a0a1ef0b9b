/*
 * Reads the bytes of an XML part in one forward pass, without building a tree, and hands its texts
 * to a callback. Text that markup splits, in the runs of a shared string item or the paragraphs of
 * a spreadsheet cell, is also joined and handed over when that element closes. run() sends start
 * tags to open(), end tags to close() and character data to text(); they share a stack of open
 * elements whose size is the current depth. Markup that does not read properly ends the pass, but
 * texts already handed over stay so.
 */
#include "PartTextStream.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "calverin/platform/Text.h"
#include "duzadezi/XML/Namespaces.h"

namespace duzadezi::PartTextStream {

namespace {

constexpr std::string_view strictSheetML = "http://purl.oclc.org/ooxml/spreadsheetml/main";
// Means "not found" for a position and "not inside one" for a depth. Depths of open elements start
// at 1, so the two cannot clash with a real value.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// What an element is to the joined texts.
enum class Role : std::uint8_t { other, sharedItem, run, phoneticRun, cell, paragraph, statistic };

bool blank(std::uint8_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// A character reference's body ("#38", "#x26"); absent when it is none.
std::optional<std::uint32_t> characterReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    std::uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return std::nullopt;
    // The limit is tested after each digit, so the value is at most 0x10FFFF before the next
    // multiplication and 32 bits are enough. For "#x26" it is 2, then 2 * 16 + 6 = 38, the code of
    // the ampersand.
    value = value * (hex ? 16 : 10) + d;
    if (value > 0x10FFFF) return std::nullopt;
  }
  return value;
}

// A shared string item being read: the text of its runs, phonetic runs left out.
struct ItemJoin {
  std::size_t depth = 0;
  std::string text;
  long runs = 0;               // run elements anywhere below it
  std::size_t decided = none;  // depth of the run or phonetic run being read
  // False inside a phonetic run, whose text is passed over. It has a meaning only while `decided`
  // is set.
  bool taking = false;
};

// A spreadsheet cell being read: its paragraphs, one line each.
struct CellJoin {
  std::size_t depth = 0;
  std::string text;
  long paragraphs = 0;
  bool firstHasChild = false;
  std::size_t paragraph = none;  // depth of the paragraph being read
  std::size_t spacer = none;     // depth of a tab or break, read as one space
};

// Keeps a pointer into the bytes and a reference to the callback, so both must outlive it. Nothing
// resets the stacks, so one reader serves one pass.
class Reader {
public:
  Reader(ByteView bytes, bool skipStatistics, const std::function<void(std::string&&)>& each)
      : b_(bytes.data()), n_(bytes.size()), skipStatistics_(skipStatistics), each_(each) {}

  void run() {
    // A UTF-8 byte order mark is skipped. `start` keeps the position after it, where an XML
    // declaration may stand.
    std::size_t i = n_ >= 3 && b_[0] == 0xEF && b_[1] == 0xBB && b_[2] == 0xBF ? 3 : 0;
    const std::size_t start = i;
    // The order of the tests matters: comments and CDATA sections also begin with "<!", so they
    // come before the general case that ends the pass.
    while (i < n_) {
      if (b_[i] != '<') {
        const void* lt = std::memchr(b_ + i, '<', n_ - i);
        const std::size_t end = lt == nullptr ? n_ : static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - b_);
        // Outside the root there is only white space, which makes no text.
        if (!frames_.empty()) {
          std::string t;
          decode(i, end, false, t);
          text(std::move(t));
        }
        i = end;
      } else if (at(i, "<!--")) {
        const std::size_t end = find(i + 4, "-->");
        if (end == none) return;
        std::string t;
        // A comment splits the text around it: "a", a comment "b" and "c" are handed over as three
        // texts, while a join that is taking text collects "ac".
        lines(i + 4, end, t);
        if (!t.empty()) each_(std::move(t));
        i = end + 3;
      } else if (at(i, "<![CDATA[")) {
        const std::size_t end = find(i + 9, "]]>");
        if (end == none) return;
        std::string t;
        lines(i + 9, end, t);
        text(std::move(t));
        i = end + 3;
      } else if (at(i, "<?")) {
        const std::size_t end = find(i + 2, "?>");
        if (end == none) return;
        std::size_t t = i + 2;
        while (t < end && !blank(b_[t])) ++t;
        std::string target(reinterpret_cast<const char*>(b_) + i + 2, t - i - 2);
        // The target "xml" at the very start is the XML declaration and gives no text; other
        // instructions are handed over with their target.
        if (!(i == start && target == "xml")) {
          std::size_t d = t;
          while (d < end && blank(b_[d])) ++d;
          std::string data;
          lines(d, end, data);
          // White space between target and data shrinks to one space, whatever its length.
          std::string whole = target.empty() ? data : data.empty() ? target : target + " " + data;
          if (!whole.empty()) each_(std::move(whole));
        }
        i = end + 2;
      } else if (at(i, "</")) {
        const std::size_t end = find(i + 2, ">");
        // The name in the end tag is not compared with the start tag. With nothing open the pass
        // ends, because close() reads the top of `frames_`.
        if (end == none || frames_.empty()) return;
        close();
        i = end + 1;
      } else if (at(i, "<!")) {
        // Declarations never reach here; nothing past one is read.
        return;
      } else if (!open(i)) {
        return;
      }
    }
  }

private:
  bool at(std::size_t i, std::string_view s) const {
    return i + s.size() <= n_ && std::memcmp(b_ + i, s.data(), s.size()) == 0;
  }

  std::size_t find(std::size_t from, std::string_view s) const {
    // The first test keeps n_ - from in the second from wrapping round.
    if (from >= n_ || s.size() > n_ - from) return none;
    const void* hit = memmem(b_ + from, n_ - from, s.data(), s.size());
    return hit == nullptr ? none : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b_);
  }

  // Character data or an attribute value: references decoded, CR LF and CR
  // read as LF, and in attribute values tab, LF and CR read as a space.
  void decode(std::size_t from, std::size_t to, bool attribute, std::string& out) const {
    // Decoding never makes the text longer, so the source length is enough.
    out.reserve(to - from);
    std::size_t i = from;
    while (i < to) {
      std::size_t plain = i;
      while (plain < to) {
        const std::uint8_t c = b_[plain];
        if (c == '&' || c == '\r' || (attribute && (c == '\n' || c == '\t'))) break;
        ++plain;
      }
      out.append(reinterpret_cast<const char*>(b_) + i, plain - i);
      i = plain;
      if (i >= to) break;
      const std::uint8_t c = b_[i];
      if (c == '\r') {
        // CR LF counts as one line end, so in an attribute value the pair gives one space, not
        // two.
        out += attribute ? ' ' : '\n';
        ++i;
        if (i < to && b_[i] == '\n') ++i;
      } else if (c != '&') {
        out += ' ';
        ++i;
      } else {
        // An ampersand with no semicolon after it is no reference; the rest is copied as it
        // stands.
        const void* semi = std::memchr(b_ + i, ';', to - i);
        if (semi == nullptr) {
          out.append(reinterpret_cast<const char*>(b_) + i, to - i);
          break;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(semi) - b_);
        // Unknown references are copied with their ampersand and semicolon. Decoded characters
        // skip the white space rule above, so a line feed written as "#10" stays a line feed even
        // in an attribute value.
        const std::string_view body(reinterpret_cast<const char*>(b_) + i + 1, end - i - 1);
        if (body == "amp")
          out += '&';
        else if (body == "lt")
          out += '<';
        else if (body == "gt")
          out += '>';
        else if (body == "quot")
          out += '"';
        else if (body == "apos")
          out += '\'';
        else if (std::optional<std::uint32_t> c = characterReference(body))
          calverin::platform::text::appendUtf8(out, static_cast<char32_t>(*c));
        else
          out.append(reinterpret_cast<const char*>(b_) + i, end + 1 - i);
        i = end + 1;
      }
    }
  }

  // Comments, processing instructions and CDATA: only line ends change.
  void lines(std::size_t from, std::size_t to, std::string& out) const {
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      if (b_[i] != '\r') {
        out += static_cast<char>(b_[i]);
        continue;
      }
      out += '\n';
      if (i + 1 < to && b_[i + 1] == '\n') ++i;
    }
  }

  std::string_view uri(std::string_view prefix) const {
    // Searched from the back so that the innermost declaration of a prefix wins. The default
    // namespace is stored under the empty prefix.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
      if (it->first == prefix) return it->second;
    return {};
  }

  // An unbound prefix arrives as an empty namespace and so gives `other`.
  static Role roleOf(std::string_view ns, std::string_view local) {
    if (ns == NS::spreadsheetML || ns == strictSheetML) {
      if (local == "si" || local == "is") return Role::sharedItem;
      if (local == "t") return Role::run;
      if (local == "rPh") return Role::phoneticRun;
    } else if (ns == NS::odfTable && local == "table-cell") {
      return Role::cell;
    } else if (ns == NS::odfText && local == "p") {
      return Role::paragraph;
    } else if (ns == NS::odfMeta && local == "document-statistic") {
      return Role::statistic;
    }
    return Role::other;
  }

  // A start tag at `i`; false when it does not read as one.
  bool open(std::size_t& i) {
    std::size_t p = i + 1;
    while (p < n_ && !blank(b_[p]) && b_[p] != '/' && b_[p] != '>') ++p;
    const std::string_view name(reinterpret_cast<const char*>(b_) + i + 1, p - i - 1);
    // Saved before the attributes are read, so that close() can drop the namespaces this tag
    // declares.
    frames_.push_back(bindings_.size());
    // Values wait here until the whole tag is read, since the element's role, which decides
    // whether they are handed over, is not known earlier.
    values_.clear();
    bool empty = false;
    for (;;) {
      while (p < n_ && blank(b_[p])) ++p;
      if (p >= n_) return false;
      if (b_[p] == '>') {
        ++p;
        break;
      }
      if (b_[p] == '/') {
        if (p + 1 >= n_ || b_[p + 1] != '>') return false;
        empty = true;
        p += 2;
        break;
      }
      const std::size_t a = p;
      while (p < n_ && b_[p] != '=' && !blank(b_[p])) ++p;
      const std::string_view attribute(reinterpret_cast<const char*>(b_) + a, p - a);
      while (p < n_ && blank(b_[p])) ++p;
      if (p >= n_ || b_[p] != '=') return false;
      ++p;
      while (p < n_ && blank(b_[p])) ++p;
      if (p >= n_ || (b_[p] != '"' && b_[p] != '\'')) return false;
      const std::uint8_t quote = b_[p++];
      const void* close = std::memchr(b_ + p, quote, n_ - p);
      if (close == nullptr) return false;
      const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(close) - b_);
      std::string value;
      decode(p, end, true, value);
      p = end + 1;
      // Namespace declarations are not attributes of the tree.
      if (attribute == "xmlns")
        bindings_.emplace_back(std::string(), std::move(value));
      else if (attribute.starts_with("xmlns:"))
        bindings_.emplace_back(std::string(attribute.substr(6)), std::move(value));
      else
        values_.push_back(std::move(value));
    }
    i = p;
    const std::size_t colon = name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    // Looked up only now because a tag may declare the very prefix its own name uses.
    const Role role = roleOf(uri(prefix), local);
    opened(local, role);
    // Only the attribute values of a statistic are held back; text inside it still goes through
    // text().
    if (!(skipStatistics_ && role == Role::statistic))
      for (std::string& value : values_)
        if (!value.empty()) each_(std::move(value));
    // An empty element closes at once, so an empty "t" counts as a run but takes none of the text
    // that follows.
    if (empty) close();
    return true;
  }

  void opened(std::string_view local, Role role) {
    const std::size_t depth = frames_.size();
    for (ItemJoin& item : items_) {
      // Runs inside a phonetic run count as well, but the outermost of the two decides about the
      // text. An item with a "t" of "A" and a phonetic run holding a "t" of "x" has two runs and
      // joins to "A".
      if (role == Role::run) ++item.runs;
      if (item.decided == none && (role == Role::run || role == Role::phoneticRun)) {
        item.decided = depth;
        item.taking = role == Role::run;
      }
    }
    for (CellJoin& cell : cells_) {
      if (cell.paragraph == none) {
        // Only direct children of the cell count, so a paragraph nested deeper starts no new line.
        if (depth == cell.depth + 1 && role == Role::paragraph) {
          cell.paragraph = depth;
          // The line feed goes between paragraphs, so "a" and "b" give "a\nb" with none at the
          // start.
          if (++cell.paragraphs > 1) cell.text += '\n';
        }
      } else if (cell.spacer == none) {
        if (depth == cell.paragraph + 1 && cell.paragraphs == 1) cell.firstHasChild = true;
        // Matched by local name in whatever namespace. Until the spacer closes, text and elements
        // inside it add nothing to the cell.
        if (local == "tab" || local == "br" || local == "cr" || local == "s" || local == "line-break") {
          cell.text += ' ';
          cell.spacer = depth;
        }
      }
    }
    // New joins are added after the loops, so an element is not taken for content of its own join.
    if (role == Role::sharedItem) items_.emplace_back().depth = depth;
    if (role == Role::cell) cells_.emplace_back().depth = depth;
  }

  void close() {
    // The closing element is still on the stack here, so this equals the depth opened() saw for
    // it. The frame has to be popped last.
    const std::size_t depth = frames_.size();
    for (ItemJoin& item : items_)
      if (item.decided == depth) item.decided = none;
    for (CellJoin& cell : cells_) {
      if (cell.spacer == depth) cell.spacer = none;
      if (cell.paragraph == depth) cell.paragraph = none;
    }
    if (!items_.empty() && items_.back().depth == depth) {
      // Moved out first, as pop_back destroys the entry.
      ItemJoin item = std::move(items_.back());
      items_.pop_back();
      // With a single run nothing is joined; its text went out through text().
      if (item.runs >= 2) each_(std::move(item.text));
    }
    if (!cells_.empty() && cells_.back().depth == depth) {
      CellJoin cell = std::move(cells_.back());
      cells_.pop_back();
      // One paragraph without child elements is left to text(). A child, such as a span or a tab,
      // can split the line, so then the joined form is handed over too.
      if (cell.paragraphs >= 2 || (cell.paragraphs == 1 && cell.firstHasChild)) each_(std::move(cell.text));
    }
    bindings_.resize(frames_.back());
    frames_.pop_back();
  }

  // A text node (or CDATA section): into the joins that read it, then on its own.
  void text(std::string&& t) {
    // The joins copy the text before it is moved into the callback; the other way round they would
    // append a moved-from string.
    for (ItemJoin& item : items_)
      if (item.decided != none && item.taking) item.text += t;
    for (CellJoin& cell : cells_)
      if (cell.paragraph != none && cell.spacer == none) cell.text += t;
    if (!t.empty()) each_(std::move(t));
  }

  const std::uint8_t* b_;
  std::size_t n_;
  bool skipStatistics_;
  const std::function<void(std::string&&)>& each_;
  std::vector<std::pair<std::string, std::string>> bindings_;  // prefix, namespace
  std::vector<std::size_t> frames_;                            // bindings before each open element
  std::vector<std::string> values_;                            // attribute values of the start tag read
  // Used as a stack, like `cells_`: with nested elements the innermost join is last and closes
  // first.
  std::vector<ItemJoin> items_;
  std::vector<CellJoin> cells_;
};

}  // namespace

bool readable(ByteView bytes) noexcept {
  // The reader compares single bytes, so UTF-16 is turned down, by its byte order mark or by a
  // zero among the first two bytes, as in 3C 00 for "<". Input shorter than two bytes counts as
  // readable.
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    return false;
  return !(bytes.size() >= 2 && (bytes[0] == 0 || bytes[1] == 0));
}

// Does not call readable() itself. The callback runs during this call and receives each string as
// its own to move from.
void read(ByteView bytes, bool skipStatistics, const std::function<void(std::string&&)>& each) {
  Reader(bytes, skipStatistics, each).run();
}

}  // namespace duzadezi::PartTextStream
