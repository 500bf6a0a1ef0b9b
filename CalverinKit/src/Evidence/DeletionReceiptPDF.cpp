/*
 * Draws a deletion receipt as a PDF held in memory and returns its bytes. Cairo streams its output
 * through appendTo into a string, a Sheet lays out the content, and Sheet::finishTags then works
 * on the finished bytes with the texts the Sheet collected. The order is fixed: end the page, let
 * go of the sheet, release the context, finish the surface, and only then use the bytes.
 */
#include <calverin/kit/Evidence/DeletionReceiptPDF.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>

#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Evidence/Sheet.h>
#include <calverin/kit/Records/RedactionReport.h>

namespace calverin::kit {

namespace {

// The closure is the address of the string in deletionReceiptPDF. Appending by length keeps zero
// bytes, which binary PDF data can contain.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string deletionReceiptPDF(const DeletionReceipt& receipt, const EvidenceText& text, PaperSize paper) {
  const PageBox pageBox = box(paper);
  // Declared before the surface so that it is destroyed after it: if an exception unwinds this
  // function, destroying the surface may still write here through appendTo.
  std::string bytes;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create_for_stream(appendTo, &bytes, pageBox.width, pageBox.height), cairo_surface_destroy);
  // Cairo reports a failed creation through an object in an error state, not a null pointer, so
  // the status has to be asked for.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  const std::string title = text.text("Deletion receipt");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Calverin");
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  if (!cr || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  const std::string language(rawValue(text.language));
  std::vector<std::string> actualTexts;
  {
    // The sheet draws through the raw context pointer, so the enclosing block ends its life before
    // cr is reset.
    Sheet sheet(cr.get(), pageBox, "Calverin", std::nullopt, language);
    sheet.beginPage();
    sheet.title(title);
    sheet.lede(text.statement(receipt.allDeleted() ? EvidenceText::Statement::deletionComplete
                                                   : EvidenceText::Statement::deletionIncomplete));
    sheet.advance(8);
    std::vector<std::pair<std::string, std::string>> rows{{text.text("What"), text.text(kit::title(receipt.kind))}};
    if (receipt.count) rows.emplace_back(text.text("Records"), text.count(*receipt.count));
    rows.emplace_back(text.text("Deleted"), text.dateTime(receipt.deletedAt));
    sheet.pairs(rows);
    sheet.heading(text.text("Each part"));
    std::vector<std::vector<std::string>> parts;
    for (const DeletionReceipt::Item& item : receipt.items)
      parts.push_back({text.text(kit::title(item.part)), text.text(item.deleted ? "Deleted" : "Not deleted")});
    sheet.table({text.text("Part"), text.text("Result")}, parts, {0.5, 0.5});
    sheet.heading(text.text("Signature"));
    if (receipt.signature) {
      sheet.field(text.text("Public key"), receipt.signature->publicKey, true);
      sheet.paragraph(text.safety(EvidenceText::Safety::signatureProves()));
    } else {
      sheet.paragraph(text.text("This receipt is not signed."));
    }
    sheet.endPage();
    // Kept outside the block because finishTags needs these texts after the sheet is gone.
    actualTexts = sheet.actualTexts();
  }
  cr.reset();
  // Finishing makes cairo write out the rest of the document, so bytes is incomplete before this
  // call and a late error shows only in the status read next.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw ReportRenderError(ReportRenderError::Kind::contextCreationFailed);
  surface.reset();
  return Sheet::finishTags(bytes, language, actualTexts);
}

}  // namespace calverin::kit
