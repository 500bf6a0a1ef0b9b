/*
 * Lays out a redaction report as a PDF, section by section, on the Sheet handed to a callback of
 * Sheet::render. render first builds one list of document entries and reads it by the same
 * positions as report.documents, then walks the pages several times to gather totals and flags
 * before drawing the parts that depend on them. nothingToSay decides which pages get a block of
 * their own, and exportSection covers how the export was reviewed and made. Several sections state
 * that something is absent instead of leaving it out, so their headings and their fallback
 * sentences belong together.
 */
#include <calverin/kit/Evidence/ReportPDFRenderer.h>

#include <calverin/kit/Evidence/EvidenceJob.h>
#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/kit/Evidence/Sheet.h>

#include <charconv>

namespace calverin::kit::ReportPDFRenderer {

namespace {

using St = EvidenceText::Statement;
using Safety = EvidenceText::Safety;

// to_chars ignores the process locale, so 0.5 is "0.50" everywhere. A value that does not fit the
// buffer gives empty text.
std::string twoDecimals(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Counts UTF-8 characters, not bytes: a byte whose top bits are 10 continues the previous
// character and is kept with it. One character of "é1" is therefore the two bytes of "é". Shorter
// text comes back whole.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t cut = 0;
  std::size_t seen = 0;
  while (cut < text.size() && seen < count) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    ++seen;
  }
  return text.substr(0, cut);
}

// Compares the outcomes alone; a difference elsewhere in the records, such as in scope, does not
// count.
bool sameOutcome(const VerificationRecord& a, const VerificationRecord& b) { return a.outcome == b.outcome; }

// A page is quiet when both checks passed, a text layer check passed or was not made, coverage is
// recorded and complete, and no searchable words were dropped. The optional parts differ: a
// missing text layer check is fine, but missing coverage makes the page worth listing.
bool nothingToSay(const UnitRecord& u) {
  using K = VerificationOutcome::Kind;
  return u.verification.outcome.kind == K::passed && u.verificationAfterWrite.outcome.kind == K::passed &&
         (!u.textLayerVerification || u.textLayerVerification->outcome.kind == K::passed) && u.coverage &&
         u.coverage->complete() && (!u.searchableText || u.searchableText->wordsDropped == 0);
}

// Draws the facts about this export in a fixed order. Most of them are optional and leave no trace
// when unset, but the review mode and the reason codes produce a line in either case.
void exportSection(const RedactionReportV3& report, Sheet& sheet, const EvidenceText& text) {
  sheet.heading(text.text("This export"));
  if (const auto* interactive = std::get_if<ReviewRecord::Interactive>(&report.review.mode)) {
    sheet.paragraph(
        text.format("Pages viewed by the reviewer: %lld of %lld.", {interactive->pagesViewed, interactive->pageCount}));
  } else {
    // std::get throws when the mode is not Unattended, so a further kind of review would need its
    // own branch before this one.
    sheet.paragraph(text.statement(St::unattended, {std::get<ReviewRecord::Unattended>(report.review.mode).profileID}));
  }
  if (report.signOff) {
    // The two names are independent and either may be missing; the statement after them follows
    // whenever a sign-off exists.
    if (report.signOff->reviewer) sheet.field(text.text("Reviewed by"), *report.signOff->reviewer);
    if (report.signOff->approver) sheet.field(text.text("Approved for release by"), *report.signOff->approver);
    sheet.mono(text.statement(St::namesNotProof));
  }
  if (report.disclosure) {
    if (report.disclosure->disclosedTo) sheet.field(text.text("Disclosed to"), *report.disclosure->disclosedTo);
    if (report.disclosure->reference) sheet.field(text.text("Reference"), *report.disclosure->reference);
  }
  if (report.job) {
    // A job value that evidenceJobFromRaw does not recognise leaves the line out and does not stop
    // the report.
    if (auto job = evidenceJobFromRaw(*report.job))
      sheet.field(text.text("Made for"), text.text(Evidence::title(*job)));
  }
  if (report.disclosure) sheet.mono(text.statement(St::disclosureEntered));
  // Unset is treated as false, so the paragraph appears only when the report states that the key
  // was written.
  if (report.pseudonymKeyWritten.value_or(false)) sheet.paragraph(text.statement(St::keyWritten));
  if (report.pseudonymisation) {
    std::string scope;
    // There is no default, so a new domain needs its own case; without one the sentence below
    // would be formatted with an empty scope.
    switch (report.pseudonymisation->domain) {
      case PseudonymisationRecord::Domain::document:
        scope = text.text("this document");
        break;
      case PseudonymisationRecord::Domain::batch:
        scope = text.text("every document in this report");
        break;
      case PseudonymisationRecord::Domain::run:
        scope = text.text("every document of one command-line run");
        break;
    }
    sheet.paragraph(
        text.format("Pseudonymised: each value was replaced by a numbered label for its category, the same "
                    "label for the same value across %@.",
                    {scope}));
    if (report.pseudonymisation->keyFileSHA256) {
      sheet.mono(text.format("Key file fingerprint: %@. It identifies the key without revealing anything in it.",
                             {*report.pseudonymisation->keyFileSHA256}));
    }
  }
  if (report.profile) {
    std::string line = text.format("Profile: %@, version %lld", {report.profile->name, report.profile->version});
    if (report.profile->allowUnattended) line += text.text(", marked for unattended use");
    sheet.paragraph(line);
  }
  if (report.reasonCodeSet) {
    sheet.paragraph(text.format("Reason codes: %@ (%@, version %@)",
                                {report.reasonCodeSet->name, report.reasonCodeSet->id, report.reasonCodeSet->version}));
    if (report.reasonCodeSet->sha256) sheet.field(text.text("Set SHA-256"), *report.reasonCodeSet->sha256, true);
  } else {
    sheet.paragraph(text.text("Reason codes: none applied."));
  }
}

}  // namespace

