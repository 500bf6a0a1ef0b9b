// Autosave and resume: the review of every document kept sealed on this computer, keyed by the
// document's bytes, holding positions and choices but no page text.
#include <algorithm>
#include <set>

#include <calverin/detect/TextModel/TextModel.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

namespace {

using Snapshot = kit::DocumentResume::Snapshot;

bool isReviewBox(const DetectionResult& d) { return kit::ReviewDetectorIDs::isReviewBox(d.detectorID()); }

// Gives the area two boxes share, or -1 when they have no intersection, so no overlap ranks below
// even a zero-area one. Boxes spanning x 0 to 10 and 6 to 16, both 4 high at the same height,
// share 4 by 4 and give 16.
double overlapArea(const Rect& a, const Rect& b) {
  const auto overlap = a.standardized().intersection(b.standardized());
  return overlap ? overlap->width * overlap->height : -1;
}

}  // namespace

// Works in three passes: which values carry a choice, which findings become entries and at what
// position, then the entries themselves. The positions must be complete before an entry is
// written, because an attached finding may point to one on a later page.
Snapshot ReviewModel::makeResumeSnapshot() const {
  Snapshot snapshot;
  snapshot.documentName = documentName_.toStdString();
  snapshot.savedAt = std::chrono::system_clock::now();
  snapshot.profileID = chosenProfile_.id;
  snapshot.profileVersion = static_cast<int>(chosenProfile_.version);
  snapshot.pageCount = static_cast<int>(units_.size());
  snapshot.currentIndex = static_cast<int>(currentIndex_);
  // Left unset when there are no category rules; restoring then keeps the rules in force.
  if (!rules_.categories.empty()) snapshot.categoryRules = rules_.categories;
  const kit::HandlingState profileDefault(chosenProfile_.pseudonymise ? kit::HandlingMode::pseudonymise
                                                                      : kit::HandlingMode::redact);
  // Handling is recorded only where it differs from what the profile gives by itself. An unset
  // mode or default falls back on restore to the handling the document has then.
  if (!(handling_ == profileDefault)) {
    snapshot.handlingMode = handling_.mode;
    snapshot.hybridDefault = handling_.hybridDefault;
  }

  // Ids of the values that carry a choice: a handling, a placeholder name or an attached
  // occurrence. Their findings are saved even when undecided, because an entry holds no value id
  // and restoring reaches the value again only through its findings.
  std::set<std::string> kept;
  for (const auto& [value, handling] : handling_.chosen) kept.insert(value);
  for (const auto& [value, name] : placeholderNames_) kept.insert(value);
  for (const auto& entity : entities_.entities)
    if (std::any_of(entity.occurrences.begin(), entity.occurrences.end(), [](const auto& o) { return o.attached; }))
      kept.insert(entity.id);

  // The value a finding belongs to, looked up without copying its id: this runs over every finding.
  auto valueOf = [&](const platform::Uuid& id) -> const std::string* {
    auto it = entities_.byDetection.find(id);
    return it == entities_.byDetection.end() ? nullptr : &it->second;
  };

  // Which findings become entries, and where.
  std::map<platform::Uuid, std::pair<int, int>> positions;
  std::vector<std::vector<const DetectionResult*>> chosen(units_.size());
  for (std::size_t p = 0; p < units_.size(); ++p) {
    const auto& unit = *units_[p];
    for (const auto& d : unit.detections()) {
      const auto value = valueOf(d.id());
      if (isReviewBox(d) || unit.decision(d.id()) != Decision::undecided || (value && kept.contains(*value))) {
        // The position is the page index and the place in that page's entries, read before the
        // finding is appended: the third one chosen on page index 4 gets (4, 2).
        positions[d.id()] = {static_cast<int>(unit.index()), static_cast<int>(chosen[p].size())};
        chosen[p].push_back(&d);
      }
    }
  }

  for (std::size_t p = 0; p < units_.size(); ++p) {
    const auto& unit = *units_[p];
    kit::DocumentResume::Unit saved;
    saved.index = static_cast<int>(unit.index());
    saved.viewed = unit.viewed();
    for (const auto* d : chosen[p]) {
      kit::DocumentResume::Entry entry;
      entry.category = std::string(detect::rawValue(d->category()));
      const Rect b = d->bounds().standardized();
      entry.bounds = {b.x, b.y, b.width, b.height};
      entry.decision = unit.decision(d->id());
      if (auto code = unit.reasonCodes().find(d->id()); code != unit.reasonCodes().end())
        entry.reasonCode = code->second;
      entry.manual = isReviewBox(*d);
      if (auto origin = unit.origins().find(d->id()); origin != unit.origins().end()) entry.origin = origin->second;
      // Only the fact that the box covered text is saved, not the text; restoring reads the words
      // from the page again.
      if (entry.manual && d->matchedText()) entry.marksText = true;
      if (const auto value = valueOf(d->id())) {
        if (auto h = handling_.chosen.find(*value); h != handling_.chosen.end()) entry.handling = h->second;
        if (auto n = placeholderNames_.find(*value); n != placeholderNames_.end()) entry.placeholderName = n->second;
        if (entities_.isAttached(d->id())) {
          if (const auto* entity = entities_.entity(*value)) {
            // An attached finding is tied to the first occurrence of its value that belongs there
            // by itself and has an entry. Attached occurrences are passed over, since they could
            // not identify the value after a fresh grouping.
            for (const auto& occurrence : entity->occurrences) {
              if (occurrence.attached) continue;
              auto anchor = positions.find(occurrence.detectionID);
              if (anchor == positions.end()) continue;
              entry.attachedTo = std::vector<int>{anchor->second.first, anchor->second.second};
              break;
            }
          }
        }
      }
      saved.entries.push_back(std::move(entry));
    }
    snapshot.units.push_back(std::move(saved));
  }
  return snapshot;
}

