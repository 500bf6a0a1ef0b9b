#pragma once

#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/XML/PartTrees.h"
#include "duzadezi/XML/XMLDocument.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace duzadezi {

// The mutable view of one package that the Office rules edit during one
// operation: XML parts parsed on demand and cached, changed parts marked,
// written back by finish(). Belongs to one task at a time; no locks.
class Workspace {
public:
  using Bytes = OfficePackage::Bytes;

  // `stop` is the owning task's cancellation: parses of uncached parts
  // observe it.
  explicit Workspace(OfficePackage package, std::stop_token stop = {});
  // A reading workspace over a package it neither copies nor edits: its
  // trees come from `trees`, shared with the other passes that read the same
  // package, and every edit (touch, setData, drop, finish, stripStrays)
  // throws std::logic_error. Both must outlive the workspace.
  Workspace(const OfficePackage& package, PartTrees& trees, std::stop_token stop = {});
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

private:
  OfficePackage owned_;

public:
  // The package edited; for a reading workspace, the caller's (never edited).
  OfficePackage& package;
  // Part name -> parsed document.
  std::map<std::string, XMLDocument> documents;

  // The cached or freshly parsed (and cached) document; absent when there is
  // no such part. Throws SafeXML::Failure and CancellationError.
  std::optional<XMLDocument> xml(const std::string& part);
  // Trees of the package's parts as another pass read them (the inspection's),
  // for looking only: a part nobody edits is then never parsed again. Must
  // outlive the workspace; the workspace never edits the trees they share,
  // and takes for editing only a large tree they hand over (takeLarge).
  void lookThrough(PartTrees& trees) { looked_ = &trees; }
  // For reading only, never to be edited: the cached document, else the tree
  // of the part's bytes held by the trees given to lookThrough(), else what
  // xml() gives. Throws as xml() does.
  std::optional<XMLDocument> look(const std::string& part);
  // Like xml() but never throws and does not cache a fresh parse.
  std::optional<XMLDocument> peekXML(const std::string& part) noexcept;
  // Current bytes, unsaved edits of changed parts included.
  std::optional<Bytes> data(const std::string& part) const;
  void setData(const std::string& part, Bytes bytes);
  // Marks a cached document changed.
  void touch(const std::string& part);
  bool isChanged(const std::string& part) const { return dirty_.count(part) != 0; }

  std::vector<Relationship> relationships(const std::string& source);
  std::vector<Relationship> removeRelationships(const std::string& source,
                                                const std::function<bool(const Relationship&)>& test);
  // Throws CleanError::internalInconsistency when the source has no
  // relationships part; never creates one.
  std::string addRelationship(const std::string& source, const std::string& type, const std::string& target);
  void setOverride(const std::string& part, const std::string& type);
  void removeOverride(const std::string& part);
  // Removes the part, its relationships part, its override and every
  // relationship that points at it. After a throw during the relationship
  // sweep the workspace is half-edited and should be discarded.
  void removeOOXMLPart(const std::string& part);
  // The same for several parts at once, in the order given: what points at any of them is gone
  // through once, however many they are.
  void removeOOXMLParts(const std::vector<std::string>& parts);
  // The relationships parts that may point at the part (compared without letter case), from the
  // look-up the removals keep: each is still to be read for the relationships it holds now.
  std::set<std::string> relationshipsPointingAt(const std::string& part);
  // Removes the part alone: its cached document, its changed mark and its
  // bytes. What points at it stays.
  void drop(const std::string& part);
  // Removes comments and processing instructions from every XML part that
  // parses safely. Never fails.
  void stripStrays() noexcept;
  // Serialises the changed documents into the package and answers a copy.
  OfficePackage finish();
  // The bytes of the finished package, for a workspace that is done with: each
  // changed document's tree goes once it is serialised, and the package is
  // written without a copy, so a large part is held as a tree or as bytes, not
  // both, and once.
  Bytes written();

private:
  std::optional<XMLDocument> parseUncached(const std::string& part);
  void requireEditable() const;

  PartTrees* trees_ = nullptr;
  PartTrees* looked_ = nullptr;

  std::set<std::string> dirty_;
  std::stop_token stop_;
  // Marks a part changed by an edit the look-ups below follow themselves.
  void changedHere(const std::string& part);
  // The relationships parts whose relationships point at a part (lowercased), gathered once at
  // the first removal and kept as relationships are added: removing many parts then reads only
  // the parts that point at each, not every relationships part each time. Any other edit of a
  // relationships part lets it go, to be gathered again.
  std::optional<std::map<std::string, std::set<std::string>>> pointing_;
  std::map<std::string, std::set<std::string>>& pointing();
  // The Override elements of the content types by the part they name (lowercased), gathered
  // alike at the first removal of an override.
  std::optional<std::map<std::string, std::vector<XMLElement>>> overrides_;
};

}  // namespace duzadezi
