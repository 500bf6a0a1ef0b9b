#pragma once
// Lists what the reader obtains from every object of a file after decryption: its strings in
// hexadecimal and, for a stream, the digest of its decrypted data. Test and fuzz programs only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calverin/pdfreader/Source/SourceReader.h"

namespace calverin::pdfreader::DecryptAnswers {

struct Entry {
  std::vector<std::string> strings;
  std::optional<std::string> stream;
  std::optional<std::string> unreadable;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Keyed "<number> <generation>". Never throws; works on its own copy of the budget.
std::map<std::string, Entry> objects(const SourceReader& reader, pdf::Fuel fuel);
// Sorted hexadecimal texts of every string inside an object; references are not followed.
std::vector<std::string> strings(const pdf::PDFObject& object, pdf::Fuel& fuel);
std::string hex(pdf::ByteSpan bytes);

}  // namespace calverin::pdfreader::DecryptAnswers
