#pragma once
// Private bookkeeping shared by the tree wrapper's sources.

#include <libxml/tree.h>

#include <string_view>
#include <unordered_set>
#include <vector>

#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi {

struct XMLDocument::Impl {
  xmlDocPtr doc = nullptr;
  bool hadDeclaration = true;
  // Nodes taken out of the tree, or made and not yet inserted: the document
  // frees those still without a parent when it goes.
  std::unordered_set<xmlNodePtr> floating;
  // Namespace records that no element declares: an attribute set in a
  // namespace that has no prefix in scope, or a new element waiting for its
  // namespace to be declared where it is inserted.
  std::unordered_set<xmlNsPtr> loose;

  Impl(xmlDocPtr d, bool decl);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

namespace tree {

inline const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
inline const xmlChar* xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
std::string owned(const std::string_view s);

// The bookkeeping of the document a node belongs to (null for foreign documents).
XMLDocument::Impl* implOf(xmlNodePtr node);
void keepFloating(xmlNodePtr node);
void unlink(xmlNodePtr node);
// Links a parentless node under parent before `before` (or last when null),
// without merging adjacent text nodes the way libxml2's helpers do.
void linkBefore(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before);
// Moves a node (from anywhere, any document of ours) to a new place and
// declares the namespaces it uses that are not in scope there.
void moveInto(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before);
xmlNsPtr looseNamespace(xmlDocPtr doc, std::string_view href);
bool isLoose(xmlNodePtr node, xmlNsPtr ns);
void appendText(std::string& out, xmlNodePtr root);
// Text as the serialiser can write it and a parser read it back: invalid UTF-8
// and characters XML does not allow become U+FFFD.
std::string cleanText(std::string_view text);
// Comment text that cannot end the comment early ("--" and a final "-" split by a blank).
std::string cleanComment(std::string_view text);

}  // namespace tree
}  // namespace duzadezi
