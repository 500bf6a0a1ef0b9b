// The finish sheet's rules without widgets: what it shows of an export's consequences, the size
// line and volumes, Bates numbering against the ledger, jobs and evidence items, the passphrase
// rule, the Export button and the plan it hands over.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <QTemporaryDir>

#include "Review/Model/Finish/FinishSheetModel.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using kit::EvidenceJob;
using kit::PDFImageCompression;
using Kind = FinishSheetModel::ConsequenceRow::Kind;

// Plays the machine around the sheet: settings, ledger and project names are plain fields, and
// there are no signing identities. The sheet shares ownership of it, so a test can change a field
// or read a stored value while the sheet is open.
class FakeEnvironment : public FinishEnvironment {
public:
  Identities identities() const override { return {}; }
  kit::BatesLedger loadLedger() const override {
    if (ledgerFails) throw std::runtime_error("The sealed record is damaged.");
    return ledger;
  }
  std::vector<std::string> mappingProjects() const override { return projects; }
  double customLimitMB() const override { return storedMB; }
  // Keeps the number as it came, without a floor, so a test can tell what was stored from the
  // limit the sheet works with.
  void setCustomLimitMB(double megabytes) override { storedMB = megabytes; }
  std::string preferredLanguage() const override { return language; }
  std::string localeRegion() const override { return region; }
  // The same text for any time, so expected sentences do not depend on time zone or locale.
  QString dateText(std::chrono::system_clock::time_point) const override { return QStringLiteral("1 Mar 2026"); }

  kit::BatesLedger ledger;
  bool ledgerFails = false;
  std::vector<std::string> projects;
  double storedMB = 10.0;
  std::string language = "en";
  std::string region = "GB";
};

// The page count, 300 dpi and lossless compression feed the size estimate, so changing a value
// here moves the figures expected in the size tests. No consequences, stamp or inputs are set; a
// test adds what it needs.
FinishContext context(std::int64_t pages = 10) {
  FinishContext c;
  c.title = QStringLiteral("Minutes.pdf");
  c.outputNames = {"Minutes.pdf"};
  c.pageCount = pages;
  c.dpi = 300;
  c.compression = PDFImageCompression::lossless;
  return c;
}

kit::ProductionStamp smithStamp() {
  kit::ProductionStamp s;
  s.prefix = "SMITH-";
  s.start = 1;
  // Labels are padded to six digits, so number 1 reads SMITH-000001.
  s.digits = 6;
  return s;
}

// Opens a finish sheet the way a test needs it: environment first, then the model, then appear().
// The context is taken by value, so a test can go on changing its own copy for the next sheet.
struct Sheet {
  std::shared_ptr<FakeEnvironment> env = std::make_shared<FakeEnvironment>();
  std::unique_ptr<FinishSheetModel> model;
  explicit Sheet(FinishContext c, const std::optional<FinishDraft>& draft = std::nullopt,
                 std::function<void(FakeEnvironment&)> setUp = {}) {
    // Has to run before the model is built and appears: the first Bates number and the ledger
    // problem come from the environment as it is at that time.
    if (setUp) setUp(*env);
    model = std::make_unique<FinishSheetModel>(std::move(c), env);
    model->appear(draft);
  }
  FinishSheetModel* operator->() { return model.get(); }
};

// Flattens rows to strings so a whole list can be compared at once. Rows without a sentence of
// their own become [block] and [confirm], and a row that asks for attention ends in " !".
std::vector<QString> texts(const std::vector<FinishSheetModel::ConsequenceRow>& rows) {
  std::vector<QString> out;
  for (const auto& r : rows) {
    out.push_back(r.kind == Kind::undecidedBlock ? QStringLiteral("[block]")
                  : r.kind == Kind::confirmation ? QStringLiteral("[confirm]")
                                                 : r.text + (r.attention ? QStringLiteral(" !") : QString()));
  }
  return out;
}

