// Tests over the real PDF corpus: every indirect object found by a plain scan is lexed and
// parsed under the standard limits, every stream is decoded, and decoded data is compared with
// what qpdf itself decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <unistd.h>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "CorpusSupport.h"
#include "TempFolder.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/TextString.h"

using namespace calverin::pdf;

using corpus::scanAndParse;
using corpus::ScannedObject;

namespace {

// decodeStream fills exactly one of the two, so callers may dereference error whenever bytes is
// empty.
struct DecodeOutcome {
  std::optional<Bytes> bytes;
  std::optional<FilterError> error;
};

// Requires an object whose value is a dictionary and whose streamData is set; both are
// dereferenced unchecked. A FilterError from building the steps or from decoding becomes the
// result, while other exceptions pass through.
DecodeOutcome decodeStream(const Bytes& data, const ScannedObject& o, Fuel& fuel, ToleranceCounter& tolerances) {
  DecodeOutcome r;
  try {
    const auto steps = FilterChain::steps(*o.value->asDict(), tolerances);
    const auto range = *o.streamData;
    ByteSpan encoded(data.data() + range.lower, static_cast<std::size_t>(range.count()));
    r.bytes = FilterChain::decode(encoded, steps, StreamRole::other, Limits::standard(), fuel, tolerances);
  } catch (const FilterError& e) {
    r.error = e;
  }
  return r;
}

// A plain byte search, so "/Encrypt" anywhere counts, even inside a longer name. A false hit only
// means the file is compared less.
bool isEncrypted(const Bytes& data) { return corpus::contains(data, "/Encrypt"); }

}  // namespace

class CorpusShard : public ::testing::TestWithParam<int> {};
// Shared by both parameterised suites. Shard k takes the files whose sorted index i has i % 4 ==
// k, so shard 1 gets 1, 5, 9 and so on. The Range in each instantiation must cover 0 to kShards -
// 1, or some files go untested without notice.
constexpr int kShards = 4;

TEST_P(CorpusShard, EveryScannedObjectParsesAndEveryStreamDecodesWithinLimits) {
  std::vector<std::filesystem::path> files;
  {
    const auto all = corpus::corpusFiles();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (static_cast<int>(i % kShards) == GetParam()) files.push_back(all[i]);
    }
  }
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t objects = 0, parsed = 0, lexErrors = 0, streams = 0, decoded = 0, opaque = 0, failed = 0;
  std::map<std::string, std::size_t> failuresByKind;
  std::uint64_t decodedBytes = 0;
  for (const auto& path : files) {
    const Bytes data = corpus::readFile(path);
    const std::string name = path.filename().string();
    // One budget per file, sized from its length, pays for parsing and for all stream decoding, so
    // a file that is cheap to parse can still run out while decoding.
    Fuel fuel(Limits::standard().operationBudget(data.size()));
    ToleranceCounter tolerances;
    std::vector<ScannedObject> scanned;
    try {
      scanned = scanAndParse(data, fuel, tolerances);
    } catch (const PDFFailure& f) {
      ADD_FAILURE() << name << ": " << f.what();
      continue;
    }
    objects += scanned.size();
    const bool encrypted = isEncrypted(data);
    // The two PCLm samples hold 400 identical image strips that inflate to about 95 MB each
    // file; their objects are parsed, their streams add nothing the others do not cover.
    const bool decodeStreams = !encrypted && name.rfind("pclm-", 0) != 0;
    for (const auto& o : scanned) {
      if (o.error) {
        // Only these fail to parse: two hold an empty object ("obj" then "endobj"), one is damaged
        // fuzzer output; each is "nothing to parse", a syntax error.
        static const std::set<std::string> expected = {"empty-object.pdf", "linearized-and-warnings.pdf",
                                                       "issue-335a.pdf"};
        EXPECT_TRUE(expected.count(name)) << name << " object " << o.ref.num;
        EXPECT_EQ(*o.error, LexError::syntax()) << name;
        ++lexErrors;
        continue;
      }
      ++parsed;
      // An object without stream data counts as parsed and nothing more.
      if (!o.streamData) continue;
      ++streams;
      if (!decodeStreams) continue;
      auto r = decodeStream(data, o, fuel, tolerances);
      if (r.bytes) {
        ++decoded;
        decodedBytes += r.bytes->size();
      } else if (r.error->kind() == FilterError::Case::failure &&
                 (r.error->filterFailure().kind == FilterFailure::Case::opaque)) {
        ++opaque;
      } else {
        ++failed;
        // Grouped by message, so the summary shows which kinds of failure dominate.
        failuresByKind[r.error->what()]++;
      }
    }
    // Intact files written by common tools parse without a single repair.
    if (name == "11-pages.pdf" || name == "minimal.pdf" || name == "20-pages.pdf") {
      // The counter also collected tolerances from decoding, so this covers the streams of these
      // files as well as their syntax.
      EXPECT_TRUE(tolerances.empty()) << name;
      for (const auto& o : scanned) EXPECT_FALSE(o.error) << name << " object " << o.ref.num;
    }
  }
  std::string summary;
  for (const auto& [k, v] : failuresByKind) summary += k + ": " + std::to_string(v) + "\n";
  // Attaches the table to the test report; the printf calls show the same figures on the console.
  RecordProperty("summary", summary);
  std::printf("decoded bytes %llu\n", static_cast<unsigned long long>(decodedBytes));
  std::printf("objects %zu parsed %zu lexErrors %zu streams %zu decoded %zu opaque %zu failed %zu\n%s", objects, parsed,
              lexErrors, streams, decoded, opaque, failed, summary.c_str());
  // These minimums hold for each shard, not for the whole corpus. Without them, a scan that found
  // nothing would pass. Adding shards or removing files may mean lowering them.
  EXPECT_GT(parsed, 2'500u);
  EXPECT_GT(decoded, 500u);
  // Only damaged files fail, and only a small share.
  EXPECT_LT(lexErrors * 50, objects);
  // Here streams also includes those that were deliberately not decoded, so the share is measured
  // against every located stream.
  EXPECT_LT(failed * 50, streams);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusShard, ::testing::Range(0, kShards));

