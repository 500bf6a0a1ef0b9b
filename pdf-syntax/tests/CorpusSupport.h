/*
 * Finds and parses the indirect objects of a PDF without using its cross-reference table, and
 * wraps the shell calls that tests use for comparison. scanAndParse is the main path: scanObjects
 * supplies offsets, a Lexer parses each body, and locateStream finds stream bytes once all objects
 * are known. Offsets are absolute positions in the file's bytes, with -1 for "not found". Fuel and
 * tolerances belong to the caller and accumulate over the whole scan.
 */
#pragma once
// Helpers for tests over the real PDF corpus: file reading, a plain scan for indirect objects,
// stream location, and running qpdf as an independent oracle.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Lexer.h"

namespace corpus {

using calverin::pdf::Bytes;

inline std::filesystem::path qpdfCorpus() { return std::filesystem::path(CALVERIN_CORPORA_DIR) / "pdf-qpdf"; }

inline Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  Bytes out(std::filesystem::file_size(p));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Shrinks the buffer to what was really read, so a short read leaves no zero padding. A path
  // that does not exist makes file_size throw.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

inline std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(qpdfCorpus())) return files;
  for (const auto& e : std::filesystem::directory_iterator(qpdfCorpus())) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  // Directory order is unspecified; tests split files by index, so the list has to be sorted to
  // stay stable.
  std::sort(files.begin(), files.end());
  return files;
}

inline bool contains(const Bytes& data, std::string_view needle) {
  return std::search(data.begin(), data.end(), needle.begin(), needle.end()) != data.end();
}

// Returns an offset from the start of data, not from the given position, or -1 when there is no
// match or from lies outside the data.
inline std::int64_t find(const Bytes& data, std::string_view needle, std::int64_t from) {
  if (from < 0 || from > static_cast<std::int64_t>(data.size())) return -1;
  auto it = std::search(data.begin() + from, data.end(), needle.begin(), needle.end());
  return it == data.end() ? -1 : it - data.begin();
}

struct ObjectStart {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  std::int64_t start = 0;  // offset of the object number
  std::int64_t body = 0;   // offset just after "obj"
};

inline bool isSpace(std::uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }
inline bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Every "N G obj" in the file, found by a plain byte scan.
inline std::vector<ObjectStart> scanObjects(const Bytes& d) {
  std::vector<ObjectStart> out;
  for (std::int64_t p = find(d, "obj", 0); p >= 0; p = find(d, "obj", p + 3)) {
    const auto end = p + 3;
    // Rejects longer words such as "object", while "obj" at the very end of the file passes.
    if (end < static_cast<std::int64_t>(d.size()) && !isSpace(d[end]) && d[end] != '<' && d[end] != '[' &&
        d[end] != '/' && d[end] != '(')
      continue;
    std::int64_t q = p - 1;
    // Walks backwards from "obj". For "12 0 obj" at offset 0, p is 5, the generation spans 3..4,
    // the number 0..2, and body is 8. The required space also drops the "obj" inside "endobj".
    if (q < 0 || !isSpace(d[q])) continue;
    while (q >= 0 && isSpace(d[q])) --q;
    std::int64_t genEnd = q + 1;
    while (q >= 0 && isDigit(d[q])) --q;
    std::int64_t genStart = q + 1;
    // The digit limits here and for the number below keep stoul and stoull from throwing out of
    // range; the exact bounds are checked after conversion.
    if (genStart == genEnd || genEnd - genStart > 5 || q < 0 || !isSpace(d[q])) continue;
    while (q >= 0 && isSpace(d[q])) --q;
    std::int64_t numEnd = q + 1;
    while (q >= 0 && isDigit(d[q])) --q;
    std::int64_t numStart = q + 1;
    if (numStart == numEnd || numEnd - numStart > 10) continue;
    // The number may begin the file or follow a space or a closing delimiter, as in ">>7 0 obj". A
    // sign, a dot or a letter before it means it is part of something else.
    if (q >= 0 && !isSpace(d[q]) && d[q] != '>' && d[q] != ']' && d[q] != ')') continue;
    const auto num = std::stoull(std::string(d.begin() + numStart, d.begin() + numEnd));
    const auto gen = std::stoul(std::string(d.begin() + genStart, d.begin() + genEnd));
    if (num > 0xFFFFFFFFull || gen > 0xFFFF) continue;
    out.push_back({static_cast<std::uint32_t>(num), static_cast<std::uint16_t>(gen), numStart, end});
  }
  return out;
}

