/*
 * Each static wrapper forwards its arguments to the DocumentPipeline given first and keeps no
 * state. Data runs from units to a Production in producePages, to an AssembledFile in assemble or
 * assembleOnce, and to an Output in finish, while volumes goes from a Production straight to a
 * list of outputs.
 */
#pragma once
// The production's steps one by one, for tests that look at what passes between them; a document
// is otherwise produced through produceReviewed alone.
#include <calverin/kit/Pipeline/DocumentPipeline.h>

namespace calverin::kit {

struct ProductionSteps {
  using P = DocumentPipeline;

  static P::Production producePages(const P& p, std::vector<P::Unit> units, std::shared_ptr<const P::Bytes> inputData,
                                    InventoryRecord inventory, UnitKind kind, DocumentFormat format,
                                    std::set<std::int64_t> pagesViewed, const std::optional<ProductionStamp>& stamp,
                                    std::int64_t stampOffset, const P::Progress& progress, std::stop_token stop = {}) {
    return p.producePages(std::move(units), std::move(inputData), std::move(inventory), kind, format,
                          std::move(pagesViewed), stamp, stampOffset, progress, std::move(stop));
  }
  static P::AssembledFile assemble(const P& p, const P::Production& production, P::PageRange pages) {
    return p.assemble(production, pages);
  }
  // Takes the production by mutable reference where assemble only reads it, so don't count on it
  // being unchanged afterwards.
  static P::AssembledFile assembleOnce(const P& p, P::Production& production) { return p.assembleOnce(production); }
  static P::Output finish(const P& p, const P::Production& production, P::AssembledFile assembled, P::PageRange pages,
                          const std::string& documentID) {
    return p.finish(production, std::move(assembled), pages, documentID);
  }
  // The production is taken by value: a caller that needs it again passes a copy, one that is done
  // with it moves it in.
  static std::vector<P::Output> volumes(const P& p, P::Production production, std::optional<std::int64_t> limit,
                                        const std::string& documentID, std::stop_token stop = {}) {
    return p.volumes(std::move(production), limit, documentID, std::move(stop));
  }
};

}  // namespace calverin::kit
