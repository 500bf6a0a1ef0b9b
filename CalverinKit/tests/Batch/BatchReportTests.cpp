/*
 * Checks how a batch result and a set of report inputs are turned into a report, without running
 * an export or touching the disk. Helpers give plain documents and inputs, and each test changes
 * just the parts it is about before calling makeReport. Together the tests fix three things: which
 * schema version the contents call for, which fields come from the result and which from the
 * inputs, and when a reason code stops the report with an exception.
 */
#include <gtest/gtest.h>

#include "calverin/kit/Batch/BatchExport.h"

using namespace calverin;
using namespace calverin::kit;

namespace {

// Puts one region per code on the first unit, where nullopt means a region without a code. Passing
// codes therefore needs at least one page.
DocumentRecord document(int pages, std::vector<std::optional<std::string>> codes = {}) {
  DocumentRecord record;
  record.units.resize(static_cast<std::size_t>(pages));
  for (const auto& code : codes) {
    ApprovedRegionRecord region;
    region.reasonCode = code;
    record.units.front().detection.approvedRegions.push_back(region);
  }
  return record;
}

BatchExport::ReportInputs inputs() {
  BatchExport::ReportInputs in;
  in.tool = ToolRecord{"Calverin", "1", "2", "3"};
  in.profile = RedactionProfile::standard();
  return in;
}

ReasonCodeSet codeSet() {
  ReasonCodeSet set;
  set.id = "uk-foi";
  set.name = "UK FOI";
  set.version = "1";
  set.codes = {ReasonCode{"S40", {{"en", "Personal data"}}, std::nullopt},
               ReasonCode{"S43", {{"en", "Commercial"}}, std::nullopt}};
  return set;
}

}  // namespace

TEST(BatchReport, EmptyResultIsAPlainReportWithoutACodeSet) {
  const BatchExport::Result result;
  auto in = inputs();
  const auto set = codeSet();
  // The inputs hold a pointer, so the set has to outlive them. Supplying it is not enough to get
  // it into the report: with no region using a code, the field stays empty.
  in.reasonCodeSet = &set;
  const auto report = result.makeReport(in);
  EXPECT_EQ(report.schemaVersion, "3.0");
  EXPECT_EQ(report.review, (ReviewRecord{ReviewRecord::Interactive{0, 0}}));
  EXPECT_TRUE(report.documents.empty());
  EXPECT_TRUE(report.guarantees.empty());
  EXPECT_EQ(report.reasonCodeSet, std::nullopt);
  EXPECT_EQ(report.organisation, std::nullopt);
  EXPECT_EQ(report.keptAnyway, std::nullopt);
  EXPECT_EQ(report.signature, std::nullopt);
}

TEST(BatchReport, SchemaVersionFollowsWhatTheReportCarries) {
  struct Case {
    std::string what;
    // Gets both the result and the inputs, because what raises the version can sit in either.
    std::function<void(BatchExport::Result&, BatchExport::ReportInputs&)> change;
    std::string version;
  };
  // The version is the lowest that can carry the contents. "placeholders" has both a disclosure,
  // worth 3.1 alone, and a searchable text record, and must give 3.2, so the higher need wins.
  // Several changes sit in the second document or unit, so looking at the first alone would fail.
  const std::vector<Case> cases{
      {"nothing", [](auto&, auto&) {}, "3.0"},
      {"disclosure",
       [](auto&, auto& in) {
         in.disclosure = DisclosureRecord{"Requester", std::nullopt};
       },
       "3.1"},
      {"job", [](auto&, auto& in) { in.job = "J-1"; }, "3.1"},
      {"archival", [](auto& r, auto&) { r.documents[1].outputContainer.archival = true; }, "3.1"},
      {"placeholders",
       [](auto& r, auto& in) {
         in.disclosure = DisclosureRecord{"Requester", std::nullopt};
         r.documents[1].units[1].searchableText = SearchableTextRecord::make(5, 4, 2);
       },
       "3.2"},
      {"undecided", [](auto& r, auto&) { r.documents[0].units[0].detection.undecidedLeftVisible = 1; }, "3.2"},
      {"handling",
       [](auto& r, auto&) {
         ApprovedRegionRecord region;
         region.handling = "pseudonymise";
         r.documents[0].units[1].detection.approvedRegions.push_back(region);
       },
       "3.2"},
  };
  for (const auto& c : cases) {
    BatchExport::Result result;
    result.documents = {document(2), document(3)};
    auto in = inputs();
    c.change(result, in);
    EXPECT_EQ(result.makeReport(in).schemaVersion, c.version) << c.what;
  }
}

TEST(BatchReport, FieldsComeFromTheResultAndTheInputs) {
  BatchExport::Result result;
  result.documents = {document(2), document(1)};
  result.documents[0].units[1].viewedByReviewer = true;
  result.guarantees = {GuaranteeRecord::irreversibleFill()};
  auto in = inputs();
  in.profile.allowUnattended = true;  // never acknowledged
  in.pseudonymKeyWritten = true;
  in.signOff = SignOffRecord{"R", "A"};
  const auto report = result.makeReport(in);
  EXPECT_EQ(report.profile, (ProfileRecord{"standard", "Standard", 1, false}));
  // One unit viewed out of 2 + 1 = 3 units over both documents.
  EXPECT_EQ(report.review, (ReviewRecord{ReviewRecord::Interactive{1, 3}}));
  EXPECT_EQ(report.documents, result.documents);
  EXPECT_EQ(report.guarantees, result.guarantees);
  EXPECT_EQ(report.pseudonymKeyWritten, true);
  EXPECT_EQ(report.signOff, in.signOff);
  // The profile's wish alone is reported as false above; only with an acknowledgement date does
  // the report say that unattended use was allowed.
  in.profile.acknowledgedUnattendedOn = "2026-12-01";
  EXPECT_TRUE(result.makeReport(in).profile->allowUnattended);
}

TEST(BatchReport, ReasonCodesMustBeAccountedFor) {
  BatchExport::Result result;
  // The smaller code comes second, so the error below cannot simply name the first code met. The
  // region without a code asks for nothing.
  result.documents = {document(1, {std::string("S43"), std::nullopt}), document(1, {std::string("S40")})};
  auto in = inputs();
  try {
    result.makeReport(in);
    ADD_FAILURE() << "codes without a set were accepted";
  } catch (const ReasonCodeSet::CodeNotInSet& error) {
    EXPECT_EQ(error.code(), "S40");  // the smaller in string order
    EXPECT_EQ(error.setID(), std::nullopt);
  }
  const auto set = codeSet();
  // The same result now passes, as the set holds both codes. The report identifies the set by id
  // and digest.
  in.reasonCodeSet = &set;
  const auto report = result.makeReport(in);
  ASSERT_TRUE(report.reasonCodeSet.has_value());
  EXPECT_EQ(report.reasonCodeSet->id, "uk-foi");
  EXPECT_EQ(report.reasonCodeSet->sha256, set.sha256());

  // With a set present the error also names that set, which tells this case from the one above,
  // where setID is empty.
  result.documents.push_back(document(1, {std::string("S99")}));
  try {
    result.makeReport(in);
    ADD_FAILURE() << "a code outside the set was accepted";
  } catch (const ReasonCodeSet::CodeNotInSet& error) {
    EXPECT_EQ(error.code(), "S99");
    EXPECT_EQ(error.setID(), "uk-foi");
  }
}