// Inside single quotes the shell treats everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The command's standard output, and whether it exited with status 0.
inline std::optional<std::string> runCommand(const std::string& command, bool* clean = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  // On either nullopt return *clean keeps its old value, so callers that ignore the result must
  // start it at false. A non-zero exit still returns the output.
  if (status == -1) return std::nullopt;
  if (clean) *clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

inline bool haveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// Stops at the first "=" and drops leftover bits; other characters outside the alphabet, line
// breaks included, give nullopt. "TWE=" yields 77 after two characters and 97 after three, which
// is "Ma".
inline std::optional<Bytes> base64Decode(std::string_view s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  Bytes out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

using namespace calverin::pdf;

// Test error before value: if the token after a dictionary cannot be lexed, both are set.
// streamData is present only for a dictionary followed by the stream keyword whose data could be
// located.
struct ScannedObject {
  ObjRef ref;
  std::optional<PDFObject> value;
  std::optional<LexError> error;
  std::optional<OffsetRange> streamData;
};

// Where a stream's data lies: after "stream" and its line end, for Length bytes when they are
// followed by "endstream", otherwise up to the next "endstream".
inline std::optional<OffsetRange> locateStream(const Bytes& d, std::int64_t afterKeyword, const PDFDict& dict) {
  std::int64_t start = afterKeyword;
  const auto size = static_cast<std::int64_t>(d.size());
  if (start < size && d[start] == '\r') ++start;
  if (start < size && d[start] == '\n') ++start;
  if (auto length = dict.value("Length"); length && length->asInt()) {
    auto end = Checked::add(start, *length->asInt());
    // The lower bound rejects a negative Length and the upper one a Length that runs past the
    // file.
    if (end && *end >= start && *end <= size) {
      std::int64_t q = *end;
      while (q < size && isSpace(d[q])) ++q;
      if (find(d, "endstream", q) == q) return OffsetRange{start, *end};
    }
  }
  const std::int64_t e = find(d, "endstream", start);
  if (e < 0) return std::nullopt;
  std::int64_t end = e;
  // The line end before "endstream" is not data, so one LF and then one CR are removed. The end >
  // start tests keep an empty stream from turning into a negative range.
  if (end > start && d[end - 1] == '\n') --end;
  if (end > start && d[end - 1] == '\r') --end;
  return OffsetRange{start, end};
}

inline std::vector<ScannedObject> scanAndParse(const Bytes& data, Fuel& fuel, ToleranceCounter& tolerances) {
  std::vector<ScannedObject> out;
  // Runs parallel to out, with -1 for objects that are not streams. Both vectors grow once per
  // object, failed ones included, so index i means the same object in each.
  std::vector<std::int64_t> streamKeywordEnds;
  for (const auto& s : scanObjects(data)) {
    ScannedObject o;
    o.ref = ObjRef{s.num, s.gen};
    std::int64_t keywordEnd = -1;
    Lexer lexer(data, s.body, static_cast<std::int64_t>(data.size()));
    try {
      o.value = lexer.parseObject(fuel, tolerances);
      if (o.value->asDict()) {
        const std::int64_t before = lexer.position();
        auto next = lexer.nextToken(fuel);
        if (next && next->isKeyword("stream")) {
          keywordEnd = lexer.position();
        } else {
          lexer.setPosition(before);
        }
      }
    } catch (const LexError& e) {
      o.error = e;
    }
    out.push_back(std::move(o));
    streamKeywordEnds.push_back(keywordEnd);
  }
  // A Length given by reference is looked up among the scanned objects (the last definition).
  std::map<ObjRef, std::int64_t> integers;
  for (const auto& o : out) {
    if (o.value && o.value->asInt()) integers[o.ref] = *o.value->asInt();
  }
  // Needs its own pass because a stream's Length may refer to an object later in the file.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (streamKeywordEnds[i] < 0) continue;
    // Edits a copy, so the returned value keeps its original reference. An unresolved reference
    // leaves no integer Length, and locateStream then searches for "endstream".
    PDFDict dict = *out[i].value->asDict();
    if (auto length = dict.value("Length"); length && length->asRef()) {
      auto found = integers.find(*length->asRef());
      dict.setValue(
          found == integers.end() ? std::nullopt : std::optional<PDFObject>(PDFObject::integer(found->second)),
          PDFName("Length"));
    }
    out[i].streamData = locateStream(data, streamKeywordEnds[i], dict);
  }
  return out;
}

}  // namespace corpus
