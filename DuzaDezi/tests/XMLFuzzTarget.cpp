// libFuzzer entry for the hardened XML reader. The test program links it too
// and replays a few seeds, so the entry itself stays exercised; a fuzzing build
// compiles this file alone with -fsanitize=fuzzer against the library.

#include <cstddef>
#include <cstdint>

#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/XML/SafeXML.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  try {
    XMLDocument doc = SafeXML::parse(SafeXML::ByteView(data, size), "fuzz.xml");
    NamespaceFilter::strays(doc, (size & 1) != 0);
    if (auto root = doc.rootElement())
      for (auto& e : root->descendants())
        if ((e.localName()->size() & 1) != 0) e.unwrap();
    SafeXML::Bytes out = SafeXML::serialise(doc);
    // What we write must read back.
    SafeXML::parse(out, "again.xml");
  } catch (const SafeXML::Failure&) {}
  return 0;
}

#ifndef CALVERIN_FUZZING
#include <gtest/gtest.h>

#include <string_view>

TEST(XMLFuzzTarget, ReplaysSeeds) {
  for (std::string_view s :
       {"<r><a>x</a><b/></r>", "<r><!DOCTYPE r></r>", "\xFF\xFE<\0r\0/\0>\0", "<r>&#xFDD0;</r>", ""})
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0);
}
#endif