namespace {

// Files whose streams use something besides plain Flate: the other decoders and predictors.
bool usesInterestingFilters(const Bytes& data) {
  // "/Fl" is listed with a following space or slash because "/Fl" alone would also match
  // "/FlateDecode" and select nearly every file. A stray match in binary data merely adds a file
  // to the stream comparison.
  for (const char* marker : {"LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode", "/Predictor", "/AHx",
                             "/Fl ", "/Fl/", "/RL", "/LZW", "/A85"}) {
    if (corpus::contains(data, marker)) return true;
  }
  return false;
}

// Lower case matters, because sameAsQpdf compares the result as text with the digits after "b:".
// The byte 0x3F becomes "3f".
std::string hexOf(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

// Whether a parsed value agrees with qpdf's JSON form of it. Sets *unsure for names and
// strings whose JSON form cannot be predicted exactly.
bool sameAsQpdf(const PDFObject& o, const nlohmann::json& j, bool& unsure) {
  // With unsure set, a true result means only "not disproved". The flag is passed down through
  // arrays and dictionaries and never cleared, so the caller must start it at false for each
  // top-level value.
  switch (o.kind()) {
    case Kind::null:
      return j.is_null();
    case Kind::boolean:
      return j.is_boolean() && j.get<bool>() == *o.asBool();
    case Kind::integer:
      // Integers are compared strictly: a JSON number written as a real does not match, even if it
      // is equal in value.
      return j.is_number_integer() && j.get<std::int64_t>() == *o.asInt();
    case Kind::real: {
      if (!j.is_number()) return false;
      const double a = j.get<double>(), b = o.asReal()->value;
      // Absolute tolerance of 1e-9 for magnitudes up to 1 and relative above that, so 2500 allows
      // a difference of 2.5e-6.
      return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
    }
    case Kind::name: {
      if (!j.is_string()) return false;
      const Bytes& n = o.asName()->bytes;
      bool printable = true;
      // Only visible ASCII without "#" is compared as text; other names could be written in more
      // than one way in the JSON.
      for (auto c : n) printable = printable && c > 0x20 && c < 0x7F && c != '#';
      if (!printable) {
        unsure = true;
        return true;
      }
      return j.get<std::string>() == "/" + std::string(n.begin(), n.end());
    }
    case Kind::string: {
      if (!j.is_string()) return false;
      const std::string v = j.get<std::string>();
      const Bytes& b = o.asString()->bytes;
      // Two prefixes are understood: "b:" is followed by the raw bytes in hex and "u:" by text.
      // Bytes FE FF 20 AC therefore have to decode to the euro sign to match "u:€", which makes
      // this a check of TextString::decode too.
      if (v.rfind("b:", 0) == 0) return v.substr(2) == hexOf(b);
      if (v.rfind("u:", 0) != 0) return false;
      const auto decoded = TextString::decode(b);
      if (decoded.repaired) {
        unsure = true;
        return true;
      }
      return v.substr(2) == decoded.text;
    }
    case Kind::array: {
      const auto& a = *o.asArray();
      if (!j.is_array() || j.size() != a.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameAsQpdf(a[i], j[i], unsure)) return false;
      }
      return true;
    }
    case Kind::dict: {
      if (!j.is_object()) return false;
      // Counts the JSON members accounted for, so the final comparison with j.size() catches keys
      // that only qpdf reports. {/A 1 /B null} matches {"/A": 1} with present at 1; an extra "/C"
      // in the JSON makes the size 2 and fails.
      std::size_t present = 0;
      for (const auto& [k, v] : o.asDict()->entries()) {
        bool plainKey = true;
        for (auto c : k.bytes) plainKey = plainKey && c > 0x20 && c < 0x7F && c != '#';
        // The key cannot be looked up reliably, so it is assumed to have one member in the JSON;
        // without ++present the total would fall short.
        if (!plainKey) {
          unsure = true;
          ++present;
          continue;
        }
        const std::string key = "/" + std::string(k.view());
        if (!j.contains(key)) {
          // A null entry is the same as no entry; so is a reference to a missing object,
          // which qpdf resolves to null.
          if (v.asRef()) unsure = true;
          if (!v.isNull() && !v.asRef()) return false;
          continue;
        }
        ++present;
        if (!sameAsQpdf(v, j[key], unsure)) return false;
      }
      return present == j.size();
    }
    case Kind::ref: {
      // References are compared by number and generation, as in "12 0 R", and are not followed, so
      // cycles between objects cannot cause endless recursion.
      const ObjRef r = *o.asRef();
      return j.is_string() && j.get<std::string>() == std::to_string(r.num) + " " + std::to_string(r.gen) + " R";
    }
    default:
      return false;
  }
}

// Problems are gathered as text because compareWithQpdf runs on worker threads; the test thread
// does the asserting. A file that cannot serve as an oracle returns zero counts and no problems,
// the same as a file with nothing to compare.
struct OracleResult {
  std::string name;
  std::size_t compared = 0;
  std::size_t valuesCompared = 0;
  std::vector<std::string> problems;
};

// withStreams: compare decoded stream data too (qpdf then writes every stream into its JSON).
OracleResult compareWithQpdf(const std::filesystem::path& path, bool withStreams) {
  OracleResult result;
  result.name = path.filename().string();
  const Bytes data = corpus::readFile(path);
  bool clean = false;
  const std::string streamData =
      withStreams ? "--json-stream-data=inline --decode-level=specialized " : "--json-stream-data=none ";
  auto json = corpus::runCommand(
      "qpdf --json=2 " + streamData + "--json-key=qpdf " + corpus::shellQuote(path.string()) + " 2>/dev/null", &clean);
  // Files qpdf itself warns about are repaired by its own rules; they are not an oracle.
  if (!json || json->empty() || !clean) return result;
  // The false argument turns off exceptions, so malformed output appears as a discarded value and
  // the file is skipped.
  auto parsed = nlohmann::json::parse(*json, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("qpdf") || parsed["qpdf"].size() < 2) return result;
  // The second element maps keys such as "obj:12 0 R" to objects, each with either a "value" or a
  // "stream" member.
  const auto& objects = parsed["qpdf"][1];

  // This comparison is about values, not budgets, so fuel is unbounded. Decoding still applies the
  // standard limits.
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter tolerances;
  const auto scanned = scanAndParse(data, fuel, tolerances);
  // The scan finds every definition of an object, older ones included, while qpdf reports one per
  // key. Only numbers defined exactly once can be compared without guessing which definition it
  // chose.
  std::map<std::pair<std::uint32_t, std::uint16_t>, int> seen;
  for (const auto& o : scanned) seen[{o.ref.num, o.ref.gen}]++;

  // Plain objects: the parsed value agrees with qpdf's.
  for (const auto& o : scanned) {
    if (o.error || o.streamData || seen[{o.ref.num, o.ref.gen}] != 1) continue;
    const std::string key = "obj:" + std::to_string(o.ref.num) + " " + std::to_string(o.ref.gen) + " R";
    // Objects that qpdf does not list are passed over, since the byte scan can also hit text that
    // merely looks like an object.
    if (!objects.contains(key) || !objects[key].contains("value")) continue;
    bool unsure = false;
    const bool same = sameAsQpdf(*o.value, objects[key]["value"], unsure);
    if (!same) result.problems.push_back(key + ": value differs: " + objects[key]["value"].dump().substr(0, 200));
    // A mismatch is reported even when unsure is set, but only fully checked values count towards
    // the minimum in the test.
    if (!unsure) ++result.valuesCompared;
  }

  for (const auto& o : scanned) {
    if (!withStreams) break;
    if (o.error || !o.streamData || seen[{o.ref.num, o.ref.gen}] != 1) continue;
    const std::string key = "obj:" + std::to_string(o.ref.num) + " " + std::to_string(o.ref.gen) + " R";
    if (!objects.contains(key) || !objects[key].contains("stream")) continue;
    const auto& stream = objects[key]["stream"];
    // Only streams qpdf decoded completely, whose Length qpdf agrees with.
    if (!stream.contains("data") || !stream.contains("dict") || stream["dict"].contains("/Filter")) continue;
    const PDFObject* filter = o.value->asDict()->value("Filter");
    // Without a filter there is nothing to decode, and comparing raw bytes would only inflate the
    // count.
    if (!filter || filter->isNull()) continue;
    auto expected = corpus::base64Decode(stream["data"].get<std::string>());
    if (!expected) continue;
    auto mine = decodeStream(data, o, fuel, tolerances);
    // Counted before the refusal check, so an expected refusal is also a comparison.
    ++result.compared;
    // Two deliberate differences: a predictor's partial last row and an out-of-range Colors value
    // are refused here, where qpdf decodes what it can.
    const std::map<std::string, FilterFailure> refused = {{"png-filters-1-column.pdf", FilterFailure::corrupt()},
                                                          {"issue-1688b.pdf", FilterFailure::badParameters()}};
    if (auto r = refused.find(result.name); r != refused.end()) {
      // The refusal must carry exactly this failure. When bytes is set the right side is not
      // evaluated, so the empty error is never dereferenced.
      if (mine.bytes || *mine.error != FilterError::failure(r->second))
        result.problems.push_back(key + ": expected refusal");
      continue;
    }
    if (!mine.bytes) {
      result.problems.push_back(key + ": failed with " + mine.error->what());
    } else if (*mine.bytes != *expected) {
      result.problems.push_back(key + ": " + std::to_string(mine.bytes->size()) + " bytes, qpdf " +
                                std::to_string(expected->size()));
    }
  }
  return result;
}

}  // namespace

