/*
 * Checks, within the test process, how command words become settings and how text is prepared for
 * the terminal. Options sorts the words into files, values and flags without judging them;
 * CalverinRezi::folder and CalverinRezi::choices then read that result, and choices throws a
 * CLIError for a value it does not know. Escaping and padding take no part in this path and are
 * tested on literal strings.
 */
#include "CLIError.h"
#include "CalverinRezi.h"
#include "Escape.h"
#include "Options.h"

#include <gtest/gtest.h>

using calverin::rezi::CalverinRezi;
using calverin::rezi::CLIError;
using calverin::rezi::Options;
using duzadezi::CleanChoices;

TEST(Options, WordsBecomeFilesValuesAndFlags) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> files;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
  };
  const std::vector<Case> cases{
      // A valued option as the last word is a flag without a value.
      {{"a.docx", "--out"}, {"a.docx"}, {}, {"out"}},
      // The word after a valued option is its value, even when it looks like an option.
      {{"--suffix", "--json", "a.docx"}, {"a.docx"}, {{"suffix", "--json"}}, {}},
      // The later value wins.
      {{"--tracked-changes", "accept", "--tracked-changes", "reject"}, {}, {{"tracked-changes", "reject"}}, {}},
      // Single hyphens are file names; no equals form; "--" alone is the empty flag.
      {{"-x", "--out=dir", "--", "b.xlsx"}, {"-x", "b.xlsx"}, {}, {"out=dir", ""}},
      // Unknown names are flags and swallow nothing.
      {{"--json", "a", "--frobnicate", "b"}, {"a", "b"}, {}, {"json", "frobnicate"}},
  };
  for (const auto& c : cases) {
    const Options options(c.words);
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.values, c.values);
    EXPECT_EQ(options.flags, c.flags);
  }
}

TEST(Options, OutAsLastWordLeavesTheDefaultFolder) {
  // With no word after it, --out is recorded as a flag without a value. has() still reports it, so
  // folder() must look for a value and not just for the option, or it would have no path to use.
  const Options options({"/tmp/in/a.docx", "--out"});
  EXPECT_TRUE(options.has("out"));
  EXPECT_EQ(CalverinRezi::folder(options, "/tmp/in/a.docx"), std::filesystem::path("/tmp/in/Calverin Exports"));
  const Options given({"/tmp/in/a.docx", "--out", "/tmp/elsewhere"});
  EXPECT_EQ(CalverinRezi::folder(given, "/tmp/in/a.docx"), std::filesystem::path("/tmp/elsewhere"));
}

TEST(Choices, StrictAndOverrides) {
  const auto none = CalverinRezi::choices(Options({}));
  EXPECT_EQ(none, CleanChoices{});

  // An explicit option wins over strict: hidden cells are kept, while the settings not named take
  // strict's removal.
  const auto strictKeep = CalverinRezi::choices(Options({"--strict", "--hidden-cells", "keep"}));
  EXPECT_EQ(strictKeep.hiddenSheets, CleanChoices::HiddenSheets::remove);
  EXPECT_EQ(strictKeep.invisibleContent, CleanChoices::Invisible::remove);
  EXPECT_EQ(strictKeep.hiddenRowsAndColumns, CleanChoices::HiddenCells::keep);
  // Strict never answers tracked changes.
  EXPECT_FALSE(strictKeep.trackedChanges.has_value());
  EXPECT_FALSE(strictKeep.keepTitle);

  const auto all = CalverinRezi::choices(Options({"--tracked-changes", "reject", "--hidden-sheets", "keep",
                                                  "--hidden-cells", "unhide", "--invisible", "keep", "--keep-title"}));
  EXPECT_EQ(all.trackedChanges, CleanChoices::TrackedChanges::rejectAll);
  EXPECT_EQ(all.hiddenSheets, CleanChoices::HiddenSheets::keep);
  EXPECT_EQ(all.hiddenRowsAndColumns, CleanChoices::HiddenCells::unhide);
  EXPECT_EQ(all.invisibleContent, CleanChoices::Invisible::keep);
  EXPECT_TRUE(all.keepTitle);
  EXPECT_FALSE(all.keepComments);
  EXPECT_FALSE(all.allowUnattended);
}

TEST(Choices, BadValuesNameTheirOption) {
  // Values are matched by case, so "Accept" and "Clear" are refused, and an empty value is refused
  // as well.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--tracked-changes", "Accept"}, "--tracked-changes is accept or reject"},
      {{"--hidden-sheets", "hide"}, "--hidden-sheets is remove or keep"},
      {{"--hidden-cells", "Clear"}, "--hidden-cells is clear, unhide or keep"},
      {{"--invisible", ""}, "--invisible is remove or keep"},
      // The first bad value in table order is reported.
      {{"--invisible", "x", "--tracked-changes", "y"}, "--tracked-changes is accept or reject"},
  };
  for (const auto& [words, message] : cases) {
    try {
      (void)CalverinRezi::choices(Options(words));
      // Reached only when choices() returns without throwing; without this line an accepted bad
      // value would pass unnoticed.
      ADD_FAILURE() << "accepted " << words[1];
    } catch (const CLIError& error) {
      EXPECT_EQ(error.description(), message);
    }
  }
}

TEST(Escape, ControlsBidiAndBadBytesAreShown) {
  using calverin::rezi::escapedForTerminal;
  EXPECT_EQ(escapedForTerminal("plain.docx"), "plain.docx");
  EXPECT_EQ(escapedForTerminal("Überprüfung — 报告.docx"), "Überprüfung — 报告.docx");
  EXPECT_EQ(escapedForTerminal("a\x1b[31mb\n\x7f"), "a\\x1B[31mb\\x0A\\x7F");
  EXPECT_EQ(escapedForTerminal("x\u202Excod.docx"), "x\\u{202E}xcod.docx");
  // U+009B is valid UTF-8 of two bytes, so it is shown as one code point; only bytes that do not
  // form a character are shown singly.
  EXPECT_EQ(escapedForTerminal("c1\u009B"), "c1\\u{009B}");
  // The length is given because it must count the raw bytes: three letters and three bytes that
  // are not valid UTF-8, six in all.
  EXPECT_EQ(escapedForTerminal(std::string("bad\xff\xc0\xaf", 6)), "bad\\xFF\\xC0\\xAF");
  // E2 opens a three-byte character and the string ends after two, so both bytes are shown one by
  // one.
  EXPECT_EQ(escapedForTerminal(std::string("cut\xe2\x80", 5)), "cut\\xE2\\x80");
}

TEST(Padding, FillsAndCuts) {
  using calverin::rezi::padded;
  EXPECT_EQ(padded("PKG-5", 6), "PKG-5 ");
  EXPECT_EQ(padded("low", 6), "low   ");
  EXPECT_EQ(padded("medium", 6), "medium");
  // Seven characters in a column of six lose the last one, so the column keeps its width at the
  // cost of the final digit.
  EXPECT_EQ(padded("XLSX-12", 6), "XLSX-1");
}
