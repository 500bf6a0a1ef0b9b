#pragma once
// Removing parts with every reference to them, removing links to outside
// files, and neutral names for comment authors.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class Workspace;

struct Links {
  // Removes, in one part, the elements (or the link attributes) that refer to
  // the given relationship ids; marks the part changed when anything matched.
  // An unreadable or missing part is left alone: never throws.
  static void dropReferences(Workspace& workspace, std::string_view part,
                             const std::set<std::string, std::less<>>& ids) noexcept;

  // Removes every external relationship whose type is not kept, with the
  // references to it.
  static void removeLinkedFiles(Workspace& workspace, const std::set<std::string, std::less<>>& except);

  // Removes the references to a part from every part pointing at it, then
  // the part itself.
  static void removeWithReferences(Workspace& workspace, std::string_view part);
  // The same for several parts at once: each part pointing at any of them is
  // gone through once, however many they are.
  static void removeWithReferences(Workspace& workspace, const std::vector<std::string>& parts);
};

// "Author 1", "Author 2", ... in order of first appearance; one object per
// cleaning call. Not for use from several threads at once.
class AuthorNames {
public:
  std::string name(std::string_view author);
  const std::map<std::string, std::string>& names() const noexcept { return names_; }

private:
  std::map<std::string, std::string> names_;
};

}  // namespace duzadezi
