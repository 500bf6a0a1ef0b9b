/*
 * Exercises the value types and accounting helpers under calverin/pdfsyntax with GoogleTest, one
 * small self-contained test per rule. Inputs are built in memory, so no document is parsed here.
 * Many tests run as a sequence on one object: a later expectation depends on fuel already spent,
 * entries already removed or a cursor already moved, so reordering lines inside a test changes the
 * expected numbers. Failures are compared as values through one helper that turns a thrown
 * PDFFailure into a return value. Exact constants are pinned as well, so changing a default limit
 * or a raw id means changing it here too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Geometry.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/Locked.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/PDFStream.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

using namespace calverin::pdf;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Returns a copy of the PDFFailure that f throws, so that a test can compare its payload and not
// just its type. If f returns normally, the runtime_error below escapes and fails the test; an
// exception of another type passes through uncaught.
template <typename F>
PDFFailure failureOf(F&& f) {
  try {
    f();
  } catch (const PDFFailure& e) {
    return e;
  }
  throw std::runtime_error("no PDFFailure thrown");
}
}  // namespace

TEST(ByteClassTests, ClassesFollowThePDFSyntax) {
  int white = 0, delim = 0;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  // Summing the bool results counts the members of each class, and the regular class must be
  // exactly what the other two leave over.
  for (int b = 0; b < 256; ++b) {
    const auto u = static_cast<std::uint8_t>(b);
    white += ByteClass::isWhiteSpace(u);
    delim += ByteClass::isDelimiter(u);
    EXPECT_EQ(ByteClass::isRegular(u), !ByteClass::isWhiteSpace(u) && !ByteClass::isDelimiter(u));
  }
  EXPECT_EQ(white, 6);
  EXPECT_EQ(delim, 10);
  EXPECT_TRUE(ByteClass::isWhiteSpace(0x00));
  // 0x0B, vertical tab, counts as regular in PDF although the C isspace function accepts it.
  EXPECT_TRUE(ByteClass::isRegular(0x0B));
  EXPECT_TRUE(ByteClass::isDelimiter('%'));
  EXPECT_TRUE(ByteClass::isRegular(0x80));
  EXPECT_TRUE(ByteClass::isRegular(0xFF));
  EXPECT_TRUE(ByteClass::isRegular('#'));
}

TEST(CheckedTests, OverflowGivesNothing) {
  EXPECT_FALSE(Checked::add(kMax, 1));
  EXPECT_FALSE(Checked::subtract(kMin, 1));
  // The negation of kMin is 2^63, one above kMax. The next product is 2^64, which would wrap to 0
  // in 64 bits and look like a valid result.
  EXPECT_FALSE(Checked::multiply(kMin, -1));
  EXPECT_FALSE(Checked::multiply(std::int64_t{1} << 32, std::int64_t{1} << 32));
  EXPECT_EQ(Checked::multiply(-1, kMax), -kMax);
  EXPECT_EQ(Checked::add(2, 3), 5);
  EXPECT_EQ(Checked::subtract(2, 3), -1);
  auto empty = Checked::range(5, 5);
  // An empty range is a real result, while reversed bounds give nothing. The ASSERT stops the test
  // before empty is dereferenced.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(empty->lower, 5);
  EXPECT_FALSE(Checked::range(5, 4));
}

TEST(LimitsTests, DefaultsAndBudgets) {
  Limits l;
  EXPECT_EQ(l, Limits::standard());
  EXPECT_EQ(l.objectsPerSource, 8'388'607u);
  EXPECT_EQ(l.xrefEntries, 8'388'608u);
  EXPECT_EQ(l.tokenBytes, 32'767u);
  EXPECT_EQ(l.workingCopyBytes, 1'073'741'824u);
  Limits changed = l;
  changed.fontTables += 1;
  EXPECT_NE(changed, Limits::standard());
  // Naming one field leaves the others at their defaults, as the pages check confirms.
  Limits designated{.nesting = 8};
  EXPECT_EQ(designated.nesting, 8u);
  EXPECT_EQ(designated.pages, 100'000u);
  // 1 MiB: 1 MiB x 64 + 16 Mi.
  EXPECT_EQ(l.openBudget(1'048'576), 83'886'080u);
  EXPECT_EQ(l.operationBudget(0), 64u * 1'048'576u);
  // Budgets saturate instead of wrapping. 2^60 x 64 is 2^66, beyond 64 bits, and 1 x 1 + kMax is
  // 2^63, which fits an unsigned 64-bit value but not a signed one; both become unbounded.
  EXPECT_EQ(Limits::budget(std::numeric_limits<std::uint64_t>::max(), 1, 0), Fuel::unbounded);
  EXPECT_EQ(Limits::budget(std::uint64_t{1} << 60, 64, 0), Fuel::unbounded);
  EXPECT_EQ(Limits::budget(1, 1, std::uint64_t(kMax)), Fuel::unbounded);
  // These raw numbers are pinned, so renumbering the ids breaks the test.
  EXPECT_EQ(LimitID::xrefEntries.raw, 30);
  EXPECT_EQ(LimitID::fontProgramDecoded.raw, 23);
  EXPECT_NE(LimitID{6}, LimitID::pageTree);
}

TEST(LockedTests, ThrowingBodyReleasesTheLock) {
  Locked<int> box(1);
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void. The write made before the throw is kept, not rolled back, so the second call sees 2 and
  // returns 3.
  EXPECT_THROW(box.withLock([](int& v) -> int {
    v = 2;
    throw std::runtime_error("x");
  }),
               std::runtime_error);
  EXPECT_EQ(box.withLock([](int& v) { return v + 1; }), 3);
}

TEST(FailureTests, EqualityComparesEveryPayload) {
  EXPECT_EQ(PDFFailure::limit(LimitID::nesting, 5), PDFFailure::limit(LimitID::nesting, 5));
  EXPECT_NE(PDFFailure::limit(LimitID::nesting, 5), PDFFailure::limit(LimitID::nesting, 6));
  EXPECT_NE(PDFFailure::limit(LimitID::nesting, 5), PDFFailure::limit(LimitID::tokenBytes, 5));
  EXPECT_NE(PDFFailure::unsupportedSecurity("Standard", 4, 4), PDFFailure::unsupportedSecurity("Standard", 4, 5));
  EXPECT_NE(PDFFailure::budgetExceeded(), PDFFailure::cancelled());
  auto a = UnreadableReason::filter(FilterFailure::unknown("X"));
  auto b = UnreadableReason::filter(FilterFailure::opaque("X"));
  EXPECT_NE(a, b);
  // Unequal values may legally share a hash, so this asks for more than the container needs: the
  // hash must take in which filter failure it is, not just the text X that both carry.
  EXPECT_NE(std::hash<UnreadableReason>{}(a), std::hash<UnreadableReason>{}(b));
  std::unordered_set<UnreadableReason> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
  // The two errors differ only in the optional reference, so an absent reference is distinct from
  // a present one.
  EXPECT_NE(ObjectError::wrongType("Kids", Kind::array, Kind::dict, std::nullopt),
            ObjectError::wrongType("Kids", Kind::array, Kind::dict, ObjRef{3, 0}));
  EXPECT_EQ(ObjectError::unreadable({1, 0}, UnreadableReason::limit(LimitID::nesting)),
            ObjectError::unreadable({1, 0}, UnreadableReason::limit(LimitID::nesting)));
  // The raw spelling is bool, not the enumerator's name boolean.
  EXPECT_EQ(rawValue(Kind::boolean), "bool");
  EXPECT_EQ(kindFromRaw("number"), Kind::number);
}

TEST(ObjectModelTests, DictionaryOrderAndDuplicates) {
  // The repeated A keeps its first slot but takes the last value: A=1, B=2, A=3 becomes A=3, B=2
  // with one duplicate counted.
  PDFDict d({{PDFName("A"), PDFObject::integer(1)},
             {PDFName("B"), PDFObject::integer(2)},
             {PDFName("A"), PDFObject::integer(3)}});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.entries()[0].first, PDFName("A"));
  EXPECT_EQ(*d.value("A"), PDFObject::integer(3));
  EXPECT_EQ(d.duplicateKeys(), 1u);

  PDFDict three{{PDFName("A"), PDFObject::integer(1)},
                {PDFName("B"), PDFObject::integer(2)},
                {PDFName("C"), PDFObject::integer(3)}};
  // Setting nullopt removes the key and moves later entries down, so B goes from position 1 to 0
  // and C from 2 to 1. Any stored positions have to follow.
  three.setValue(std::nullopt, PDFName("A"));
  EXPECT_EQ(three.position(PDFName("B")), 0u);
  EXPECT_EQ(three.position(PDFName("C")), 1u);
  EXPECT_EQ(*three.value("C"), PDFObject::integer(3));
  EXPECT_EQ(three.value("A"), nullptr);
  three.setValue(PDFObject::integer(9), PDFName("B"));
  EXPECT_EQ(three.keys(), (std::vector<PDFName>{PDFName("B"), PDFName("C")}));
  // A PDF null is stored as an ordinary entry; only nullopt removes. Removing an absent key
  // changes nothing, which leaves B, C and D.
  three.setValue(PDFObject::null(), PDFName("D"));
  EXPECT_EQ(three.keys().back(), PDFName("D"));
  three.setValue(std::nullopt, PDFName("missing"));
  EXPECT_EQ(three.size(), 3u);

  PDFDict withNulls{
      {PDFName("A"), PDFObject::null()}, {PDFName("B"), PDFObject::integer(2)}, {PDFName("C"), PDFObject::null()}};
  const PDFDict dropped = withNulls.droppingNulls();
  EXPECT_EQ(dropped.keys(), (std::vector<PDFName>{PDFName("B")}));
  EXPECT_EQ(dropped.position(PDFName("B")), 0u);

  PDFDict ab{{PDFName("A"), PDFObject::integer(1)}, {PDFName("B"), PDFObject::integer(2)}};
  PDFDict ba{{PDFName("B"), PDFObject::integer(2)}, {PDFName("A"), PDFObject::integer(1)}};
  PDFDict abDup{{PDFName("A"), PDFObject::integer(0)},
                {PDFName("A"), PDFObject::integer(1)},
                {PDFName("B"), PDFObject::integer(2)}};
  // Entry order is part of equality, but the duplicate count is not: abDup collapses to A=1, B=2
  // and equals ab although the two report different counts.
  EXPECT_NE(ab, ba);
  EXPECT_EQ(ab, abDup);
  EXPECT_NE(abDup.duplicateKeys(), ab.duplicateKeys());
}

// Small and large dictionaries look names up differently; both must keep first-appearance order,
// last-value-wins repeats and lookups through appends and removals across the size between them.
TEST(ObjectModelTests, DictionaryLookupAtEverySize) {
  for (const std::size_t distinct : {1u, 2u, 15u, 16u, 17u, 40u, 300u}) {
    SCOPED_TRACE(distinct);
    // Names in an order that is not sorted, every third one repeated later with a new value.
    auto nameAt = [](std::size_t i) { return PDFName("K" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i)); };
    std::vector<PDFDict::Entry> pairs;
    std::uint32_t repeats = 0;
    for (std::size_t i = 0; i < distinct; ++i) pairs.emplace_back(nameAt(i), PDFObject::integer(static_cast<std::int64_t>(i)));
    // duplicateKeys counts every overwritten pair, not the number of distinct repeated names. With
    // distinct = 2 only i = 0 repeats, giving values 0, 1000 and 2000 for one name: two entries
    // remain and two repeats are counted.
    for (std::size_t i = 0; i < distinct; i += 3) {
      pairs.emplace_back(nameAt(i), PDFObject::integer(1000 + static_cast<std::int64_t>(i)));
      pairs.emplace_back(nameAt(i), PDFObject::integer(2000 + static_cast<std::int64_t>(i)));
      repeats += 2;
    }
    PDFDict d(pairs);
    ASSERT_EQ(d.size(), distinct);
    EXPECT_EQ(d.duplicateKeys(), repeats);
    for (std::size_t i = 0; i < distinct; ++i) {
      EXPECT_EQ(d.entries()[i].first, nameAt(i));
      EXPECT_EQ(d.position(nameAt(i)), i);
      // The last of the three values wins, so i = 3 expects 2003 while i = 4 keeps 4.
      const std::int64_t expected = static_cast<std::int64_t>(i % 3 == 0 ? 2000 + i : i);
      ASSERT_NE(d.value(nameAt(i).view()), nullptr);
      EXPECT_EQ(*d.value(nameAt(i)), PDFObject::integer(expected));
    }
    // K is a prefix of every stored name, so a lookup must match the whole name.
    EXPECT_EQ(d.value("K"), nullptr);
    EXPECT_EQ(d.value(""), nullptr);
    EXPECT_EQ(d.value("zzz"), nullptr);

    // Appends past the size where the index starts, then removals back below it.
    for (std::size_t i = distinct; i < distinct + 20; ++i) d.setValue(PDFObject::integer(-1), nameAt(i));
    ASSERT_EQ(d.size(), distinct + 20);
    for (std::size_t i = 0; i < distinct + 20; ++i) EXPECT_EQ(d.position(nameAt(i)), i);
    // Every second name goes, the first one included, so each survivor ends up at a new position.
    // With distinct = 1, 21 entries shrink to the 10 odd ones.
    for (std::size_t i = 0; i < distinct + 20; i += 2) d.setValue(std::nullopt, nameAt(i));
    std::size_t position = 0;
    for (std::size_t i = 0; i < distinct + 20; ++i) {
      if (i % 2 == 0) {
        EXPECT_EQ(d.value(nameAt(i)), nullptr);
      } else {
        // The survivors must sit at consecutive positions in their old order; position ends as
        // their count, which is checked against size() below.
        EXPECT_EQ(d.position(nameAt(i)), position++);
      }
    }
    EXPECT_EQ(d.size(), position);
    // The copy is taken after the removals, so it must bring over lookups that match the shifted
    // positions. Name 1 is now first because name 0 was removed.
    const PDFDict copy = d;
    EXPECT_EQ(copy, d);
    if (distinct > 1) {
      EXPECT_EQ(copy.position(nameAt(1)), 0u);
    }
  }
}

TEST(ObjectModelTests, ValueEquality) {
  // The source spelling 1.50 does not take part in equality, but the kind does: integer 1 and real
  // 1.0 differ even inside arrays.
  EXPECT_EQ(PDFObject::real(PDFReal(1.5, "1.50")), PDFObject::real(1.5));
  EXPECT_NE(PDFObject::array({PDFObject::integer(1)}), PDFObject::array({PDFObject::real(1.0)}));
  EXPECT_EQ(PDFObject::array({PDFObject::name("X")}), PDFObject::array({PDFObject::name("X")}));
  EXPECT_NE(PDFObject::ref({1, 0}), PDFObject::ref({1, 1}));
  EXPECT_EQ(PDFObject::null(), PDFObject());
  EXPECT_EQ(PDFObject::integer(4).kind(), Kind::integer);
  EXPECT_EQ(PDFObject::real(2.5).asNumber(), 2.5);
  EXPECT_EQ(PDFObject::integer(2).asNumber(), 2.0);
  EXPECT_FALSE(PDFObject::name("2").asNumber());
}

TEST(ObjectModelTests, VersionsRectsAndRecords) {
  EXPECT_LT(PDFVersion::v1_7, PDFVersion::v2_0);
  // The parts compare as whole numbers, so 1.10 is later than 1.7, unlike in a decimal reading.
  EXPECT_GT((PDFVersion{1, 10}), PDFVersion::v1_7);
  PDFRect a{0, 0, 10, 10}, b{20, 20, 30, 30};
  auto i = a.intersection(b);
  // Disjoint inputs give the larger lower corner and the smaller upper one, 20 and 10, left
  // inverted; isEmpty is how a caller recognises this.
  EXPECT_EQ(i, (PDFRect{20, 20, 10, 10}));
  EXPECT_TRUE(i.isEmpty());
  // Inverted inputs are sorted first: 10,10,0,0 is treated as 0,0,10,10. Without that the result
  // would be 10,10,0,0.
  EXPECT_EQ((PDFRect{10, 10, 0, 0}).intersection(PDFRect{5, 5, 15, 15}), (PDFRect{5, 5, 10, 10}));
  // A NaN coordinate gives the default rectangle instead of spreading into the result, and a
  // rectangle holding NaN counts as empty.
  EXPECT_EQ((PDFRect{std::nan(""), 0, 1, 1}).intersection(a), PDFRect{});
  EXPECT_TRUE((PDFRect{0, 0, std::nan(""), 1}).isEmpty());
  // ordered_json keeps insertion order, which the exact string below relies on; plain json sorts
  // its keys and would put x1 before y0.
  nlohmann::ordered_json rect = PDFRect{1, 2, 3, 4};
  EXPECT_EQ(rect.dump(), R"({"x0":1.0,"y0":2.0,"x1":3.0,"y1":4.0})");
  nlohmann::json version = PDFVersion{1, 7};
  EXPECT_EQ(version.get<PDFVersion>(), PDFVersion::v1_7);
  nlohmann::json source = SourceID{7};
  EXPECT_EQ(source.dump(), R"({"raw":7})");
  EXPECT_EQ(nlohmann::json(PDFPoint{1, 2}).get<PDFPoint>(), (PDFPoint{1, 2}));
  // The source and clone ids share the same source and reference, so the set holds three only if
  // the sort of id counts too.
  std::unordered_set<NodeID> ids{NodeID::source({0}, {1, 0}), NodeID::clone({0}, {1, 0}, 0), NodeID::created(1)};
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_NE(NodeID::clone({0}, {1, 0}, 0), NodeID::clone({0}, {1, 0}, 1));
}

TEST(ToleranceCounterTests, CountsOrderAndRisks) {
  ToleranceCounter t;
  // Zero and negative counts are ignored entirely and leave no entry behind.
  t.record(ToleranceID{23}, 0);
  t.record(ToleranceID{23}, -1);
  EXPECT_TRUE(t.empty());
  t.record(ToleranceID{19});
  t.record(ToleranceID{19});
  t.record(ToleranceID{22});
  EXPECT_EQ(t.count(ToleranceID{19}), 2);
  EXPECT_EQ(t.order(), (std::vector<ToleranceID>{{19}, {22}}));
  EXPECT_TRUE(t.risks().empty());

  ToleranceCounter r;
  r.record(ToleranceID{4});
  r.record(ToleranceID{11});
  r.record(ToleranceID{4});
  EXPECT_EQ(r.order(), (std::vector<ToleranceID>{{4}, {11}}));
  // Recording 4 or 11 makes it a risk by itself, unlike 19 and 22 above. Marking 4 again adds no
  // second entry, and marking 27 lists it as a risk with a count of zero.
  EXPECT_EQ(r.risks(), (std::vector<ToleranceID>{{4}, {11}}));
  r.markRisk(ToleranceID{4});
  r.markRisk(ToleranceID{27});
  EXPECT_EQ(r.risks(), (std::vector<ToleranceID>{{4}, {11}, {27}}));
  EXPECT_EQ(r.count(ToleranceID{27}), 0);

  ToleranceCounter merged;
  merged.record(ToleranceID{19});
  // Merging keeps the target's own order first, then appends ids new to it, and carries counts
  // over. Id 27 arrives as a risk but stays out of the order because it was never counted.
  merged.merge(r);
  EXPECT_EQ(merged.order(), (std::vector<ToleranceID>{{19}, {4}, {11}}));
  EXPECT_EQ(merged.count(ToleranceID{4}), 2);
  EXPECT_EQ(merged.risks(), (std::vector<ToleranceID>{{4}, {11}, {27}}));
}

TEST(FuelTests, BudgetRules) {
  Fuel f(10);
  // Spending exactly the whole budget is allowed. The refused charge leaves the total at 10, and a
  // zero charge still succeeds on an empty budget.
  f.spend(10);
  EXPECT_EQ(failureOf([&] { f.spend(1); }), PDFFailure::budgetExceeded());
  EXPECT_EQ(f.spent(), 10u);
  f.spend(0);
  Fuel u(Fuel::unbounded);
  // A negative charge is refused even when unbounded, so it can't be used to give fuel back.
  EXPECT_EQ(failureOf([&] { u.spend(-1); }), PDFFailure::budgetExceeded());
  // Twice kMax is 2^64 - 2, one short of unbounded. Adding 2 would wrap the unsigned total to 0,
  // so it must fail and leave the total unchanged.
  u.spend(kMax);
  u.spend(kMax);
  EXPECT_EQ(failureOf([&] { u.spend(2); }), PDFFailure::budgetExceeded());
  EXPECT_EQ(u.spent(), Fuel::unbounded - 1);
  u.probe("filter.decode");
  u.probe("filter.decode");
  EXPECT_EQ(u.probes().at("filter.decode"), 2);
}

TEST(FuelTests, CancellationIsNoticedAtBlockBoundaries) {
  std::stop_source source;
  source.request_stop();
  Fuel f(Fuel::unbounded, source.get_token());
  // The stop was requested before the first charge, yet 2^20 - 1 units pass unnoticed. The token
  // takes effect on the charge that would reach 2^20, and that charge is not added, so trying
  // again fails the same way.
  for (int i = 0; i < 1'048'575; ++i) f.chargeOne();
  EXPECT_EQ(failureOf([&] { f.spend(1); }), PDFFailure::cancelled());
  EXPECT_EQ(f.spent(), 1'048'575u);
  EXPECT_EQ(failureOf([&] { f.chargeOne(); }), PDFFailure::cancelled());
  Fuel big(Fuel::unbounded, source.get_token());
  big.spend(1000);
  // One large charge from 1,000 to 2,098,152 jumps over the boundary without landing on it and
  // must still notice the stop.
  EXPECT_EQ(failureOf([&] { big.spend(1 << 21); }), PDFFailure::cancelled());
  EXPECT_EQ(big.spent(), 1000u);
}

TEST(ByteCursorTests, ClampsAndCharges) {
  const Bytes ten = bytesOf("0123456789");
  // Bounds are clamped to the buffer, and an end before the start collapses to an empty range at
  // the start, 8 to 8 below. Reading there yields nothing and costs nothing.
  ByteCursor wide(ten, -5, 100);
  EXPECT_EQ(wide.range(), (OffsetRange{0, 10}));
  ByteCursor inverted(ten, 8, 3);
  EXPECT_EQ(inverted.range(), (OffsetRange{8, 8}));
  Fuel fuel(100);
  EXPECT_FALSE(inverted.next(fuel));
  EXPECT_EQ(fuel.spent(), 0u);

  ByteCursor c(ten, 2, 6);
  const Bytes differs = bytesOf("2X4");
  // Each compared byte costs one unit, the mismatch included: 2 agrees, X against 3 does not, so
  // two are spent.
  EXPECT_FALSE(c.matches(differs, 2, fuel));
  EXPECT_EQ(fuel.spent(), 2u);
  const Bytes runs = bytesOf("456");
  // The window ends at 6, so only 4 and 5 are compared, bringing the total to four; the 6 in the
  // buffer lies outside and can't match.
  EXPECT_FALSE(c.matches(runs, 4, fuel));
  EXPECT_EQ(fuel.spent(), 4u);
  EXPECT_TRUE(c.matches(Bytes{}, 99, fuel));
  // Peeking is relative to the position, still 2 since matching doesn't move it. Offset -1 points
  // at byte 1, which exists but precedes the window; offset 3 reads byte 5. The largest offset
  // must give nothing although adding it to 2 would overflow.
  EXPECT_EQ(c.peek(-1), std::nullopt);
  EXPECT_EQ(c.peek(3), std::uint8_t('5'));
  EXPECT_EQ(c.peek(std::numeric_limits<std::int64_t>::max()), std::nullopt);

  Fuel one(1);
  EXPECT_EQ(c.next(one), std::uint8_t('2'));
  // A read that can't be paid for must not advance, so the same byte can be read later with fresh
  // fuel.
  EXPECT_THROW(c.next(one), PDFFailure);
  EXPECT_EQ(c.position, 3);
  Fuel more(5);
  EXPECT_EQ(c.next(more), std::uint8_t('3'));

  auto shared = std::make_shared<const Bytes>(ten);
  ByteCursor owned(shared, 0, 10);
  // Dropping the test's handle leaves the cursor's shared ownership to keep the bytes alive for
  // the read below.
  shared.reset();
  EXPECT_EQ(owned.next(more), std::uint8_t('0'));
}
