/*
 * Tests the stream decoders, the filter chain that joins them and the limits around them. Inputs
 * are either written out byte by byte or produced by zlib and a small LZW encoder, and the results
 * are compared as bytes or as exact error values. Each decode draws on a Fuel budget and may
 * record tolerated defects in a ToleranceCounter, so the tests also check what was charged and
 * counted. The helpers supply fresh unbounded fuel, while tests about budgets build their own.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <random>
#include <string>

#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Inflate.h"

using namespace calverin::pdf;

namespace {

// The buffer starts at zlib's worst-case size; compress2 then stores the real size, and the buffer
// is cut down to it.
Bytes zlibCompress(const Bytes& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

// Repeats every 251 bytes, so it compresses well. Neighbouring bytes still differ, so a lost or
// shifted byte shows up in a comparison: index 35 gives 245 and index 36 gives 252 % 251 = 1.
Bytes patterned(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7) % 251);
  return b;
}

// Returns a copy of the expected error so that its details can be compared. An exception of
// another type passes through and fails the test, and so does a call that throws nothing.
template <typename E, typename F>
E errorOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e;
  }
  throw std::runtime_error("expected error not thrown");
}

std::vector<FilterStep> oneStep(std::string_view name, std::optional<PDFDict> parameters = std::nullopt) {
  return {FilterStep{PDFName(name), std::move(parameters)}};
}

// Both the fuel and the tolerance counter are discarded, so this suits tests that look only at the
// bytes or the error.
Bytes run(const std::string& data, std::vector<FilterStep> steps, StreamRole role = StreamRole::content,
          const Limits& limits = Limits::standard()) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  return FilterChain::decode(bytesOf(data), steps, role, limits, fuel, t);
}

// Charges unbounded fuel; tolerances go to the caller's counter when one is given and to a local
// one otherwise.
Bytes runBytes(const Bytes& data, std::vector<FilterStep> steps, ToleranceCounter* tolerances = nullptr) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  return FilterChain::decode(data, steps, StreamRole::content, Limits::standard(), fuel, tolerances ? *tolerances : t);
}

FilterError failureOf(const std::string& data, std::vector<FilterStep> steps) {
  return errorOf<FilterError>([&] { run(data, std::move(steps)); });
}

PDFDict params(std::initializer_list<std::pair<const char*, PDFObject>> entries) {
  std::vector<PDFDict::Entry> e;
  for (const auto& [k, v] : entries) e.emplace_back(PDFName(k), v);
  return PDFDict(std::move(e));
}

// Writes codes most significant bit first, with the width the decoder expects for each code.
class LZWWriter {
public:
  explicit LZWWriter(int earlyChange) : early_(earlyChange) {}
  // The width is taken before the counter changes, because a clear code is itself still written at
  // the old width. Code 256 then restarts the count, while other codes advance it.
  void code(std::uint32_t c) {
    const int width = widthFor();
    for (int i = width - 1; i >= 0; --i) bit((c >> i) & 1);
    if (c == 256) {
      index_ = 0;
    } else {
      ++index_;
    }
  }
  Bytes finish() {
    while (bits_ != 0) bit(0);
    return out_;
  }

private:
  // Mirrors the table size a decoder has reached. The first code after a clear adds no entry and
  // each later one adds one, starting at 258, so after index_ codes the next free slot is 258 +
  // index_ - 1. With an early change of 1, index 253 gives 511 and stays at 9 bits, while 254
  // gives 512 and moves to 10. With 0 the move comes one code later, at 255. Widths stop growing
  // at 12.
  int widthFor() const {
    if (index_ <= 1) return 9;
    const int reach = 258 + index_ - 1 + early_;
    return reach < 512 ? 9 : reach < 1024 ? 10 : reach < 2048 ? 11 : 12;
  }
  // Shifts bits in from the right, so the first of eight ends up most significant. The byte is
  // stored only when full, which is why finish has to pad.
  void bit(unsigned b) {
    acc_ = static_cast<std::uint8_t>(acc_ << 1 | b);
    if (++bits_ == 8) {
      out_.push_back(acc_);
      bits_ = 0;
      acc_ = 0;
    }
  }
  int early_;
  int index_ = 0;
  int bits_ = 0;
  std::uint8_t acc_ = 0;
  Bytes out_;
};

// A plain LZW encoder for round trips.
Bytes lzwEncode(const Bytes& in, int earlyChange) {
  LZWWriter w(earlyChange);
  w.code(256);
  std::map<std::string, std::uint32_t> table;
  std::uint32_t next = 258;
  std::string current;
  // Single bytes are their own codes. Longer strings are in the table by construction, since the
  // current string is extended only when the result is found there.
  auto codeOf = [&](const std::string& s) { return s.size() == 1 ? std::uint32_t(std::uint8_t(s[0])) : table.at(s); };
  for (std::uint8_t b : in) {
    std::string extended = current + static_cast<char>(b);
    if (current.empty() || table.count(extended)) {
      current = extended;
      continue;
    }
    w.code(codeOf(current));
    // Entries run from 258 to 4094. When the next would be 4095 a clear is written instead and
    // numbering restarts. The pending string is then a single byte, so it needs nothing from the
    // cleared table.
    if (next < 4095) {
      table[extended] = next++;
    } else {
      w.code(256);
      table.clear();
      next = 258;
    }
    current = std::string(1, static_cast<char>(b));
  }
  // The last string is still unwritten when the input ends. Empty input has none and yields just
  // the clear and end codes.
  if (!current.empty()) w.code(codeOf(current));
  w.code(257);
  return w.finish();
}

}  // namespace

TEST(InflateTests, OutcomesAndLimits) {
  Fuel fuel(Fuel::unbounded);
  EXPECT_EQ(errorOf<InflateError>([&] { Inflate::inflate({}, 10, fuel); }), InflateError::truncated(0));

  const Bytes plain = patterned(200'000);
  const Bytes z = zlibCompress(plain);
  // A limit equal to the output size is enough; one byte less fails a few lines down.
  auto ok = Inflate::inflate(z, plain.size(), fuel);
  EXPECT_EQ(ok.bytes, plain);
  EXPECT_EQ(ok.trailing, 0u);
  EXPECT_EQ(errorOf<InflateError>([&] { Inflate::inflate(z, plain.size() - 1, fuel); }), InflateError::overLimit());

  Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  auto truncated = errorOf<InflateError>([&] { Inflate::inflate(cut, Fuel::unbounded, fuel); });
  EXPECT_EQ(truncated.kind(), InflateError::Case::truncated);
  // The error carries how many bytes came out before the input ended, here some but not all of
  // them.
  EXPECT_GT(truncated.after(), 0);
  EXPECT_LT(truncated.after(), static_cast<std::int64_t>(plain.size()));

  Bytes badSum = z;
  // The final byte belongs to the stored Adler-32, so the data still inflates completely and only
  // the checksum comparison can fail.
  badSum.back() ^= 0x01;
  EXPECT_EQ(errorOf<InflateError>([&] { Inflate::inflate(badSum, Fuel::unbounded, fuel); }),
            InflateError::checksumMismatch());
  Bytes badHeader = z;
  // The low four bits name the compression method and must be 8. Changing 0x78 to 0x79 makes them
  // 9, and the header's own check also fails.
  badHeader[0] = 0x79;
  EXPECT_EQ(errorOf<InflateError>([&] { Inflate::inflate(badHeader, Fuel::unbounded, fuel); }),
            InflateError::corrupt());

  Bytes trailing = z;
  trailing.insert(trailing.end(), {'a', 'b', 'c'});
  // Bytes after the end of the zlib stream are reported as a count, not treated as an error.
  EXPECT_EQ(Inflate::inflate(trailing, Fuel::unbounded, fuel).trailing, 3u);
}

TEST(InflateTests, BudgetIsConsumedPlusProduced) {
  const Bytes plain = patterned(300'000);
  const Bytes z = zlibCompress(plain);
  // One unit is charged per compressed byte read and one per byte produced.
  const std::uint64_t exact = z.size() + plain.size();
  Fuel enough(exact);
  EXPECT_EQ(Inflate::inflate(z, Fuel::unbounded, enough).bytes, plain);
  EXPECT_EQ(enough.spent(), exact);
  Fuel shortBy1(exact - 1);
  auto e = errorOf<InflateError>([&] { Inflate::inflate(z, Fuel::unbounded, shortBy1); });
  // One unit short is already a failure, which pins the charge from below as the successful run
  // above pins it from above.
  EXPECT_EQ(e, InflateError::stopped(PDFFailure::budgetExceeded()));
  EXPECT_LT(shortBy1.spent(), exact - 1);  // the failing call charged nothing

  std::stop_source stop;
  // The stop is requested before inflation begins, so cancellation must be reported even though
  // the fuel is unbounded.
  stop.request_stop();
  Fuel cancelled(Fuel::unbounded, stop.get_token());
  const Bytes big = patterned(4'000'000);
  EXPECT_EQ(errorOf<InflateError>([&] { Inflate::inflate(zlibCompress(big), Fuel::unbounded, cancelled); }),
            InflateError::stopped(PDFFailure::cancelled()));
}

TEST(InflateTests, InPiecesMatchesTheWholeInflation) {
  const Bytes plain = patterned(300'000);
  const Bytes z = zlibCompress(plain);
  // Joins the pieces for comparison with the whole result and remembers the largest one.
  const auto inPieces = [&](ByteSpan data, std::uint64_t limit, Fuel& fuel, Bytes& out, std::size_t& largest) {
    return Inflate::inflateInPieces(data, limit, fuel, [&](ByteSpan piece) {
      largest = std::max(largest, piece.size());
      out.insert(out.end(), piece.begin(), piece.end());
    });
  };
  Fuel whole(Fuel::unbounded), pieces(Fuel::unbounded);
  Bytes out;
  std::size_t largest = 0;
  EXPECT_EQ(inPieces(z, plain.size(), pieces, out, largest), plain.size());
  EXPECT_EQ(out, plain);
  // With pieces of at most 64 KiB, 300,000 bytes need at least five, so this input really is
  // delivered in parts.
  EXPECT_LE(largest, 65'536u);
  EXPECT_EQ(Inflate::inflate(z, plain.size(), whole).bytes, plain);
  EXPECT_EQ(pieces.spent(), whole.spent());
  // The same failures as the whole inflation.
  Fuel fuel(Fuel::unbounded);
  out.clear();
  EXPECT_EQ(errorOf<InflateError>([&] { inPieces(z, plain.size() - 1, fuel, out, largest); }),
            InflateError::overLimit());
  EXPECT_EQ(errorOf<InflateError>([&] { inPieces({}, 10, fuel, out, largest); }), InflateError::truncated(0));
  Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2));
  // The failed calls before this one may have delivered pieces. They must be dropped, because the
  // size of the buffer is compared with the reported count below.
  out.clear();
  const auto truncated = errorOf<InflateError>([&] { inPieces(cut, Fuel::unbounded, fuel, out, largest); });
  EXPECT_EQ(truncated.kind(), InflateError::Case::truncated);
  // Everything inflated before the cut has reached the callback, so the count in the error equals
  // the bytes delivered.
  EXPECT_EQ(truncated.after(), static_cast<std::int64_t>(out.size()));
  Bytes badSum = z;
  badSum.back() ^= 0x01;
  EXPECT_EQ(errorOf<InflateError>([&] { inPieces(badSum, Fuel::unbounded, fuel, out, largest); }),
            InflateError::checksumMismatch());
  Fuel shortBy1(z.size() + plain.size() - 1);
  EXPECT_EQ(errorOf<InflateError>([&] { inPieces(z, Fuel::unbounded, shortBy1, out, largest); }),
            InflateError::stopped(PDFFailure::budgetExceeded()));
}

TEST(InflateTests, SmallResultWithHugeLimitReservesNothingLarge) {
  Fuel fuel(Fuel::unbounded);
  const Bytes two = {'h', 'i'};
  // Reserving by limit would ask for 2^62 bytes. The capacity check also shows that the result
  // holds no spare room.
  auto r = Inflate::inflate(zlibCompress(two), std::uint64_t{1} << 62, fuel);
  EXPECT_EQ(r.bytes, two);
  EXPECT_EQ(r.bytes.capacity(), 2u);
}

TEST(DeflateTests, FramingAndRoundTrip) {
  // Nothing is returned when compression does not pay: the two-byte header and four-byte checksum
  // alone are longer than "abc".
  EXPECT_FALSE(Flate::deflate({}));
  EXPECT_FALSE(Flate::deflate(bytesOf("abc")));
  // By hand: the low half is 1 + 97 + 98 + 99 = 295 = 0x127, and the high half sums the running
  // values 98 + 196 + 295 = 589 = 0x24D.
  EXPECT_EQ(Flate::adler32(bytesOf("abc")), 0x024D0127u);
  const Bytes text = bytesOf(std::string(5000, 'x') + "abc");
  auto z = Flate::deflate(text);
  ASSERT_TRUE(z);
  EXPECT_EQ((*z)[0], 0x78);
  EXPECT_EQ((*z)[1], 0x9C);
  const std::uint32_t adler = Flate::adler32(text);
  // The checksum is stored most significant byte first, so the last byte holds its low eight bits.
  EXPECT_EQ((*z)[z->size() - 1], adler & 0xFF);
  EXPECT_EQ((*z)[z->size() - 4], adler >> 24);
  Fuel fuel(Fuel::unbounded);
  EXPECT_EQ(Inflate::inflate(*z, text.size(), fuel).bytes, text);
  // zlib agrees with the framing.
  Bytes back(text.size());
  uLongf size = static_cast<uLongf>(back.size());
  EXPECT_EQ(uncompress(back.data(), &size, z->data(), static_cast<uLong>(z->size())), Z_OK);
  // The fixed seed makes the noise the same on each run. Random bytes do not shrink, so no result
  // is expected.
  std::mt19937 rng(7);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  EXPECT_FALSE(Flate::deflate(noise));
  // Over 100,000 bytes the unreduced sums would overflow 32 bits, so this checks the modular
  // reduction against zlib.
  EXPECT_EQ(Flate::adler32(patterned(100'000)), adler32(1, patterned(100'000).data(), 100'000));
}

TEST(FilterChainTests, Steps) {
  ToleranceCounter t;
  EXPECT_TRUE(FilterChain::steps(nullptr, nullptr, t).empty());
  // Parameters of the wrong type are ignored when there is no filter for them to belong to.
  const PDFObject badParms = PDFObject::integer(3);
  const PDFObject nullFilter = PDFObject::null();
  EXPECT_TRUE(FilterChain::steps(&nullFilter, &badParms, t).empty());

  const PDFObject flate = PDFObject::name("FlateDecode");
  // Two parameter dictionaries for one filter are tolerated and counted rather than refused.
  const PDFObject two = PDFObject::array({PDFObject::dict({}), PDFObject::dict({})});
  auto s = FilterChain::steps(&flate, &two, t);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(t.count(ToleranceID::decodeParmsCount), 1);

  ToleranceCounter a;
  // Crypt leaves no decoding step behind, and the abbreviation is replaced by the full name and
  // counted.
  const PDFObject cryptFl = PDFObject::array({PDFObject::name("Crypt"), PDFObject::name("Fl")});
  auto steps = FilterChain::steps(&cryptFl, nullptr, a);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].name, PDFName("FlateDecode"));
  EXPECT_EQ(a.count(ToleranceID::filterAbbreviation), 1);
  // The integer sits in the slot of the Crypt filter, so parameters are checked even for a filter
  // that is then dropped.
  const PDFObject cryptParms = PDFObject::array({PDFObject::integer(1), PDFObject::null()});
  EXPECT_EQ(errorOf<FilterError>([&] { FilterChain::steps(&cryptFl, &cryptParms, a); }),
            FilterError::failure(FilterFailure::badParameters()));
  const PDFObject notName = PDFObject::array({PDFObject::integer(1)});
  EXPECT_EQ(errorOf<FilterError>([&] { FilterChain::steps(&notName, nullptr, a); }),
            FilterError::failure(FilterFailure::badParameters()));

  PDFDict streamDict{{PDFName("Filter"), PDFObject::name("AHx")}};
  EXPECT_EQ(FilterChain::steps(streamDict, a)[0].name, PDFName("ASCIIHexDecode"));
}

TEST(FilterChainTests, NamesAreCheckedBeforeDecoding) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  // If Flate ran first, "garbage" would surface as a decoding failure. Getting the DCTDecode error
  // instead, with no flate probe recorded, shows that the whole list is checked up front.
  std::vector<FilterStep> steps = {FilterStep{PDFName("FlateDecode"), {}}, FilterStep{PDFName("DCTDecode"), {}}};
  EXPECT_EQ(errorOf<FilterError>([&] {
              FilterChain::decode(bytesOf("garbage"), steps, StreamRole::content, Limits::standard(), fuel, t);
            }),
            FilterError::failure(FilterFailure::opaque("DCTDecode")));
  EXPECT_EQ(fuel.probes().count("flate"), 0u);
  EXPECT_EQ(failureOf("x", oneStep("Fancy")), FilterError::failure(FilterFailure::unknown("Fancy")));
  // Abbreviations are expanded only while steps are built from a dictionary; decoding itself knows
  // just the full names.
  EXPECT_EQ(failureOf("x", oneStep("Fl")), FilterError::failure(FilterFailure::unknown("Fl")));
  std::vector<FilterStep> nine(9, FilterStep{PDFName("ASCIIHexDecode"), {}});
  EXPECT_EQ(failureOf("41", nine), FilterError::limit(LimitID::filtersPerStream, 9));
  // Eight filters is the largest number accepted, and empty run-length data stays empty through
  // all of them.
  std::vector<FilterStep> eight(8, FilterStep{PDFName("RunLengthDecode"), {}});
  EXPECT_NO_THROW(run("", eight));
}

TEST(FilterChainTests, RoleAndInflationLimits) {
  Limits small;
  small.contentDecoded = 10;
  // The role's limit holds even when no filter is applied: 10 bytes pass and 11 are refused, with
  // the actual size in the error.
  EXPECT_EQ(run(std::string(10, 'a'), {}, StreamRole::content, small).size(), 10u);
  EXPECT_EQ(errorOf<FilterError>([&] { run(std::string(11, 'a'), {}, StreamRole::content, small); }),
            FilterError::limit(LimitID::contentDecoded, 11));
  Limits l;
  // The result is the smaller of the role's cap and an inflation allowance, together with the name
  // of the one that applied. The allowance is the larger of a fixed threshold and input size times
  // ratio. For 1000 bytes the 16 Mi threshold wins; with the threshold at 0, 1000 times the ratio
  // gives 1,000,000.
  EXPECT_EQ(outputLimit(StreamRole::content, 1000, l), (RoleLimit{16 * Limits::Mi, LimitID::inflation}));
  l.inflationThreshold = 0;
  EXPECT_EQ(outputLimit(StreamRole::xref, 1000, l), (RoleLimit{1'000'000, LimitID::inflation}));
  l.inflationRatio = 3;
  // Here 1000 * 3 equals the packet cap, and on a tie the role's own limit is the one named.
  l.xmpPacket = 3000;
  EXPECT_EQ(outputLimit(StreamRole::xmp, 1000, l), (RoleLimit{3000, LimitID::xmpPacket}));  // a tie
  // The product with the input size no longer fits in 64 bits, and the font program cap must still
  // come out as the limit.
  l.inflationRatio = UINT64_MAX;
  EXPECT_EQ(outputLimit(StreamRole::fontProgram, 2, l), (RoleLimit{64 * Limits::Mi, LimitID::fontProgramDecoded}));
  EXPECT_EQ(decodedLimit(StreamRole::objectStream, l), (RoleLimit{32 * Limits::Mi, LimitID::structureStreamDecoded}));
  EXPECT_EQ(decodedLimit(StreamRole::other, l).id, LimitID::contentDecoded);

  // A bomb: 10 MiB of zeros from a few kilobytes stops at the inflation bound.
  Limits bomb;
  // Ten times the compressed size is well under a million, so the threshold is what bounds this
  // output.
  bomb.inflationThreshold = 1'000'000;
  bomb.inflationRatio = 10;
  const Bytes zeros(10 * Limits::Mi, 0);
  const Bytes z = zlibCompress(zeros);
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  // The error has no size because decoding stopped at the bound and the full length was never
  // learnt.
  EXPECT_EQ(
      errorOf<FilterError>([&] { FilterChain::decode(z, oneStep("FlateDecode"), StreamRole::content, bomb, fuel, t); }),
      FilterError::limit(LimitID::inflation, std::nullopt));
}

TEST(FilterChainTests, ASCIIHex) {
  EXPECT_EQ(run("48656C6C6F 20776f726C64>", oneStep("ASCIIHexDecode")), bytesOf("Hello world"));
  // A lone final digit is completed with a zero, so "4" means 0x40, with or without the closing
  // mark.
  EXPECT_EQ(run("4>", oneStep("ASCIIHexDecode")), Bytes{0x40});
  EXPECT_EQ(run("4", oneStep("ASCIIHexDecode")), Bytes{0x40});
  // Input after the end mark is not looked at, so the invalid "zz" does no harm.
  EXPECT_EQ(run("41>zz", oneStep("ASCIIHexDecode")), Bytes{0x41});
  EXPECT_EQ(failureOf("4G>", oneStep("ASCIIHexDecode")), FilterError::failure(FilterFailure::corrupt()));
}

TEST(FilterChainTests, ASCII85) {
  const auto a85 = [](const std::string& s) { return run(s, oneStep("ASCII85Decode")); };
  EXPECT_EQ(a85("FCfN8"), bytesOf("test"));
  EXPECT_EQ(a85("<~FCfN8~>"), bytesOf("test"));
  EXPECT_EQ(a85("FC fN\n8~"), bytesOf("test"));
  // A short last group of n characters yields n - 1 bytes, so these four give three.
  EXPECT_EQ(a85("G^4T"), bytesOf("xyz"));
  EXPECT_EQ(a85("z"), Bytes(4, 0));
  EXPECT_EQ(a85("s8W-!"), Bytes(4, 0xFF));
  EXPECT_EQ(a85("FCfN8~>junk"), bytesOf("test"));
  // In order: "z" inside a group, a final group of one character, a group whose value 85^5 - 1
  // exceeds 32 bits, "~" not followed by ">", and a character outside the alphabet.
  for (const char* bad : {"!!z", "!~>", "uuuuu", "~x", "FC\x7f"}) {
    EXPECT_EQ(failureOf(bad, oneStep("ASCII85Decode")), FilterError::failure(FilterFailure::corrupt())) << bad;
  }
}

TEST(FilterChainTests, RunLength) {
  const auto rl = [](Bytes b) { return runBytes(b, oneStep("RunLengthDecode")); };
  // A length byte up to 127 copies that many bytes plus one, so 0x02 copies three.
  EXPECT_EQ(rl({0x02, 0x41, 0x42, 0x43, 0x80}), bytesOf("ABC"));
  // Above 128 the next byte is repeated 257 minus the length: 257 - 254 = 3 here, and 0x81 gives
  // the maximum of 128. The end marker 0x80 may be missing.
  EXPECT_EQ(rl({0xFE, 0x41}), bytesOf("AAA"));
  EXPECT_EQ(rl({0x81, 0x41}), Bytes(128, 0x41));
  EXPECT_EQ(rl({0x00, 0x41}), bytesOf("A"));
  EXPECT_EQ(rl({0x00, 0x41, 0x80, 0x00}), bytesOf("A"));
  // Three bytes are promised and one is there. Running out inside a run is an error, unlike
  // running out between runs.
  EXPECT_EQ(errorOf<FilterError>([&] { rl({0x02, 0x41}); }), FilterError::failure(FilterFailure::truncated()));
  EXPECT_EQ(errorOf<FilterError>([&] { rl({0xFE}); }), FilterError::failure(FilterFailure::truncated()));
}

TEST(FilterChainTests, LZW) {
  // The long run of one letter makes the encoder use a table entry straight after creating it,
  // when the decoder has not completed that entry yet.
  const Bytes text = bytesOf(std::string("TOBEORNOTTOBEORTOBEORNOT#") + std::string(3000, 'a') + "xyz");
  Bytes mixed = patterned(20'000);
  mixed.insert(mixed.end(), text.begin(), text.end());
  for (int early : {0, 1}) {
    PDFDict p = params({{"EarlyChange", PDFObject::integer(early)}});
    EXPECT_EQ(runBytes(lzwEncode(text, early), oneStep("LZWDecode", p)), text) << early;
    EXPECT_EQ(runBytes(lzwEncode(mixed, early), oneStep("LZWDecode", p)), mixed) << early;
  }
  // A null value counts as absent, so the default early change of 1 applies.
  EXPECT_EQ(runBytes(lzwEncode(text, 1), oneStep("LZWDecode", params({{"EarlyChange", PDFObject::null()}}))), text);
  // The widths differ between the two settings, so a stream read with the other one goes wrong.
  EXPECT_ANY_THROW({
    auto out = runBytes(lzwEncode(mixed, 1), oneStep("LZWDecode", params({{"EarlyChange", PDFObject::integer(0)}})));
    if (out != mixed) throw std::runtime_error("differs");
  });

  // Literal codes only: the table fills; past code 4095 without a clear the data is corrupt.
  LZWWriter full(1);
  full.code(256);
  // The first code adds no entry, so 3839 codes add 3838 and fill slots 258 to 4095. The remainder
  // keeps each code a literal, clear of 256 and 257.
  for (int i = 0; i < 3839; ++i) full.code(static_cast<std::uint32_t>(i % 256));
  full.code(65);
  EXPECT_EQ(errorOf<FilterError>([&] { runBytes(full.finish(), oneStep("LZWDecode")); }),
            FilterError::failure(FilterFailure::corrupt()));
  LZWWriter cleared(1);
  cleared.code(256);
  for (int i = 0; i < 3839; ++i) cleared.code(static_cast<std::uint32_t>(i % 256));
  // The same full table is fine when a clear comes next, and decoding goes on with the 65 after
  // it.
  cleared.code(256);
  cleared.code(65);
  cleared.code(257);
  EXPECT_EQ(runBytes(cleared.finish(), oneStep("LZWDecode")).back(), 65);

  LZWWriter afterClear(1);
  afterClear.code(256);
  // Right after a clear the table has no entry 258, so the code refers to nothing.
  afterClear.code(258);
  EXPECT_EQ(errorOf<FilterError>([&] { runBytes(afterClear.finish(), oneStep("LZWDecode")); }),
            FilterError::failure(FilterFailure::corrupt()));

  // Only the integers 0 and 1 are accepted, not even the real 1.0. The empty data shows that the
  // check does not depend on decoding anything.
  for (auto bad : {PDFObject::integer(2), PDFObject::integer(-1), PDFObject::real(1.0)}) {
    EXPECT_EQ(failureOf("", oneStep("LZWDecode", params({{"EarlyChange", bad}}))),
              FilterError::failure(FilterFailure::badParameters()));
  }
}

TEST(FilterChainTests, Predictors) {
  Fuel fuel(Fuel::unbounded);
  auto png = params({{"Predictor", PDFObject::integer(12)}, {"Columns", PDFObject::integer(4)}});
  // Five rows, each a tag byte followed by four data bytes, using the tags 0 to 4 once each; the
  // tag, not the 12 in the parameters, picks the method. In the average row the second byte is 2 +
  // (3 + 3) / 2 = 5, from its left and upper neighbours.
  const Bytes rows = {0, 1, 2, 3, 4, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 2, 2, 2, 4, 1, 1, 1, 1};
  const Bytes expected = {1, 2, 3, 4, 1, 2, 3, 4, 2, 3, 4, 5, 3, 5, 6, 7, 4, 6, 7, 8};
  EXPECT_EQ(Predictor::apply(rows, &png, Limits::standard(), fuel), expected);
  Bytes type5 = rows;
  // Index 5 is the tag of the second row, and 5 is not a defined row type.
  type5[5] = 5;
  EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply(type5, &png, Limits::standard(), fuel); }),
            FilterError::failure(FilterFailure::corrupt()));
  // Rows take 5 bytes here, so 9 bytes end in the middle of the second row.
  EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply(Bytes(9, 0), &png, Limits::standard(), fuel); }),
            FilterError::failure(FilterFailure::corrupt()));
  EXPECT_TRUE(Predictor::apply({}, &png, Limits::standard(), fuel).empty());

  auto tiff = params(
      {{"Predictor", PDFObject::integer(2)}, {"Colors", PDFObject::integer(2)}, {"Columns", PDFObject::integer(3)}});
  // Each sample adds the one two places back, since there are two colours per pixel, and wraps at
  // 256: 255 + 2 gives 1.
  EXPECT_EQ(Predictor::apply({1, 2, 1, 1, 255, 1}, &tiff, Limits::standard(), fuel), (Bytes{1, 2, 2, 3, 1, 4}));
  auto tiff16 = params({{"Predictor", PDFObject::integer(2)},
                        {"BitsPerComponent", PDFObject::integer(16)},
                        {"Columns", PDFObject::integer(2)}});
  // Samples are added as 16-bit big-endian numbers, so the carry crosses bytes: 0x01FF + 0x0002 =
  // 0x0201. Adding bytewise would give 0x0101.
  EXPECT_EQ(Predictor::apply({0x01, 0xFF, 0x00, 0x02}, &tiff16, Limits::standard(), fuel),
            (Bytes{0x01, 0xFF, 0x02, 0x01}));
  // Four bits per component is a legal value that this predictor does not handle, so the error
  // differs from that for bad parameters.
  auto tiff4 = params({{"Predictor", PDFObject::integer(2)}, {"BitsPerComponent", PDFObject::integer(4)}});
  EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply({1}, &tiff4, Limits::standard(), fuel); }),
            FilterError::failure(FilterFailure::unsupportedPredictor()));

  for (auto bad : {params({{"Predictor", PDFObject::integer(3)}}),
                   params({{"Predictor", PDFObject::integer(12)}, {"Colors", PDFObject::integer(33)}}),
                   params({{"Predictor", PDFObject::integer(12)}, {"BitsPerComponent", PDFObject::integer(3)}}),
                   params({{"Predictor", PDFObject::integer(12)}, {"Columns", PDFObject::integer(0)}}),
                   params({{"Predictor", PDFObject::integer(-2)}}), params({{"Predictor", PDFObject::name("x")}})}) {
    EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply({1}, &bad, Limits::standard(), fuel); }),
              FilterError::failure(FilterFailure::badParameters()));
  }
  // Predictors 0 and 1 pass the data through, and the other parameters are then not checked, so 99
  // colours is accepted.
  for (int p : {0, 1}) {
    auto none = params({{"Predictor", PDFObject::integer(p)}, {"Colors", PDFObject::integer(99)}});
    EXPECT_EQ(Predictor::apply({9, 8}, &none, Limits::standard(), fuel), (Bytes{9, 8}));
  }
  // A row would take 32 * 16 * 2,000,000 / 8 = 128,000,000 bytes. The limit error comes from the
  // parameters alone, although the input is a single byte.
  auto wide = params({{"Predictor", PDFObject::integer(12)},
                      {"Colors", PDFObject::integer(32)},
                      {"BitsPerComponent", PDFObject::integer(16)},
                      {"Columns", PDFObject::integer(2'000'000)}});
  EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply({1}, &wide, Limits::standard(), fuel); }),
            FilterError::limit(LimitID::predictorRow, 128'000'000));
  // This row size overflows 64 bits and is reported as the largest value instead of a wrapped,
  // small-looking one.
  auto overflow = params({{"Predictor", PDFObject::integer(12)},
                          {"Colors", PDFObject::integer(32)},
                          {"Columns", PDFObject::integer(INT64_MAX / 8)}});
  EXPECT_EQ(errorOf<FilterError>([&] { Predictor::apply({1}, &overflow, Limits::standard(), fuel); }),
            FilterError::limit(LimitID::predictorRow, UINT64_MAX));

  // Flate then PNG predictor, as cross-reference streams are written.
  const Bytes z = zlibCompress(rows);
  EXPECT_EQ(runBytes(z, oneStep("FlateDecode", png)), expected);
}

TEST(FilterChainTests, BudgetStopsDecodersWithoutPartialCharge) {
  const Bytes hex = bytesOf(std::string(1000, '4') + ">");
  // The 1001 input bytes alone cost more than 700, so decoding has to stop without spending past
  // the budget.
  Fuel fuel(700);
  ToleranceCounter t;
  EXPECT_EQ(errorOf<FilterError>([&] {
              FilterChain::decode(hex, oneStep("ASCIIHexDecode"), StreamRole::content, Limits::standard(), fuel, t);
            }),
            FilterError::stopped(PDFFailure::budgetExceeded()));
  EXPECT_LE(fuel.spent(), 700u);
  // Reading 1001 characters and writing 500 bytes costs 1501, and a budget of exactly that
  // suffices.
  Fuel exact(1001 + 500);
  EXPECT_EQ(
      FilterChain::decode(hex, oneStep("ASCIIHexDecode"), StreamRole::content, Limits::standard(), exact, t).size(),
      500u);
  EXPECT_EQ(exact.spent(), 1501u);

  ToleranceCounter trailing;
  Bytes z = zlibCompress(bytesOf("hello"));
  // A newline after the compressed data is harmless to the result but is counted as a tolerance.
  z.push_back('\n');
  EXPECT_EQ(runBytes(z, oneStep("FlateDecode"), &trailing), bytesOf("hello"));
  EXPECT_EQ(trailing.count(ToleranceID::flateTrailingData), 1);
}

TEST(FilterChainTests, DecodedSizeIsTheDecodedLengthUnderTheSameChargesAndLimits) {
  const Bytes plain = patterned(200'000);
  const Bytes z = zlibCompress(plain);
  std::string hex;
  for (std::uint8_t b : z) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  hex += '>';
  PDFDict png = params({{"Predictor", PDFObject::integer(12)}, {"Columns", PDFObject::integer(4)}});
  Bytes rows;
  for (int r = 0; r < 50; ++r) {
    // Fifty rows of a tag and four bytes make 250 bytes, which decode to 200.
    rows.push_back(2);  // PNG "up": each row adds the one above
    for (int c = 0; c < 4; ++c) rows.push_back(static_cast<std::uint8_t>(r + c));
  }
  struct Case {
    const char* what;
    Bytes data;
    std::vector<FilterStep> steps;
  };
  // The run-length literal is split after \x02 because a hex escape would otherwise take the
  // letters a, b and c as further digits.
  const std::vector<Case> cases = {
      {"no filter", bytesOf("BT /F1 12 Tf (a) Tj ET"), {}},
      {"inflation", z, oneStep("FlateDecode")},
      {"hex, then inflation", bytesOf(hex), {{PDFName("ASCIIHexDecode"), {}}, {PDFName("FlateDecode"), {}}}},
      {"inflation with a predictor", zlibCompress(rows), oneStep("FlateDecode", png)},
      {"run length",
       bytesOf(std::string("\x02"
                           "abc\x80",
                           5)),
       oneStep("RunLengthDecode")},
  };
  // Measuring uses its own fuel so that its charge can be compared with that of a real decode,
  // beside the size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fuel decoding(Fuel::unbounded), measuring(Fuel::unbounded);
    ToleranceCounter t;
    const Bytes decoded = FilterChain::decode(c.data, c.steps, StreamRole::content, Limits::standard(), decoding, t);
    EXPECT_EQ(FilterChain::decodedSize(c.data, c.steps, StreamRole::content, Limits::standard(), measuring, t),
              decoded.size());
    EXPECT_EQ(measuring.spent(), decoding.spent());
  }

  // The failures decoding gives: a bomb past the inflation bound, past the content cap, and a
  // budget that runs out part way.
  const Bytes spaces(40 * Limits::Mi, ' ');
  const Bytes bomb = zlibCompress(spaces);
  ToleranceCounter t;
  Fuel unbounded(Fuel::unbounded);
  Limits tight;
  // The output of 40 Mi exceeds the default 16 Mi threshold, and ten times the small input does
  // not raise that bound.
  tight.inflationRatio = 10;
  EXPECT_EQ(errorOf<FilterError>([&] {
              FilterChain::decodedSize(bomb, oneStep("FlateDecode"), StreamRole::content, tight, unbounded, t);
            }),
            FilterError::limit(LimitID::inflation, std::nullopt));
  Limits capped;
  // This ratio lifts the inflation bound far above 20 Mi, so the content cap becomes the limit
  // that is hit.
  capped.inflationRatio = 100'000;
  capped.contentDecoded = 20 * Limits::Mi;
  EXPECT_EQ(errorOf<FilterError>([&] {
              FilterChain::decodedSize(bomb, oneStep("FlateDecode"), StreamRole::content, capped, unbounded, t);
            }),
            FilterError::limit(LimitID::contentDecoded, std::nullopt));
  // Enough fuel to start but not to reach the content cap, so the budget error must come before
  // the limit error.
  Fuel little(Limits::standard().operationBudget(bomb.size()) / 8);
  EXPECT_EQ(errorOf<FilterError>([&] {
              FilterChain::decodedSize(bomb, oneStep("FlateDecode"), StreamRole::content, capped, little, t);
            }),
            FilterError::stopped(PDFFailure::budgetExceeded()));
}
