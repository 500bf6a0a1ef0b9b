/*
 * Checks the text, names, tints and tooltips that the Office views show, by comparing what the
 * helpers return with fixed expected values. Verifier lines arrive as finished English sentences,
 * so localizedVerifierLine has to recognise the sentence, take out its variable parts and put them
 * into the catalog's wording; a line it cannot handle must come back unchanged. The translated
 * cases run against a small German catalog written to a temporary folder, so they don't depend on
 * the wording of a real translation. The English cases load the catalog without naming a folder.
 */
#include "Office/Views/OfficeViewKit.h"
#include "Office/Views/OfficeWording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

namespace calverin::app {
namespace {

// The folder is deleted with this object, so each test keeps it as a local beside the catalog it
// reads. The "(de)" suffixes make a looked-up word differ from the English one; with plain
// "Person" a skipped lookup would go unnoticed.
struct GermanCatalog {
  QTemporaryDir dir;
  // The QFile is closed when the constructor ends, so the JSON is fully on disk before catalog()
  // can be called.
  GermanCatalog() {
    QFile file(QDir(dir.path()).filePath(QStringLiteral("de.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The raw string needs its JSON delimiter because values such as "Person (de)" contain a
    // bracket followed by a quote, which would end a plain raw string.
    file.write(R"JSON({
      "Person": "Person (de)",
      "Organisation": "Organisation (de)",
      "re-inspection finds nothing left in %lld categories": "erneute Prüfung findet in %lld Kategorien nichts",
      "{0, plural, one {# part not fully examined} other {# parts not fully examined}}": "{0, plural, one {# Teil nicht vollständig geprüft} other {# Teile nicht vollständig geprüft}}",
      "0 residual matches across %lld parts; %lld values searched, %lld too short or numeric to search": "%lld/%lld/%lld",
      "content type %@ is not on the allowlist": "Inhaltstyp %@ ist nicht zugelassen",
      "the verifier did not answer within %lld minutes": "Prüfer antwortete nicht in %lld und %lld Minuten",
      "still present: ": "noch vorhanden: ",
      "visible content matches the original after the chosen resolution": "sichtbarer Inhalt stimmt überein"
    })JSON");
  }
  Localized::Catalog catalog() const { return *Localized::Catalog::forLanguage(QStringLiteral("de"), dir.path()); }
};

TEST(OfficeWording, VerifierLinesInEnglishComeOutAsTheyWentIn) {
  const auto english = *Localized::Catalog::forLanguage(QStringLiteral("en"));
  struct Case {
    QString line;
    QString shown;
  };
  // Only the "part(s)" lines change in English: the count is parsed as a number and picks the
  // plural form, so 007 becomes "7 parts". The twenty-digit count doesn't fit in 64 bits, and that
  // line stays as it was. 12345 must not gain a thousands separator.
  const Case cases[] = {
      {"re-inspection finds nothing left in 12 categories", "re-inspection finds nothing left in 12 categories"},
      {"re-inspection finds nothing left in 12345 categories", "re-inspection finds nothing left in 12345 categories"},
      {"1 part(s) not fully examined", "1 part not fully examined"},
      {"2 part(s) not fully examined", "2 parts not fully examined"},
      {"007 part(s) not fully examined", "7 parts not fully examined"},
      {"99999999999999999999 part(s) not fully examined", "99999999999999999999 part(s) not fully examined"},
      {"0 residual matches across 5 parts; 40 values searched, 3 too short or numeric to search",
       "0 residual matches across 5 parts; 40 values searched, 3 too short or numeric to search"},
      {"the verifier did not answer within 10 minutes", "the verifier did not answer within 10 minutes"},
      {"content type missing is not on the allowlist", "content type missing is not on the allowlist"},
      {"still present: author", "still present: author"},
      {"anything else", "anything else"},
  };
  for (const Case& c : cases) EXPECT_EQ(localizedVerifierLine(c.line, english), c.shown) << c.line.toStdString();
}

TEST(OfficeWording, VerifierLinesInAnotherLanguage) {
  GermanCatalog german;
  const auto catalog = german.catalog();
  struct Case {
    QString line;
    QString shown;
  };
  // "5/40/3" proves that the numbers are filled in by order of appearance and that the leading 0
  // is fixed text, not an argument. After "still present: " the rest is kept as is, even "Person",
  // which has an entry of its own. One added full stop is enough to stop a line from matching.
  const Case cases[] = {
      {"re-inspection finds nothing left in 12 categories", "erneute Prüfung findet in 12 Kategorien nichts"},
      {"007 part(s) not fully examined", "7 Teile nicht vollständig geprüft"},
      {"1 part(s) not fully examined", "1 Teil nicht vollständig geprüft"},
      {"0 residual matches across 5 parts; 40 values searched, 3 too short or numeric to search", "5/40/3"},
      // The content type is carried over untranslated.
      {"content type missing is not on the allowlist", "Inhaltstyp missing ist nicht zugelassen"},
      // A translation that asks for more numbers than the line has falls back to the English format.
      {"the verifier did not answer within 10 minutes", "the verifier did not answer within 10 minutes"},
      {"still present: Person, author", "noch vorhanden: Person, author"},
      {"differs in word/document.xml", "differs in word/document.xml"},
      {"visible content matches the original after the chosen resolution", "sichtbarer Inhalt stimmt überein"},
      {"re-inspection finds nothing left in 12 categories.", "re-inspection finds nothing left in 12 categories."},
      {"placeholders of the project remain in x", "placeholders of the project remain in x"},
  };
  for (const Case& c : cases) EXPECT_EQ(localizedVerifierLine(c.line, catalog), c.shown) << c.line.toStdString();
}

TEST(OfficeWording, ValueTypeNamesTranslateOnlyKnownKeys) {
  GermanCatalog german;
  const auto catalog = german.catalog();
  const auto english = *Localized::Catalog::forLanguage(QStringLiteral("en"));
  EXPECT_EQ(valueTypeName("PERSON", english), "Person");
  EXPECT_EQ(valueTypeName("ORG", english), "Organisation");
  EXPECT_EQ(valueTypeName("PERSON", catalog), "Person (de)");
  EXPECT_EQ(valueTypeName("ORG", catalog), "Organisation (de)");
  EXPECT_EQ(valueTypeName("ID", catalog), "ID") << "no entry: the display word itself";
  EXPECT_EQ(valueTypeName("person", catalog), "Person") << "a capitalised unknown key is never looked up";
  EXPECT_EQ(valueTypeName("", catalog), "");
}

TEST(OfficeWording, RowTintsAreTheDesignTokens) {
  // Addresses are compared, so the tint must refer to the very same token object; a copy with
  // equal colours would fail.
  EXPECT_EQ(&tintToken(RowTint::warning), &DesignSystem::warning());
  EXPECT_EQ(&tintToken(RowTint::danger), &DesignSystem::danger());
  EXPECT_EQ(&tintToken(RowTint::success), &DesignSystem::success());
  EXPECT_EQ(&tintToken(RowTint::inkTertiary), &DesignSystem::inkTertiary());
}

// Tooltips read text that looks like markup as markup; a value or name from a file keeps every
// character, and a tooltip of plain words is left as it is.
TEST(OfficeWording, ToolTipsShowMarkupFromAFileAsWritten) {
  for (const QString& text :
       {QStringLiteral("<b>x</b>"), QStringLiteral("<a href=\"https://example.org\">pay here</a>"),
        QStringLiteral("Merge <i>Jan</i> into Jan & Co?\nBoth are names."), QStringLiteral("Jan <jan@example.org>"),
        QStringLiteral("Found by a pattern or a checksum")}) {
    const QString tip = office::plainToolTip(text);
    // Qt's own test for markup decides the check: text it takes as plain is drawn literally and so
    // must equal the input.
    if (!Qt::mightBeRichText(tip)) {
      EXPECT_EQ(tip, text);
      continue;
    }
    // Otherwise the tip is rendered as HTML and read back, which must restore the tags, the
    // ampersand and the line break of the input.
    QTextDocument drawn;
    drawn.setHtml(tip);
    EXPECT_EQ(drawn.toPlainText(), text) << tip.toStdString();
  }
}

}  // namespace
}  // namespace calverin::app
