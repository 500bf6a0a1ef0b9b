#pragma once
// Findings grouped into values: one entity per category and folded value, across pages and
// documents, so that a decision on a value covers every place it occurs.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit {

class Pseudonyms;

class EntityIndex {
public:
  struct Occurrence {
    std::string documentID;
    std::string documentName;
    int unitIndex = 0;
    platform::Uuid detectionID;
    detect::Rect bounds;
    std::string spelling;
    bool attached = false;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
  };

  struct Entity {
    std::string id;
    detect::PIICategory category = detect::PIICategory::personalName;
    std::string label;
    std::set<std::string> spellings;
    std::vector<Occurrence> occurrences;
    std::optional<bool> approved;
    std::optional<DecisionOrigin> origin;
    int ruleDecided = 0;
    bool inBulk = false;

    int occurrenceCount() const noexcept { return static_cast<int>(occurrences.size()); }
    std::set<std::string> documentIDs() const;
    int unitCount() const;
    friend bool operator==(const Entity&, const Entity&) = default;
  };

  using UnitDetection = std::pair<int, detect::DetectionResult>;

  // One document's findings for the index of an unattended run.
  struct DocumentDetections {
    std::string id;
    std::string name;
    std::vector<UnitDetection> detections;
  };

  // One document's unit analyses for the index of an unattended run.
  struct DocumentAnalyses {
    std::string id;
    std::string name;
    std::vector<UnitAnalysis> units;
  };

  EntityIndex() = default;
  EntityIndex(const std::vector<DocumentAnalyses>& documents, const ReviewRules& rules);
  // The pre-approved index of an unattended run: only findings that run handles without a person.
  EntityIndex(const std::vector<DocumentDetections>& documents, const ReviewRules& rules);

  std::vector<Entity> entities;
  std::unordered_map<platform::Uuid, std::string> byDetection;
  std::unordered_map<platform::Uuid, detect::DetectionResult> findings;
  ReviewRules rules;

  static std::string foldedValue(std::string_view text);

  void add(const std::vector<UnitDetection>& detections, const std::string& documentID,
           const std::string& documentName);
  // Every detection of every unit, as (the unit's index, detection), in order.
  void add(const std::vector<UnitAnalysis>& analyses, const std::string& documentID, const std::string& documentName);
  void setRules(const ReviewRules& newRules);
  void applyRules(std::size_t position);
  void setApproved(bool approved, std::string_view entityID);
  void setDecision(std::optional<bool> approved, std::string_view entityID, DecisionOrigin origin, bool inBulk);
  void decideRemaining(bool approved, const std::map<std::string, int>& expecting);

  const Entity* entity(std::string_view id) const;
  std::optional<std::string> entityID(const platform::Uuid& finding) const;
  std::optional<bool> approval(const platform::Uuid& finding) const;
  int redactedOccurrenceCount() const;
  int undecidedOccurrenceCount() const;

  // Edits a person makes to the grouping. Each leaves the entities sorted and re-decided by rules.
  static bool canMerge(const Entity& a, const Entity& b);
  void merge(std::string_view source, std::string_view target);
  void split(std::string_view entityID);
  void attach(const platform::Uuid& finding, std::string_view target);
  void detach(const platform::Uuid& finding);
  bool isAttached(const platform::Uuid& finding) const;
  void removeOccurrence(const platform::Uuid& finding, std::size_t position);

  void sortEntities();

  // What an export needs, read from the values and decisions; the index is not changed.
  // The values to hide and so to label, in index order.
  std::vector<Entity> pseudonymInputs() const;
  // The regions to hide in one document, per unit. `pseudonyms` may be null. An empty code (the
  // document's or a value's) is no code.
  std::map<int, std::vector<ApprovedRegion>> approvedRegions(const std::string& documentID,
                                                             const std::string& reasonCode,
                                                             const std::map<std::string, std::string>& reasonCodes,
                                                             const Pseudonyms* pseudonyms,
                                                             UndecidedPolicy undecided) const;

  friend bool operator==(const EntityIndex&, const EntityIndex&) = default;

private:
  std::optional<std::size_t> position(std::string_view id) const;
  // Appends an occurrence to the entity with `key`, or makes that entity; returns its position.
  std::size_t join(const std::string& key, detect::PIICategory category, Occurrence occurrence, bool addSpelling);
};

}  // namespace calverin::kit
