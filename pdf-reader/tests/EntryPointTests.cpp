// The named entry points for hostile input and the decryption listing.
#include <gtest/gtest.h>

#include "CorpusSupport.h"
#include "PdfBuilder.h"
#include "calverin/pdfreader/testing/DecryptAnswers.h"
#include "calverin/pdfreader/testing/FuzzTargets.h"

using namespace calverin::pdfreader;
using calverin::pdf::Bytes;
using calverin::pdf::Fuel;

namespace {
// The list takes ints so that callers can write plain literals. The cast keeps only the low eight
// bits, so values must stay within 0 to 255.
Bytes b(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}
}  // namespace

// Each target must offer at least one seed, and no seed may end in an outcome that isFinding
// flags. The checks after the loop pin the exact outcome of three first seeds.
TEST(FuzzTargets, SeedsRunCleanly) {
  for (const auto& name : FuzzTargets::names()) {
    const auto seeds = FuzzTargets::seeds(name);
    EXPECT_FALSE(seeds.empty()) << name;
    for (const auto& seed : seeds) EXPECT_FALSE(FuzzTargets::isFinding(FuzzTargets::run(name, seed))) << name;
  }
  EXPECT_EQ(FuzzTargets::run("open", FuzzTargets::seeds("open").front()), std::nullopt);
  EXPECT_EQ(FuzzTargets::run("xmp", FuzzTargets::seeds("xmp").front()), std::nullopt);
  // A refusal can still be a good run: this seed ends in a named failure, yet the loop above
  // requires that isFinding does not flag it.
  EXPECT_EQ(FuzzTargets::run("decrypt", FuzzTargets::seeds("decrypt").front()), std::string("needsPassword"));
  Fuel fuel(Fuel::unbounded);
  EXPECT_EQ(FuzzTargets::openAndRead(FuzzTargets::minimalDocument(), fuel),
            (FuzzTargets::Counts{{"outline", 0}, {"fields", 0}, {"annotations", 0}, {"contents", 0}}));
}

// Each row pins one outcome of run: nullopt when the input goes through, otherwise the name of the
// failure.
TEST(FuzzTargets, NamedOutcomes) {
  struct Case {
    const char* name;
    Bytes input;
    FuzzTargets::Outcome outcome;
  };
  // Two leading bytes are followed by 32 bytes of 7, which makes 34. The single byte 1 in the
  // table stops "early", while this longer input goes through.
  Bytes identity = b({1, 0});
  identity.resize(34, 7);
  // Target names are case-sensitive, so "Open" is unknown although "open" exists. Several rows sit
  // on either side of a boundary: "objstm" stops early on three zero bytes but accepts four.
  const std::vector<Case> cases = {
      {"Open", testpdf::bytes(testpdf::minimal()), std::string("unknownTarget")},
      {"predictor", b({12, 1, 8, 0, 0, 0}), std::string("early")},
      {"predictor", b({0x0C, 0x01, 0x08, 0x80, 0x00, 0x00, 0x00}), std::string("limit")},
      {"objstm", b({0, 0, 0, 0}), std::nullopt},
      {"objstm", b({0, 0, 0}), std::string("early")},
      {"decrypt", b({1}), std::string("early")},
      {"decrypt", identity, std::nullopt},
      {"decrypt", testpdf::bytes(std::string(1, '\0') + "<< /Filter /Other /V 1 /R 2 >>"),
       std::string("unsupportedSecurity")},
      {"open", testpdf::bytes("hello"), std::string("notPDF")},
      {"xmp", testpdf::bytes("<!DOCTYPE x><x/>"), std::string("refused")},
      {"flate", testpdf::bytes("not zlib"), std::string("failure")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FuzzTargets::run(c.name, c.input), c.outcome);
  }
  EXPECT_TRUE(FuzzTargets::seeds("Open").empty());
  // Running out of budget counts as a finding, as does an exception without a name of its own; a
  // syntax failure or a completed run does not.
  EXPECT_TRUE(FuzzTargets::isFinding(std::string("unnamed")));
  EXPECT_TRUE(FuzzTargets::isFinding(std::string("budgetExceeded")));
  EXPECT_FALSE(FuzzTargets::isFinding(std::string("syntax")));
  EXPECT_FALSE(FuzzTargets::isFinding(std::nullopt));
  // The caller's fuel is passed by pointer and takes effect. With none to spend, run returns the
  // failure's name instead of letting the exception escape.
  Fuel none(0);
  EXPECT_EQ(FuzzTargets::run("open", FuzzTargets::minimalDocument(), &none), std::string("budgetExceeded"));
  EXPECT_EQ(FuzzTargets::failureName(std::make_exception_ptr(std::runtime_error("x"))), "unnamed");
}