class CorpusOracleShard : public ::testing::TestWithParam<int> {};

TEST_P(CorpusOracleShard, ObjectsAndStreamsAgreeWithQpdf) {
  if (!corpus::haveQpdf()) GTEST_SKIP() << "qpdf not installed";
  // Files with interesting filters are compared stream by stream; every eighth other file is
  // compared object by object only.
  std::vector<std::pair<std::filesystem::path, bool>> chosen;
  const auto all = corpus::corpusFiles();
  // Counts only files of this shard that passed the checks above and have no interesting filter;
  // the 1st, 9th, 17th and so on are chosen. Large or encrypted files do not advance it.
  int others = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& path = all[i];
    if (static_cast<int>(i % kShards) != GetParam()) continue;
    if (std::filesystem::file_size(path) > 300'000) continue;
    // qpdf itself needs seconds for this one (a deliberately pathological null array).
    if (path.filename() == "many-nulls.pdf") continue;
    const Bytes data = corpus::readFile(path);
    // Nothing in this comparison decrypts, so strings and streams would still be ciphertext and
    // could not match.
    if (isEncrypted(data)) continue;
    if (usesInterestingFilters(data)) {
      chosen.emplace_back(path, true);
    } else if (others++ % 8 == 0) {
      chosen.emplace_back(path, false);
    }
  }
  if (chosen.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t compared = 0, valuesCompared = 0;
  std::vector<std::string> problems;
  // Runs in pairs, so at most two comparisons, each with its own qpdf process and file in memory,
  // are active at once. Five files run as (0,1), (2,3), (4).
  for (std::size_t i = 0; i < chosen.size(); i += 2) {
    std::vector<std::future<OracleResult>> batch;
    for (std::size_t k = i; k < std::min(chosen.size(), i + 2); ++k) {
      batch.push_back(std::async(std::launch::async, compareWithQpdf, chosen[k].first, chosen[k].second));
    }
    for (auto& f : batch) {
      // Waits for the worker and rethrows on this thread whatever it threw, so an exception fails
      // the test and is not lost.
      auto r = f.get();
      compared += r.compared;
      valuesCompared += r.valuesCompared;
      for (auto& p : r.problems) problems.push_back(r.name + " " + p);
    }
  }
  std::printf("files %zu streams compared %zu values compared %zu problems %zu\n", chosen.size(), compared,
              valuesCompared, problems.size());
  for (const auto& p : problems) std::printf("  %s\n", p.c_str());
  // Files that qpdf warns about add nothing, so these minimums prove that real comparisons took
  // place in each shard.
  EXPECT_GT(compared, 50u);
  EXPECT_GT(valuesCompared, 200u);
  EXPECT_TRUE(problems.empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusOracleShard, ::testing::Range(0, kShards));

// qpdf writes object streams and a cross-reference stream (Flate with the PNG Up predictor):
// both decode under their roles, every object inside the object streams parses to qpdf's own
// value, and every in-use cross-reference entry points at its object.
TEST(QpdfWrittenTests, ObjectStreamsAndCrossReferenceStream) {
  if (!corpus::haveQpdf()) GTEST_SKIP() << "qpdf not installed";
  const auto source = corpus::qpdfCorpus() / "11-pages.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus not present";
  const calverin::platform::testing::TempFolder dir;
  const auto out = dir / "objstm.pdf";
  // Must start at false: the first call's result is ignored, and runCommand leaves the flag
  // untouched if the command could not be started.
  bool clean = false;
  corpus::runCommand("qpdf --object-streams=generate --compress-streams=y " + corpus::shellQuote(source.string()) +
                         " " + corpus::shellQuote(out.string()) + " 2>&1",
                     &clean);
  ASSERT_TRUE(clean);
  const Bytes data = corpus::readFile(out);
  auto json = corpus::runCommand(
      "qpdf --json=2 --json-stream-data=none --json-key=qpdf " + corpus::shellQuote(out.string()), &clean);
  ASSERT_TRUE(json && clean);
  const auto qpdfObjects = nlohmann::json::parse(*json)["qpdf"][1];

  // Unlike the oracle comparison, this uses the standard budget for the scan, the decoding and
  // every object parsed from the object streams.
  Fuel fuel(Limits::standard().operationBudget(data.size()));
  ToleranceCounter tolerances;
  const auto scanned = scanAndParse(data, fuel, tolerances);
  std::size_t objectStreams = 0, inner = 0, xrefEntries = 0;
  for (const auto& o : scanned) {
    ASSERT_FALSE(o.error);
    if (!o.streamData) continue;
    const PDFDict& dict = *o.value->asDict();
    const auto range = *o.streamData;
    ByteSpan encoded(data.data() + range.lower, static_cast<std::size_t>(range.count()));
    if (dict.value("Type") && dict.value("Type")->isName("ObjStm")) {
      ++objectStreams;
      const Bytes decoded = FilterChain::decode(encoded, FilterChain::steps(dict, tolerances), StreamRole::objectStream,
                                                Limits::standard(), fuel, tolerances);
      // N is the number of objects and First the offset of the first one. The header before First
      // holds N pairs of object number and offset, the offsets counted from First: with "11 0 12
      // 25 " and First 11, object 12 starts at 11 + 25 = 36.
      const std::int64_t n = *dict.value("N")->asInt(), first = *dict.value("First")->asInt();
      // Ends at First, so reading too many pairs cannot run on into the objects.
      Lexer header(decoded, 0, first);
      for (std::int64_t k = 0; k < n; ++k) {
        // The two initialisers run left to right, so num takes the first token of the pair.
        // Swapping them would swap number and offset.
        const auto num = header.nextToken(fuel), offset = header.nextToken(fuel);
        ASSERT_TRUE(num && num->asInteger() && offset && offset->asInteger());
        Lexer body(decoded, first + *offset->asInteger(), static_cast<std::int64_t>(decoded.size()));
        const PDFObject value = body.parseObject(fuel, tolerances);
        // Objects in an object stream have generation 0 by definition, so the key can be built
        // from the number alone.
        const std::string key = "obj:" + std::to_string(*num->asInteger()) + " 0 R";
        ASSERT_TRUE(qpdfObjects.contains(key)) << key;
        bool unsure = false;
        EXPECT_TRUE(sameAsQpdf(value, qpdfObjects[key]["value"], unsure)) << key;
        ++inner;
      }
    } else if (dict.value("Type") && dict.value("Type")->isName("XRef")) {
      const Bytes decoded = FilterChain::decode(encoded, FilterChain::steps(dict, tolerances), StreamRole::xref,
                                                Limits::standard(), fuel, tolerances);
      const auto& w = *dict.value("W")->asArray();
      // W gives the byte widths of the three fields in a row: type, then offset, then generation
      // for an in-use entry.
      const std::int64_t w0 = *w[0].asInt(), w1 = *w[1].asInt(), w2 = *w[2].asInt();
      const std::int64_t row = w0 + w1 + w2;
      ASSERT_EQ(decoded.size() % static_cast<std::size_t>(row), 0u);
      std::int64_t number = 0;
      // Rows carry no object number. Counting starts at the first Index value, or at 0 without an
      // Index, and rises by one per row, skipped rows included.
      if (auto index = dict.value("Index"); index && index->asArray()) number = *index->asArray()->front().asInt();
      auto field = [&](std::size_t at, std::int64_t width) {
        std::uint64_t v = 0;
        // Fields are big-endian, so 01 2C reads as 300; a width of 0 gives 0.
        for (std::int64_t i = 0; i < width; ++i) v = v << 8 | decoded[at + static_cast<std::size_t>(i)];
        return v;
      };
      for (std::size_t at = 0; at < decoded.size(); at += static_cast<std::size_t>(row), ++number) {
        // An absent type field means type 1, an object at a byte offset. Types 0 and 2 mark free
        // objects and objects inside object streams, which have no offset in the file to check.
        const std::uint64_t type = w0 == 0 ? 1 : field(at, w0);
        if (type != 1) continue;
        const std::uint64_t offset = field(at + static_cast<std::size_t>(w0), w1);
        // The trailing space keeps number 1 from matching an object that begins "12 0 obj".
        const std::string expected = std::to_string(number) + " ";
        ASSERT_LT(offset, data.size());
        EXPECT_EQ(std::string(data.begin() + static_cast<std::ptrdiff_t>(offset),
                              data.begin() + static_cast<std::ptrdiff_t>(offset + expected.size())),
                  expected);
        ++xrefEntries;
      }
    }
  }
  // Guards against an empty pass: without these minimums, output lacking object streams or
  // cross-reference entries would skip every check above.
  EXPECT_GE(objectStreams, 1u);
  EXPECT_GT(inner, 10u);
  EXPECT_GT(xrefEntries, 10u);
  EXPECT_TRUE(tolerances.empty());
}
