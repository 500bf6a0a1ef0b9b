/*
 * Turns a word into the token ids of a SentencePiece model. The constructor reads the pieces from
 * protobuf bytes into a map from text to id and score, and derives a score for unknown characters.
 * encode then searches for the split of the word with the highest total score; it and id only read
 * those tables.
 */
#include <calverin/detect/TextModel/SentencePiece.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/TextModel/Protobuf.h>
#include <calverin/detect/TextModel/TextModelError.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

std::vector<uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw TextModelError(TextModelError::Kind::fileRead, "cannot read " + path.string());
  return bytes;
}

}  // namespace

SentencePiece SentencePiece::fromFile(const std::filesystem::path& path) {
  const auto bytes = readAll(path);
  return SentencePiece(bytes);
}

SentencePiece::SentencePiece(std::span<const uint8_t> model) {
  float lowest = std::numeric_limits<float>::max();
  std::optional<int32_t> unknown;
  // Every field numbered 1 takes the next id, even when its piece is kept out of pieces_, so ids
  // follow the order in the model.
  int64_t n = 0;
  for (const auto& field : Protobuf::fields(model)) {
    if (field.number != 1) continue;
    if (!field.bytes) throw Malformed();
    if (n > std::numeric_limits<int32_t>::max()) throw Malformed();
    const auto sub = Protobuf::fields(*field.bytes);
    const Protobuf::Field* text = nullptr;
    const Protobuf::Field* score = nullptr;
    const Protobuf::Field* type = nullptr;
    for (const auto& s : sub) {
      if (s.number == 1 && !text) text = &s;
      if (s.number == 2 && !score) score = &s;
      if (s.number == 3 && !type) type = &s;
    }
    if (!text || !text->bytes) throw Malformed();
    const std::string piece(reinterpret_cast<const char*>(text->bytes->data()), text->bytes->size());
    if (!platform::text::isValidUtf8(piece)) throw Malformed();
    const float value = (score && score->fixed32) ? std::bit_cast<float>(*score->fixed32) : 0.0f;
    const std::optional<uint64_t> kind = (type && type->value) ? type->value : std::nullopt;
    const int32_t id = static_cast<int32_t>(n);
    if (kind == 2u) unknown = id;
    // Only pieces with no type, or with type 1 or 4, can be matched in text. A piece that occurs
    // twice keeps the id and score of its last entry.
    if (!kind || *kind == 1 || *kind == 4) {
      pieces_[piece] = Piece{id, value};
      const int length = icu::UnicodeString::fromUTF8(piece).countChar32();
      if (length > longest_) longest_ = length;
      if (value < lowest) lowest = value;
    }
    ++n;
  }
  if (!unknown || pieces_.empty()) throw Malformed();
  unknownID_ = *unknown;
  // An unknown character scores 10 below the worst piece: with a lowest score of -14 it gets -24.
  unknownScore_ = lowest - 10.0f;
}

std::optional<int32_t> SentencePiece::id(const std::string& piece) const {
  const auto it = pieces_.find(piece);
  if (it == pieces_.end()) return std::nullopt;
  return it->second.id;
}

std::vector<int32_t> SentencePiece::encode(std::string_view word) const {
  icu::UnicodeString text = platform::text::normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size()))),
      platform::text::NormalizationForm::nfc);
  // Only white space at the end is dropped. moveIndex32 steps over a surrogate pair as one
  // character.
  while (!text.isEmpty()) {
    const UChar32 last = text.char32At(text.moveIndex32(text.length(), -1));
    if (!u_isUWhiteSpace(last)) break;
    text.truncate(text.moveIndex32(text.length(), -1));
  }
  // The word-start mark U+2581 goes first, so even an empty word has one scalar to encode.
  std::vector<UChar32> scalars{0x2581};
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    scalars.push_back(c);
    i += U16_LENGTH(c);
  }
  const int n = static_cast<int>(scalars.size());
  struct Best {
    float score = -std::numeric_limits<float>::infinity();
    int previous = -1;
    int32_t id = -1;
  };
  // best[k] describes the best split of the first k scalars: its score, where its last piece
  // starts and that piece's id. If best[1] is -2 and a piece over scalars 1 and 2 scores -3,
  // best[3] is offered -5 and takes it only if that beats what it holds.
  std::vector<Best> best(static_cast<size_t>(n) + 1);
  best[0] = Best{0, 0, -1};
  for (int k = 0; k < n; ++k) {
    const float here = best[static_cast<size_t>(k)].score;
    if (std::isinf(here) || std::isnan(here)) continue;
    std::string candidate;
    bool singleIsPiece = false;
    for (int length = 1; length <= std::min(longest_, n - k); ++length) {
      const UChar32 c = scalars[static_cast<size_t>(k + length - 1)];
      if (platform::text::isScalarValue(static_cast<uint32_t>(c))) platform::text::appendUtf8(candidate, c);
      const auto it = pieces_.find(candidate);
      if (it == pieces_.end()) continue;
      if (length == 1) singleIsPiece = true;
      const float score = here + it->second.score;
      auto& slot = best[static_cast<size_t>(k + length)];
      if (score > slot.score) slot = Best{score, k, it->second.id};
    }
    // Where no piece covers the single character, the unknown id keeps position k + 1 reachable.
    if (!singleIsPiece) {
      const float score = here + unknownScore_;
      auto& slot = best[static_cast<size_t>(k + 1)];
      if (score > slot.score) slot = Best{score, k, unknownID_};
    }
  }
  std::vector<int32_t> ids;
  int position = n;
  // Walks back from the end to the piece that starts at 0, so the ids come out last piece first
  // and are reversed below.
  while (true) {
    const Best& b = best[static_cast<size_t>(position)];
    ids.push_back(b.id);
    if (b.previous < 1) break;
    position = b.previous;
  }
  std::vector<int32_t> out;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // Neighbouring unknowns become one: 5, unknown, unknown, 7 is returned as 5, unknown, 7.
    if (*it == unknownID_ && !out.empty() && out.back() == unknownID_) continue;
    out.push_back(*it);
  }
  return out;
}

}  // namespace calverin::detect
