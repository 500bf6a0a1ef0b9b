/*
 * Feeds made-up pages to the structured detector and checks which pieces of personal data it
 * reports, with what text, detector ID, confidence and bounds. Strings become a page through
 * lines(), or placed blocks through reading(); run() hands that page to the shared detector with a
 * blank image, and texts() or of() picks one category out of the results. Number rules with a
 * static check, such as cards and IBANs, are also called directly without a page. Most cases sit
 * in tables that put near misses beside real values, so a changed rule fails on the row it breaks.
 * The two randomised tests use fixed seeds and compare a fast path with the plain rule or the
 * general path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

namespace structured_pii_detector_tests {

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

// One const detector serves the page tests; what varies between them, the page and the
// configuration, goes in with the call.
const StructuredPIIDetector detector;

// Starts from the default configuration and replaces only the tiers. Both are on unless a test
// passes its own set, as the long-number test does with the fuzzy tier alone.
EngineConfiguration config(std::set<DetectionTier> tiers = {DetectionTier::deterministic, DetectionTier::fuzzy}) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.enabledTiers = std::move(tiers);
  return c;
}

// The image is a blank 1 by 1 page, so whatever comes back was found from the text and boxes of
// the reading, not from pixels.
std::vector<DetectionResult> run(const OCRResult& ocr, const EngineConfiguration& c = config()) {
  return detector.detect(PageImage::blank(1, 1), &ocr, c);
}

// Pages made this way count as read by recognition. A test about a document's own text has to
// build the page with lines() and clear recognised itself, as IBAN.FoundOnPage does.
std::vector<DetectionResult> run(const std::vector<std::string>& texts) { return run(lines(texts)); }

// Keeps the detector's order and its duplicates, since several tests count repeated finds. A
// result without text still gives an entry, an empty string, so size() is the true number of
// results of the category.
std::vector<std::string> texts(const std::vector<DetectionResult>& results, PIICategory category) {
  std::vector<std::string> out;
  for (const auto& r : results)
    if (r.category() == category) out.push_back(r.matchedText().value_or(""));
  return out;
}

// The same filter as texts(), for tests that also need the ID, confidence, tier or bounds.
std::vector<DetectionResult> of(const std::vector<DetectionResult>& results, PIICategory category) {
  std::vector<DetectionResult> out;
  for (const auto& r : results)
    if (r.category() == category) out.push_back(r);
  return out;
}

// Appends the Luhn check digit to a digit string.
std::string withLuhn(const std::string& body) {
  // Works from the right. The last digit of the body is doubled first, because the check digit
  // will stand to its right. For 411111111111111 the eight doubled digits give 8 + 7 * 2 = 22 and
  // the other seven give 7, so the sum is 29 and the check digit 1.
  int sum = 0;
  bool dbl = true;
  for (size_t i = body.size(); i-- > 0;) {
    int d = body[i] - '0';
    if (dbl) {
      d *= 2;
      // Taking 9 off a two-digit product equals adding its digits: 7 doubled is 14, which counts
      // as 5.
      if (d > 9) d -= 9;
    }
    sum += d;
    dbl = !dbl;
  }
  // The outer remainder matters when the sum is already a multiple of ten: 10 - 0 would append
  // "10" instead of "0".
  return body + std::to_string((10 - sum % 10) % 10);
}

// Cuts the digits into pieces of the given sizes, so {4, 4, 4, 4} turns sixteen digits into "4111
// 1111 1111 1111". The sizes should add up to the number of digits: digits left over are dropped
// silently, and a start beyond the end makes substr throw.
std::string groups(const std::string& digits, const std::vector<size_t>& sizes, const std::string& sep = " ") {
  std::string out;
  size_t p = 0;
  for (size_t s : sizes) {
    if (!out.empty()) out += sep;
    out += digits.substr(p, s);
    p += s;
  }
  return out;
}

// ---------------------------------------------------------------- cards and IBANs

TEST(Cards, ValidatorTable) {
  struct Case {
    std::string number;
    bool card;
  };
  const std::string visa = withLuhn("411111111111111");
  // One changed digit is enough to break the Luhn sum. The choice between '1' and '2' makes sure
  // the digit really changes, whatever stood there.
  std::string corrupted = visa;
  corrupted[5] = corrupted[5] == '1' ? '2' : '1';
  // Numbers built by withLuhn() carry a right check digit, so where such a row expects false, the
  // prefix or the length is what refuses it. Only the corrupted row fails on the sum.
  const Case cases[] = {
      {groups(visa, {4, 4, 4, 4}), true},
      {groups(corrupted, {4, 4, 4, 4}), false},
      {withLuhn("700000000000123"), false},  // 7 belongs to no network
      {withLuhn("222100000000123"), true},
      {withLuhn("272000000000123"), true},
      {withLuhn("860000000000123"), true},
      {withLuhn("979200000000123"), true},
      {withLuhn("986000000000123"), true},
      {withLuhn("2205000000000012"), false},  // 17 digits on a 16-only prefix
      {withLuhn("10000000000012"), true},     // 15 digits beginning 1
      {withLuhn("100000000000012"), false},   // 16 digits beginning 10
      {"30569309025904", true},               // 14 digits beginning 3
      {"5555-5555-5555-4444", true},
      {withLuhn("41111111111"), false},  // 12 digits are too few
      {withLuhn("411111111111"), true},  // 13 are enough
  };
  for (const auto& c : cases)
    EXPECT_EQ(StructuredPIIDetector::isCardNumber(icu::UnicodeString::fromUTF8(c.number)), c.card) << c.number;
}

// Groupings are judged apart from the digits. Eight pairs come to 23 characters and fail, as two
// is no multiple of four; 4-6-9 passes and 5-5-9 does not, also with double spaces between. The
// last text has odd groups but only 16 characters, too short for the rule to apply.
TEST(Cards, Grouping) {
  const std::string d16 = withLuhn("411111111111111");
  EXPECT_FALSE(
      StructuredPIIDetector::isCardGrouping(icu::UnicodeString::fromUTF8(groups(d16, {2, 2, 2, 2, 2, 2, 2, 2}))));
  const std::string d19 = withLuhn("411111111111111111");
  EXPECT_TRUE(StructuredPIIDetector::isCardGrouping(icu::UnicodeString::fromUTF8(groups(d19, {4, 6, 9}, "  "))));
  EXPECT_FALSE(StructuredPIIDetector::isCardGrouping(icu::UnicodeString::fromUTF8(groups(d19, {5, 5, 9}, "  "))));
  EXPECT_TRUE(StructuredPIIDetector::isCardGrouping(icu::UnicodeString::fromUTF8("1 23 456 7890123")));
}

// Plain ASCII texts are grouped without collecting the lengths: the answer is that of the rule
// over the collected lengths (every group but the last a multiple of four, or exactly 4 then 6).
TEST(Cards, GroupingOfPlainTextsFollowsTheRule) {
  // A slow, plain statement of the rule, used as the reference for the detector's answer. Keep it
  // independent of the detector's code, or both could be wrong together.
  auto rule = [](const std::string& t) {
    // Short texts pass whatever their groups are. Twenty is the first length that is looked at,
    // which is why several of the fixed texts below are exactly 20 characters long.
    if (t.size() < 20) return true;
    std::vector<int> lengths;
    int run = 0;
    for (char c : t) {
      if (c != ' ' && c != '-') {
        ++run;
        continue;
      }
      // Separators in a row must not add a group of length zero. "1234  123456 1" would otherwise
      // give {4, 0, 6} and no longer equal the exact 4-6 form.
      if (run > 0) lengths.push_back(run);
      run = 0;
    }
    if (run > 0) lengths.push_back(run);
    // The last group may have any length, so it is dropped before the test. A single block of 20
    // digits, or a text of separators only, leaves an empty list, and all_of over nothing is true.
    if (!lengths.empty()) lengths.pop_back();
    return std::all_of(lengths.begin(), lengths.end(), [](int l) { return l % 4 == 0; }) ||
           lengths == std::vector<int>{4, 6};
  };
  // The fixed seed gives the same texts on each run, so a failure can be repeated. Using the raw
  // generator with % also avoids the library's distributions, whose output differs between
  // standard libraries.
  std::mt19937 rng(20261214);
  // Spaces and dashes are repeated to make separators 5 of the 15 characters, so groups stay
  // short. The size used below leaves out the closing null character.
  const char alphabet[] = "0123456789 -  -";
  std::vector<std::string> texts = {"1234 123456 123456789",   "1234 123456 12345 1",  "1234-5678-9012-3456-",
                                    " 1234  5678 9012 3456 7", "12345678901234567890", "-  -  -  -  -  -  -  "};
  for (int i = 0; i < 4000; ++i) {
    std::string t;
    // Lengths run from 0 to 39, which covers both sides of the 20-character limit.
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    texts.push_back(t);
  }
  for (int i = 0; i < 400; ++i) {  // groups of four and six with a random tail
    std::string t;
    // Two to five leading groups, about a third of them of six digits. Purely random texts would
    // seldom hit the accepted forms, so these are built to come close to them.
    for (int g = 0, n = 2 + static_cast<int>(rng() % 4); g < n; ++g) {
      const int len = rng() % 3 == 0 ? 6 : 4;
      for (int k = 0; k < len; ++k) t.push_back(static_cast<char>('0' + rng() % 10));
      t += rng() % 2 ? " " : "-";
    }
    // The tail has 0 to 8 digits. With none, the text ends in a separator and the last full group
    // becomes the one that may have any length.
    for (int k = 0, len = static_cast<int>(rng() % 9); k < len; ++k) t.push_back(static_cast<char>('0' + rng() % 10));
    texts.push_back(t);
  }
  for (const auto& t : texts)
    EXPECT_EQ(StructuredPIIDetector::isCardGrouping(icu::UnicodeString::fromUTF8(t)), rule(t)) << "'" << t << "'";
}

TEST(Cards, FoundOnPageWithExpiryNearby) {
  const std::string visa = groups(withLuhn("411111111111111"), {4, 4, 4, 4});
  // A date such as 09/27 is too common to report by itself; it counts as an expiry only with a
  // card close by. The three parts of this test are a card beside it, no card at all, and a card
  // too far away.
  auto results = run({"Card " + visa + " exp 09/27"});
  auto cards = of(results, PIICategory::creditCard);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(*cards[0].matchedText(), visa);
  EXPECT_EQ(cards[0].detectorID(), "StructuredPIIDetector.credit_card");
  EXPECT_FLOAT_EQ(cards[0].confidence(), 1.0f);
  EXPECT_EQ(texts(results, PIICategory::cardExpiry), std::vector<std::string>{"09/27"});
  // No card on the page: no expiry.
  EXPECT_TRUE(texts(run({"valid thru 09/27"}), PIICategory::cardExpiry).empty());
  // Far from every card: no expiry.
  std::vector<std::string> page(30, "filler");
  page[0] = visa;
  page[29] = "09/27";
  EXPECT_TRUE(texts(run(page), PIICategory::cardExpiry).empty());
  // Each of these stands right beside a valid card, so only its own form can turn it down: a month
  // of one digit, a month 13, and a month and year that are part of a longer date.
  for (const char* notExpiry : {"1/27", "13/27", "09/27/2024", "2024-09/27"})
    EXPECT_TRUE(texts(run({visa + " " + notExpiry}), PIICategory::cardExpiry).empty()) << notExpiry;
}

// The "12" in front makes a run of 18 digits, which as a whole is not this card. The test asks
// only that the card is among the finds and leaves open whether other stretches of the run are
// reported.
TEST(Cards, ValidNumberInsideLongerRunIsFound) {
  const std::string visa = groups(withLuhn("411111111111111"), {4, 4, 4, 4});
  auto found = texts(run({"ref 12 " + visa}), PIICategory::creditCard);
  EXPECT_NE(std::find(found.begin(), found.end(), visa), found.end());
}

TEST(IBAN, ValidatorTable) {
  // Spaces and letter case do not matter to the check: the last account is the first one again, in
  // small letters and unspaced.
  const char* valid[] = {"GB82 WEST 1234 5698 7654 32",       "NL91ABNA0417164300",  "DE89 3704 0044 0532 0130 00",
                         "FR14 2004 1010 0505 0001 3M02 606", "BE68 5390 0754 7034", "gb82west12345698765432"};
  for (const char* v : valid) EXPECT_TRUE(StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(v))) << v;
  // The first has its last two digits swapped and the second its last digit changed, the slips
  // that check digits exist to catch. The empty string must be refused without trouble.
  const char* invalid[] = {"GB82 WEST 1234 5698 7654 23", "NL91ABNA0417164301", "AB12CDEF345678", ""};
  for (const char* v : invalid) EXPECT_FALSE(StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(v))) << v;
}

// Plain ASCII accounts are checked on a short path; a no-break space (never kept) sends the same
// characters down the general path, which must agree.
TEST(IBAN, PlainCheckAgreesWithTheGeneralOne) {
  std::vector<std::string> texts = {"NL91 ABNA 0417 1643 00",
                                    "DE47 4908 6067 8067 1365 80",
                                    "be02 0240 8476 4540",
                                    "GB82 WEST 1234 5698 7654 32",
                                    "NL91ABNA0417164300",
                                    "NL91 ABNA 0417 1643 01",
                                    "MT84 MALT 0110 0001 2345 MTLC AST0 01S",
                                    "AB12",
                                    ""};
  std::mt19937 rng(20261214);
  const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz  -./";
  for (int i = 0; i < 3000; ++i) {
    // Only the first seven entries are drawn, the full-length accounts; "AB12" and the empty
    // string are too short to be worth altering. Texts are appended at the end, so these seven
    // keep their places while the vector grows.
    std::string t = texts[rng() % 7];
    // Zero to three random edits, each replacing or inserting one character. About a quarter of
    // the texts stay unaltered, which keeps valid accounts in the mix beside the near misses.
    for (int k = 0, n = static_cast<int>(rng() % 4); k < n && !t.empty(); ++k) {
      const size_t at = rng() % t.size();
      if (rng() % 2)
        t[at] = alphabet[rng() % (sizeof alphabet - 1)];
      else
        t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
    }
    texts.push_back(t);
  }
  size_t valid = 0;
  for (const auto& t : texts) {
    const bool plain = StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(t));
    EXPECT_EQ(plain, StructuredPIIDetector::ibanCheck(icu::UnicodeString::fromUTF8(t + "\u00a0"))) << t;
    valid += plain;
  }
  // Without this the comparison would also hold if both paths refused everything.
  EXPECT_GT(valid, 100u);
}

TEST(IBAN, FoundOnPage) {
  // In a document's own text the check digits turn down the swapped number.
  OCRResult text = lines({"IBAN: GB82 WEST 1234 5698 7654 32 (sterling)", "swapped GB82 WEST 1234 5698 7654 23"});
  text.recognised = false;
  auto ibans = of(run(text), PIICategory::iban);
  ASSERT_EQ(ibans.size(), 1u);
  EXPECT_EQ(*ibans[0].matchedText(), "GB82 WEST 1234 5698 7654 32");
  EXPECT_EQ(ibans[0].detectorID(), "StructuredPIIDetector.iban");
  // Read by recognition, it may be a misread account: found, as one whose check digits fail.
  ibans = of(run({"IBAN: GB82 WEST 1234 5698 7654 32 (sterling)", "swapped GB82 WEST 1234 5698 7654 23"}),
             PIICategory::iban);
  // The checks by index below need the results in page order, the valid account first and the
  // doubtful one second.
  ASSERT_EQ(ibans.size(), 2u);
  EXPECT_EQ(ibans[0].detectorID(), "StructuredPIIDetector.iban");
  EXPECT_EQ(*ibans[1].matchedText(), "GB82 WEST 1234 5698 7654 23");
  EXPECT_EQ(ibans[1].detectorID(), "StructuredPIIDetector.iban.unchecked");
  EXPECT_LT(ibans[1].confidence(), ibans[0].confidence());
}

// ---------------------------------------------------------------- e-mail

TEST(Email, Forms) {
  // The comma after the address is sentence punctuation and must stay out of the matched text.
  auto results = run({"Write to jan.jansen@example.org, please."});
  auto mails = of(results, PIICategory::emailAddress);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(*mails[0].matchedText(), "jan.jansen@example.org");
  EXPECT_EQ(mails[0].detectorID(), "StructuredPIIDetector.email_address");
  EXPECT_FLOAT_EQ(mails[0].confidence(), 1.0f);

  auto intl = of(run({"j\u00f3zef@przyk\u0142ad.pl"}), PIICategory::emailAddress);
  ASSERT_EQ(intl.size(), 1u);
  EXPECT_EQ(*intl[0].matchedText(), "j\u00f3zef@przyk\u0142ad.pl");
  // A one-letter ending is no domain. Of the two lines with spaces round the "@", the plain ASCII
  // one gives nothing and the one with an accented letter in its name gives one find; both answers
  // are pinned here.
  EXPECT_TRUE(texts(run({"x a@b.c y"}), PIICategory::emailAddress).empty());
  EXPECT_TRUE(texts(run({"jan @ example.org"}), PIICategory::emailAddress).empty());
  EXPECT_EQ(texts(run({"j\u00f3zef @ example.pl"}), PIICategory::emailAddress).size(), 1u);
}

TEST(Email, NamesOfAlgorithmsAndUnitsAreNoAddresses) {
  struct Case {
    const char* line;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"HostKeyAlgorithms sk-ssh-ed25519-cert-v01@openssh.com,rsa-sha2-512", {}},
      {"MACs hmac-sha2-256-etm@openssh.com,umac-64@openssh.com", {}},
      {"KexAlgorithms curve25519-sha256@libssh.org", {}},
      {"Ciphers aes256-gcm@openssh.com chacha20-poly1305@openssh.com", {}},
      {"the fsync@openssh.com and lsetstat@openssh.com extensions", {}},
      {"systemctl start modprobe@loop.service now", {}},
      {"Wants=systemd-growfs@Einh\u00e4ngepunkt.service", {}},
      {"journald@NAMENSRAUM.conf and Ursprungsname@Endung.journal", {}},
      // Real mailboxes, also at those domains and with unit-like words in them.
      {"Report bugs to openssh-unix-dev@mindrot.org", {"openssh-unix-dev@mindrot.org"}},
      {"written by djm@openssh.com", {"djm@openssh.com"}},
      {"mail ssh-team@example.com", {"ssh-team@example.com"}},
      {"mail service@example.com or jan@service.example.org", {"service@example.com", "jan@service.example.org"}},
      {"orders@shop.target and j\u00f3zef@przyk\u0142ad.services",
       {"orders@shop.target", "j\u00f3zef@przyk\u0142ad.services"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(run({c.line}), PIICategory::emailAddress), c.found) << c.line;
}

TEST(Email, LastDigitsReadApartStayInTheAddress) {
  struct Case {
    const char* line;
    const char* expected;
  };
  for (const Case& c : {Case{"Contact: alice.smith1 1@example.com, telephone", "alice.smith1 1@example.com"},
                        Case{"Contact: alice.smithi 5@example.com", "alice.smithi 5@example.com"},
                        Case{"Contact: alice.smithi I@example.com", "alice.smithi I@example.com"},
                        Case{"Contact: alice.smith1 O0O@example.com", "alice.smith1 O0O@example.com"},
                        Case{"Contact: alice.smith bob2@example.com", "bob2@example.com"},
                        Case{"Contact: alice.smith bob@example.com", "bob@example.com"},
                        Case{"Contact: alice.smith11@example.com", "alice.smith11@example.com"},
                        Case{"write to jan@example.org", "jan@example.org"},
                        Case{"phone 020 7946 0011 bob@example.org", "bob@example.org"}}) {
    SCOPED_TRACE(c.line);
    auto mails = of(run({c.line}), PIICategory::emailAddress);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(*mails[0].matchedText(), c.expected);
  }
}

TEST(Email, SplitAcrossBlocksOfOneLine) {
  // The first block ends at 0.1 + 0.3 = 0.4, just where the second begins, so the two are one word
  // cut in half. The joined text has no space, and the ID suffix tells that no single block holds
  // it.
  auto ocr = reading({block("mail jan.jansen@exam", {0.1, 0.1, 0.3, 0.03}), block("ple.org", {0.4, 0.1, 0.2, 0.03})});
  auto mails = of(run(ocr), PIICategory::emailAddress);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(*mails[0].matchedText(), "jan.jansen@example.org");
  EXPECT_EQ(mails[0].detectorID(), "StructuredPIIDetector.email_address.crossBlock");
}

TEST(Email, NotJoinedAcrossTheGutterOfTwoColumns) {
  // The left column's line ends in a word with "@", the right one's starts with a domain-like
  // word: two columns, no address, and no box over the other column's line.
  auto ocr = reading({block("schrijf naar info@", {0.05, 0.1, 0.38, 0.03}),
                      block("tuinclub.nl staat op de site", {0.55, 0.1, 0.40, 0.03})});
  // An address found inside one block would be acceptable, so the count is left open. The width
  // limit catches a box across both columns, which would run from 0.05 to 0.95.
  for (const auto& mail : of(run(ocr), PIICategory::emailAddress)) {
    EXPECT_NE(mail.detectorID(), "StructuredPIIDetector.email_address.crossBlock");
    EXPECT_LT(mail.bounds().width, 0.45) << *mail.matchedText();
  }
}

TEST(Email, BothPartsOfAnAddressBrokenOverTwoLines) {
  struct Case {
    std::vector<std::string> page;
    std::vector<std::string> expected;
  };
  // Each part is reported as its own result, so that both lines are covered. A U+2010 hyphen at
  // the line's end comes back as a plain "-". The third page gives three results, because the
  // upper part is found both with its hyphen and, as an address in its own right, without it.
  const std::vector<Case> cases = {
      {{"von Mario Bl\u00e4ttermann <mario.blaetter\u2010", "mann@gmail.com> erstellt."},
       {"mann@gmail.com", "mario.blaetter-"}},
      {{"et Jean-Pierre Giraud <jean-", "   pierregiraud@neuf.fr>"}, {"jean-", "pierregiraud@neuf.fr"}},
      {{"Simon Paillard <simon.paillard@resel.enst-", "bretagne.fr>, Denis Barbier"},
       {"bretagne.fr", "simon.paillard@resel.enst", "simon.paillard@resel.enst-"}},
      // No address below, or not at the start of the line, or the next block on the same line.
      {{"ein Wort mit Trenn-", "strich und keine Adresse"}, {}},
      {{"the list of the main-", "tainers is list@example.org"}, {"list@example.org"}},
      {{"write to jan-", "jansen"}, {}},
      {{"-- ", "jan@example.org"}, {"jan@example.org"}},
      {{"------------", "jan@example.org"}, {"jan@example.org"}},
  };
  for (const Case& c : cases) {
    auto found = texts(run(c.page), PIICategory::emailAddress);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected) << c.page[0];
  }
  auto sameLine =
      reading({block("mail jan-", {0.1, 0.1, 0.3, 0.03}), block("jansen@example.org", {0.4, 0.1, 0.4, 0.03})});
  // Both blocks have the same height on the page, so the hyphen ends no line and "jan-" must not
  // come out as a part of its own. What else is found is left open.
  for (const auto& r : of(run(sameLine), PIICategory::emailAddress)) EXPECT_NE(*r.matchedText(), "jan-");
}

TEST(Email, AlternativeReading) {
  // The main reading has "rn" for "m" and a comma for the dot; only the alternative holds the
  // address. Such a find gets 0.95 instead of 1.0 and an ID suffix, so it can be told from a
  // direct one.
  auto ocr = reading({block("jan.jansen@exarnple,org", {0.1, 0.1, 0.5, 0.03}, {"jan.jansen@example.org"})});
  auto mails = of(run(ocr), PIICategory::emailAddress);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_FLOAT_EQ(mails[0].confidence(), 0.95f);
  EXPECT_EQ(mails[0].detectorID(), "StructuredPIIDetector.email_address.altCandidate");
}

// ---------------------------------------------------------------- phones

size_t phoneCount(const std::vector<std::string>& page, const std::string& value) {
  // Counts results whose text equals the value exactly. The same number can be reported more than
  // once, so the tests below pin how often, and finds with other text do not disturb the count.
  auto found = texts(run(page), PIICategory::phoneNumber);
  return static_cast<size_t>(std::count(found.begin(), found.end(), value));
}

TEST(Phones, FormatsFromTheTable) {
  EXPECT_EQ(phoneCount({"+44 20 7946 0958"}, "+44 20 7946 0958"), 1u);
  EXPECT_EQ(phoneCount({"+442079460958"}, "+442079460958"), 2u);
  // An area code in parentheses is taken with both of them, never with the closing one alone.
  EXPECT_EQ(phoneCount({"(212) 555-0147"}, "(212) 555-0147"), 1u);
  EXPECT_EQ(phoneCount({"(212) 555-0147"}, "212) 555-0147"), 0u);
  EXPECT_EQ(phoneCount({"Call: (212) 555-0147."}, "(212) 555-0147"), 1u);
  // With one digit too many at the end, neither the whole number nor its tail without the opening
  // parenthesis may be reported.
  EXPECT_EQ(phoneCount({"(212) 555-01470"}, "(212) 555-0147"), 0u);
  EXPECT_EQ(phoneCount({"(212) 555-01470"}, "212) 555-0147"), 0u);
  EXPECT_EQ(phoneCount({"07700 900123"}, "07700 900123"), 1u);
  EXPECT_EQ(phoneCount({"020 7946 0958"}, "020 7946 0958"), 1u);
  EXPECT_EQ(phoneCount({"0612345678"}, "0612345678"), 4u);
  // The label "tel" adds one find to the four that the bare number gives.
  EXPECT_EQ(phoneCount({"tel 0612345678"}, "0612345678"), 5u);
  // Five pairs of digits could be anything, so without a label they are ignored; with "Phone:" in
  // front the same digits count.
  EXPECT_TRUE(texts(run({"12 34 56 78 90"}), PIICategory::phoneNumber).empty());
  EXPECT_EQ(phoneCount({"Phone: 12 34 56 78 90"}, "12 34 56 78 90"), 1u);
  // Of 16 digits after a label only the first 12 are taken, cut at a group's end.
  EXPECT_EQ(phoneCount({"Phone 1234 5678 9012 3456"}, "1234 5678 9012"), 1u);
}

TEST(Phones, LimitsOfProgramsRoundNumbersAndTimesAreNoPhoneNumbers) {
  // Values such as 4294967295 (2^32 - 1) and 2147483647 (2^31 - 1) turn up in technical text with
  // the length of a phone number. They are refused even after the word "phone", and so are seconds
  // written after an "@".
  for (const char* line :
       {"im Bereich 1\u20264294967295", "range 1-4294967294", "up to 2147483647 bytes", "\u03bcs: 300000000",
        "phone 4294967295", "9223372036854775807", "UNIX seconds: @15583032000", "date -d @1558303200"})
    EXPECT_TRUE(texts(run({line}), PIICategory::phoneNumber).empty()) << line;
  // Numbers a digit or two away from them are numbers people have.
  EXPECT_EQ(phoneCount({"call 4294967291"}, "4294967291"), 1u);
  EXPECT_EQ(phoneCount({"call 300000001"}, "300000001"), 1u);
  // Grouping shows that a person wrote it as a phone number, so the digits of 4294967295 count
  // once they are spaced.
  EXPECT_EQ(phoneCount({"Phone: 429 496 7295"}, "429 496 7295"), 2u);
  EXPECT_EQ(phoneCount({"0612345678"}, "0612345678"), 4u);
  EXPECT_EQ(phoneCount({"call 15583032000"}, "15583032000"), 1u);
  // The "@" of an address earlier on the line must not be taken for the sign before a time in
  // seconds.
  EXPECT_EQ(phoneCount({"jan@example.org 0612345678"}, "0612345678"), 4u);
}

TEST(Phones, LabelInNeighbouringBlocks) {
  // The number alone would be ignored, as shown above, so a find here proves that the label was
  // taken from the other block.
  auto sameLine = reading({block("Telefon", {0.1, 0.1, 0.1, 0.03}), block("12 34 56 78 90", {0.3, 0.1, 0.2, 0.03})});
  EXPECT_EQ(texts(run(sameLine), PIICategory::phoneNumber).size(), 1u);
  // Another block stands between label and number, and the gap is 0.18 - 0.13 = 0.05, about 1.67
  // block heights.
  auto twoBefore = reading({block("Telefon", {0.1, 0.1, 0.1, 0.03}), block("other", {0.1, 0.14, 0.1, 0.03}),
                            block("12 34 56 78 90", {0.1, 0.18, 0.2, 0.03})});
  EXPECT_TRUE(texts(run(twoBefore), PIICategory::phoneNumber).empty());
  // Label 1.4 block heights above counts, 1.6 does not.
  auto near =
      reading({block("Telefon", {0.1, 0.1, 0.1, 0.03}), block("12 34 56 78 90", {0.1, 0.13 + 0.042, 0.2, 0.03})});
  EXPECT_EQ(texts(run(near), PIICategory::phoneNumber).size(), 1u);
  // 0.13 is the label's lower edge, so the added term is the gap itself: 0.048 / 0.03 = 1.6
  // heights.
  auto far =
      reading({block("Telefon", {0.1, 0.1, 0.1, 0.03}), block("12 34 56 78 90", {0.1, 0.13 + 0.048, 0.2, 0.03})});
  EXPECT_TRUE(texts(run(far), PIICategory::phoneNumber).empty());
}

TEST(Phones, AlternativeReading) {
  // The letter O stands for zero in the main reading. Several results may come from the
  // alternative, so the test only needs one and looks at the first.
  auto ocr = reading({block("O7700 9OO123", {0.1, 0.1, 0.3, 0.03}, {"07700 900123"})});
  auto phones = of(run(ocr), PIICategory::phoneNumber);
  ASSERT_FALSE(phones.empty());
  EXPECT_FLOAT_EQ(phones[0].confidence(), 0.95f);
  EXPECT_EQ(phones[0].detectorID(), "StructuredPIIDetector.phone_number.altCandidate");
}

// ---------------------------------------------------------------- network

TEST(Network, Addresses) {
  struct Case {
    std::string text;
    PIICategory category;
    size_t count;
  };
  // A row counts one category only, so a text may need two: 01:23:45:67:89:ab is reported both as
  // a MAC and as an IPv6 address, and ff:ff:ff:ff:ff:ff only as the latter. Loopback, all-zero and
  // out-of-range values give nothing, and a fully written IPv6 address can be found twice.
  const Case cases[] = {
      {"192.168.1.20", PIICategory::ipv4Address, 1},
      {"127.0.0.1", PIICategory::ipv4Address, 0},
      {"0.0.0.0", PIICategory::ipv4Address, 0},
      {"256.1.1.1", PIICategory::ipv4Address, 0},
      {"1.2.3.4", PIICategory::ipv4Address, 1},
      {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", PIICategory::ipv6Address, 2},
      {"fe80:0000:0000:0000:0202:b3ff:fe1e:8329", PIICategory::ipv6Address, 1},
      {"2001:db8::1", PIICategory::ipv6Address, 1},
      {"::1", PIICategory::ipv6Address, 0},
      {"10:30:45", PIICategory::ipv6Address, 0},
      // Option syntax, where "::" touches a letter or stands with no digit.
      {"Acquire::https::Proxy", PIICategory::ipv6Address, 0},
      {"DPkg::Pre-Install-Pkgs", PIICategory::ipv6Address, 0},
      {"Debug::pkgDPkgProgressReporting", PIICategory::ipv6Address, 0},
      {"Rule2::_name", PIICategory::ipv6Address, 0},
      {"Acquire::http::Proxy 2001:db8::1", PIICategory::ipv6Address, 1},
      {"fe80::94aa:3aff:fe7b:d4b9", PIICategory::ipv6Address, 1},
      {"via fe80::5054:ff:fe70:67bc.", PIICategory::ipv6Address, 1},
      {"(2001:db8::cafe)", PIICategory::ipv6Address, 1},
      {"01:23:45:67:89:ab", PIICategory::macAddress, 1},
      {"01:23:45:67:89:ab", PIICategory::ipv6Address, 1},
      {"ff:ff:ff:ff:ff:ff", PIICategory::macAddress, 0},
      {"ff:ff:ff:ff:ff:ff", PIICategory::ipv6Address, 1},
      {"0000.0000.0000", PIICategory::macAddress, 0},
      {"ffff.ffff.ffff", PIICategory::macAddress, 0},
      {"0123.4567.89ab", PIICategory::macAddress, 1},
      {"00:1A-2B:3C-4D:5E", PIICategory::macAddress, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(run({c.text}), c.category).size(), c.count) << c.text;
  auto ip = of(run({"host 192.168.1.20"}), PIICategory::ipv4Address);
  ASSERT_EQ(ip.size(), 1u);
  EXPECT_EQ(ip[0].detectorID(), "StructuredPIIDetector.ipv4_address");
}

TEST(Network, NetmasksAreNoAddresses) {
  struct Case {
    std::string text;
    size_t count;
  };
  const Case cases[] = {
      {"netmask 255.255.255.0", 0},
      {"Netzmaske 255.0.0.0", 0},
      {"mask 255.255.255.252", 0},
      {"broadcast 255.255.255.255", 0},
      {"reject 240.0.0.0/4", 0},
      {"255.255.240.0", 0},
      // Hosts and networks, also beside a mask, and addresses that only look alike.
      {"inet 192.168.1.20 netmask 255.255.255.0", 1},
      {"network 10.0.0.0/8", 1},
      {"gateway 255.255.255.1", 1},
      {"route 241.0.0.0", 1},
      {"multicast 224.0.0.0", 1},
      {"1.2.3.4", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(run({c.text}), PIICategory::ipv4Address).size(), c.count) << c.text;
}

// ---------------------------------------------------------------- government identifiers

TEST(GovernmentIDs, Table) {
  struct Case {
    std::string text;
    PIICategory category;
    size_t count;
  };
  // The refusals show the rules: capitals only for niNumber, separators required for ssn, and no
  // ssn with 000 or 666 in front, 00 in the middle or 0000 at the end. A number starting with 9
  // moves to itin, depending on its middle pair. UTRs and sort codes need their label, and "bank"
  // is not one.
  const Case cases[] = {
      {"AB 12 34 56 C", PIICategory::niNumber, 1},
      {"ab 12 34 56 c", PIICategory::niNumber, 0},
      {"DA123456A", PIICategory::niNumber, 0},
      {"123-45-6789", PIICategory::ssn, 1},
      {"123 45 6789", PIICategory::ssn, 1},
      {"123456789", PIICategory::ssn, 0},
      {"000-12-3456", PIICategory::ssn, 0},
      {"666-12-3456", PIICategory::ssn, 0},
      {"123-00-4567", PIICategory::ssn, 0},
      {"123-45-0000", PIICategory::ssn, 0},
      {"912-70-1234", PIICategory::itin, 1},
      {"912-70-1234", PIICategory::ssn, 0},
      {"912-93-1234", PIICategory::itin, 0},
      {"UTR 1234567890", PIICategory::gbUTR, 1},
      {"UTR 12345 67890", PIICategory::gbUTR, 1},
      {"1234567890", PIICategory::gbUTR, 0},
      {"sort code 12-34-56", PIICategory::sortCode, 1},
      {"12-34-56", PIICategory::sortCode, 0},
      {"bank 12 34 56", PIICategory::sortCode, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(run({c.text}), c.category).size(), c.count) << c.text;
  auto ni = of(run({"AB 12 34 56 C"}), PIICategory::niNumber);
  ASSERT_EQ(ni.size(), 1u);
  EXPECT_EQ(ni[0].detectorID(), "StructuredPIIDetector.ni_number");
  // Second alternative reading: 0.95, and block bounds when its length differs.
  auto alt = reading({block("A8 I2 34 56 C", {0.1, 0.1, 0.3, 0.03}, {"A8 12 34 56 C", "AB 12 34 56 C extra"})});
  auto found = of(run(alt), PIICategory::niNumber);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].detectorID(), "StructuredPIIDetector.ni_number.altCandidate");
  EXPECT_FLOAT_EQ(found[0].confidence(), 0.95f);
  EXPECT_EQ(found[0].bounds(), (Rect{0.1, 0.1, 0.3, 0.03}));
  // Without a resolver every result has its block's bounds.
  auto plain = lines({"x AB 12 34 56 C"}, false);
  EXPECT_EQ(of(run(plain), PIICategory::niNumber)[0].bounds(), plain.textBlocks[0].bounds());
}

TEST(IdentificationNumbers, FillersAndLimitsOfProgramsAreNoNumbersOfAnyone) {
  // Each line has a label word, so the value itself must be what is turned down: an all-zero UUID,
  // or the top of a 16, 24 or 32-bit range (65535, 16777215, 4294967295).
  for (const char* line : {"zero UUID (00000000-0000-0000-0000-000000000000) id", "priority number 0 to 65535",
                           "id in the range 1\u202616777215", "member no. 4294967295",
                           "root id UUID=18843936-00f9-4df0-a373-000d05a5dd44"})
    EXPECT_TRUE(texts(run({line}), PIICategory::idNumber).empty()) << line;
  // The refusal is for exact values: the neighbours 65534 and 65536 are reported, and so is the
  // first part of the UUID above when it stands alone.
  for (const char* line :
       {"member no. 65534", "member no. 65536", "ref 11111112", "ref 4294967294", "ref 18843936-00f9"})
    EXPECT_EQ(texts(run({line}), PIICategory::idNumber).size(), 1u) << line;
}

// A label is looked for in the whole words within reach of a number: the end of a word the reach of
// the search cuts ("id" of "alkaloid", 120 characters before the number) is none, nor is the start
// of one it cuts after the number ("nr" of "nrs").
TEST(IdentificationNumbers, ALabelIsAWholeWordWhereverTheSearchReaches) {
  // A two-letter label next to this filler lies exactly 120 characters from the number, 118 + 2.
  // The cut then falls between "alkalo" and "id", or between "nr" and "s". Changing the filler's
  // length would move the cut and make the test pass for the wrong reason.
  const std::string filler = [] {
    std::string s = ", ";
    for (int k = 0; k < 29; ++k) s += "and ";
    return s;  // 118 characters
  }();
  struct Case {
    std::string line;
    bool found;
  };
  // The rows pair a cut word with a real label at the same distance, so a shorter reach would fail
  // too. The fourth row shows that a cut word does not stop a true label on the other side from
  // counting.
  const std::vector<Case> cases = {
      {"base or alkaloid" + filler + "20537 was sent.", false},
      {"base or the id" + filler + "20537 was sent.", true},
      {"base or xid" + filler + "20537 was sent.", false},
      {"base or alkaloid" + filler + "20537 ref", true},
      {"20537" + filler + "nrs of the sets", false},
      {"20537" + filler + "nr of the set", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(run({c.line}), PIICategory::idNumber).size(), c.found ? 1u : 0u) << c.line;
}

TEST(IdentificationNumbers, ContextAndDates) {
  auto ref = of(run({"ref 12345678"}), PIICategory::idNumber);
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_FLOAT_EQ(ref[0].confidence(), 1.0f);
  EXPECT_EQ(ref[0].detectorID(), "StructuredPIIDetector.id_number");
  // Eight digits that form a real date are no identifier, even after "ref". 19991301 would have a
  // month 13, so it stays a number.
  EXPECT_TRUE(texts(run({"ref 19991231"}), PIICategory::idNumber).empty());
  EXPECT_EQ(texts(run({"ref 19991301"}), PIICategory::idNumber).size(), 1u);
  EXPECT_TRUE(texts(run({"total 12345678"}), PIICategory::idNumber).empty());
}

// ---------------------------------------------------------------- plates, amounts, long numbers, postcodes

TEST(Plates, UnitedKingdom) {
  for (const char* p : {"AB12 CDE", "AB12CDE", "A123 BCD", "A1BCD"})
    EXPECT_EQ(texts(run({p}), PIICategory::licensePlateUK).size(), 1u) << p;
  for (const char* p : {"ab12 cde", "AB12 CD"}) EXPECT_TRUE(texts(run({p}), PIICategory::licensePlateUK).empty()) << p;
  // Two plates in one line must come out as two results, in reading order.
  EXPECT_EQ(texts(run({"AB12 CDE and A123 BCD"}), PIICategory::licensePlateUK),
            (std::vector<std::string>{"AB12 CDE", "A123 BCD"}));
}

TEST(Plates, NamesOfManualPagesAreNoPlates) {
  // B2SUM has the form of a plate such as A1BCD. What marks it as a manual page is a digit in
  // parentheses directly behind it.
  for (const char* line : {"B2SUM(1)             User Commands             B2SUM(1)", "see AB12CDE(8)"})
    EXPECT_TRUE(texts(run({line}), PIICategory::licensePlateUK).empty()) << line;
  // A space before the parenthesis, a word inside it or a full stop is not the manual page form,
  // so these are still plates.
  for (const char* line : {"car B2SUM (1 owner)", "plate A123 BCD(red)", "plate AB12CDE."})
    EXPECT_EQ(texts(run({line}), PIICategory::licensePlateUK).size(), 1u) << line;
}

TEST(Amounts, CurrencySigns) {
  for (const char* a : {"\u00a31,234.56", "\u20ac 99", "$10"})
    EXPECT_EQ(texts(run({a}), PIICategory::currencyAmount).size(), 1u) << a;
  for (const char* a : {"$5", "10 \u20ac"}) EXPECT_TRUE(texts(run({a}), PIICategory::currencyAmount).empty()) << a;
}

TEST(Amounts, TakeEveryDigitOfTheAmount) {
  // An amount without thousands separators must come back whole, not cut after three digits as
  // "$400" for "$4000". Comma and point both work as decimal sign, and a word such as "billion"
  // stays outside the match.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"The creator received $4000 down", "$4000"},
      {"I owe the government $3400 in taxes.", "$3400"},
      {"Loyer \u20ac12500,50 par an", "\u20ac12500,50"},
      {"make $300,000 a year", "$300,000"},
      {"total \u00a31,234.56 due", "\u00a31,234.56"},
      {"only $1.25 each", "$1.25"},
      {"grosses $1.7 billion", "$1.7"},
  };
  for (const auto& [line, amount] : cases)
    EXPECT_EQ(texts(run({line}), PIICategory::currencyAmount), std::vector<std::string>{amount}) << line;
}

TEST(LongNumbers, PassesAAndB) {
  auto a = of(run({"account 8012345678901234"}), PIICategory::longNumericID);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_FLOAT_EQ(a[0].confidence(), 0.85f);
  // A number that is a valid card is left to the card category, so it must not show up here as
  // well.
  const std::string visa = withLuhn("453201511283036");
  EXPECT_TRUE(texts(run({visa}), PIICategory::longNumericID).empty());
  EXPECT_TRUE(texts(run({"1212121212121"}), PIICategory::longNumericID).empty());
  // No label this time: the number belongs to no card network, but it is grouped in fours and its
  // Luhn sum is right, which is enough. The copy below with another last digit has only the
  // grouping and is ignored.
  const std::string seven = withLuhn("700000000001234");
  EXPECT_EQ(texts(run({groups(seven, {4, 4, 4, 4})}), PIICategory::longNumericID),
            std::vector<std::string>{groups(seven, {4, 4, 4, 4})});
  std::string wrong = seven;
  // Adds one to the last digit, with 9 going round to 0, so it stays a digit and always differs
  // from the right one.
  wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
  EXPECT_TRUE(texts(run({groups(wrong, {4, 4, 4, 4})}), PIICategory::longNumericID).empty());
  // Deterministic tier off: a grouped card is a long number.
  auto fuzzyOnly = run(lines({groups(visa, {4, 4, 4, 4})}), config({DetectionTier::fuzzy}));
  EXPECT_EQ(texts(fuzzyOnly, PIICategory::longNumericID).size(), 1u);
  EXPECT_TRUE(texts(fuzzyOnly, PIICategory::creditCard).empty());
  EXPECT_TRUE(texts(fuzzyOnly, PIICategory::emailAddress).empty());
}

TEST(Postcodes, NeedALabel) {
  auto found = of(run({"Postcode: 1000"}), PIICategory::postalAddress);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].confidence(), 0.7f);
  EXPECT_EQ(found[0].detectorID(), "StructuredPIIDetector.postcode");
  EXPECT_EQ(found[0].tier(), DetectionTier::fuzzy);
  EXPECT_TRUE(texts(run({"room 1000"}), PIICategory::postalAddress).empty());
  // Switching the category off must silence the postcode even though its fuzzy tier is still on.
  auto c = config();
  c.disabledCategories.insert(PIICategory::postalAddress);
  EXPECT_TRUE(texts(run(lines({"Postcode: 1000"}), c), PIICategory::postalAddress).empty());
  auto alt = reading({block("Postcode: I000", {0.1, 0.1, 0.3, 0.03}, {"Postcode: 1000"})});
  auto altFound = of(run(alt), PIICategory::postalAddress);
  ASSERT_EQ(altFound.size(), 1u);
  EXPECT_FLOAT_EQ(altFound[0].confidence(), 0.65f);
  EXPECT_EQ(altFound[0].detectorID(), "StructuredPIIDetector.postcode");
}

TEST(Postcodes, YearSpansAreNone) {
  // A quotation's signature: the address label word ends the line above ("dirección").
  const std::vector<std::string> quotation = {
      "Amar no es mirarse a los ojos, sino mirar juntos en una misma dirección.",
      "    -- Antoine de Saint Exupery. (1900-1944) Escritor francés."};
  EXPECT_TRUE(texts(run(quotation), PIICategory::postalAddress).empty());
  struct Case {
    const char* line;
    std::vector<std::string> postcodes;
  };
  // Two years joined by a hyphen or en dash without spaces are a span and give nothing. The form
  // alone is not enough: 4000-2300 is written the same way and gives both numbers.
  const std::vector<Case> cases = {
      {"Dirección: (1900-1944)", {}},
      {"Address: 1900\u20131944", {}},
      {"Dirección: 1900 - 1944", {"1900", "1944"}},  // two numbers, no span
      {"Postcode: 1944", {"1944"}},
      {"Postcode: B-1000", {"B-1000"}},
      {"Postcode: 1900-194", {"1900"}},  // a Portuguese postcode
      {"Adresse: 4000-2300 Bern", {"4000", "2300"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(run({c.line}), PIICategory::postalAddress), c.postcodes) << c.line;
}

TEST(StructuredFrame, SameLineGroupsAndWordEnd) {
  // The first two blocks share a height on the page and form one group; the third lies lower and
  // is a group by itself.
  auto ocr = reading({block("1234 5678", {0.1, 0.1, 0.2, 0.03}), block("9012 3456", {0.35, 0.1, 0.2, 0.03}),
                      block("next line", {0.1, 0.2, 0.2, 0.03})});
  auto groupsFound = StructuredPIIDetector::buildSameLineGroups(ocr.textBlocks);
  ASSERT_EQ(groupsFound.size(), 2u);
  EXPECT_EQ(groupsFound[0].size(), 2u);
  const auto t = icu::UnicodeString::fromUTF8("abc def");
  // Gives the index just after the word that holds the position: 1 lies in "abc", which ends at 3.
  // Position 3 is the space itself and stays put, and the last word ends at the text's length, 7.
  EXPECT_EQ(StructuredPIIDetector::throughWordEnd(1, t), 3);
  EXPECT_EQ(StructuredPIIDetector::throughWordEnd(3, t), 3);
  EXPECT_EQ(StructuredPIIDetector::throughWordEnd(5, t), 7);
  // A page without blocks and a missing reading are both ordinary input and give an empty result.
  EXPECT_TRUE(run(reading({})).empty());
  EXPECT_TRUE(detector.detect(PageImage::blank(1, 1), nullptr, config()).empty());
}

}  // namespace

namespace {

TEST(StructuredFrame, EveryPatternCompiles) {
  // A failing expression is logged when it is first asked for; a full run over a page touches
  // every expression of the detector.
  ::testing::internal::CaptureStderr();
  auto ocr = lines({"Phone: +44 20 7946 0958 jan@example.org 192.168.1.20 AB 12 34 56 C ref 12345678",
                    "Postcode: 1000 \u00a3 12.50 4111 1111 1111 1111 09/27 GB82 WEST 1234 5698 7654 32"});
  auto found = detector.detect(PageImage::blank(1, 1), &ocr, EngineConfiguration::aggressive());
  // Fetching the output also ends the capture, so it comes before the checks, whose own messages
  // then reach the real stderr.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.find("does not compile"), std::string::npos) << errors;
  // Shows that the run got as far as reporting something; a detector that did nothing would log no
  // error either.
  EXPECT_FALSE(found.empty());
}

}  // namespace

}  // namespace structured_pii_detector_tests
