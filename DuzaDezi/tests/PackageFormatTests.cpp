/*
 * Checks a table of document formats, whose raw values must lead back to the same format, and the
 * wording and equality of clean errors.
 */
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Model/DocumentFormat.h"

#include <gtest/gtest.h>

using namespace duzadezi;

TEST(PackageFormat, FormatsAndTheirRawValues) {
  const struct {
    DocumentFormat format;
    const char* raw;
    const char* display;
    bool ooxml;
    bool cleanable;
  } table[] = {
      {DocumentFormat::docx, "docx", "DOCX", true, true},      {DocumentFormat::xlsx, "xlsx", "XLSX", true, true},
      {DocumentFormat::odt, "odt", "ODT", false, true},        {DocumentFormat::ods, "ods", "ODS", false, true},
      {DocumentFormat::iwork, "iwork", "iWork", false, false},
  };
  for (const auto& row : table) {
    // Raw value and file extension are the same text, so a change to one has to be made to both.
    EXPECT_EQ(rawValue(row.format), row.raw);
    EXPECT_EQ(fileExtension(row.format), row.raw);
    EXPECT_EQ(displayName(row.format), row.display);
    EXPECT_EQ(isOOXML(row.format), row.ooxml);
    EXPECT_EQ(canClean(row.format), row.cleanable);
    EXPECT_EQ(fromRaw<DocumentFormat>(row.raw), row.format);
  }
  // The lookup is exact: the display spelling is not a raw value, and an unknown name gives no
  // value instead of a default.
  EXPECT_EQ(fromRaw<DocumentFormat>("DOCX"), std::nullopt);
  EXPECT_EQ(fromRaw<DocumentFormat>("pptx"), std::nullopt);
}

TEST(PackageFormat, CleanErrorTexts) {
  // The questions follow in the order given, parted by one space.
  EXPECT_EQ(CleanError::choiceRequired({Choice::trackedChanges, Choice::hiddenSheets}).description(),
            "A decision is needed first: " + std::string(question(Choice::trackedChanges)) + " " +
                std::string(question(Choice::hiddenSheets)));
  EXPECT_EQ(CleanError::unsupportedTrackedChange("a moved table").description(),
            "This file has a kind of tracked change Calverin can't resolve yet (a moved table). Accept or reject it "
            "in the app that made the file, then clean it.");
  EXPECT_EQ(CleanError::unsupported(UnsupportedFormat(UnsupportedFormat::Case::rtf)).description(),
            "RTF is not supported. Save it as .docx or .odt first.");
  // The control byte 0x1B comes out as four visible characters, so the message holds no raw
  // escape.
  EXPECT_EQ(CleanError::internalInconsistency("no relationships part for a\x1B.xml").description(),
            "Internal error: no relationships part for a\\x1B.xml");
  EXPECT_EQ(CleanError::internalInconsistency("x"), CleanError::internalInconsistency("x"));
  // The text is the same but the kind of error is not, so the two differ.
  EXPECT_NE(CleanError::internalInconsistency("x"), CleanError::unsupportedTrackedChange("x"));
}
