#pragma once
// One document from its file to a finished output with no reviewer: analysed under a profile,
// grouped under the profile's review rules, and produced with every decision taken by the rules.
// Nothing is stored and nothing is signed: the output goes back to the caller, which decides
// where it belongs (the router's destination rule gives output or needs-attention).
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Review/EntityIndex.h>

namespace calverin::kit::UnattendedRun {

// One analysis per unit, in unit order, with the profile's always-redact terms added. Errors of
// the analyser pass through.
std::vector<UnitAnalysis> analyse(const LoadedDocument& document, const RedactionProfile& profile,
                                  const DocumentAnalyser& analyser, std::stop_token stop = {});

// The index of the given documents under the profile's review rules.
EntityIndex index(const std::vector<EntityIndex::DocumentAnalyses>& documents, const RedactionProfile& profile);

// The output of one document under a fresh document identifier. With an index, pseudonyms and a
// pseudonymising profile the boxes come from the index with their labels; otherwise the rules
// decide each finding. Errors of the pipeline pass through; nothing is left behind.
DocumentPipeline::Output produce(const LoadedDocument& document, const std::string& documentID,
                                 const std::vector<UnitAnalysis>& analyses, const RedactionProfile& profile,
                                 const DocumentPipeline& pipeline, const EntityIndex* index,
                                 const Pseudonyms* pseudonyms, const std::optional<std::string>& reasonCode,
                                 std::stop_token stop = {});

}  // namespace calverin::kit::UnattendedRun