TEST(DecryptAnswers, PlainAndEncryptedListings) {
  testpdf::Builder plain;
  // The array holds (b) before (a), but the listing is expected as 61, 62, so strings come back in
  // sorted order as hex. The reference to object 9, which is never placed, adds no entry.
  plain.object(1, "<< /Type /Catalog /Pages 2 0 R /S [(b) (a)] /R 9 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  plain.stream(4, "<< /T (x) >>", "abc");
  auto bytes = std::make_shared<const Bytes>(testpdf::bytes(plain.xref("<< /Size 5 /Root 1 0 R >>")));
  Fuel fuel(Fuel::unbounded);
  calverin::pdf::ToleranceCounter tol;
  auto reader = SourceReader::read(bytes, {}, calverin::pdf::Limits::standard(), fuel, tol);
  auto listing = DecryptAnswers::objects(*reader, Fuel(Fuel::unbounded));
  // The size is checked before the lookups because operator[] would insert an empty entry for a
  // missing key. Keys are the object and generation numbers, as in "4 0".
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing["1 0"].strings, (std::vector<std::string>{"61", "62"}));
  EXPECT_EQ(listing["4 0"].strings, (std::vector<std::string>{"78"}));
  // Stream data is compared through a digest, so three bytes of data appear here as 64 hex digits.
  EXPECT_EQ(listing["4 0"].stream,
            std::optional<std::string>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // Exhausted fuel does not abort the listing: the failure is recorded in each entry's unreadable
  // field.
  for (const auto& [key, entry] : DecryptAnswers::objects(*reader, Fuel(0))) {
    EXPECT_EQ(entry.unreadable, std::optional<std::string>("budgetExceeded")) << key;
  }

  // An RC4 file from qpdf: strings are listed decrypted.
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "/pdfread2-plain.pdf", out = dir + "/pdfread2-rc4.pdf";
  {
    testpdf::Builder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Note (hidden text) >>");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before qpdf reads it.
    std::ofstream(in, std::ios::binary) << b.xref("<< /Size 4 /Root 1 0 R >>");
  }
  // A 128-bit key with AES switched off selects RC4, which qpdf writes only when weak crypto is
  // allowed. The assertion is fatal because the rest of the test reads the output file.
  ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- " + in + " " + out).c_str()),
            0);
  auto encrypted = corpus::readFile(out);
  // The length of 4 leaves out the literal's terminating zero, which would otherwise become part
  // of the password.
  std::vector<calverin::pdf::SecureBytes> passwords{
      calverin::pdf::secureCopy(calverin::pdf::ByteSpan(reinterpret_cast<const std::uint8_t*>("user"), 4))};
  Fuel f2(Fuel::unbounded);
  auto rc4 = SourceReader::read(encrypted, passwords, calverin::pdf::Limits::standard(), f2, tol);
  // The text is searched for across all entries because qpdf may renumber objects when it rewrites
  // a file.
  bool found = false;
  for (const auto& [key, entry] : DecryptAnswers::objects(*rc4, Fuel(Fuel::unbounded))) {
    for (const auto& s : entry.strings) found = found || s == DecryptAnswers::hex(testpdf::bytes("hidden text"));
  }
  EXPECT_TRUE(found);
}
