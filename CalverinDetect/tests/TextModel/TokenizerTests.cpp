/*
 * Checks the two tokenizers of the text model, and the protobuf reader under one of them, against
 * small models built in memory. For SentencePiece, small writers nest varints into fields, fields
 * into pieces and pieces into a model, whose bytes go to the constructor. For BytePairTokenizer, a
 * JSON text is wrapped around a vocabulary and a merge list and goes to fromJSON. Token
 * identifiers follow from that input: the position of a piece in the first case, the number
 * written beside the token in the second.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "calverin/detect/TextModel/BytePairTokenizer.h"
#include "calverin/detect/TextModel/Protobuf.h"
#include "calverin/detect/TextModel/SentencePiece.h"
#include "calverin/detect/TextModel/TextModelError.h"

using namespace calverin::detect;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes seven bits at a time, lowest first, with the top bit set on each byte but the last. 300
// becomes 0xAC 0x02, and 0 still writes one byte.
void putVarint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// The tag is the field number shifted by three plus wire type 2, so field 1 gives 0x0A. The length
// must precede the payload, as a reader has no other way to find its end.
void putBytes(Bytes& out, uint64_t number, const Bytes& payload) {
  putVarint(out, number << 3 | 2);
  putVarint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

// One serialised piece: text, score and (optionally) type.
Bytes piece(const std::string& text, float score, int type = 1) {
  Bytes p;
  putBytes(p, 1, Bytes(text.begin(), text.end()));
  // Wire type 5 is a fixed 32-bit value. Its bytes are taken out by shifting, lowest first, so the
  // result does not depend on the byte order of the machine.
  putVarint(p, 2 << 3 | 5);
  const uint32_t bits = std::bit_cast<uint32_t>(score);
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  if (type > 0) {
    putVarint(p, 3 << 3 | 0);
    putVarint(p, static_cast<uint64_t>(type));
  }
  return p;
}

Bytes model(const std::vector<Bytes>& pieces) {
  Bytes m;
  for (const auto& p : pieces) putBytes(m, 1, p);
  // The braces make a list of two bytes, tag 8 (field 1, varint) and value 1, not eight copies of
  // 1.
  putBytes(m, 2, Bytes{8, 1});  // trainer settings are ignored
  return m;
}

// U+2581 in UTF-8. It is joined to letters with + because a hex escape takes in every hex digit
// after it: "\x81ab" would be read as one escape.
const std::string marker = "\xE2\x96\x81";

}  // namespace

TEST(Protobuf, Varints) {
  size_t pos = 0;
  const Bytes a{0x96, 0x01};
  // 0x96 gives its low seven bits, 22, and 0x01 adds 1 << 7: 22 + 128 = 150. The position moves
  // past both bytes, hence its reset before each further read.
  EXPECT_EQ(Protobuf::varint(a, pos), 150u);
  EXPECT_EQ(pos, 2u);
  // Ten bytes that all ask for another one exceed the longest varint.
  Bytes ff(10, 0xFF);
  pos = 0;
  EXPECT_THROW(Protobuf::varint(ff, pos), Protobuf::Malformed);
  // Nine bytes fill 63 bits, so one bit of the tenth still fits. The rest of 0x7F is dropped
  // without an error.
  Bytes all(9, 0xFF);
  all.push_back(0x7F);
  pos = 0;
  EXPECT_EQ(Protobuf::varint(all, pos), ~uint64_t{0});
  const Bytes cut{0x80};
  pos = 0;
  EXPECT_THROW(Protobuf::varint(cut, pos), Protobuf::Malformed);
}

TEST(Protobuf, Fields) {
  Bytes m;
  putVarint(m, 1 << 3 | 1);
  for (int i = 0; i < 8; ++i) m.push_back(0xAA);
  putVarint(m, 2 << 3 | 0);
  putVarint(m, 300);
  // An empty payload must stay distinct from no payload: the optional is set and holds zero bytes.
  putBytes(m, 3, Bytes{});
  const auto f = Protobuf::fields(m);
  ASSERT_EQ(f.size(), 2u);  // the 64-bit field yields nothing
  EXPECT_EQ(f[0].number, 2u);
  EXPECT_EQ(f[0].value, 300u);
  EXPECT_EQ(f[1].number, 3u);
  ASSERT_TRUE(f[1].bytes);
  EXPECT_TRUE(f[1].bytes->empty());
  EXPECT_THROW(Protobuf::fields(Bytes{1 << 3 | 3}), Protobuf::Malformed);        // group start
  EXPECT_THROW(Protobuf::fields(Bytes{1 << 3 | 2, 5, 1}), Protobuf::Malformed);  // short payload
  EXPECT_THROW(Protobuf::fields(Bytes{1 << 3 | 5, 1, 2}), Protobuf::Malformed);  // short fixed32
  EXPECT_EQ(Protobuf::fields(Bytes{0, 1}).at(0).number, 0u);                     // field number 0 is not refused
}

TEST(SentencePiece, IdentifiersSkipControlPieces) {
  const auto sp = SentencePiece(model({piece("<unk>", 0, 2), piece("<s>", 0, 3), piece("</s>", 0, 3), piece(marker, -1),
                                       piece("a", -2), piece(marker + "ab", -1)}));
  EXPECT_EQ(sp.unknownID(), 0);
  EXPECT_EQ(sp.id(marker), 3);
  EXPECT_EQ(sp.id(marker + "ab"), 5);
  EXPECT_FALSE(sp.id("<s>"));
  EXPECT_FALSE(sp.id("<unk>"));
  // Length is not counted in bytes: the marker counts as one, so marker + "ab" is 3 and not 5. The
  // longer "<unk>" and "</s>" do not count, as they can't be looked up.
  EXPECT_EQ(sp.longest(), 3);
}

TEST(SentencePiece, RefusesModelsWithoutUnknownOrPieces) {
  EXPECT_THROW(SentencePiece(model({piece("a", -1), piece("b", -1)})), SentencePiece::Malformed);
  EXPECT_THROW(SentencePiece(model({piece("<unk>", 0, 2)})), SentencePiece::Malformed);
  // This piece has a field 2 but no field 1, so it carries no text. The cases around it lack an
  // unknown piece, hold nothing else, or hold text that is not UTF-8.
  Bytes noText;
  putBytes(noText, 2, Bytes{1});
  EXPECT_THROW(SentencePiece(model({piece("<unk>", 0, 2), noText})), SentencePiece::Malformed);
  EXPECT_THROW(SentencePiece(model({piece("<unk>", 0, 2), piece("\xFF", -1)})), SentencePiece::Malformed);
}

TEST(SentencePiece, BestPathEncoding) {
  const auto sp = SentencePiece(model({piece("<unk>", 0, 2), piece(marker, -1), piece("a", -2), piece("b", -2),
                                       piece("ab", -4), piece(" ", -3), piece("\xC3\xA9", -1)}));
  // These are positions in the list above, so a piece inserted there shifts them. The text "ab"
  // costs -2 - 2 = -4 as two pieces and -4 as one, which makes the tie tested next.
  const int32_t m = 1, a = 2, b = 3, ab = 4, space = 5;
  EXPECT_EQ(sp.encode("ab"), (std::vector<int32_t>{m, ab}));          // equal totals: the longer piece
  EXPECT_EQ(sp.encode("ab  "), sp.encode("ab"));                      // trailing spaces removed
  EXPECT_EQ(sp.encode(" ab"), (std::vector<int32_t>{m, space, ab}));  // leading space kept
  EXPECT_EQ(sp.encode("xy"), (std::vector<int32_t>{m, 0}));           // one unknown for two scalars
  EXPECT_EQ(sp.encode("axyb"), (std::vector<int32_t>{m, a, 0, b}));
  EXPECT_EQ(sp.encode(""), (std::vector<int32_t>{m}));
  // The letter e and the combining accent U+0301 compose to U+00E9, which is piece 6. Without that
  // step neither scalar would match a piece.
  EXPECT_EQ(sp.encode("e\xCC\x81"), (std::vector<int32_t>{m, 6}));  // NFC first
  const auto noMarker = SentencePiece(model({piece("<unk>", 0, 2), piece("a", -1)}));
  // The marker is put before the text even when the text is empty; with no piece for it, it
  // becomes the unknown.
  EXPECT_EQ(noMarker.encode(""), (std::vector<int32_t>{0}));
}

namespace {

// Takes the entries without their outer brackets. The members around the model hold nested arrays,
// null, booleans and an exponent, so the parser has to step over values it does not need.
std::string tokenizerJSON(const std::string& vocab, const std::string& merges, const std::string& extra = "") {
  return R"({"version":"1.0","added_tokens":[{"id":0,"x":[1,{"y":null}]}],"model":{"type":"BPE","unk_token":"<unk>","dropout":null,"vocab":{)" +
         vocab + R"(},"merges":[)" + merges + "]" + extra + R"(},"post":{"a":[true,false,-1.5e3]}})";
}

}  // namespace

// In "abc" both pairs can merge, but "a","b" is listed first, leaving ab and c. In "aaa" the two
// pairs rank the same and the left one wins. Token 8 never appears: being in the vocabulary is not
// enough without a merge that makes it.
TEST(BytePairTokenizer, MergesByPriorityThenLeftmost) {
  const auto t = BytePairTokenizer::fromJSON(
      tokenizerJSON(R"("<unk>":0,"\u2581":1,"a":2,"b":3,"c":4,"ab":5,"bc":6,"aa":7,"\u2581ab":8)",
                    R"(["a","b"],["b","c"],["a","a"])"));
  EXPECT_EQ(t.encode("abc"), (std::vector<int32_t>{1, 5, 4}));
  EXPECT_EQ(t.encode("aaa"), (std::vector<int32_t>{1, 7, 2}));
  EXPECT_EQ(t.encode(""), (std::vector<int32_t>{1}));
  EXPECT_EQ(t.encode("xyz"), (std::vector<int32_t>{1, 0}));  // one unknown for the run
}

TEST(BytePairTokenizer, ByteFallbackMayMergeFurther) {
  const auto t = BytePairTokenizer::fromJSON(
      tokenizerJSON(R"("<unk>":0,"\u2581":1,"<0xC3>":2,"<0xA9>":3,"<0xC3><0xA9>":4,"x":5)", R"(["<0xC3>","<0xA9>"])"));
  EXPECT_EQ(t.encode("\xC3\xA9x"), (std::vector<int32_t>{1, 4, 5}));
  EXPECT_EQ(t.encode("\xE2\x82\xAC"), (std::vector<int32_t>{1, 0}));  // a byte without a token
}

// A surrogate pair becomes one scalar, a lone high surrogate becomes U+FFFD, and an escape JSON
// does not define gives the letter itself.
TEST(BytePairTokenizer, Escapes) {
  const auto t = BytePairTokenizer::fromJSON(tokenizerJSON(
      R"("<unk>":0,"\u00e9":1,"\ud83d\ude00":2,"\ud83d":3,"\q":4,"dup":5,"dup":6,"<0xE2>":7,"<0x96>":8,"<0x81>":9)",
      ""));
  EXPECT_EQ(t.id("\xC3\xA9"), 1);
  EXPECT_EQ(t.id("\xF0\x9F\x98\x80"), 2);
  EXPECT_EQ(t.id("\xEF\xBF\xBD"), 3);  // a lone high surrogate
  EXPECT_EQ(t.id("q"), 4);
  EXPECT_EQ(t.id("dup"), 6);  // the last occurrence wins
  // The marker has no token of its own: its three bytes fall back to byte tokens.
  EXPECT_EQ(t.encode(""), (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(t.encode("\xC3\xA9"), (std::vector<int32_t>{7, 8, 9, 1}));
}

// Were the later rank to replace the first, "a","b" would come before "b","c" and the result would
// be 1, 5, 4.
TEST(BytePairTokenizer, RepeatedMergeKeepsItsFirstPriority) {
  const auto t = BytePairTokenizer::fromJSON(
      tokenizerJSON(R"("<unk>":0,"\u2581":1,"a":2,"b":3,"c":4,"ab":5,"bc":6)", R"(["b","c"],["a","b"],["b","c"])"));
  EXPECT_EQ(t.encode("abc"), (std::vector<int32_t>{1, 2, 6}));
}

TEST(BytePairTokenizer, RefusesMalformedFiles) {
  const std::string vocab = R"("<unk>":0,"a":1,"b":2,"ab":3)";
  // The loop below singles out one entry by its index, so a new case belongs at the end. The
  // literal "x" has no comma before it and is joined to the text above as one entry.
  const std::string bad[] = {
      tokenizerJSON(vocab, R"("a b")"),          // merges as single strings
      tokenizerJSON(vocab, R"(["a","b","c"])"),  // three strings
      tokenizerJSON(vocab, R"(["a","c"])"),      // part outside the vocabulary
      R"({"model":{"type":"WordPiece","unk_token":"<unk>","vocab":{"<unk>":0},"merges":[]}})",
      R"({"model":{"type":"BPE","unk_token":"<x>","vocab":{"<unk>":0},"merges":[]}})",
      R"({"model":{"type":"BPE","vocab":{"<unk>":0},"merges":[]}})",
      R"({"model":{"type":"BPE","unk_token":"<unk>","vocab":{"<unk>":0.5},"merges":[]}})",
      R"({"model":{"type":"BPE","unk_token":"<unk>","vocab":{"<unk>":0},"merges":[]})",
      R"({"model":{"type":"BPE","unk_token":"<unk>","vocab":{"<unk>":0},"merges":[]}} )"
      "x",
      R"({"model":["BPE"]})",
      R"({"model":{"type":"BPE","unk_token":"<unk>","vocab":{"<unk>":0, "x":-},"merges":[]}})",
      R"({"model":{"type":"BPE","unk_token":"\u12G4","vocab":{"<unk>":0},"merges":[]}})",
      "",
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    // Stays false for an error of another kind, so a refusal for the wrong reason fails too.
    bool refused = false;
    try {
      (void)BytePairTokenizer::fromJSON(bad[i]);
    } catch (const TextModelError& e) {
      refused = e.kind() == TextModelError::Kind::fileReadCorruptFile;
    }
    // Bytes after the closing brace are ignored (case 8), everything else is refused.
    EXPECT_EQ(refused, i != 8) << i;
  }
  EXPECT_THROW(BytePairTokenizer::fromFile("/nonexistent/tokenizer.json"), TextModelError);
}
