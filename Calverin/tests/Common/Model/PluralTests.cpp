// Counts worded by plural rules: one and other forms, several counts and texts in one sentence,
// verbs that agree, and a broken pattern that shows itself rather than a wrong sentence.
#include <gtest/gtest.h>

#include "Common/Model/Plural.h"

#include <QStringList>

#include <thread>

namespace calverin::app {
namespace {

TEST(Plural, EachCountTakesItsForm) {
  const QString documents = QStringLiteral("{0, plural, one {# document} other {# documents}}");
  const struct {
    long long n;
    const char* shown;
  } cases[] = {{0, "0 documents"},   {1, "1 document"},         {2, "2 documents"},
               {21, "21 documents"}, {1234, "1,234 documents"}, {-1, "-1 document"}};
  for (const auto& c : cases) EXPECT_EQ(Plural::format(documents, {c.n}), QString::fromUtf8(c.shown)) << c.n;
}

TEST(Plural, SentencesAgreeAndCarrySeveralArguments) {
  const QString leftOut = QStringLiteral(
      "{0, plural, one {# Office file was left out; the Office Files window cleans it.} "
      "other {# Office files were left out; the Office Files window cleans those.}}");
  EXPECT_EQ(Plural::format(leftOut, {1LL}), "1 Office file was left out; the Office Files window cleans it.");
  EXPECT_EQ(Plural::format(leftOut, {3LL}), "3 Office files were left out; the Office Files window cleans those.");

  const QString both = QStringLiteral(
      "{0, plural, one {# document} other {# documents}} · {1, plural, one {# box} other {# boxes}} in {2}");
  EXPECT_EQ(Plural::format(both, {1LL, 2LL, QStringLiteral("“Case {7}”")}), "1 document · 2 boxes in “Case {7}”");
  // An apostrophe before ordinary text is a letter.
  EXPECT_EQ(Plural::format(QStringLiteral("{0, plural, one {# can't} other {# can't}}"), {1LL}), "1 can't");
}

// Patterns are read once and kept: the same pattern worded again and again, between others and
// with arguments of the wrong kind, on this thread and on another, says what it said the first time.
TEST(Plural, APatternWordedAgainSaysTheSame) {
  const QString documents = QStringLiteral("{0, plural, one {# document} other {# documents}}");
  const QString pair = QStringLiteral("{1, plural, one {{0} of # page} other {{0} of # pages}}");
  const QString broken = QStringLiteral("{0, plural, one {# document}");
  const auto wordAll = [&] {
    QStringList out;
    for (long long n : {1LL, 2LL, 1LL, 0LL, 1001LL}) {
      out << Plural::format(documents, {n});
      out << Plural::format(pair, {QStringLiteral("Page %1").arg(n), n});
      out << Plural::format(broken, {n});
      out << Plural::format(documents, {QStringLiteral("many")});
    }
    // More patterns than are kept: the first ones are read again.
    for (int i = 0; i < 300; ++i)
      out << Plural::format(QStringLiteral("{0, plural, one {# a%1} other {# b%1}}").arg(i), {1LL});
    return out;
  };
  const QStringList first = wordAll();
  EXPECT_EQ(first[0], "1 document");
  EXPECT_EQ(first[1], "Page 1 of 1 page");
  EXPECT_EQ(first[2], broken);
  EXPECT_EQ(first[3], documents) << "a text where a count belongs shows the pattern";
  EXPECT_EQ(first[5], "Page 2 of 2 pages");
  EXPECT_EQ(first.back(), "1 a299");
  EXPECT_EQ(wordAll(), first);
  QStringList elsewhere;
  std::thread other([&] { elsewhere = wordAll(); });
  other.join();
  EXPECT_EQ(elsewhere, first);
}

TEST(Plural, ABrokenPatternComesBackUnchanged) {
  const QString broken = QStringLiteral("{0, plural, one {# document}");
  EXPECT_EQ(Plural::format(broken, {1LL}), broken);
  EXPECT_EQ(Plural::category(1), "one");
  EXPECT_EQ(Plural::category(0), "other");
  EXPECT_EQ(Plural::category(5), "other");
}

}  // namespace
}  // namespace calverin::app
