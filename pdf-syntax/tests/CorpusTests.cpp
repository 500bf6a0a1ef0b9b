// Tests over the real PDF corpus: every indirect object found by a plain scan is lexed and
// parsed under the standard limits, every stream is decoded, and decoded data is compared with
// what qpdf itself decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "CorpusSupport.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Lexer.h"

using namespace calverin::pdf;

using corpus::ScannedObject;
using corpus::scanAndParse;

namespace {

struct DecodeOutcome {
  std::optional<Bytes> bytes;
  std::optional<FilterError> error;
};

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

bool isEncrypted(const Bytes& data) { return corpus::contains(data, "/Encrypt"); }

}  // namespace

class CorpusShard : public ::testing::TestWithParam<int> {};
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
        ++lexErrors;
        continue;
      }
      ++parsed;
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
        failuresByKind[r.error->what()]++;
      }
    }
    // Intact files written by common tools parse without a single repair.
    if (name == "11-pages.pdf" || name == "minimal.pdf" || name == "20-pages.pdf") {
      EXPECT_TRUE(tolerances.empty()) << name;
      for (const auto& o : scanned) EXPECT_FALSE(o.error) << name << " object " << o.ref.num;
    }
  }
  std::string summary;
  for (const auto& [k, v] : failuresByKind) summary += k + ": " + std::to_string(v) + "\n";
  RecordProperty("summary", summary);
  std::printf("decoded bytes %llu\n", static_cast<unsigned long long>(decodedBytes));
  std::printf("objects %zu parsed %zu lexErrors %zu streams %zu decoded %zu opaque %zu failed %zu\n%s", objects, parsed,
              lexErrors, streams, decoded, opaque, failed, summary.c_str());
  EXPECT_GT(parsed, 2'500u);
  EXPECT_GT(decoded, 500u);
  // Only damaged files fail, and only a small share.
  EXPECT_LT(lexErrors * 50, objects);
  EXPECT_LT(failed * 50, streams);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusShard, ::testing::Range(0, kShards));

namespace {

// Files whose streams use something besides plain Flate: the other decoders and predictors.
bool usesInterestingFilters(const Bytes& data) {
  for (const char* marker : {"LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode", "/Predictor", "/AHx", "/Fl ",
                             "/Fl/", "/RL", "/LZW", "/A85"}) {
    if (corpus::contains(data, marker)) return true;
  }
  return false;
}

struct OracleResult {
  std::string name;
  std::size_t compared = 0;
  std::vector<std::string> problems;
};

OracleResult compareWithQpdf(const std::filesystem::path& path) {
  OracleResult result;
  result.name = path.filename().string();
  const Bytes data = corpus::readFile(path);
  bool clean = false;
  auto json = corpus::runCommand("qpdf --json=2 --json-stream-data=inline --decode-level=specialized --json-key=qpdf " +
                                 corpus::shellQuote(path.string()) + " 2>/dev/null", &clean);
  // Files qpdf itself warns about are repaired by its own rules; they are not an oracle.
  if (!json || json->empty() || !clean) return result;
  auto parsed = nlohmann::json::parse(*json, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("qpdf") || parsed["qpdf"].size() < 2) return result;
  const auto& objects = parsed["qpdf"][1];

  Fuel fuel(Fuel::unbounded);
  ToleranceCounter tolerances;
  const auto scanned = scanAndParse(data, fuel, tolerances);
  std::map<std::pair<std::uint32_t, std::uint16_t>, int> seen;
  for (const auto& o : scanned) seen[{o.ref.num, o.ref.gen}]++;

  for (const auto& o : scanned) {
    if (o.error || !o.streamData || seen[{o.ref.num, o.ref.gen}] != 1) continue;
    const std::string key = "obj:" + std::to_string(o.ref.num) + " " + std::to_string(o.ref.gen) + " R";
    if (!objects.contains(key) || !objects[key].contains("stream")) continue;
    const auto& stream = objects[key]["stream"];
    // Only streams qpdf decoded completely, whose Length qpdf agrees with.
    if (!stream.contains("data") || !stream.contains("dict") || stream["dict"].contains("/Filter")) continue;
    const PDFObject* filter = o.value->asDict()->value("Filter");
    if (!filter || filter->isNull()) continue;
    auto expected = corpus::base64Decode(stream["data"].get<std::string>());
    if (!expected) continue;
    auto mine = decodeStream(data, o, fuel, tolerances);
    ++result.compared;
    // Two deliberate differences: a predictor's partial last row and an out-of-range Colors value
    // are refused here, where qpdf decodes what it can.
    const std::map<std::string, FilterFailure> refused = {{"png-filters-1-column.pdf", FilterFailure::corrupt()},
                                                          {"issue-1688b.pdf", FilterFailure::badParameters()}};
    if (auto r = refused.find(result.name); r != refused.end()) {
      if (mine.bytes || *mine.error != FilterError::failure(r->second)) result.problems.push_back(key + ": expected refusal");
      continue;
    }
    if (!mine.bytes) {
      result.problems.push_back(key + ": failed with " + mine.error->what());
    } else if (*mine.bytes != *expected) {
      result.problems.push_back(key + ": " + std::to_string(mine.bytes->size()) + " bytes, qpdf " + std::to_string(expected->size()));
    }
  }
  return result;
}

}  // namespace

class CorpusOracleShard : public ::testing::TestWithParam<int> {};

TEST_P(CorpusOracleShard, StreamsDecodeToWhatQpdfDecodes) {
  if (!corpus::haveQpdf()) GTEST_SKIP() << "qpdf not installed";
  std::vector<std::filesystem::path> chosen;
  const auto all = corpus::corpusFiles();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& path = all[i];
    if (static_cast<int>(i % kShards) != GetParam()) continue;
    if (std::filesystem::file_size(path) > 300'000) continue;
    const Bytes data = corpus::readFile(path);
    if (isEncrypted(data) || !usesInterestingFilters(data)) continue;
    chosen.push_back(path);
  }
  if (chosen.empty()) GTEST_SKIP() << "corpus not present";
  std::size_t compared = 0;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < chosen.size(); i += 2) {
    std::vector<std::future<OracleResult>> batch;
    for (std::size_t k = i; k < std::min(chosen.size(), i + 2); ++k) {
      batch.push_back(std::async(std::launch::async, compareWithQpdf, chosen[k]));
    }
    for (auto& f : batch) {
      auto r = f.get();
      compared += r.compared;
      for (auto& p : r.problems) problems.push_back(r.name + " " + p);
    }
  }
  std::printf("files %zu streams compared %zu problems %zu\n", chosen.size(), compared, problems.size());
  for (const auto& p : problems) std::printf("  %s\n", p.c_str());
  EXPECT_GT(compared, 50u);
  EXPECT_TRUE(problems.empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, CorpusOracleShard, ::testing::Range(0, kShards));