std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text) {
  const auto entries = EvidenceTable::documents(report, context);
  // Looks a name up by position in report.documents, which relies on EvidenceTable::documents
  // returning one entry per document in the same order. The sections on hidden content and
  // containers index entries in the same way.
  auto nameOf = [&](std::size_t documentIndex) { return entries[documentIndex].name(); };
  return Sheet::render(text.text("Redaction report"), report, context, false, [&](Sheet& sheet) {
    sheet.title(text.text("Redaction report"));
    sheet.lede(text.statement(St::recordLede));
    sheet.advance(8);

    std::int64_t redacted = 0;
    std::int64_t visible = 0;
    std::int64_t found = 0;
    std::int64_t notChecked = 0;
    std::int64_t pages = 0;
    // One pass gathers the figures for the summary box, so they cover the pages of all documents
    // together.
    for (const auto& d : report.documents) {
      for (const auto& u : d.units) {
        ++pages;
        redacted += u.detection.approvedCount;
        visible += u.detection.rejectedCount;
        // Regions are counted only for pages whose check after writing failed; any other outcome
        // adds nothing to "Found in output".
        if (u.verificationAfterWrite.outcome.kind == VerificationOutcome::Kind::failed) {
          found += static_cast<std::int64_t>(u.verificationAfterWrite.outcome.regions.size());
        }
        // A page without a coverage record adds nothing here. Its missing record is still reported
        // further down, because nothingToSay treats it as worth listing.
        if (u.coverage) notChecked += u.coverage->unreadLineCount;
      }
    }
    Sheet::SummaryBox box;
    box.caption = text.text("RECEIVED \u00B7 CHECKED");
    // A report without documents has no identifier, so the literal stands in for it.
    box.headline = ReportID::make(report).value_or("QEV");
    box.counts = {{text.text("Redacted"), redacted},
                  {text.text("Left visible"), visible},
                  {text.text("Found in output"), found},
                  {text.text("Not checked"), notChecked}};
    // A single document is shown by name and, below, by digest. Otherwise the box gives a count
    // and leaves the digest unset, since no one file's hash would stand for the report.
    box.line = entries.size() == 1 ? entries.front().name()
                                   : text.format("Documents: %lld", {static_cast<std::int64_t>(entries.size())});
    box.suffix = text.format("Pages: %lld", {pages});
    if (entries.size() == 1) box.digest = entries.front().sha256;
    box.fallbackLine = text.text("Each file's SHA-256 is in the table of files below.");
    box.dateLine = text.dateTime(report.generatedAt);
    sheet.summaryBox(box);
    sheet.advance(6);
    sheet.mono(text.format(
        "%@ %@ (build %@). Engine %@. Report format %@.",
        {report.tool.name, report.tool.version, report.tool.build, report.tool.engineVersion, report.schemaVersion}));

    // Points to the first page that has a model record, and the model line is built from that
    // page. The calibration flag looks at all pages, so one page marked uncalibrated changes the
    // sentence for the whole report.
    const UnitRecord* modelPage = nullptr;
    bool anyUncalibrated = false;
    for (const auto& d : report.documents) {
      for (const auto& u : d.units) {
        if (u.detection.model && !modelPage) modelPage = &u;
        if (u.detection.modelCalibrated == false) anyUncalibrated = true;
      }
    }
    if (modelPage) {
      const TextModelRecord& model = *modelPage->detection.model;
      std::string source = text.text("text");
      if (modelPage->detection.textSource) {
        // "ocr" is replaced by readable wording; any other source is printed as recorded.
        source =
            *modelPage->detection.textSource == "ocr" ? text.text("recognised text") : *modelPage->detection.textSource;
      }
      std::string line =
          text.format("Text model %@ (%@\u2026), operating point %@, read from %@.",
                      {model.id, firstCharacters(model.sha256, 19), twoDecimals(model.operatingPoint), source});
      line += " " + (anyUncalibrated ? text.statement(St::notCalibrated)
                                     : text.statement(St::calibrated, {model.calibrationVersion}));
      sheet.mono(line);
    }
    sheet.advance(6);
    sheet.heading(text.text("How to read this"));
    sheet.paragraph(text.statement(St::howToRead));
    if (report.keptAnyway) {
      for (const auto& kept : *report.keptAnyway) {
        sheet.heading(text.text("Kept although a check did not pass"));
        // Starts as the document id and is replaced by the entry's name on a match, so a record
        // that matches no entry still says which document it means.
        std::string name = kept.documentID;
        for (const auto& e : entries) {
          if (e.documentID == kept.documentID) {
            name = e.name();
            break;
          }
        }
        sheet.paragraph(text.statement(St::keptBy, {name, text.dateTime(kept.keptAt)}) + " " +
                        text.safety(Safety::checkProblem(kept.problem)));
      }
    }
    exportSection(report, sheet, text);

    sheet.heading(text.text("Documents"));
    EvidenceSheet::drawDocuments(entries, sheet, context.language, text);
    sheet.heading(text.text("Withheld, by ground"));
    const auto withheld = ProductionExport::withheldPages(report, nullptr);
    // True only when a set is recorded and marked as a template; an unset mark counts as false.
    const bool templateSet = report.reasonCodeSet && report.reasonCodeSet->isTemplate.value_or(false);
    EvidenceSheet::drawGrounds(EvidenceTable::grounds(report.documents, withheld), context.groundLabels, sheet, text,
                               templateSet);
    EvidenceSheet::drawIdentifierKinds(report, sheet, text);

    // Checks after writing.
    sheet.heading(text.text("Checks after writing"));
    EvidenceSheet::drawChecks(report, sheet, text);
    // These are gathered before anything is drawn from them, so the paragraph and the subheading
    // below can be left out when there is nothing to put in them.
    std::int64_t textLayerPages = 0;
    std::int64_t written = 0;
    std::int64_t read = 0;
    bool anyToSay = false;
    for (const auto& d : report.documents) {
      for (const auto& u : d.units) {
        if (u.textLayerVerification) ++textLayerPages;
        // Word counts come from searchableText and the page count from textLayerVerification. The
        // two are separate optional records, so a page can add to one without the other.
        if (u.searchableText) {
          written += u.searchableText->wordsWritten;
          read += u.searchableText->wordsRead;
        }
        anyToSay = anyToSay || !nothingToSay(u);
      }
    }
    if (textLayerPages > 0) {
      sheet.paragraph(
          text.statement(St::textLayerPages, {text.count(textLayerPages), text.count(written), text.count(read)}));
    }
    if (anyToSay) {
      sheet.advance(4);
      sheet.subheading(text.text("Pages with something to say"));
      // Indexed loops, because the positions are needed: di finds the document's name and ui is
      // passed to unitPageNumber.
      for (std::size_t di = 0; di < report.documents.size(); ++di) {
        const auto& d = report.documents[di];
        for (std::size_t ui = 0; ui < d.units.size(); ++ui) {
          const UnitRecord& u = d.units[ui];
          // Must stay the same test that set anyToSay; otherwise the subheading could stand above
          // an empty list or listed pages could be lost.
          if (nothingToSay(u)) continue;
          sheet.advance(4);
          std::string line =
              text.format("%@, page %lld", {nameOf(di), unitPageNumber(u, ui)}) + " \u00B7 " +
              text.format("redacted %lld, left visible %lld", {u.detection.approvedCount, u.detection.rejectedCount});
          if (!u.viewedByReviewer) line += " \u00B7 " + text.text("not viewed");
          sheet.strong(line);
          sheet.paragraph(text.text("On the written file:") + " " +
                          text.safety(Safety::headline(u.verificationAfterWrite)));
          // The result from before writing is added only when it differs, so a page that failed in
          // the same way twice shows one line.
          if (!sameOutcome(u.verification, u.verificationAfterWrite)) {
            sheet.paragraph(text.text("Before writing:") + " " + text.safety(Safety::headline(u.verification)));
          }
          if (u.textLayerVerification) {
            sheet.paragraph(text.text("In the searchable text layer:") + " " +
                            text.safety(Safety::headline(*u.textLayerVerification)));
          }
          if (u.searchableText) sheet.paragraph(text.safety(Safety::searchableOf(*u.searchableText)));
          // Missing coverage gets a sentence of its own, so a reader can tell it from complete
          // coverage.
          sheet.paragraph(u.coverage ? text.safety(Safety::coverageOf(*u.coverage))
                                     : text.safety(Safety::coverageNotRecorded()));
          sheet.mono(text.text("What this does not certify:") + " " +
                     text.safety(Safety::doesNotCertify(u.verificationAfterWrite.scope)));
        }
      }
    }

    // File digests.
    sheet.heading(text.text("The files"));
    std::vector<std::vector<std::string>> outputs;
    std::vector<std::vector<std::string>> inputs;
    for (std::size_t i = 0; i < report.documents.size(); ++i) {
      outputs.push_back({std::to_string(i + 1), report.documents[i].outputSHA256});
      // Rows carry the document's position, not a running count. If the second of three documents
      // has no input hash, the rows are numbered 1 and 3 and still match the output table.
      if (report.documents[i].inputSHA256) inputs.push_back({std::to_string(i + 1), *report.documents[i].inputSHA256});
    }
    sheet.table({text.text("No."), text.text("Output SHA-256")}, outputs, {0.07, 0.93});
    if (inputs.empty()) {
      sheet.mono(text.statement(St::inputHashNotRecorded));
    } else {
      sheet.advance(4);
      sheet.table({text.text("No."), text.text("Input SHA-256")}, inputs, {0.07, 0.93});
    }

    // Hidden content of the inputs.
    sheet.advance(4);
    sheet.heading(text.text("What the originals carried"));
    // Counts the documents that get a list, which selects the closing text: none listed gives one
    // general statement, and fewer than all adds a statement about the others.
    std::size_t listed = 0;
    for (std::size_t i = 0; i < report.documents.size(); ++i) {
      const InventoryRecord& inv = report.documents[i].inputInventory;
      // This gate decides whether any of the bullets below are drawn, so a new kind of finding
      // also has to be counted by hasHiddenContent, or a document with nothing else would be
      // passed over.
      if (!inv.hasHiddenContent()) continue;
      ++listed;
      sheet.strong(text.format("%lld. %@", {entries[i].number, entries[i].name()}));
      if (inv.hasTextLayer) sheet.bullet(text.text("Selectable text"));
      // An unset count is read as zero, so the value is dereferenced only once it is known to be
      // present.
      if (inv.invisibleTextRuns.value_or(0) > 0)
        sheet.bullet(text.format("Invisible text runs: %lld", {*inv.invisibleTextRuns}));
      if (inv.estimatedRevisions.value_or(0) > 0) {
        sheet.bullet(text.format("Earlier saved versions, up to: %lld", {*inv.estimatedRevisions}));
      }
      if (!inv.infoKeys.empty()) {
        std::string keys;
        // The separator goes before each key but the first: two keys become "A, B".
        for (std::size_t k = 0; k < inv.infoKeys.size(); ++k) keys += (k ? ", " : "") + inv.infoKeys[k];
        sheet.bullet(text.text("Document info:") + " " + keys);
      }
      if (inv.hasXMP) sheet.bullet(text.text("XMP metadata"));
      if (inv.attachments > 0) sheet.bullet(text.format("Attachments: %lld", {inv.attachments}));
      for (const auto& [subtype, count] : inv.annotationsBySubtype) {
        sheet.bullet(text.format("Annotations of type %@: %lld", {subtype, count}));
      }
      if (inv.formFields > 0) {
        sheet.bullet(text.format("Form fields: %lld, with values: %lld", {inv.formFields, inv.formFieldsWithValues}));
      }
      if (inv.hiddenLayers > 0) sheet.bullet(text.format("Hidden layers: %lld", {inv.hiddenLayers}));
      if (inv.hasJavaScript) sheet.bullet(text.text("Scripts"));
      if (inv.pagesWithContentOutsideCropBox > 0) {
        sheet.bullet(
            text.format("Pages with content outside the visible area: %lld", {inv.pagesWithContentOutsideCropBox}));
      }
      if (!inv.imageMetadataKinds.empty()) {
        std::string kindsText;
        for (std::size_t k = 0; k < inv.imageMetadataKinds.size(); ++k)
          kindsText += (k ? ", " : "") + inv.imageMetadataKinds[k];
        sheet.bullet(text.text("Image metadata:") + " " + kindsText);
      }
    }
    if (listed == 0) {
      sheet.paragraph(text.statement(St::nothingBeyondPages));
    } else {
      if (listed < report.documents.size()) sheet.paragraph(text.statement(St::othersNothingBeyond));
      sheet.mono(text.statement(St::notCopied));
    }

    // Containers of the outputs.
    sheet.advance(4);
    sheet.heading(text.text("What the written files contain"));
    // Holds one finished sentence per document. The sentences are compared as text below, so two
    // containers count as the same when they read the same.
    std::vector<std::string> containers;
    bool allPassed = true;
    for (const auto& d : report.documents) {
      containers.push_back(text.safety(Safety::containerOf(d.outputContainer)));
      allPassed = allPassed && d.outputContainer.allowlistPassed;
    }
    // Starting from false for an empty list keeps front() from being called when there are no
    // documents; the loop in the else branch then draws nothing.
    bool allSame = !containers.empty();
    for (const auto& c : containers) allSame = allSame && c == containers.front();
    // Three files with the same text that all passed give one shared paragraph. If one of them did
    // not pass, all three are listed by number and name, and that one carries the extra statement.
    if (allSame && allPassed) {
      sheet.paragraph(containers.front());
    } else {
      for (std::size_t i = 0; i < containers.size(); ++i) {
        std::string line = text.format("%lld. %@:", {entries[i].number, entries[i].name()}) + " " + containers[i];
        if (!report.documents[i].outputContainer.allowlistPassed) line += " " + text.statement(St::treatAsUnsafe);
        sheet.paragraph(line);
      }
    }

    // With no guarantees recorded, the heading is left out as well.
    if (!report.guarantees.empty()) {
      sheet.heading(text.text("Guarantees"));
      for (const auto& g : report.guarantees) {
        std::string how;
        switch (g.establishedBy) {
          case GuaranteeRecord::Establishment::construction:
            how = text.text("true by how the file is built");
            break;
          case GuaranteeRecord::Establishment::runtimeReadBack:
            how = text.text("read back from the written file");
            break;
          case GuaranteeRecord::Establishment::buildTimeAudit:
            how = text.text("checked when this version was built");
            break;
        }
        // Guarantees that do not hold are listed too, with their own opening words, and the way
        // each was established follows in brackets.
        sheet.bullet(text.text(g.holds ? "Holds:" : "Does not hold:") + " " + text.safety(Safety::guaranteeOf(g)) +
                     " (" + how + ")");
      }
    }

    // Drawn in both cases, so a missing signature is stated openly. The organisation is printed
    // only together with a signature.
    sheet.heading(text.text("Signature"));
    if (report.signature) {
      sheet.field(text.text("Algorithm"), report.signature->algorithm);
      if (report.organisation) sheet.field(text.text("Organisation"), *report.organisation);
      sheet.field(text.text("Public key"), report.signature->publicKey, true);
      sheet.paragraph(text.safety(Safety::signatureProves()));
      if (report.organisation) sheet.paragraph(text.safety(Safety::organisationProves(*report.organisation)));
    } else {
      sheet.paragraph(text.text("This report is not signed."));
    }
    sheet.heading(text.text("Checking this document"));
    sheet.paragraph(text.statement(St::howToCheckRecord));
    sheet.paragraph(text.statement(St::checksums));
    sheet.heading(text.text("Terms used here"));
    // The terms are translated in the loop below, while the explanations are already final text
    // here. A new row has to follow the same split, or its term would be translated twice.
    const std::pair<const char*, std::string> terms[] = {
        {"Report format", text.text("The version of the JSON this report was written in.")},
        {"Engine", text.text("Calverin's detection code, named by its version.")},
        {"Text model", text.text("The model that suggests names and other values in a page's text. It only suggests: "
                                 "the reviewer decides.")},
        {"Operating point", text.text("How sure the text model must be before it suggests a value. Lower finds more "
                                      "and is wrong more often.")},
        {"Calibrated", text.statement(St::glossaryCalibrated)},
        {"Read back", text.text("The written file opened again and checked, rather than trusting what the export "
                                "intended to write.")},
    };
    for (const auto& [term, explanation] : terms) sheet.pairs({{text.text(term), explanation}});
  });
}

}  // namespace calverin::kit::ReportPDFRenderer