// Precision grows with the unit: whole kB, one decimal for MB, two from GB on, with trailing zeros
// dropped. The unit is settled after rounding: 999,499 stays 999 kB, but 999,500 would round to
// 1000 kB and so becomes 1 MB, just as 999,950,000 becomes 1 GB. Halves round up, so 1,050,000
// reads 1.1 MB. The smallest 64-bit number is included because its positive counterpart does not
// fit the type.
TEST(FinishByteCount, DecimalUnitsAsFileSizesAreShown) {
  const std::vector<std::pair<std::int64_t, const char*>> cases{
      {0, "Zero kB"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1000, "1 kB"},
      {100'000, "100 kB"},
      {999'499, "999 kB"},
      {999'500, "1 MB"},
      {1'800'000, "1.8 MB"},
      {3'170'000, "3.2 MB"},
      {15'000'000, "15 MB"},
      {1'050'000, "1.1 MB"},
      {999'950'000, "1 GB"},
      {3'170'000'000, "3.17 GB"},
      {1'005'000'000, "1.01 GB"},
      {2'000'000'000'000, "2 TB"},
      {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
      {-1'800'000, "-1.8 MB"},
      {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(formatByteCount(bytes), QString::fromLatin1(expected)) << bytes;
}

// Two things decide the ticks. A stamp adds the privilege log and the load file to the five usual
// items; a profile that suggests a job brings that job's own set instead, so the litigation case
// has a load file without a stamp. The report is kept from the recipient when the input hash is
// recorded or the job is an access request.
TEST(FinishSheetAppear, PreselectsItemsFromTheContextAndTheSuggestedJob) {
  struct Case {
    const char* name;
    bool stamp;
    std::string profileID;
    bool inputHash;
    std::set<PackageItem> items;
    std::optional<EvidenceJob> job;
    bool reportToRecipient;
  };
  using P = PackageItem;
  // The starting set when no job is suggested; the stamped set is built from it, so a change here
  // reaches both.
  const std::set<P> five{P::coverSheet, P::report, P::redactionIndex, P::redactionLogCSV, P::redactionLogPDF};
  std::set<P> stamped = five;
  stamped.insert({P::privilegeLog, P::loadFile});
  const std::vector<Case> cases{
      {"plain", false, "standard", false, five, std::nullopt, true},
      {"stamped", true, "standard", false, stamped, std::nullopt, true},
      {"input hash keeps the report", false, "standard", true, five, std::nullopt, false},
      {"access request job",
       false,
       "preset.sar",
       false,
       {P::report, P::requesterSchedule},
       EvidenceJob::accessRequest,
       false},
      {"litigation job on no stamp",
       false,
       "preset.litigation",
       false,
       {P::coverSheet, P::report, P::redactionIndex, P::privilegeLog, P::loadFile},
       EvidenceJob::litigationProduction,
       true},
      {"litigation with input hash",
       false,
       "preset.litigation",
       true,
       {P::coverSheet, P::report, P::redactionIndex, P::privilegeLog, P::loadFile},
       EvidenceJob::litigationProduction,
       false},
  };
  for (const auto& c : cases) {
    auto ctx = context();
    if (c.stamp) ctx.stamp = smithStamp();
    ctx.profile.id = c.profileID;
    ctx.inputHashRecorded = c.inputHash;
    Sheet sheet(ctx);
    EXPECT_EQ(sheet->plan().items, c.items) << c.name;
    EXPECT_EQ(sheet->plan().job, c.job) << c.name;
    EXPECT_EQ(sheet->plan().reportToRecipient, c.reportToRecipient) << c.name;
    EXPECT_FALSE(sheet->plan().folder) << c.name;
    // The report row is offered exactly once: in the evidence list only while it is sent.
    const auto listed = sheet->listedItems();
    // The item stays chosen in the plan even when it is not listed, so this checks the list and
    // not the plan. An unsent report has to be offered elsewhere, and listing it here too would
    // show it twice.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), P::report), c.reportToRecipient ? 1 : 0) << c.name;
    EXPECT_FALSE(sheet->plan().items.contains(P::wooInventory)) << c.name;
  }
}

// Closes one sheet and opens a second with the draft from the first. What stands for a decision
// about this one export, or is secret, has to be given again; the rest returns as it was left.
TEST(FinishSheetAppear, AKeptDraftComesBackWithoutPassphrasesChoiceOrSigner) {
  auto ctx = context();
  ctx.stamp = smithStamp();
  ctx.pseudonymise = true;
  ctx.consequences.undecided = 2;
  Sheet first(ctx);
  first->setReviewer(QStringLiteral("Ann Reviewer"));
  first->setPassphrase(QStringLiteral("correct horse battery"));
  first->setConfirmation(QStringLiteral("correct horse battery"));
  first->setUndecided(kit::UndecidedPolicy::handle);
  first->setMeansToLeaveVisible(true);
  first->setPrefix(QStringLiteral("JONES-"));
  // Set after the prefix on purpose: changing the prefix moves the first number to the ledger's
  // next one, which would overwrite the 40.
  ASSERT_TRUE(first->setStart(40));
  first->setTargetID("email");
  first->setDesignation(QStringLiteral("CONFIDENTIAL"));
  first->setFolder(fs::path("/tmp/out"));
  const FinishDraft draft = first->disappear();
  // The sheet's own plan is not changed by keeping the draft.
  EXPECT_FALSE(first->plan().passphrase.empty());

  Sheet again(ctx, draft);
  EXPECT_EQ(again->plan().reviewer, "Ann Reviewer");
  EXPECT_EQ(again->plan().folder, fs::path("/tmp/out"));
  EXPECT_TRUE(again->plan().passphrase.empty());
  EXPECT_TRUE(again->plan().confirmation.empty());
  EXPECT_FALSE(again->plan().undecided);
  EXPECT_FALSE(again->meansToLeaveVisible());
  EXPECT_FALSE(again->identityIndex());
  EXPECT_EQ(again->prefix(), QStringLiteral("JONES-"));
  // The ledger is empty, so numbering afresh would give 1; the draft's number has to win over the
  // suggestion.
  EXPECT_EQ(again->start(), 40);
  EXPECT_EQ(again->targetID(), "email");
  EXPECT_EQ(again->designation(), QStringLiteral("CONFIDENTIAL"));
}

TEST(FinishSheetThisExport, RowsFollowTheConsequencesAndTheUndecidedChoice) {
  auto ctx = context();
  Sheet empty(ctx);
  EXPECT_FALSE(empty->showsThisExport());
  EXPECT_TRUE(empty->consequenceRows().empty());

  // The counts fit together: 12 are redacted if the three undecided findings are handled, and 12 -
  // 3 = 9 if they are left. The pseudonymised figures are the same both ways, so just the first
  // number in the sentence moves.
  ctx.consequences.undecided = 3;
  // These counts feed their own rows and are not checked against the undecided total, so 2 and 5
  // need not add up to 3.
  ctx.consequences.undecidedHighSeverity = {{detect::PIICategory::creditCard, QStringLiteral("Card number"), 2},
                                            {detect::PIICategory::personalName, QStringLiteral("Name"), 5}};
  ctx.consequences.redacted = 12;
  ctx.consequences.pseudonymised = 4;
  ctx.consequences.placeholders = 3;
  ctx.consequences.redactedWhenLeft = 9;
  ctx.consequences.pseudonymisedWhenLeft = 4;
  ctx.consequences.placeholdersWhenLeft = 3;
  ctx.consequences.leftVisibleByRule = {{detect::PIICategory::emailAddress, QStringLiteral("Email"), 1}};
  ctx.consequences.changedToLeave = 2;
  ctx.consequences.belowFloorVisible = 6;
  ctx.consequences.unreadLinesToLookAt = 1;
  ctx.consequences.notReadByTextModel = 7;
  ctx.consequences.pagesWithoutText = 2;
  ctx.consequences.secondLookDone = false;
  ctx.consequences.requesterNameMissing = true;
  ctx.consequences.highSeverityVisible = {{detect::PIICategory::idNumber, QStringLiteral("Passport number"), 1}};
  Sheet sheet(ctx);
  // The full list in display order when the undecided findings are handled. The two other states
  // below are derived from it, so a new row belongs here first.
  const std::vector<QString> closed{
      "[block]",
      "12 will be redacted, 4 pseudonymised as 3 placeholders",
      "1 email left visible by a rule",
      "2 findings stay visible, as you decided",
      "6 suggestions below the confidence floor stay visible, unseen",
      "1 unread line nobody has looked at stays visible !",
      "7 lines not read by the text model stay as they are !",
      "2 pages have no readable text !",
      "Second look not done !",
      "No name is kept visible: add the requester's name under Rules, or it is redacted with everyone else's !",
      "[confirm]",
  };
  // Before the undecided question is answered, only what was decided is counted as redacted.
  auto unanswered = closed;
  unanswered[1] = "9 will be redacted, 4 pseudonymised as 3 placeholders";
  EXPECT_EQ(texts(sheet->consequenceRows()), unanswered);
  sheet->setUndecided(kit::UndecidedPolicy::leaveVisible);
  auto open = closed;
  // Left visible, the undecided findings are neither redacted nor pseudonymised.
  open[1] = "9 will be redacted, 4 pseudonymised as 3 placeholders";
  open.insert(open.begin() + 1,
              {"2 card number nobody decided stay visible !", "5 name nobody decided stay visible !"});
  EXPECT_EQ(texts(sheet->consequenceRows()), open);
  sheet->setUndecided(kit::UndecidedPolicy::handle);
  // Switching back restores the first list exactly, so the rows follow the current choice and
  // leave nothing behind from the earlier one.
  EXPECT_EQ(texts(sheet->consequenceRows()), closed);
  EXPECT_EQ(sheet->undecidedText(), QStringLiteral("3 flagged items nobody decided"));
  // A single category is named, with its label in lower case; several categories are summed up as
  // findings instead.
  EXPECT_EQ(sheet->confirmationTitle(), QStringLiteral("I mean to leave 1 passport number visible"));
  EXPECT_TRUE(sheet->leftVisibleFooter());

  // Redacted alone, and the long form beginning with 0.
  struct Count {
    std::int64_t redacted, pseudonymised, placeholders;
    const char* text;
  };
  // The pseudonymised half is dropped when its count is zero, while the redacted half stays even
  // at 0. The second case also checks the singular placeholder.
  for (const auto& c : std::vector<Count>{{12, 0, 0, "12 will be redacted"},
                                          {0, 2, 1, "0 will be redacted, 2 pseudonymised as 1 placeholder"}}) {
    auto small = context();
    small.consequences.redacted = c.redacted;
    small.consequences.pseudonymised = c.pseudonymised;
    small.consequences.placeholders = c.placeholders;
    Sheet s(small);
    EXPECT_EQ(texts(s->consequenceRows()), std::vector<QString>{QString::fromUtf8(c.text)});
  }
  auto done = context();
  // There are three states here: unset gives no row, false gives the row that asks for attention,
  // and true gives this plain one.
  done.consequences.secondLookDone = true;
  EXPECT_EQ(texts(Sheet(done)->consequenceRows()), std::vector<QString>{QStringLiteral("Second look done")});
}

// A count of one reads as one thing, a count of two as several, in every counted text of the sheet.
TEST(FinishSheetThisExport, CountsOfOneAndOfTwoReadRight) {
  struct Case {
    std::int64_t n;
    const char *undecided, *stays, *decided, *lines, *pages, *header, *summary;
  };
  // The category label itself is never made plural; just the verb follows the count, hence "2 name
  // nobody decided stay visible".
  for (const auto& c : std::vector<Case>{
           {1, "1 flagged item nobody decided", "1 name nobody decided stays visible !",
            "1 finding stays visible, as you decided", "1 line not read by the text model stays as it is !",
            "1 page has no readable text !", "1 document, 1 page", "Writes 1 document, with a checksums file."},
           {2, "2 flagged items nobody decided", "2 name nobody decided stay visible !",
            "2 findings stay visible, as you decided", "2 lines not read by the text model stay as they are !",
            "2 pages have no readable text !", "2 documents, 2 pages", "Writes 2 documents, with a checksums file."},
       }) {
    auto ctx = context(c.n);
    // The same name is repeated on purpose: documents are counted by position, not by distinct
    // name.
    ctx.outputNames = std::vector<std::string>(static_cast<std::size_t>(c.n), "Minutes.pdf");
    ctx.consequences.undecided = c.n;
    ctx.consequences.undecidedHighSeverity = {{detect::PIICategory::personalName, QStringLiteral("Name"), c.n}};
    ctx.consequences.changedToLeave = c.n;
    ctx.consequences.notReadByTextModel = c.n;
    ctx.consequences.pagesWithoutText = c.n;
    Sheet sheet(ctx);
    sheet->setUndecided(kit::UndecidedPolicy::leaveVisible);
    // With the items off, the summary speaks of documents alone, and its singular and plural can
    // be compared as a whole.
    for (auto item : allPackageItems()) sheet->setItem(item, false);
    EXPECT_EQ(sheet->undecidedText(), QString::fromUtf8(c.undecided));
    const auto rows = texts(sheet->consequenceRows());
    // Each sentence is looked for anywhere in the list, because the rows' order is already pinned
    // by the test above.
    for (const char* text : {c.stays, c.decided, c.lines, c.pages}) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), QString::fromUtf8(text)), rows.end()) << text;
    }
    EXPECT_EQ(sheet->headerCounts(), QString::fromUtf8(c.header));
    EXPECT_EQ(sheet->summary(), QString::fromUtf8(c.summary));
  }
}

TEST(FinishSheetThisExport, OptionLabelAndVisiblePhrase) {
  EXPECT_EQ(FinishSheetModel::handleOptionLabel(kit::HandlingMode::redact), QStringLiteral("Redact them"));
  EXPECT_EQ(FinishSheetModel::handleOptionLabel(kit::HandlingMode::pseudonymise), QStringLiteral("Pseudonymise them"));
  EXPECT_EQ(FinishSheetModel::handleOptionLabel(kit::HandlingMode::hybrid),
            QStringLiteral("Handle each by its value's choice"));
  auto ctx = context();
  // Two categories, so the phrase adds them up, 2 + 3 = 5, and says findings rather than choosing
  // one label.
  ctx.consequences.highSeverityVisible = {{detect::PIICategory::creditCard, QStringLiteral("Card number"), 2},
                                          {detect::PIICategory::ssn, QStringLiteral("SSN"), 3}};
  Sheet sheet(ctx);
  EXPECT_EQ(sheet->visibleFindingsPhrase(), QStringLiteral("5 findings"));
  EXPECT_EQ(sheet->exportTitle(), QStringLiteral("Export, Leaving 5 Findings Visible…"));
  sheet->setFolder(fs::path("/tmp/somewhere"));
  // The ellipsis tells the user that a folder is still to be asked for, so it goes once one is
  // set.
  EXPECT_EQ(sheet->exportTitle(), QStringLiteral("Export, Leaving 5 Findings Visible"));
  Sheet plain(context());
  EXPECT_EQ(plain->exportTitle(), QStringLiteral("Export…"));
}

// Starts from a context in which all five rules apply at once, then breaks one rule at a time. An
// overly lenient rule then shows up by name instead of being hidden behind another.
TEST(FinishSheetExport, TheFiveRulesGateTheButton) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "In" / "Calverin Exports");
  auto ctx = context();
  ctx.inputs = {root / "In" / "Calverin Exports" / "letter.pdf"};
  ctx.stamp = smithStamp();
  ctx.pseudonymise = true;
  ctx.consequences.undecided = 1;
  ctx.consequences.highSeverityVisible = {{detect::PIICategory::ssn, QStringLiteral("SSN"), 1}};
  Sheet sheet(ctx);
  sheet->setUndecided(kit::UndecidedPolicy::handle);
  sheet->setMeansToLeaveVisible(true);
  // Must hold before anything is broken: both questions are answered and both passphrase fields
  // are empty, which counts as writing no key.
  ASSERT_TRUE(sheet->canExport());  // no folder yet is no problem

  struct Rule {
    const char* name;
    std::function<void(FinishSheetModel&)> breakIt;
  };
  const std::vector<Rule> rules{
      {"folder whose exports folder holds the input", [&](FinishSheetModel& m) { m.setFolder(root / "In"); }},
      {"short passphrase", [](FinishSheetModel& m) { m.setPassphrase(QStringLiteral("short")); }},
      {"prefix of spaces", [](FinishSheetModel& m) { m.setPrefix(QStringLiteral("   ")); }},
      {"confirmation unticked", [](FinishSheetModel& m) { m.setMeansToLeaveVisible(false); }},
      {"undecided unchosen", [](FinishSheetModel& m) { m.setUndecided(std::nullopt); }},
  };
  for (const auto& rule : rules) {
    // A fresh sheet for each rule, since a broken one would still be blocked by its earlier change
    // and make the next check pass for the wrong reason.
    Sheet s(ctx);
    s->setUndecided(kit::UndecidedPolicy::leaveVisible);
    s->setMeansToLeaveVisible(true);
    ASSERT_TRUE(s->canExport()) << rule.name;
    rule.breakIt(*s.model);
    EXPECT_FALSE(s->canExport()) << rule.name;
  }
  // The folder that directly holds an input passes: the outputs go into its subfolder.
  sheet->setFolder(root / "In" / "Calverin Exports");
  EXPECT_FALSE(sheet->folderProblem());
  sheet->setFolder(root / "In");
  ASSERT_TRUE(sheet->folderProblem());
  EXPECT_EQ(sheet->folderCaption(), *sheet->folderProblem());
  EXPECT_TRUE(sheet->folderCaption().startsWith(QStringLiteral("The output folder can't be")));
}

// Length is counted in characters as a reader sees them, and the two fields are compared after
// canonical normalisation, so the same word typed on two keyboards still matches.
TEST(FinishSheetPassphrase, LengthInCharactersAndCanonicalEquality) {
  auto ctx = context();
  ctx.pseudonymise = true;
  // Twelve visible characters: a face, a thumb with a skin tone, a joined family, a flag and eight
  // more faces.
  const QString twelveEmoji =
      QString::fromUtf8("😀👍🏽👨‍👩‍👧🇳🇱😀😀😀😀😀😀😀😀");
  // One face fewer. It still holds 17 code points and 32 UTF-16 units, so a limit of 12 counted in
  // either of those would wrongly accept it.
  const QString elevenEmoji = QString::fromUtf8("😀👍🏽👨‍👩‍👧🇳🇱😀😀😀😀😀😀😀");
  const QString nfc = QString::fromUtf8("caf\u00e9 \u00e9t\u00e9 \u00e0 Paris");
  const QString nfd = nfc.normalized(QString::NormalizationForm_D);
  // Makes sure the last case tests something: the two strings must really differ in storage, 16
  // code units against 20, because each of the four accents is split off.
  ASSERT_NE(nfc, nfd);
  const QString tooShort = QStringLiteral("Use at least 12 characters, or leave both blank to write no key.");
  struct Case {
    const char* name;
    QString passphrase, confirmation;
    std::optional<QString> problem;
  };
  // A confirmation without a passphrase counts as too short, so a key is not silently left out.
  // The two different phrases are both exactly 12 characters long, which gets them past the length
  // rule to the comparison.
  const std::vector<Case> cases{
      {"both empty", {}, {}, std::nullopt},
      {"12 emoji", twelveEmoji, twelveEmoji, std::nullopt},
      {"11 emoji", elevenEmoji, elevenEmoji, tooShort},
      {"empty with a confirmation", {}, QStringLiteral("something long enough"), tooShort},
      {"different", QStringLiteral("twelve chars"), QStringLiteral("twelve charz"),
       QStringLiteral("Those two do not match.")},
      {"NFD confirmation of NFC", nfc, nfd, std::nullopt},
  };
  for (const auto& c : cases) {
    Sheet sheet(ctx);
    sheet->setPassphrase(c.passphrase);
    sheet->setConfirmation(c.confirmation);
    EXPECT_EQ(sheet->passphraseProblem(), c.problem) << c.name;
    // This context has no stamp, undecided findings or visible findings, so the passphrase rule
    // alone decides the button.
    EXPECT_EQ(sheet->canExport(), !c.problem) << c.name;
    if (c.problem) {
      EXPECT_EQ(sheet->notSentFooter(), c.problem) << c.name;
    }
  }
  // Not pseudonymising: no rule, and the footer says nothing is held back while the report goes.
  Sheet plain(context());
  // One character would break the length rule if it applied; without pseudonymising there is no
  // key to protect.
  plain->setPassphrase(QStringLiteral("x"));
  EXPECT_FALSE(plain->passphraseProblem());
  EXPECT_EQ(plain->notSentFooter(),
            QStringLiteral("Nothing is held back. Everything this export writes goes in Calverin Exports."));
  // Once the report is held back, the sentence that nothing is held back would be untrue, so the
  // footer goes.
  plain->setReportToRecipient(false);
  EXPECT_FALSE(plain->notSentFooter());
}

// The estimate is a range per page, 180 to 317 kB at 300 dpi lossless, so ten pages give 1.8 to
// 3.17 MB. The upper end counts for the limit and for the number of volumes.
TEST(FinishSheetPages, SizeLineVolumesAndBlackAndWhite) {
  Sheet sheet(context(10));
  EXPECT_EQ(sheet->sizeSummary(), QStringLiteral("About 1.8 MB–3.2 MB in all."));
  sheet->setTargetID("email");
  EXPECT_EQ(sheet->sizeSummary(), QStringLiteral("About 1.8 MB–3.2 MB in all. Within the 15 MB limit."));
  EXPECT_FALSE(sheet->offersBlackAndWhite());
  sheet->setTargetID("custom");
  ASSERT_TRUE(sheet->setCustomMB(1));
  // The upper estimate of 3.17 MB against a 1 MB limit needs four files; the lower one would have
  // given two.
  EXPECT_EQ(sheet->volumeCount(), 4);
  EXPECT_TRUE(sheet->sizeSummary().endsWith(QStringLiteral("About 4 files in all.")));
  EXPECT_TRUE(sheet->sizeSummary().contains(QStringLiteral("Over the 1 MB limit")));
  EXPECT_TRUE(sheet->offersBlackAndWhite());
  sheet->setCompression(PDFImageCompression::bilevel);
  EXPECT_EQ(sheet->volumeCount(), 1);
  EXPECT_EQ(sheet->sizeSummary(), QStringLiteral("About 400 kB–700 kB in all. Within the 1 MB limit."));
  // Black and white is offered as a way under the limit, so there is nothing left to offer once it
  // is chosen.
  EXPECT_FALSE(sheet->offersBlackAndWhite());

  auto low = context(10);
  low.dpi = 150;
  // Half the resolution means a quarter of the pixels: 1,800,000 / 4 = 450,000 and 3,170,000 / 4 =
  // 792,500.
  EXPECT_EQ(Sheet(low)->sizeEstimate(), (std::pair<std::int64_t, std::int64_t>{450'000, 792'500}));
  auto compact = context(10);
  compact.compression = PDFImageCompression::compact;
  EXPECT_EQ(Sheet(compact)->compression(), PDFImageCompression::compact);
}

// Tells apart two kinds of bad number. Small, zero or negative values are accepted and raised to
// 0.1 MB, which is 100,000 bytes, while values that cannot become a byte count are refused and
// change nothing.
TEST(FinishSheetPages, OwnLimitIsFlooredStoredAndRefusedWhenUnusable) {
  Sheet sheet(context());
  sheet->setTargetID("custom");
  for (double tiny : {0.1, 0.0, -5.0}) {
    ASSERT_TRUE(sheet->setCustomMB(tiny));
    EXPECT_EQ(sheet->target().limit, 100'000) << tiny;
    EXPECT_EQ(sheet.env->storedMB, tiny);  // the setting keeps what was typed
  }
  ASSERT_TRUE(sheet->setCustomMB(2.5));
  // The huge finite values are here because of the conversion: 1e13 MB is 1e19 bytes, above the
  // 64-bit maximum of about 9.22e18.
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e13, 1e300}) {
    EXPECT_FALSE(sheet->setCustomMB(bad)) << bad;
    EXPECT_EQ(sheet->customMB(), 2.5);
  }
  EXPECT_EQ(sheet->target().limit, 2'500'000);
  EXPECT_EQ(sheet->target().name, "My own limit");
  // An unknown id, such as one from an old draft, falls back to no target rather than keeping the
  // last one.
  sheet->setTargetID("no-such-target");
  EXPECT_EQ(sheet->target().id, "none");
}

// The sheet remembers the tick while another target is chosen, but exportPlan() passes it on only
// for a target that shows the toggle. Code that exports must therefore use exportPlan() and not
// plan().
TEST(FinishSheetPages, PartialKeepIsOfferedAndHandedOverForCourtSystemsOnly) {
  Sheet sheet(context());
  for (const auto& target : kit::DeliveryTarget::all()) {
    sheet->setTargetID(target.id);
    EXPECT_EQ(sheet->showsKeepAllowedDigits(), target.id.starts_with("cmecf")) << target.id;
  }
  sheet->setTargetID("custom");
  EXPECT_FALSE(sheet->showsKeepAllowedDigits());
  sheet->setTargetID("cmecf-50");
  sheet->setKeepAllowedDigits(true);
  EXPECT_TRUE(sheet->exportPlan().keepAllowedDigits);
  // The toggle hides with another target; a hidden keep must not leave digits visible.
  sheet->setTargetID("email");
  EXPECT_TRUE(sheet->plan().keepAllowedDigits);
  EXPECT_FALSE(sheet->exportPlan().keepAllowedDigits);
  sheet->setTargetID("cmecf-7");
  EXPECT_TRUE(sheet->exportPlan().keepAllowedDigits);
}

TEST(FinishSheetPages, TaggedTitleFromTheFirstOutput) {
  auto ctx = context();
  ctx.outputNames = {"Minutes.pdf", "Letter.pdf"};
  Sheet sheet(ctx);
  sheet->setTagged(true);
  EXPECT_EQ(sheet->plan().accessibleTitle, "Minutes");
  // An empty title still counts as tagged: whether a title is held decides it, not its text.
  // Otherwise clearing the field to type a new title would switch tagging off.
  sheet->setAccessibleTitle(QString());
  EXPECT_TRUE(sheet->isTagged());
  sheet->setTagged(false);
  sheet->setTagged(true);
  // Switching off forgets the title, so switching on again fills in the first output's name
  // without its extension.
  EXPECT_EQ(sheet->plan().accessibleTitle, "Minutes");
}

// One sheet of 100 pages against a ledger with two earlier uses, taken through continuing,
// overlapping, changing the prefix and a negative first number.
TEST(FinishSheetStamp, NumbersContinueFromTheLedgerAndOverlapsAreShown) {
  using namespace std::chrono;
  auto ctx = context(100);
  ctx.stamp = smithStamp();
  Sheet sheet(ctx, std::nullopt, [](FakeEnvironment& env) {
    // The third argument is a count, not a last number: these two records cover 1 to 120 and, with
    // 180 numbers from 121, 121 to 300. The next free number is thus 301.
    env.ledger.record("SMITH-", 1, 120, system_clock::time_point(seconds(1'700'000'000)));
    env.ledger.record("SMITH-", 121, 180, system_clock::time_point(seconds(1'700'000'000)));
  });
  EXPECT_EQ(sheet->start(), 301);
  EXPECT_EQ(sheet->stampRange(), QStringLiteral("SMITH-000301 – SMITH-000400"));
  EXPECT_TRUE(sheet->conflictRows().empty());
  // The seven are the preselected items of a stamped sheet, five usual and two more; each counts
  // as one, even the report with its two formats.
  EXPECT_EQ(sheet->summary(), QStringLiteral("Writes 1 document and 7 evidence files, with a checksums file, "
                                             "stamped SMITH-000301 – SMITH-000400."));
  // 250 to 349 runs into 121 to 300 but not into 1 to 120, so one row is expected and not two.
  ASSERT_TRUE(sheet->setStart(250));
  const auto rows = sheet->conflictRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, QStringLiteral("Numbers 121–300 under this prefix were already used on 1 Mar 2026."));
  EXPECT_EQ(rows[0].buttonTitle, QStringLiteral("Continue from 301"));
  sheet->continueNumbering();
  EXPECT_EQ(sheet->start(), 301);
  EXPECT_TRUE(sheet->conflictRows().empty());
  // Case and surrounding space do not matter to the ledger.
  sheet->setPrefix(QStringLiteral("  smith- "));
  EXPECT_EQ(sheet->start(), 301);
  sheet->setPrefix(QStringLiteral("NEW-"));
  EXPECT_EQ(sheet->start(), 1);
  sheet->setPrefix(QStringLiteral(" \t"));
  EXPECT_TRUE(sheet->prefixMissing());
  // The range is still shown without a prefix, so the user sees what would be stamped, but the
  // export stays blocked.
  EXPECT_EQ(sheet->stampRange(), QStringLiteral("000001 – 000100"));
  EXPECT_FALSE(sheet->canExport());
  // A negative first number is stamped from 0, while the overlap test uses it as typed.
  sheet->setPrefix(QStringLiteral("SMITH-"));
  ASSERT_TRUE(sheet->setStart(-5));
  EXPECT_EQ(sheet->exportPlan().stamp->start, 0);
  // As typed, the pages run from -5 to 94, which meets the first record alone.
  EXPECT_EQ(sheet->conflictingUses().size(), 1u);
}

TEST(FinishSheetStamp, EdgesOfTheRangeAndTheDesignation) {
  auto one = context(1);
  one.stamp = smithStamp();
  Sheet single(one);
  // A single page still shows both ends, so the text keeps one form.
  EXPECT_EQ(single->stampRange(), QStringLiteral("SMITH-000001 – SMITH-000001"));
  auto none = context(0);
  none.stamp = smithStamp();
  Sheet empty(none);
  // No pages means no last number; the range is absent rather than running backwards, and nothing
  // can overlap.
  EXPECT_FALSE(empty->stampRange());
  EXPECT_TRUE(empty->conflictingUses().empty());
  single->setDesignation(QStringLiteral(" \n\t "));
  EXPECT_FALSE(single->exportPlan().stamp->designation);
  single->setDesignation(QStringLiteral("  CONFIDENTIAL\n"));
  EXPECT_EQ(single->exportPlan().stamp->designation, "CONFIDENTIAL");
  // A first number whose pages would run past the 64-bit range is refused in the field.
  auto many = context(100);
  many.stamp = smithStamp();
  Sheet big(many);
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // The last page is start + 99. From max - 98 that is max + 1, one too many, while max - 99 ends
  // exactly on max. A refused number leaves the old one in place.
  EXPECT_FALSE(big->setStart(max - 98));
  EXPECT_EQ(big->start(), 1);
  EXPECT_TRUE(big->setStart(max - 99));
  // label() takes a page offset from zero, so 99 names the hundredth page.
  EXPECT_EQ(big->stampRange(), QString::fromStdString(big->exportPlan().stamp->label(0)) + QStringLiteral(" – ") +
                                   QString::fromStdString(big->exportPlan().stamp->label(99)));
  // An unreadable ledger still opens the sheet, with its sentence.
  auto ctx = context();
  ctx.stamp = smithStamp();
  Sheet broken(ctx, std::nullopt, [](FakeEnvironment& env) { env.ledgerFails = true; });
  ASSERT_TRUE(broken->ledgerProblem());
  EXPECT_TRUE(broken->ledgerProblem()->endsWith(QStringLiteral("productions: The sealed record is damaged.")));
  // With nothing read from the ledger, numbering begins at the stamp's own first number.
  EXPECT_EQ(broken->start(), 1);
}

// Applying a job replaces the set of items but adds to the other settings. The jobs are applied
// one after another to the same sheet, so each check also shows what the previous job left behind.
TEST(FinishSheetItems, JobsChooseItemsAndOnlyTurnSettingsOn) {
  using P = PackageItem;
  auto ctx = context();
  ctx.outputNames = {"Minutes.pdf"};
  Sheet sheet(ctx);
  sheet->apply(EvidenceJob::wooDecision);
  EXPECT_EQ(sheet->plan().items, (std::set<P>{P::coverSheet, P::report, P::redactionIndex, P::wooInventory}));
  EXPECT_EQ(sheet->plan().language, kit::EvidenceLanguage::nl);
  EXPECT_EQ(sheet->plan().accessibleTitle, "Minutes");
  sheet->apply(EvidenceJob::courtFiling);
  EXPECT_EQ(sheet->plan().items, (std::set<P>{P::coverSheet, P::report}));
  // Court filing brings no language of its own, so the Dutch from the previous job is kept.
  EXPECT_EQ(sheet->plan().language, kit::EvidenceLanguage::nl);
  EXPECT_EQ(sheet->plan().accessibleTitle, "Minutes");
  EXPECT_TRUE(sheet->plan().archival);
  EXPECT_EQ(sheet->plan().searchable, true);
  // Choosing no job clears the job alone; the items stay, because they may have been what the user
  // wanted.
  sheet->apply(std::nullopt);
  EXPECT_FALSE(sheet->plan().job);
  EXPECT_EQ(sheet->plan().items, (std::set<P>{P::coverSheet, P::report}));
  sheet->apply(EvidenceJob::forTheFile);
  // Turns the recipient's copy off, so this job differs from the earlier ones, which leave that
  // setting alone.
  EXPECT_FALSE(sheet->plan().reportToRecipient);
  // A tick by hand leaves the job as it was.
  sheet->setItem(P::loadFile, true);
  EXPECT_EQ(sheet->plan().job, EvidenceJob::forTheFile);
  EXPECT_EQ(sheet->includedDocumentsText(), QStringLiteral("The redacted document"));
}

TEST(FinishSheetItems, SuggestionsShowWithoutBeingStored) {
  auto ctx = context();
  ctx.profile.country = "CA";
  Sheet sheet(ctx);
  EXPECT_EQ(sheet->shownPaper(), kit::PaperSize::letter);
  // The suggestion is worked out for display and never written to the plan, so a plan without
  // paper still means that nobody chose one.
  EXPECT_FALSE(sheet->plan().paper);
  sheet->setPaper(kit::PaperSize::a4);
  EXPECT_EQ(sheet->shownPaper(), kit::PaperSize::a4);
  auto nl = context();
  nl.profile.country = "NL";
  Sheet dutch(nl);
  EXPECT_EQ(dutch->suggestedLanguage(), kit::EvidenceLanguage::nl);
}

TEST(FinishSheetItems, WooAssessmentsAndPrivilegeColumnsByPosition) {
  auto ctx = context();
  // Two outputs share a name on purpose: an assessment kept by name could not tell them apart, so
  // the key is the position, here 1 for the second document.
  ctx.outputNames = {"same.pdf", "same.pdf"};
  Sheet sheet(ctx);
  sheet->setWooAssessment(1, kit::WooAssessment::reedsOpenbaar);
  EXPECT_EQ(sheet->plan().wooAssessments,
            (std::map<std::int64_t, kit::WooAssessment>{{1, kit::WooAssessment::reedsOpenbaar}}));
  sheet->setWooAssessment(1, std::nullopt);
  // Clearing removes the entry instead of storing an empty one, so the map lists just the
  // documents that were assessed.
  EXPECT_TRUE(sheet->plan().wooAssessments.empty());
  for (auto column : FinishPlan::defaultPrivilegeLogColumns()) sheet->setPrivilegeLogColumn(column, false);
  // Every column may be unticked; the sheet does not force one back on.
  EXPECT_TRUE(sheet->plan().privilegeLogColumns.empty());
  EXPECT_EQ(sheet->includedDocumentsText(), QStringLiteral("The redacted documents"));
}

TEST(FinishSheetItems, TheDocumentsRowNamesWhatTheExportMakesOfThem) {
  struct Case {
    bool pseudonymise;
    std::vector<std::string> outputs;
    const char* shown;
  };
  const Case cases[] = {
      {false, {"Minutes.pdf"}, "The redacted document"},
      {false, {"Minutes.pdf", "Letter.pdf"}, "The redacted documents"},
      {true, {"Minutes.pdf"}, "The pseudonymised document"},
      {true, {"Minutes.pdf", "Letter.pdf"}, "The pseudonymised documents"},
  };
  // The two settings vary independently: pseudonymising picks the adjective and the number of
  // outputs picks singular or plural.
  for (const auto& c : cases) {
    auto ctx = context();
    ctx.pseudonymise = c.pseudonymise;
    ctx.outputNames = c.outputs;
    Sheet sheet(ctx);
    EXPECT_EQ(sheet->includedDocumentsText().toStdString(), c.shown) << c.outputs.size();
  }
}

TEST(FinishSheetExport, ThePlanHandedOver) {
  auto ctx = context(3);
  ctx.stamp = smithStamp();
  Sheet sheet(ctx);
  sheet->setPrefix(QStringLiteral("  ACME- "));
  sheet->setTargetID("email");
  // The environment offers no identities, so index 3 is out of range. The plan then has no signer
  // instead of reading past the list, and a negative index is treated the same way.
  sheet->setIdentityIndex(3);  // no longer points into the list
  const FinishPlan plan = sheet->exportPlan();
  ASSERT_TRUE(plan.stamp);
  EXPECT_EQ(plan.stamp->prefix, "ACME-");
  EXPECT_EQ(plan.target.id, "email");
  // Nothing in this test sets it and a new plan leaves it unset, so the value is filled in by the
  // sheet.
  EXPECT_EQ(plan.searchable, true);
  EXPECT_FALSE(plan.signWith);
  EXPECT_FALSE(sheet->identity(-1));
  Sheet plain(context(1));
  plain->apply(std::nullopt);
  for (auto item : allPackageItems()) plain->setItem(item, false);
  EXPECT_EQ(plain->summary(), QStringLiteral("Writes 1 document, with a checksums file."));
  // The stamp comes from the context; without one there, the plan has none whatever the sheet's
  // prefix says.
  EXPECT_FALSE(plain->exportPlan().stamp);
}

// A label is lowered inside the sentence, but an abbreviation written in capitals stays as it is.
TEST(FinishSheetThisExport, LabelsInSentencesKeepTheirAbbreviations) {
  auto ctx = context(1);
  ctx.consequences.undecided = 4;
  // Lowering goes word by word: IBAN and the ID in "ID number" are kept, while both words of "Card
  // Number" change. The counts 3, 1 and 2 also check the verb.
  ctx.consequences.undecidedHighSeverity = {{detect::PIICategory::iban, QStringLiteral("IBAN"), 3},
                                            {detect::PIICategory::ssn, QStringLiteral("ID number"), 1},
                                            {detect::PIICategory::creditCard, QStringLiteral("Card Number"), 2}};
  Sheet sheet(ctx);
  sheet->setUndecided(kit::UndecidedPolicy::leaveVisible);
  const auto rows = texts(sheet->consequenceRows());
  // Stops the test before the iterators below could run past a shorter list. Row 0 is the
  // undecided block, so the three labels are rows 1 to 3.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<QString>(rows.begin() + 1, rows.begin() + 4),
            (std::vector<QString>{"3 IBAN nobody decided stay visible !", "1 ID number nobody decided stays visible !",
                                  "2 card number nobody decided stay visible !"}));
}

// A first project can be named in the sheet: it is chosen, offered after the stored ones until
// the store holds it, and a name the store cannot use is refused with its reason.
TEST(FinishSheetNotSent, ANewProjectIsNamedInTheSheet) {
  using Choice = FinishSheetModel::ProjectChoice;
  auto ctx = context(1);
  ctx.pseudonymise = true;
  Sheet sheet(ctx, std::nullopt, [](FakeEnvironment& env) { env.projects = {"Case"}; });
  // The flag tells a project the store already holds from one that exists just in this sheet.
  EXPECT_EQ(sheet->projectChoices(), (std::vector<Choice>{{"Case", true}}));

  struct Refused {
    QString typed;
    QString reason;
  };
  // A name of spaces is empty after trimming, and 300 letters exceed the 255 that file systems
  // usually allow for a file name.
  for (const auto& r : std::vector<Refused>{
           {QStringLiteral(" \t "), QStringLiteral("Give the project a name.")},
           {QString(300, QLatin1Char('x')), QStringLiteral("This project name can't be used: it is too long to name a "
                                                           "file.")},
       }) {
    EXPECT_EQ(sheet->nameNewProject(r.typed), std::optional<QString>(r.reason));
    // A refused name must not become the chosen project, or the export would start with a key file
    // it cannot write.
    EXPECT_FALSE(sheet->plan().pseudonymProject);
  }

  // No reason returned means the name was accepted, and it is stored without the surrounding
  // spaces.
  EXPECT_EQ(sheet->nameNewProject(QStringLiteral("  Lease 2026 ")), std::nullopt);
  EXPECT_EQ(sheet->plan().pseudonymProject, std::optional<std::string>("Lease 2026"));
  EXPECT_EQ(sheet->exportPlan().pseudonymProject, std::optional<std::string>("Lease 2026"));
  EXPECT_EQ(sheet->projectChoices(), (std::vector<Choice>{{"Case", true}, {"Lease 2026", false}}));
  // Choosing another keeps the named one on offer; once saved it is a stored project.
  sheet->setPseudonymProject(std::string("Case"));
  EXPECT_EQ(sheet->projectChoices(), (std::vector<Choice>{{"Case", true}, {"Lease 2026", false}}));
  // Changed behind the open sheet's back: the choices are read from the environment at each call,
  // so the name turns into a stored project and is not listed twice.
  sheet.env->projects = {"Case", "Lease 2026"};
  EXPECT_EQ(sheet->projectChoices(), (std::vector<Choice>{{"Case", true}, {"Lease 2026", true}}));

  // A kept draft's project the store does not hold is offered as new.
  FinishDraft draft;
  draft.plan.pseudonymProject = "Earlier";
  Sheet kept(ctx, draft);
  EXPECT_EQ(kept->projectChoices(), (std::vector<Choice>{{"Earlier", false}}));
}

}  // namespace
}  // namespace calverin::app
