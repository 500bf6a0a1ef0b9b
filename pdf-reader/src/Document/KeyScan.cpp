/*
 * Tallies dictionary keys that contain a colon and records duplicate keys, through arrays and
 * dictionaries nested at any depth in the given objects. A stack of pointers into the caller's
 * vector replaces recursion, so deep nesting uses heap and not call stack. References are leaves
 * here: nothing is looked up through them.
 */
#include "calverin/pdfreader/Document/KeyScan.h"

#include <algorithm>

#include "calverin/platform/Text.h"
#include "Source/Follow.h"
#include "calverin/pdfreader/Support/Tolerances.h"

namespace calverin::pdfreader {

void scanObjects(const std::vector<pdf::PDFObject>& objects, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances,
                 PrivateKeyTally& privateKeys) {
  std::vector<const pdf::PDFObject*> stack;
  stack.reserve(objects.size());
  for (const auto& o : objects) stack.push_back(&o);
  while (!stack.empty()) {
    const pdf::PDFObject* item = stack.back();
    stack.pop_back();
    fuel.spend(1);
    if (const auto* array = item->asArray()) {
      for (const auto& e : *array) stack.push_back(&e);
    } else if (const auto* dict = item->asDict()) {
      fuel.charge(dict->duplicateKeys());
      tolerances.record(Tolerance::duplicateKey, dict->duplicateKeys());
      std::uint64_t keyBytes = 0;
      for (const auto& [key, value] : dict->entries()) keyBytes += key.bytes.size();
      // Paid before the search below, which may read every byte of every key.
      fuel.charge(keyBytes);
      for (const auto& [key, value] : dict->entries()) {
        if (std::find(key.bytes.begin(), key.bytes.end(), ':') != key.bytes.end()) {
          ++privateKeys[platform::text::repairedUtf8(key.bytes)];
        }
        stack.push_back(&value);
      }
    }
  }
}

}  // namespace calverin::pdfreader
