#pragma once
// The app's wording of the errors and results that the kit reports in plain English: errors become
// whole sentences that say what to do next; results the kit words itself go through the keyed
// wording, so a translation can replace them and the kit's sentence stays the fallback.
#include "calverin/kit/Audit/RecipientCheck.h"
#include "calverin/kit/Audit/VerifyReport.h"
#include "calverin/kit/Evidence/ReasonCodeSet.h"
#include "calverin/kit/Intake/PhraseSearch.h"
#include "calverin/kit/Records/RedactionReport.h"
#include "calverin/kit/Review/NameLinking.h"
#include "Common/Views/Wording/Localized.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <set>
#include <vector>

namespace calverin::app::PackageText {

QString message(const std::exception& error);
QString message(const kit::PhraseSearch::PatternProblem& problem);
QString pageRangeProblem(const QString& description);
QString checkProblem(const QString& problem, const Localized::Catalog& catalog);
QString linkReason(const kit::NameLinking::Suggestion& suggestion, const QString& fromName, const QString& intoName);
QString doesNotCertify(const QString& english, const Localized::Catalog& catalog);
QString notCoveredLine(const QString& english);
QString headline(const kit::VerificationRecord& record, std::optional<std::int64_t> regionCount,
                 const Localized::Catalog& catalog);
QString coverageStatement(std::int64_t unreadLines, std::int64_t linesCarriedByTextLayer, const QString& english,
                          const Localized::Catalog& catalog);
QString containerStatement(const kit::ContainerRecord& record, const Localized::Catalog& catalog);
QString reasonCodeSetProblem(const kit::ReasonCodeSet::Problem& problem);
// The crypto library's message for an error code; "error" and the code when it has none.
QString securityMessage(unsigned long status);
// A checked report's summary lines through the keyed wording of the current language; the
// report's own English lines when they are not the ones worded here.
std::vector<QString> verifyReportSummary(const kit::VerifyReport::Result& result);
// A recipient check's findings through the keyed wording, each with the check's weight; the
// check's own findings when they are not the ones worded here.
std::vector<kit::RecipientCheck::Finding> recipientCheckFindings(const kit::RecipientCheck::Result& result);
QString pageList(const std::set<std::int64_t>& pages);

}  // namespace calverin::app::PackageText
