/*
 * Turns the Filter and DecodeParms entries into a list of steps and runs stream bytes through
 * them, each decoder's output becoming the next one's input. FilterChain::steps expands names and
 * pairs parameters; decode and decodedSize check the whole chain first through stagesOf, then hold
 * the decoders to one bound from outputLimit. Decoders pay from a shared Fuel and report problems
 * as FilterError, into which inflate errors are translated. Flate and LZW results also pass
 * through Predictor::apply, which rebuilds rows in the buffer it is given.
 */
#include "calverin/pdfsyntax/FilterChain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Inflate.h"
#include "calverin/platform/AsciiText.h"
#include "calverin/platform/Text.h"

namespace calverin::pdf {

// The text is built once here, from the member that belongs to the case; the other arguments only
// fill their slots.
FilterError::FilterError(Case c, FilterFailure f, LimitID id, std::optional<std::uint64_t> found, PDFFailure stop)
    : case_(c), failure_(std::move(f)), limitID_(id), found_(found), stop_(std::move(stop)) {
  switch (case_) {
    case Case::failure:
      description_ = failure_.description();
      break;
    case Case::limit:
      description_ = "stream limit " + std::to_string(limitID_.raw) + " passed";
      break;
    case Case::stopped:
      description_ = stop_.what();
      break;
  }
}

bool operator==(const FilterError& a, const FilterError& b) noexcept {
  if (a.case_ != b.case_) return false;
  switch (a.case_) {
    case FilterError::Case::failure:
      return a.failure_ == b.failure_;
    case FilterError::Case::limit:
      return a.limitID_ == b.limitID_ && a.found_ == b.found_;
    case FilterError::Case::stopped:
      return a.stop_ == b.stop_;
  }
  return false;
}

// Cross-reference and object streams have separate sizes but report the same limit id; the role
// other shares the content limit.
RoleLimit decodedLimit(StreamRole role, const Limits& limits) noexcept {
  switch (role) {
    case StreamRole::xref:
      return {limits.xrefStreamDecoded, LimitID::structureStreamDecoded};
    case StreamRole::objectStream:
      return {limits.objectStreamDecoded, LimitID::structureStreamDecoded};
    case StreamRole::content:
      return {limits.contentDecoded, LimitID::contentDecoded};
    case StreamRole::xmp:
      return {limits.xmpPacket, LimitID::xmpPacket};
    case StreamRole::fontProgram:
      return {limits.fontProgramDecoded, LimitID::fontProgramDecoded};
    case StreamRole::other:
      return {limits.contentDecoded, LimitID::contentDecoded};
  }
  return {limits.contentDecoded, LimitID::contentDecoded};
}

// Gives the smaller of the role's limit and an allowance that grows with the encoded size; the
// returned id tells which applied. With a ratio of 100, a threshold of 1000000 and a role limit of
// 50000000, 2000 encoded bytes give 200000, raised to 1000000 under LimitID::inflation, while
// 600000 encoded bytes give 60000000 and the role limit stays.
RoleLimit outputLimit(StreamRole role, std::uint64_t encodedCount, const Limits& limits) noexcept {
  constexpr std::uint64_t cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  RoleLimit c = decodedLimit(role, limits);
  c.bytes = std::min(c.bytes, cap);
  std::uint64_t product = 0;
  // A product beyond 64 bits exceeds any role limit, so the role limit decides.
  if (__builtin_mul_overflow(encodedCount, limits.inflationRatio, &product)) return c;
  const std::uint64_t d = std::max(product, limits.inflationThreshold);
  if (d < c.bytes) return {std::min(d, cap), LimitID::inflation};
  return c;
}

namespace {

enum class Stage : std::uint8_t { flate, lzw, ascii85, asciiHex, runLength };

struct Abbreviation {
  std::string_view shortName;
  std::string_view fullName;
};
constexpr std::array<Abbreviation, 5> kAbbreviations = {{{"Fl", "FlateDecode"},
                                                         {"LZW", "LZWDecode"},
                                                         {"A85", "ASCII85Decode"},
                                                         {"AHx", "ASCIIHexDecode"},
                                                         {"RL", "RunLengthDecode"}}};
constexpr std::array<std::string_view, 4> kOpaque = {"DCTDecode", "JPXDecode", "CCITTFaxDecode", "JBIG2Decode"};

std::vector<PDFObject> listOf(const PDFObject& value) {
  if (auto a = value.asArray()) return *a;
  return {value};
}

// Output accounting shared by the decoders: room check against the limit, then one unit per byte.
class Output {
public:
  Output(RoleLimit limit, Fuel& fuel) : limit_(limit), fuel_(fuel) {}
  Bytes bytes;

