/*
 * Flattens a name tree or number tree into one list of entries in key order, and lists beside it
 * the nodes that were reached by reference. Both walk overloads feed run, which goes depth first
 * over its own stack: it resolves a node, takes the pairs of its leaf array, then queues its Kids.
 * Damage usually costs only the node or pair concerned and is recorded as a tolerance, but passing
 * the depth limit throws and ends the walk.
 */
#include "calverin/pdfreader/Document/NameTree.h"

#include <map>
#include <unordered_set>

#include "Source/Follow.h"
#include "calverin/pdfreader/Support/Tolerances.h"

namespace calverin::pdfreader::NameTree {

using pdf::ObjRef;
using pdf::PDFDict;
using pdf::PDFObject;

namespace {

Result run(PDFObject root, ObjRef named, Kind kind, const SourceReader& reader, const pdf::Limits& limits,
           pdf::Fuel& fuel, pdf::ToleranceCounter& tol) {
  const std::string_view leafKey = kind == Kind::numbers ? "Nums" : "Names";
  struct Item {
    PDFObject object;
    std::uint64_t depth;
  };
  std::vector<Item> stack{{std::move(root), 1}};
  // Only nodes met by reference enter this set. A direct dictionary can't contain itself, so
  // cutting repeated references is enough to end a cycle.
  std::unordered_set<ObjRef> visited;
  std::map<TreeKey, PDFObject> entries;
  Result result;
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    fuel.spend(16);
    PDFDict dict;
    if (auto ref = item.object.asRef()) {
      fuel.probe("tree.visited");
      if (!visited.insert(*ref).second) {
        tol.record(Tolerance::treeNodeRevisited);
        continue;
      }
      fuel.spend(16);
      std::optional<XrefEntry> entry;
      if (ref->num != 0) entry = reader.store().entry(ref->num);
      if (!entry) {
        tol.record(Tolerance::missingObject);
        tol.record(Tolerance::treeEntryRepaired);
        continue;
      }
      fuel.probe("reference.generation");
      // A reference with the wrong generation is dropped with its whole subtree.
      if (entry->referenceGeneration() != ref->gen) {
        tol.record(Tolerance::generationMismatch);
        tol.record(Tolerance::treeEntryRepaired);
        continue;
      }
      pdf::Node node = support::resolveNode(reader, *ref, *entry, fuel, tol);
      const PDFObject* object = std::get_if<PDFObject>(&node);
      if (!object || !object->asDict()) {
        tol.record(Tolerance::treeEntryRepaired);
        continue;
      }
      dict = *object->asDict();
      result.nodes.emplace_back(*ref, dict);
    } else if (const PDFDict* d = item.object.asDict()) {
      dict = *d;
    } else {
      tol.record(Tolerance::treeEntryRepaired);
      continue;
    }
    fuel.probe("tree.depth");
    // The root has depth 1, so with a limit of 3 its grandchildren pass and their children throw.
    if (item.depth > limits.treeDepth) {
      throw pdf::ObjectError::unreadable(named, pdf::UnreadableReason::limit(pdf::LimitID::trees));
    }
    const PDFObject* leafValue = dict.value(leafKey);
    PDFObject leaf = support::resolveValue(reader, leafValue ? *leafValue : PDFObject::null(), fuel, tol);
    if (const auto* array = leaf.asArray()) {
      for (std::size_t i = 0; i < array->size(); i += 2) {
        fuel.spend(16);
        // In an array of five, index 4 is a key without a value: the two pairs before it stay and
        // this one is dropped.
        if (i + 1 >= array->size()) {
          tol.record(Tolerance::treeEntryRepaired);
          break;
        }
        const PDFObject& k = (*array)[i];
        std::optional<TreeKey> key;
        if (kind == Kind::names) {
          if (const auto* s = k.asString()) key = TreeKey::name(s->bytes);
        } else if (k.kind() == pdf::Kind::integer) {
          key = TreeKey::numberKey(*k.asInt());
        }
        // The first pair for a key wins; a later duplicate is recorded and skipped.
        if (!key || entries.count(*key) != 0) {
          tol.record(Tolerance::treeEntryRepaired);
          continue;
        }
        // The value is stored as written, so a reference is left for the caller to resolve.
        entries.emplace(std::move(*key), (*array)[i + 1]);
      }
    } else if (!leaf.isNull()) {
      tol.record(Tolerance::treeEntryRepaired);
    }
    const PDFObject* kidsValue = dict.value(std::string_view("Kids"));
    PDFObject kids = support::resolveValue(reader, kidsValue ? *kidsValue : PDFObject::null(), fuel, tol);
    if (const auto* array = kids.asArray()) {
      // Pushed in reverse so that the first child is popped first, which makes the first pair in
      // tree order the one that wins.
      for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(Item{*it, item.depth + 1});
    } else if (!kids.isNull()) {
      tol.record(Tolerance::treeEntryRepaired);
    }
  }
  fuel.charge(entries.size());
  result.entries.assign(entries.begin(), entries.end());
  return result;
}

}  // namespace

Result walk(ObjRef root, Kind kind, const SourceReader& reader, const pdf::Limits& limits, pdf::Fuel& fuel,
            pdf::ToleranceCounter& tolerances) {
  return run(PDFObject::ref(root), root, kind, reader, limits, fuel, tolerances);
}

// A direct root has no reference of its own, so named stands for it in a depth error, and the root
// is absent from the result's nodes.
Result walk(const PDFDict& root, ObjRef named, Kind kind, const SourceReader& reader, const pdf::Limits& limits,
            pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  return run(PDFObject::dict(root), named, kind, reader, limits, fuel, tolerances);
}

}  // namespace calverin::pdfreader::NameTree
