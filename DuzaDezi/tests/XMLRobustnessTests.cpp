// Mutated and concurrent input: the hardened reader never crashes, whatever it
// accepts it writes back readably, and parses on many threads do not interfere.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "XMLTestSupport.h"
#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/XML/SafeXML.h"

namespace xml_robustness_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;

namespace {

// The tests choose a seed by a remainder of 3, so a seed added here is not used until those lines
// change as well. Between them the three hold prefixes, references, CDATA, a comment, an
// instruction and whitespace-only text.
const char* seeds[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"urn:w\" "
    "xmlns:mc=\"urn:mc\"><w:body><w:p w:a=\"1\"><w:r><w:t xml:space=\"preserve\"> a &amp; b </w:t></w:r>"
    "<!-- c --><?p i?><w:t><![CDATA[x]]></w:t></w:p>\r\n\t</w:body></w:document>",
    "<Relationships xmlns=\"urn:r\"><Relationship Id=\"rId1\" Type=\"t\" Target=\"a%20b.xml#x\"/></Relationships>",
    "<r>&#x20;&#9;&#13;&#10;<a b='&lt;'>&#xE9;</a>  </r>",
};

Bytes mutate(Bytes b, std::mt19937& rng) {
  static const char* tokens[] = {"<",
                                 ">",
                                 "&",
                                 ";",
                                 "<!--",
                                 "-->",
                                 "<![CDATA[",
                                 "]]>",
                                 "<?",
                                 "?>",
                                 "\"",
                                 "'",
                                 "xmlns:x=\"u\"",
                                 "x:",
                                 "&#x20;",
                                 "&#0;",
                                 "\xEF\xB7\x90",
                                 "\xC3",
                                 " ",
                                 "\r",
                                 "</a>",
                                 "<a>",
                                 "<!DOCTYPE",
                                 "\0"};
  // One to four edits are stacked, each working on the result of the one before. b is a copy, so
  // the seeds stay as they are.
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the size, so that an insertion can also append; the other two cases
    // have to rule that position out.
    std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
    switch (rng() % 3) {
      case 0:
        // Removes one to four bytes, cut off at the end: with 10 bytes, at = 8 and a remainder of
        // 3, the end is min(10, 12), so two bytes go.
        if (!b.empty() && at < b.size())
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + rng() % 4)));
        break;
      case 1: {
        std::string t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
        // The last token is a single zero byte, which reads as an empty C string, so the byte is
        // put back here.
        if (t.empty()) t.push_back('\0');
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), t.begin(), t.end());
        break;
      }
      default:
        if (!b.empty() && at < b.size()) b[at] = static_cast<std::uint8_t>(rng());
    }
  }
  return b;
}

}  // namespace

TEST(XMLRobustness, MutatedInputIsRefusedOrRoundTrips) {
  // A fixed seed makes every run produce the same mutations, so a failure can be repeated.
  std::mt19937 rng(20261213);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes input = mutate(bytes(seeds[round % 3]), rng);
    // Every fifth input is widened, one byte to one UTF-16 unit, with byte order and byte-order
    // mark varied by round.
    if (round % 5 == 0) input = utf16(std::u16string(input.begin(), input.end()), round % 2 == 0, round % 3 == 0);
    try {
      XMLDocument doc = SafeXML::parse(input, "fuzz.xml");
      ++accepted;
      NamespaceFilter::strays(doc, round % 2 == 0);
      if (auto root = doc.rootElement()) {
        for (auto& e : root->descendants()) {
          // descendants() is a copied list, so the loop survives its own edits: an element may
          // already have been moved up when its turn comes.
          if (round % 3 == 0) e.unwrap();
        }
      }
      Bytes out = SafeXML::serialise(doc);
      XMLDocument again = SafeXML::parse(out, "again.xml");
      // Writing has to be a fixed point: output that has been read back is written again byte for
      // byte.
      EXPECT_EQ(SafeXML::serialise(again), out);
    } catch (const SafeXML::Failure&) {}
  }
  // Keeps the test from passing emptily: if nearly every mutation were refused, the round trip
  // would hardly be exercised.
  EXPECT_GT(accepted, 200);
}

TEST(XMLRobustness, ConcurrentParsesAreIndependent) {
  std::vector<std::thread> threads;
  // Each thread writes only to its own slot, so no lock is needed, and the counts are read after
  // the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        try {
          // At the same step neighbouring threads work on different seeds.
          XMLDocument d = SafeXML::parse(bytes(seeds[(t + i) % 3]), "p.xml");
          Bytes first = SafeXML::serialise(d);
          if (SafeXML::serialise(SafeXML::parse(first, "p.xml")) != first) ++failures[static_cast<std::size_t>(t)];
          // This has to throw; reaching the next line counts as a failure.
          SafeXML::parse(bytes("<r><a></r>"), "bad.xml");
          ++failures[static_cast<std::size_t>(t)];
        } catch (const SafeXML::Failure& f) {
          if (f.kind() != SafeXML::Failure::Case::malformed) ++failures[static_cast<std::size_t>(t)];
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace xml_robustness_tests
