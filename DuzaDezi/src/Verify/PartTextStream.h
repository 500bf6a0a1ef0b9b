#pragma once
// The texts of an XML part read straight from its bytes, without a tree: the
// texts the residual scan reads from a part's tree, made in one forward pass.
// Only for parts the hardened parser has accepted (no document type, no
// entity but the five predefined ones, well-formed): nothing is expanded but
// character references and those five, and what is not markup it expects is
// read no further.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace duzadezi::PartTextStream {

using ByteView = std::span<const std::uint8_t>;

// Whether the bytes are UTF-8 (with or without a byte-order mark), the only
// form read here; UTF-16 parts are read from their trees.
bool readable(ByteView bytes) noexcept;

// Calls `each` with every text (CDATA sections apart), comment, processing
// instruction ("target data") and attribute value, namespace declarations
// left out, as the parser gives them: references decoded, line ends and the
// blanks of attribute values normalised. Then, at the end of each, the joined
// text of a shared string item of at least two runs (phonetic runs left out)
// and of a spreadsheet cell of several paragraphs. Empty texts are left out,
// joined ones are not. With `skipStatistics`, the attributes of document
// statistics are left out. Nothing is lowercased.
void read(ByteView bytes, bool skipStatistics, const std::function<void(std::string&&)>& each);

}  // namespace duzadezi::PartTextStream
