/*
 * Checks the sentences people read: translated safety wording looked up by key, and messages made
 * from the kit's errors, records and reports. The first half loads catalogues from temporary
 * folders and shows that a translation which cannot be used gives way to the English passed in by
 * the caller. The second half mostly compares whole sentences, so a change in wording, plural or
 * number grouping fails here. Where English output must equal the kit's own text, the expected
 * value is taken from the kit instead of being written out again.
 */
#include "calverin/kit/Audit/CertificateSignature.h"
#include "calverin/kit/Audit/OutputFolder.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Review/PageRange.h"
#include "Common/Views/Wording/Localized.h"
#include "Common/Views/Wording/PackageText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/err.h>
#include <openssl/pkcs12err.h>

namespace calverin::app {
namespace {

// A Dutch translation folder with a few keys, some of them deliberately broken.
struct DutchFolder {
  // Deleted with its contents when the struct goes, so the struct has to outlive the reading of
  // the catalogue.
  QTemporaryDir dir;
  // The QFile closes at the end of the constructor, which puts the text on disk before catalog()
  // can read it. EXPECT is used because GoogleTest's ASSERT macros return from the function and
  // cannot be used in a constructor.
  DutchFolder() {
    QFile file(QDir(dir.path()).filePath(QStringLiteral("nl.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The textLayer entry only echoes its key and the notRun entry is empty; both count as no
    // translation. The summaryHeadline entry is sound in itself but wants text, which lets a test
    // hand it a number instead.
    file.write(R"JSON({
      "SAFETY::checkProblem.region": "Er is nog leesbare tekst in een weggelakt gebied.",
      "SAFETY::checkProblem": "Op pagina %lld is nog leesbare tekst.",
      "SAFETY::checkProblem.textLayer": "SAFETY::checkProblem.textLayer",
      "SAFETY::checkProblem.notRun": "",
      "SAFETY::checkProblem.noPages": "De controle kon niet lopen: er is geen pagina gecontroleerd.",
      "SAFETY::summaryHeadline": "%@ gebieden",
      "SAFETY::ContainerRecord.statement.failed": "Onverwacht: %@",
      "de controle liep vast": "the check got stuck (nl)"
    })JSON");
  }
  // Dereferenced without a check, which relies on the constructor having written nl.json:
  // forLanguage gives an empty optional when the file is not there.
  Localized::Catalog catalog() const { return *Localized::Catalog::forLanguage(QStringLiteral("nl"), dir.path()); }
};

TEST(Localized, EveryKeyCarriesASafetyComment) {
  const auto keys = Localized::catalogueKeys();
  // The exact number is pinned, so adding or removing a key means changing it here too.
  EXPECT_EQ(keys.size(), 114u);
  for (const auto& [key, comment] : keys) {
    EXPECT_TRUE(key.startsWith(QStringLiteral("SAFETY::"))) << key.toStdString();
    EXPECT_TRUE(comment.startsWith(QStringLiteral("SAFETY —"))) << key.toStdString();
  }
  // Stored keys carry the SAFETY:: prefix, while callers of safety() leave it out and pass, for
  // example, checkProblem.region.
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::StartScreen.claim")), 1u);
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::VerifyReport.summary.signatureHoldsUnknownKey")), 1u);
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::RecipientCheck.cutShort")), 1u);
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::RecipientCheck.unreachedObjects")), 1u);
  // Text read where no box stands has headlines of its own, never a redacted region's.
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::VerificationRecord.headline.failedOutside")), 1u);
  EXPECT_EQ(keys.count(QStringLiteral("SAFETY::VerificationRecord.headline.failedInsideAndOutside")), 1u);
}

TEST(Localized, CataloguesAreEnglishOrMadeFromAnExistingTranslation) {
  const auto english = Localized::Catalog::forLanguage(QStringLiteral("en"));
  ASSERT_TRUE(english.has_value());
  EXPECT_TRUE(english->isEnglish());
  // The commas show that this is a real English locale: Qt's C locale writes the same number
  // without group separators.
  EXPECT_EQ(english->locale().toString(1234567LL), QStringLiteral("1,234,567"));
  QTemporaryDir empty;
  EXPECT_FALSE(Localized::Catalog::forLanguage(QStringLiteral("nl"), empty.path()).has_value());
  // A language name with a path in it gives no catalogue either.
  EXPECT_FALSE(Localized::Catalog::forLanguage(QStringLiteral("../nl"), empty.path()).has_value());
  // The test environment runs in the C locale, which the app treats as English.
  EXPECT_TRUE(Localized::isEnglish());
  // In English the sentence passed by the caller comes back unchanged, so the English wording
  // lives at the call and not in a translation file.
  EXPECT_EQ(Localized::safety(QStringLiteral("checkProblem.region"), QStringLiteral("as given")),
            QStringLiteral("as given"));
}

TEST(Localized, MissingEmptyEchoingOrMismatchedTranslationsShowTheEnglish) {
  const DutchFolder nl;
  const auto catalog = nl.catalog();
  // "E" stands for the caller's English throughout: getting it back means the translation was
  // turned down.
  EXPECT_EQ(catalog.safety(QStringLiteral("checkProblem.region"), QStringLiteral("E")),
            QStringLiteral("Er is nog leesbare tekst in een weggelakt gebied."));
  EXPECT_EQ(catalog.safety(QStringLiteral("checkProblem"), QStringLiteral("E"), {4LL}),
            QStringLiteral("Op pagina 4 is nog leesbare tekst."));
  EXPECT_EQ(catalog.safety(QStringLiteral("checkProblem.textLayer"), QStringLiteral("E")), QStringLiteral("E"));
  EXPECT_EQ(catalog.safety(QStringLiteral("checkProblem.notRun"), QStringLiteral("E")), QStringLiteral("E"));
  // This key is not in the Dutch file at all.
  EXPECT_EQ(catalog.safety(QStringLiteral("StartScreen.claim"), QStringLiteral("E")), QStringLiteral("E"));
  // An integer where the translation wants text: English. A value the translation leaves out is
  // not shown, as in any printf-style format.
  EXPECT_EQ(catalog.safety(QStringLiteral("summaryHeadline"), QStringLiteral("E"), {3LL}), QStringLiteral("E"));
  EXPECT_EQ(catalog.safety(QStringLiteral("checkProblem"), QStringLiteral("E"), {4LL, 5LL}),
            QStringLiteral("Op pagina 4 is nog leesbare tekst."));
}

TEST(Localized, FillerCountsAndTypesItsPlaceholders) {
  const QLocale c(QLocale::C);
  // %@ takes text, %lld takes an integer and %% prints one percent sign without using up a value.
  EXPECT_EQ(Localized::fill(QStringLiteral("%@ and %lld%%"), {QStringLiteral("a"), 5LL}, c),
            QStringLiteral("a and 5%"));
  // Two placeholders but one value: the whole result is empty, not a half-filled sentence.
  EXPECT_EQ(Localized::fill(QStringLiteral("%@ %@"), {QStringLiteral("a")}, c), std::nullopt);
  // %d is refused even though an integer is at hand; of the integer forms used here, only %lld is
  // filled.
  EXPECT_EQ(Localized::fill(QStringLiteral("%d"), {5LL}, c), std::nullopt);
  EXPECT_EQ(Localized::fill(QStringLiteral("plain"), {}, c), QStringLiteral("plain"));
}

// A translation places the values where its language wants them, and may leave one out; a
// placeholder that no value fits still gives nothing (the caller then shows the English).
TEST(Localized, FillerTakesValuesInTheTranslationsOrder) {
  const QLocale c(QLocale::C);
  // Positions count from 1, so %2$@ takes the file name and %1$lld takes the 7, though they appear
  // in the opposite order.
  EXPECT_EQ(Localized::fill(QStringLiteral("%2$@: %1$lld pagina's"), {7LL, QStringLiteral("rapport.pdf")}, c),
            QStringLiteral("rapport.pdf: 7 pagina's"));
  // A numbered value may be used more than once.
  EXPECT_EQ(Localized::fill(QStringLiteral("%1$lld van %1$lld"), {3LL}, c), QStringLiteral("3 van 3"));
  EXPECT_EQ(Localized::fill(QStringLiteral("Niet gecontroleerd"), {3LL, QStringLiteral("x")}, c),
            QStringLiteral("Niet gecontroleerd"));
  // Two placeholders use the first two values, and the 9 left over is dropped without an error.
  EXPECT_EQ(Localized::fill(QStringLiteral("%@ (%lld)"), {QStringLiteral("a"), 2LL, 9LL}, c), QStringLiteral("a (2)"));
  // Position 3 does not exist when one value is given.
  EXPECT_EQ(Localized::fill(QStringLiteral("%3$@"), {QStringLiteral("a")}, c), std::nullopt);
  // Position 2 exists but holds an integer where %@ wants text, so the type is checked as well as
  // the position.
  EXPECT_EQ(Localized::fill(QStringLiteral("%2$@"), {QStringLiteral("a"), 2LL}, c), std::nullopt);
  // Positions start at 1, so 0 is refused instead of being read as the first value.
  EXPECT_EQ(Localized::fill(QStringLiteral("%0$@"), {QStringLiteral("a")}, c), std::nullopt);
}

TEST(PackageText, ErrorsBecomeSentences) {
  EXPECT_EQ(PackageText::message(kit::LoaderError::tooManyPages(1200, 1000)),
            QStringLiteral("This document has 1,200 pages; the limit is 1,000. Nothing was truncated — split it and "
                           "redact the parts."));
  // The second argument decides the sentence: nullopt means no set was chosen, while a name means
  // the code is missing from that set.
  EXPECT_EQ(PackageText::message(kit::ReasonCodeSet::CodeNotInSet("S.38", std::nullopt)),
            QStringLiteral("The reason code “S.38” was applied without a reason-code set, so the report could not "
                           "say where it came from. Choose a set first."));
  EXPECT_EQ(PackageText::message(kit::ReasonCodeSet::CodeNotInSet("S.38", "uk-foi")),
            QStringLiteral("The reason code “S.38” is not in the set “uk-foi”. A report can name only one set, so "
                           "every box has to take its code from it."));
  EXPECT_TRUE(
      PackageText::message(kit::OutputFolder::IsAnInputFolder("/home/a/in")).contains(QStringLiteral("(/home/a/in)")));
  // An exception without a sentence of its own shows its what() text.
  EXPECT_EQ(PackageText::message(std::runtime_error("something else")), QStringLiteral("something else"));
  EXPECT_FALSE(
      PackageText::message(kit::LoaderError::officeDocument("a.docx")).contains(QStringLiteral("Save as PDF")));
  // The problem's own text, "too long", is not shown; the reader gets the limit instead.
  EXPECT_EQ(PackageText::message(kit::PhraseSearch::PatternProblem{"too long"}),
            QStringLiteral("Patterns are limited to 200 characters."));
}

TEST(PackageText, PageRangeProblemsAreReworded) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only "1 pages" is changed, to "1 page". The 20-digit page number does not fit in 64 bits, so
  // it has to pass through as text, and a sentence that is not recognised comes back as it was.
  for (const Case& c : {
           Case{"“x” is not a page or a range of pages.", "“x” is not a page or a range of pages."},
           Case{"“9–3” runs backwards. Write it as 3–9.", "“9–3” runs backwards. Write it as 3–9."},
           Case{"Page 5 is past the end. This document has 4 pages.",
                "Page 5 is past the end. This document has 4 pages."},
           Case{"Page 2 is past the end. This document has 1 pages.",
                "Page 2 is past the end. This document has 1 page."},
           Case{"Page 99999999999999999999 is past the end. This document has 1 page.",
                "Page 99999999999999999999 is past the end. This document has 1 page."},
           Case{"Something new.", "Something new."},
       }) {
    // The strings hold curly quotes and dashes, which must be read as UTF-8 to compare equal.
    EXPECT_EQ(PackageText::pageRangeProblem(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  }
}

TEST(PackageText, CheckProblemsMapToTheirKeys) {
  const DutchFolder nl;
  const auto dutch = nl.catalog();
  const auto english = *Localized::Catalog::forLanguage(QStringLiteral("en"));
  const QString region = QStringLiteral("readable text remains in a redacted region");
  // In English the kit's phrase is returned unchanged, so the lookup matters only for other
  // languages.
  EXPECT_EQ(PackageText::checkProblem(region, english), region);
  EXPECT_EQ(PackageText::checkProblem(region, dutch),
            QStringLiteral("Er is nog leesbare tekst in een weggelakt gebied."));
  // The ending " on page 4" leads to a different key from the bare phrase: the general
  // checkProblem entry, whose %lld is filled with 4.
  EXPECT_EQ(PackageText::checkProblem(region + QStringLiteral(" on page 4"), dutch),
            QStringLiteral("Op pagina 4 is nog leesbare tekst."));
  const QString other = QStringLiteral("something unforeseen");
  // A phrase that matches no known form is shown as it is, even in Dutch, so no problem is hidden
  // for want of a translation.
  EXPECT_EQ(PackageText::checkProblem(other, dutch), other);
  // An output without pages has a form of its own, not the general one with an English detail.
  const QString noPages = QStringLiteral("the check could not run: no page was checked");
  EXPECT_EQ(PackageText::checkProblem(noPages, english), noPages);
  EXPECT_EQ(PackageText::checkProblem(noPages, dutch),
            QStringLiteral("De controle kon niet lopen: er is geen pagina gecontroleerd."));
  const QString container = QStringLiteral("the written file contains objects it should not: /JS");
  EXPECT_EQ(PackageText::checkProblem(container, dutch), container);  // no translation for that key
}

TEST(PackageText, ContainerStatementsChooseTheirKey) {
  const DutchFolder nl;
  kit::ContainerRecord failed;
  failed.allowlistPassed = false;
  failed.unexpected = {"/JS", "/EmbeddedFile"};
  // The unexpected names are joined with a comma and a space, then put in the place of the single
  // %@.
  EXPECT_EQ(PackageText::containerStatement(failed, nl.catalog()), QStringLiteral("Onverwacht: /JS, /EmbeddedFile"));
  const auto english = *Localized::Catalog::forLanguage(QStringLiteral("en"));
  kit::ContainerRecord plain;
  // A default record must read exactly as the kit's explanation(), so the English in both places
  // has to change together.
  EXPECT_EQ(PackageText::containerStatement(plain, english), QString::fromStdString(plain.explanation()));
}

TEST(PackageText, PageListsAndLinkReasons) {
  // An empty list still gives a phrase, "page 0", and not an empty string.
  EXPECT_EQ(PackageText::pageList({}), QStringLiteral("page 0"));
  EXPECT_EQ(PackageText::pageList({7}), QStringLiteral("page 7"));
  EXPECT_EQ(PackageText::pageList({3, 1}), QStringLiteral("pages 1, 3"));
  // Pages are sorted and at most eight are named: of nine, 1 to 8 are listed and 9 - 8 = 1 is
  // counted as "1 more".
  EXPECT_EQ(PackageText::pageList({9, 8, 7, 6, 5, 4, 3, 2, 1}),
            QStringLiteral("pages 1, 2, 3, 4, 5, 6, 7, 8 and 1 more"));

  kit::NameLinking::Suggestion suggestion;
  suggestion.ground = kit::NameLinking::Suggestion::Ground::partOfLongerValue;
  suggestion.othersWithSameSurname = 4;
  // The count of 4 is set, yet it is left out here, because it is mentioned for the surnameOnly
  // ground and not for this one.
  EXPECT_FALSE(PackageText::linkReason(suggestion, QStringLiteral("Smith"), QStringLiteral("Anna Smith"))
                   .contains(QStringLiteral("share that surname")));
  suggestion.ground = kit::NameLinking::Suggestion::Ground::surnameOnly;
  EXPECT_EQ(PackageText::linkReason(suggestion, QStringLiteral("Smith"), QStringLiteral("Anna Smith")),
            QStringLiteral("“Smith” could be “Anna Smith” — same surname, with no given name to disagree. 4 other "
                           "names in this set share that surname, so check before merging."));
  // With a count of 1 both noun and verb change: "1 other name" and "shares".
  suggestion.othersWithSameSurname = 1;
  EXPECT_TRUE(PackageText::linkReason(suggestion, QStringLiteral("Smith"), QStringLiteral("Anna Smith"))
                  .endsWith(QStringLiteral("1 other name in this set shares that surname, so check before merging.")));
}

TEST(PackageText, SignatureFailuresNameTheCryptoLibrarysReason) {
  EXPECT_EQ(PackageText::securityMessage(0), QStringLiteral("error 0"));
  const unsigned long unknown = 0x7f000123;
  // A code the library has no text for falls back to its number in decimal, so 0x7f000123 reads as
  // "error 2130706723".
  EXPECT_EQ(PackageText::securityMessage(unknown), QStringLiteral("error %1").arg(unknown));
  // A code the crypto library knows reads as its own message.
  const unsigned long known = ERR_PACK(ERR_LIB_PKCS12, 0, PKCS12_R_MAC_VERIFY_FAILURE);
  EXPECT_TRUE(PackageText::securityMessage(known).contains(QStringLiteral("mac verify failure")))
      << PackageText::securityMessage(known).toStdString();
  using Failure = kit::CertificateSignature::Failure;
  // The text from securityMessage is set in brackets within the sentence, and the failure's case
  // picks the sentence around it.
  EXPECT_EQ(PackageText::message(Failure(Failure::Case::unreadable, unknown)),
            QStringLiteral("That is not a signature this computer can read (error %1).").arg(unknown));
  EXPECT_TRUE(PackageText::message(Failure(Failure::Case::signing, known))
                  .startsWith(QStringLiteral("The signature could not be made (")));
}

TEST(PackageText, ReportSummariesAndRecipientFindingsInEnglishAreTheKitsOwn) {
  kit::VerifyReport::Result report;
  report.hashMatches = true;
  report.signatureValid = true;
  report.signerTrusted = false;
  report.container.allowlistPassed = true;
  std::vector<QString> english;
  for (const auto& line : report.summary()) english.push_back(QString::fromStdString(line));
  EXPECT_EQ(PackageText::verifyReportSummary(report), english);
  report.verification.resize(2);
  // The expected lines are built afresh after the report changes; without clearing, the first set
  // would stay in front and the sizes would differ.
  english.clear();
  for (const auto& line : report.summary()) english.push_back(QString::fromStdString(line));
  EXPECT_EQ(PackageText::verifyReportSummary(report), english);

  kit::RecipientCheck::Result check;
  check.textUnderMarks = {{2, 1}, {5, 3}};
  check.inventory.attachments = 1;
  check.inventory.hasJavaScript = true;
  check.cutShort = true;
  const auto worded = PackageText::recipientCheckFindings(check);
  EXPECT_EQ(worded, kit::RecipientCheck::findings(check));
  // Stops the test if the count is wrong, since front() on an empty vector is undefined.
  ASSERT_EQ(worded.size(), 4u);
  EXPECT_EQ(worded.front().weight, kit::RecipientCheck::Finding::Weight::serious);
}

}  // namespace
}  // namespace calverin::app