// Saves before returning, where autosave leaves the writing to the background. The work borrows
// local variables and the failure is read straight afterwards, so onResumeWriter must finish the
// work, and pass on what it throws, before it returns.
void ReviewModel::saveResumeSnapshot() {
  saveTask_.cancel();
  // While an earlier review is still on offer nothing is written, as that would replace the record
  // being offered.
  if (!resume_ || !isReviewing() || units_.empty() || resumeOffer_ || !env_.resumeStore) return;
  // Outdates the background saves still under way, so a late result from one of them cannot
  // overwrite the message set here.
  ++saveSerial_;
  const auto snapshot = makeResumeSnapshot();
  const auto& store = *env_.resumeStore;
  const std::string& record = *resume_;
  // A review without work leaves no record, and one saved earlier is removed.
  if (!snapshot.hasWork()) {
    onResumeWriter([&] { store.remove(record); });
    return;
  }
  std::optional<std::string> failure;
  try {
    onResumeWriter([&] { store.save(snapshot, record); });
  } catch (const std::exception& error) {
    failure = error.what();
  }
  reportSave(failure);
}

void ReviewModel::autosave() {
  if (!resumeWriter_) return saveResumeSnapshot();
  if (!resume_ || !isReviewing() || units_.empty() || resumeOffer_ || !env_.resumeStore) return;
  const std::uint64_t serial = ++saveSerial_;
  // The record is taken now, on this thread; only sealing and writing it wait on the writer.
  auto snapshot = std::make_shared<const Snapshot>(makeResumeSnapshot());
  // The store and the record name are copied into the posted work, which may run after the model
  // has moved to another document or is gone.
  auto store = env_.resumeStore;
  const std::string record = *resume_;
  if (!snapshot->hasWork()) {
    resumeWriter_->post([store, record] { store->remove(record); });
    return;
  }
  QPointer<ReviewModel> self(this);
  // Failures are caught on the writer and carried to the main thread as text. The model is touched
  // only there, after checking that it still exists.
  resumeWriter_->post([store, record, snapshot, self, serial, main = mainThread_] {
    std::optional<std::string> failure;
    try {
      store->save(*snapshot, record);
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    main->post([self, serial, record, failure] {
      // A save begun since, or another document, has the last word.
      if (!self || self->saveSerial_ != serial || self->resume_ != record) return;
      self->reportSave(failure);
    });
  });
}

void ReviewModel::reportSave(const std::optional<std::string>& failure) {
  if (!failure) {
    setSaveProblem(std::nullopt);
    return;
  }
  setSaveProblem(tr("Calverin could not save your review of this document (%1). Your decisions are still here; "
                    "export before closing it, or they will be lost.")
                     .arg(QString::fromStdString(*failure)));
}

// Entries refer to pages by index and to findings by category and place, so a record is offered
// only for the same profile, profile version and page count.
std::optional<Snapshot> ReviewModel::compatibleResumeOffer(const Snapshot& snapshot) const {
  if (snapshot.profileID != chosenProfile_.id || snapshot.profileVersion != chosenProfile_.version) return std::nullopt;
  if (snapshot.pageCount != static_cast<int>(units_.size()) || !snapshot.hasWork()) return std::nullopt;
  return snapshot;
}

// The offer is cleared first because saveResumeSnapshot does nothing while one stands. The old
// record is then removed, and whatever has been decided since opening is saved in its place.
void ReviewModel::declineResumeOffer() {
  setResumeOffer(std::nullopt);
  if (resume_ && env_.resumeStore) onResumeWriter([&] { env_.resumeStore->remove(*resume_); });
  saveResumeSnapshot();
}

// Restores in dependent steps: boxes and decisions, then attachments, then handlings and names.
// Each later step looks up value ids that exist only after the entities have been rebuilt from the
// step before.
void ReviewModel::restoreResumeSnapshot() {
  if (!resumeOffer_) return;
  // A copy, because the next statement empties the offer and the mapped entries point into this
  // snapshot until the end.
  const Snapshot snapshot = *resumeOffer_;
  setResumeOffer(std::nullopt);

  struct Mapped {
    platform::Uuid finding;
    const kit::DocumentResume::Entry* entry;
  };
  // Keyed by page index and entry number, the same pair attachedTo holds. Skipped entries still
  // use up their number, so the others keep the positions they were saved under.
  std::map<std::pair<int, int>, Mapped> mapped;
  for (const auto& saved : snapshot.units) {
    if (saved.index < 0 || saved.index >= static_cast<int>(units_.size())) continue;
    auto& unit = *units_[static_cast<std::size_t>(saved.index)];
    // A page looked at since the document was opened stays viewed: the record only adds to it.
    unit.setViewed(unit.viewed() || saved.viewed);
    if (saved.viewed) viewedPages_.markViewed({saved.index});
    for (std::size_t e = 0; e < saved.entries.size(); ++e) {
      const auto& entry = saved.entries[e];
      const Decision decision = entry.decision;
      const DecisionOrigin origin = entry.origin.value_or(DecisionOrigin::reviewer);
      const Rect rect = entry.rect();
      std::optional<platform::Uuid> id;
      if (entry.manual) {
        std::optional<std::string> text;
        if (entry.marksText.value_or(false)) {
          std::string joined;
          // A word counts when its centre lies in the box. For a box from x 10 to 50, a word from
          // 40 to 56 has its centre at 48 and is taken; one from 44 to 60 has it at 52 and is not.
          // The vertical test works alike.
          for (const auto& word : unit.markable()) {
            const double x = word.bounds.midX(), y = word.bounds.midY();
            if (x >= rect.minX() && x <= rect.maxX() && y >= rect.minY() && y <= rect.maxY())
              joined += (joined.empty() ? "" : " ") + word.text;
          }
          if (!joined.empty()) text = joined;
        }
        const auto category = detect::piiCategoryFromRaw(entry.category).value_or(PIICategory::manualRedaction);
        DetectionResult box(platform::Uuid::random(), category, rect, 1.0f, text,
                            std::string(kit::ReviewDetectorIDs::manual), detect::DetectionTier::deterministic);
        id = box.id();
        unit.insert(std::move(box), decision == Decision::approved, origin);
        // The flag given to insert only tells approved from not approved, so the exact decision is
        // set afterwards to keep undecided and rejected apart.
        unit.setDecision(decision, *id, origin);
      } else {
        const DetectionResult* best = nullptr;
        double bestArea = -1;
        // Detected findings are matched by category and largest overlap, since their ids are not
        // in the record. With overlaps of 30 and 120 the second wins; on a tie the earlier finding
        // stays.
        for (const auto& d : unit.detections()) {
          if (detect::rawValue(d.category()) != entry.category || detect::isNotReadByTextModel(d)) continue;
          const double area = overlapArea(d.bounds(), rect);
          if (area < 0) continue;
          if (!best || area > bestArea) {
            best = &d;
            bestArea = area;
          }
        }
        // An entry that meets no finding is left out of the map, so attachments pointing to it are
        // dropped too.
        if (!best) continue;
        id = best->id();
        unit.setDecision(decision, *id, origin);
      }
      if (entry.reasonCode) unit.setReasonCode(entry.reasonCode, *id);
      mapped[{saved.index, static_cast<int>(e)}] = {*id, &entry};
    }
  }
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();

  std::vector<std::pair<platform::Uuid, platform::Uuid>> pairs;
  for (const auto& [position, m] : mapped) {
    if (!m.entry->attachedTo || m.entry->attachedTo->size() != 2) continue;
    auto anchor = mapped.find({(*m.entry->attachedTo)[0], (*m.entry->attachedTo)[1]});
    if (anchor != mapped.end()) pairs.emplace_back(m.finding, anchor->second.finding);
  }
  // Anchors are turned into value ids only now that the entities are rebuilt. The second rebuild
  // puts the attached findings under those values before choices are read.
  if (!pairs.empty()) {
    std::vector<EntityEdit> edits;
    for (const auto& [finding, anchor] : pairs)
      if (auto value = entities_.entityID(anchor)) edits.push_back(EntityEdit::attach(finding, *value));
    setEntityEdits(std::move(edits));
    rebuildEntities();
  }

  std::map<std::string, kit::Handling> choices;
  std::map<std::string, std::string> names;
  std::set<std::string> takenNames;
  for (const auto& [position, m] : mapped) {
    const auto value = entities_.entityID(m.finding);
    if (!value) continue;
    if (m.entry->handling) choices[*value] = *m.entry->handling;
    // The first entry in page order names its value, and a name goes to one value only: if two
    // values were both saved with the same name, the later one gets none. For handlings the last
    // entry wins.
    if (m.entry->placeholderName && !names.contains(*value) && !takenNames.contains(*m.entry->placeholderName)) {
      names[*value] = *m.entry->placeholderName;
      takenNames.insert(*m.entry->placeholderName);
    }
  }
  setHandling(kit::HandlingState(snapshot.handlingMode.value_or(handling_.mode),
                                 snapshot.hybridDefault.value_or(handling_.hybridDefault), std::move(choices)));
  setPlaceholderNames(std::move(names));
  // Only the category rules come from the record; the term lists stay as they are. The rules are
  // not run over the findings here, so the restored decisions stand.
  if (snapshot.categoryRules)
    setRules(kit::ReviewRules(*snapshot.categoryRules, rules_.alwaysRedact, rules_.neverRedact));

  const auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(units_.size()) - 1);
  goToPage(std::clamp<std::int64_t>(snapshot.currentIndex, 0, last), std::nullopt, false);
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
  clearHistory();
  // Gets past the guard in saveResumeSnapshot because the offer was cleared at the start.
  saveResumeSnapshot();
  announce(tr("Earlier review restored."));
}

}  // namespace calverin::app