  // Every append must come through here first: that keeps bytes.size() at or below the limit, so
  // the subtraction cannot wrap, and a refused append is neither charged nor stored. It sets aside
  // no memory.
  void reserve(std::uint64_t n) {
    if (limit_.bytes - bytes.size() < n) throw FilterError::limit(limit_.id, std::nullopt);
    fuel_.charge(n);
  }
  void push(std::uint8_t b) {
    reserve(1);
    bytes.push_back(b);
  }
  void repeat(std::uint8_t b, std::size_t n) {
    reserve(n);
    bytes.insert(bytes.end(), n, b);
  }

private:
  RoleLimit limit_;
  Fuel& fuel_;
};

// Reads input bytes one unit each.
class Input {
public:
  Input(ByteSpan data, Fuel& fuel) : data_(data), fuel_(fuel) {}
  std::optional<std::uint8_t> next() {
    if (pos_ >= data_.size()) return std::nullopt;
    fuel_.chargeOne();
    return data_[pos_++];
  }
  bool atEnd() const noexcept { return pos_ >= data_.size(); }
  void skip(std::size_t n) noexcept { pos_ = std::min(data_.size(), pos_ + n); }

private:
  ByteSpan data_;
  Fuel& fuel_;
  std::size_t pos_ = 0;
};

bool isFilterWhiteSpace(std::uint8_t b) noexcept {
  return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// Whitespace may stand between digits, '>' ends the data and its absence is accepted. For 4A7> the
// output is 4A 70, the odd last digit counting as the high half.
Bytes decodeASCIIHex(ByteSpan data, RoleLimit limit, Fuel& fuel) {
  Input in(data, fuel);
  Output out(limit, fuel);
  int high = -1;
  while (auto b = in.next()) {
    if (isFilterWhiteSpace(*b)) continue;
    if (*b == '>') break;
    const int v = platform::text::hexDigitValue(*b);
    if (v < 0) throw FilterError::failure(FilterFailure::corrupt());
    if (high < 0) {
      high = v;
    } else {
      out.push(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push(static_cast<std::uint8_t>(high << 4));
  return std::move(out.bytes);
}

Bytes decodeASCII85(ByteSpan data, RoleLimit limit, Fuel& fuel) {
  Input in(data, fuel);
  Output out(limit, fuel);
  static constexpr std::uint8_t kOpen[] = {'<', '~'};
  ByteCursor probe(data, 0, static_cast<std::int64_t>(data.size()));
  if (probe.matches(kOpen, 0, fuel)) in.skip(2);

  std::array<std::uint32_t, 5> group{};
  int count = 0;
  // Writes the bytes of one group. A short group is filled up with the digit 84 and yields one
  // byte fewer than it has digits: 5l is 20 and 75, which with three 84s makes 0x41028C2F, and
  // only 0x41 is kept.
  auto emit = [&](int digits) {
    std::uint64_t value = 0;
    for (int k = 0; k < 5; ++k) value = value * 85 + (k < digits ? group[static_cast<std::size_t>(k)] : 84);
    // Five digits can reach 4437053124, past 32 bits, hence the 64-bit sum and this refusal.
    if (value > 0xFFFFFFFFull) throw FilterError::failure(FilterFailure::corrupt());
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    const int n = digits == 5 ? 4 : digits - 1;
    out.reserve(static_cast<std::uint64_t>(n));
    out.bytes.insert(out.bytes.end(), bytes, bytes + n);
  };
  while (auto b = in.next()) {
    if (isFilterWhiteSpace(*b)) continue;
    if (*b == 'z') {
      // z stands for four zero bytes and is accepted only between groups.
      if (count != 0) throw FilterError::failure(FilterFailure::corrupt());
      out.repeat(0, 4);
      continue;
    }
    if (*b == '~') {
      // A ~ as the very last byte is taken as the end mark; otherwise > must follow at once,
      // without whitespace.
      if (in.atEnd()) break;
      if (in.next() == std::uint8_t('>')) break;
      throw FilterError::failure(FilterFailure::corrupt());
    }
    if (*b < '!' || *b > 'u') throw FilterError::failure(FilterFailure::corrupt());
    group[static_cast<std::size_t>(count++)] = static_cast<std::uint32_t>(*b - '!');
    if (count == 5) {
      emit(5);
      count = 0;
    }
  }
  // A single leftover digit cannot determine even one byte.
  if (count == 1) throw FilterError::failure(FilterFailure::corrupt());
  if (count > 1) emit(count);
  return std::move(out.bytes);
}

// Table strings are not stored: each is a Run, a start and length within the output already
// written. A new string is the previous one plus the first byte of the current one, which lies
// right after it, so it spans previous.length + 1 bytes from previous.start. Codes A, B, 258 write
// AB and then copy the run at 0 of length 2, making ABAB.
Bytes decodeLZW(ByteSpan data, RoleLimit limit, Fuel& fuel, std::int64_t earlyChange) {
  struct Run {
    std::size_t start = 0;
    std::size_t length = 0;
  };
  Input in(data, fuel);
  Output out(limit, fuel);
  std::vector<Run> table(4096);
  std::uint32_t nextCode = 258;
  int width = 9;
  bool first = true;
  Run previous;
  std::uint32_t buffer = 0;
  int bits = 0;

  for (;;) {
    while (bits < width) {
      auto b = in.next();
      // Running out of input without code 257 is accepted as the end, and leftover bits are
      // dropped.
      if (!b) return std::move(out.bytes);
      buffer = (buffer << 8) | *b;
      bits += 8;
    }
    const std::uint32_t code = (buffer >> (bits - width)) & ((1u << width) - 1);
    bits -= width;
    buffer &= (1u << bits) - 1;

    // Setting first keeps the next code from adding a table entry; old entries are out of reach
    // because nextCode falls back to 258.
    if (code == 256) {
      nextCode = 258;
      width = 9;
      first = true;
      continue;
    }
    if (code == 257) return std::move(out.bytes);
    // Once code 4095 is assigned the table is full, and only 256 or 257, handled above, may
    // follow.
    if (!first && nextCode > 4095) throw FilterError::failure(FilterFailure::corrupt());

    Run run{out.bytes.size(), 0};
    if (code < 256) {
      out.push(static_cast<std::uint8_t>(code));
      run.length = 1;
    } else if (code >= 258 && code < nextCode) {
      const Run entry = table[code];
      out.reserve(entry.length);
      // The resize may move the buffer, so pointers are taken after it; runs hold offsets, which
      // stay valid. The source ends at or before run.start, so the copied ranges do not overlap.
      out.bytes.resize(run.start + entry.length);
      std::memcpy(out.bytes.data() + run.start, out.bytes.data() + entry.start, entry.length);
      run.length = entry.length;
    } else if (code == nextCode && !first) {
      // This code is about to be defined: the previous string followed by its own first byte. A
      // and then 258 give A, then AA.
      out.reserve(previous.length + 1);
      out.bytes.resize(run.start + previous.length + 1);
      std::memcpy(out.bytes.data() + run.start, out.bytes.data() + previous.start, previous.length);
      out.bytes[run.start + previous.length] = out.bytes[previous.start];
      run.length = previous.length + 1;
    } else {
      // Also reached when the first code after the start or a clear is 258 or higher.
      throw FilterError::failure(FilterFailure::corrupt());
    }

    if (!first) {
      if (nextCode < table.size()) table[nextCode] = Run{previous.start, previous.length + 1};
      ++nextCode;
      // With earlyChange 1 codes widen to 10 bits once nextCode is 511, with 0 once it is 512.
      // This must match the encoder, or later codes are cut at the wrong bits.
      const std::int64_t reach = static_cast<std::int64_t>(nextCode) + earlyChange;
      width = reach < 512 ? 9 : reach < 1024 ? 10 : reach < 2048 ? 11 : 12;
    } else {
      first = false;
    }
    previous = run;
  }
}

// A length byte below 128 copies length + 1 bytes, one above 128 repeats a byte 257 - length
// times: 2 copies 3 bytes, 254 repeats one 3 times. Either 128 or the end of input between runs
// ends the data.
Bytes decodeRunLength(ByteSpan data, RoleLimit limit, Fuel& fuel) {
  Input in(data, fuel);
  Output out(limit, fuel);
  while (auto l = in.next()) {
    if (*l == 128) break;
    if (*l < 128) {
      const std::size_t n = *l + 1u;
      Bytes literal;
      literal.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        auto b = in.next();
        if (!b) throw FilterError::failure(FilterFailure::truncated());
        literal.push_back(*b);
      }
      out.reserve(n);
      out.bytes.insert(out.bytes.end(), literal.begin(), literal.end());
    } else {
      auto b = in.next();
      if (!b) throw FilterError::failure(FilterFailure::truncated());
      out.repeat(*b, 257u - *l);
    }
  }
  return std::move(out.bytes);
}

// Absent parameters, a missing key and an explicit null all mean the fallback; a value that is not
// an integer is refused, not replaced.
std::int64_t integerParameter(const PDFDict* parameters, std::string_view key, std::int64_t fallback) {
  if (!parameters) return fallback;
  const PDFObject* value = parameters->value(key);
  if (!value || value->isNull()) return fallback;
  if (auto i = value->asInt()) return *i;
  throw FilterError::failure(FilterFailure::badParameters());
}

// Trailing data counts once, however long it is. An overrun carries the limit's id, so the caller
// learns whether the role or the inflation allowance stopped it.
Bytes decodeFlate(ByteSpan data, RoleLimit limit, Fuel& fuel, ToleranceCounter& tolerances) {
  try {
    auto result = Inflate::inflate(data, limit.bytes, fuel);
    if (result.trailing > 0) tolerances.record(ToleranceID::flateTrailingData);
    return std::move(result.bytes);
  } catch (const InflateError& e) {
    switch (e.kind()) {
      case InflateError::Case::truncated:
        throw FilterError::failure(FilterFailure::truncated());
      case InflateError::Case::corrupt:
        throw FilterError::failure(FilterFailure::corrupt());
      case InflateError::Case::checksumMismatch:
        throw FilterError::failure(FilterFailure::checksum());
      case InflateError::Case::overLimit:
        throw FilterError::limit(limit.id, std::nullopt);
      case InflateError::Case::stopped:
        throw FilterError::stopped(e.failure());
    }
    throw;
  }
}

}  // namespace

std::vector<FilterStep> FilterChain::steps(const PDFObject* filter, const PDFObject* decodeParms,
                                           ToleranceCounter& tolerances) {
  // No filter means no steps, and any parameters are then ignored without a count.
  if (!filter || filter->isNull()) return {};
  const std::vector<PDFObject> filters = listOf(*filter);
  std::optional<std::vector<PDFObject>> parameters;
  if (decodeParms && !decodeParms->isNull()) {
    parameters = listOf(*decodeParms);
    // A different count is tolerated: filters beyond the list get no parameters and surplus
    // parameters are ignored. One dictionary beside two filters goes to the first.
    if (parameters->size() != filters.size()) tolerances.record(ToleranceID::decodeParmsCount);
  }
  std::vector<FilterStep> out;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const PDFName* name = filters[i].asName();
    if (!name) throw FilterError::failure(FilterFailure::badParameters());
    PDFName full = *name;
    for (const auto& a : kAbbreviations) {
      if (name->view() == a.shortName) {
        tolerances.record(ToleranceID::filterAbbreviation);
        full = PDFName(a.fullName);
        break;
      }
    }
    std::optional<PDFDict> stepParameters;
    if (parameters && i < parameters->size()) {
      const PDFObject& p = (*parameters)[i];
      if (auto d = p.asDict()) {
        stepParameters = *d;
      } else if (!p.isNull()) {
        throw FilterError::failure(FilterFailure::badParameters());
      }
    }
    // Dropped only after its parameters are checked. The index still advances, so [Crypt
    // FlateDecode] with [null, a dictionary] leaves one FlateDecode step holding that dictionary.
    if (full.view() == "Crypt") continue;
    out.push_back(FilterStep{std::move(full), std::move(stepParameters)});
  }
  return out;
}

std::vector<FilterStep> FilterChain::steps(const PDFDict& streamDict, ToleranceCounter& tolerances) {
  return steps(streamDict.value("Filter"), streamDict.value("DecodeParms"), tolerances);
}

namespace {

// The decoder of every step, refusing a chain too long or naming a filter this layer does not decode.
std::vector<Stage> stagesOf(const std::vector<FilterStep>& steps, const Limits& limits) {
  if (!steps.empty() && steps.size() > limits.filtersPerStream) {
    throw FilterError::limit(LimitID::filtersPerStream, steps.size());
  }
  std::vector<Stage> stages;
  stages.reserve(steps.size());
  for (const auto& step : steps) {
    // Only full names match, so short ones must already have been expanded by FilterChain::steps;
    // Fl here is unknown. Names are all checked before decoding starts, so an opaque last filter
    // fails without any decoding work.
    const std::string text = platform::text::repairedUtf8(step.name.bytes);
    if (text == "FlateDecode") {
      stages.push_back(Stage::flate);
    } else if (text == "LZWDecode") {
      stages.push_back(Stage::lzw);
    } else if (text == "ASCII85Decode") {
      stages.push_back(Stage::ascii85);
    } else if (text == "ASCIIHexDecode") {
      stages.push_back(Stage::asciiHex);
    } else if (text == "RunLengthDecode") {
      stages.push_back(Stage::runLength);
    } else if (std::find(kOpaque.begin(), kOpaque.end(), text) != kOpaque.end()) {
      throw FilterError::failure(FilterFailure::opaque(text));
    } else {
      throw FilterError::failure(FilterFailure::unknown(text));
    }
  }
  return stages;
}

}  // namespace

Bytes FilterChain::decode(ByteSpan data, const std::vector<FilterStep>& steps, StreamRole role, const Limits& limits,
                          Fuel& fuel, ToleranceCounter& tolerances) {
  const std::vector<Stage> stages = stagesOf(steps, limits);
  // Taken once from the size of the original data and used for every stage, so chained filters do
  // not each gain a fresh allowance.
  const RoleLimit limit = outputLimit(role, data.size(), limits);

  Bytes current(data.begin(), data.end());
  try {
    for (std::size_t i = 0; i < stages.size(); ++i) {
      fuel.probe("filter.decode");
      const PDFDict* parameters = steps[i].parameters ? &*steps[i].parameters : nullptr;
      switch (stages[i]) {
        case Stage::flate:
          fuel.probe("flate");
          current = Predictor::apply(decodeFlate(current, limit, fuel, tolerances), parameters, limits, fuel);
          break;
        case Stage::lzw: {
          fuel.probe("lzw");
          const std::int64_t early = integerParameter(parameters, "EarlyChange", 1);
          if (early != 0 && early != 1) throw FilterError::failure(FilterFailure::badParameters());
          current = Predictor::apply(decodeLZW(current, limit, fuel, early), parameters, limits, fuel);
          break;
        }
        case Stage::ascii85:
          current = decodeASCII85(current, limit, fuel);
          break;
        case Stage::asciiHex:
          current = decodeASCIIHex(current, limit, fuel);
          break;
        case Stage::runLength:
          fuel.probe("runlength");
          current = decodeRunLength(current, limit, fuel);
          break;
      }
    }
  } catch (const PDFFailure& f) {
    throw FilterError::stopped(f);
  }
  // Stages already stay within this limit; the check matters for an empty chain, whose result is a
  // plain copy of the input.
  const RoleLimit roleLimit = decodedLimit(role, limits);
  if (current.size() > roleLimit.bytes) throw FilterError::limit(roleLimit.id, current.size());
  return current;
}

std::uint64_t FilterChain::decodedSize(ByteSpan data, const std::vector<FilterStep>& steps, StreamRole role,
                                       const Limits& limits, Fuel& fuel, ToleranceCounter& tolerances) {
  const std::vector<Stage> stages = stagesOf(steps, limits);
  const PDFDict* lastParameters = steps.empty() || !steps.back().parameters ? nullptr : &*steps.back().parameters;
  const bool lastInflates = !stages.empty() && stages.back() == Stage::flate;
  const std::int64_t predictor = lastInflates ? integerParameter(lastParameters, "Predictor", 1) : 1;
  const bool lastInflatesPlain = lastInflates && (predictor == 0 || predictor == 1);
  // Other chains are decoded in full, since a predictor can drop or refuse bytes, and the size is
  // read from the result.
  if (!lastInflatesPlain) return decode(data, steps, role, limits, fuel, tolerances).size();
  // The steps before the last are decoded as usual; the last inflation is only counted.
  const RoleLimit limit = outputLimit(role, data.size(), limits);
  Bytes before;
  ByteSpan input = data;
  if (steps.size() > 1) {
    before = decode(data, std::vector<FilterStep>(steps.begin(), steps.end() - 1), role, limits, fuel, tolerances);
    input = ByteSpan(before);
  }
  fuel.probe("filter.decode");
  fuel.probe("flate");
  std::uint64_t produced = 0;
  try {
    // The pieces are thrown away, so the last output is not gathered in a buffer here.
    produced = Inflate::inflateInPieces(input, limit.bytes, fuel, [](ByteSpan) {});
  } catch (const InflateError& e) {
    switch (e.kind()) {
      case InflateError::Case::truncated:
        throw FilterError::failure(FilterFailure::truncated());
      case InflateError::Case::corrupt:
        throw FilterError::failure(FilterFailure::corrupt());
      case InflateError::Case::checksumMismatch:
        throw FilterError::failure(FilterFailure::checksum());
      case InflateError::Case::overLimit:
        throw FilterError::limit(limit.id, std::nullopt);
      case InflateError::Case::stopped:
        throw FilterError::stopped(e.failure());
    }
    throw;
  }
  const RoleLimit roleLimit = decodedLimit(role, limits);
  if (produced > roleLimit.bytes) throw FilterError::limit(roleLimit.id, produced);
  return produced;
}

// Undoes row prediction in the buffer it receives. Predictor 2 works on rows without a type byte;
// 10 to 15 are handled alike, as each row's leading byte names its own method.
Bytes Predictor::apply(Bytes data, const PDFDict* parameters, const Limits& limits, Fuel& fuel) {
  const std::int64_t p = integerParameter(parameters, "Predictor", 1);
  if (p == 0 || p == 1) return data;
  if (p != 2 && (p < 10 || p > 15)) throw FilterError::failure(FilterFailure::badParameters());
  fuel.probe("predictor");
  const std::int64_t colors = integerParameter(parameters, "Colors", 1);
  const std::int64_t bpc = integerParameter(parameters, "BitsPerComponent", 8);
  const std::int64_t columns = integerParameter(parameters, "Columns", 1);
  if (colors < 1 || colors > 32 || !(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16) || columns < 1) {
    throw FilterError::failure(FilterFailure::badParameters());
  }
  std::int64_t bits = 0;
  // colors * bpc is at most 32 * 16 = 512, so only the product with columns or the added 7 can
  // overflow. The 7 rounds up: 10 columns of one 1-bit component are 10 bits, and 17 / 8 gives 2
  // bytes.
  if (__builtin_mul_overflow(colors * bpc, columns, &bits) || __builtin_add_overflow(bits, 7, &bits)) {
    throw FilterError::limit(LimitID::predictorRow, std::numeric_limits<std::uint64_t>::max());
  }
  const auto rowBytes = static_cast<std::uint64_t>(bits / 8);
  if (rowBytes > limits.predictorRow) throw FilterError::limit(LimitID::predictorRow, rowBytes);
  const std::size_t R = static_cast<std::size_t>(rowBytes);

  try {
    if (p == 2) {
      if (bpc < 8) throw FilterError::failure(FilterFailure::unsupportedPredictor());
      if (data.size() % R != 0) throw FilterError::failure(FilterFailure::corrupt());
      const auto c = static_cast<std::size_t>(colors);
      for (std::size_t row = 0; row < data.size(); row += R) {
        fuel.charge(2 * static_cast<std::uint64_t>(R));
        std::uint8_t* r = data.data() + row;
        if (bpc == 8) {
          // Goes left to right, so r[i - c] is already restored when it is added. With one
          // component, 10 5 250 becomes 10 15 9, wrapping at 256.
          for (std::size_t i = c; i < R; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - c]);
        } else {
          const std::size_t samples = R / 2;
          for (std::size_t s = c; s < samples; ++s) {
            // Samples are high byte first and summed as 16 bits, so a carry crosses the bytes:
            // 0x00FF + 0x0001 gives 0x0100.
            const unsigned left = (unsigned(r[2 * (s - c)]) << 8) | r[2 * (s - c) + 1];
            const unsigned here = (unsigned(r[2 * s]) << 8) | r[2 * s + 1];
            const unsigned sum = (left + here) & 0xFFFF;
            r[2 * s] = static_cast<std::uint8_t>(sum >> 8);
            r[2 * s + 1] = static_cast<std::uint8_t>(sum);
          }
        }
      }
      return data;
    }

    // Distance to the matching byte one pixel back, at least 1 for pixels smaller than a byte:
    // three 8-bit components give 3, one 1-bit component gives 1.
    const std::size_t B = std::max<std::size_t>(1, static_cast<std::size_t>((colors * bpc + 7) / 8));
    const std::size_t stride = R + 1;
    if (data.size() % stride != 0) throw FilterError::failure(FilterFailure::corrupt());
    const std::size_t rows = data.size() / stride;
    std::uint8_t* d = data.data();
    for (std::size_t row = 0; row < rows; ++row) {
      fuel.charge(2 * static_cast<std::uint64_t>(R) + 1);
      const std::uint8_t type = d[row * stride];
      if (type > 4) throw FilterError::failure(FilterFailure::corrupt());
      // Rows close up as their type bytes drop out. For row 2 with R = 4 reading starts at 11 and
      // writing at 8, so writes stay behind reads and up points to the finished row above.
      const std::uint8_t* src = d + row * stride + 1;
      std::uint8_t* dst = d + row * R;
      const std::uint8_t* up = row > 0 ? d + (row - 1) * R : nullptr;
      for (std::size_t i = 0; i < R; ++i) {
        const int x = src[i];
        // Neighbours outside the image count as 0: a is left, b above, c above left.
        const int a = i >= B ? dst[i - B] : 0;
        const int b = up ? up[i] : 0;
        const int c = (up && i >= B) ? up[i - B] : 0;
        int v = x;
        switch (type) {
          case 1:
            v = x + a;
            break;
          case 2:
            v = x + b;
            break;
          case 3:
            v = x + (a + b) / 2;
            break;
          case 4: {
            // Picks the neighbour nearest to a + b - c, ties going to a, then b. For a = 10, b =
            // 20, c = 12 the distances are 8, 2 and 6, so b is added.
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            v = x + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
            break;
          }
          default:
            break;
        }
        dst[i] = static_cast<std::uint8_t>(v);
      }
    }
    // Cuts off the space the type bytes took: three rows of R = 4 shrink from 15 bytes to 12.
    data.resize(rows * R);
    return data;
  } catch (const PDFFailure& f) {
    throw FilterError::stopped(f);
  }
}

}  // namespace calverin::pdf
