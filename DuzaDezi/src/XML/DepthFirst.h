#pragma once
// A depth-first walk in document order, without recursion, that lets the caller detach the node it
// is handed: each level walks the tree's own links and steps past a node before handing it out.

#include <optional>
#include <vector>

#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {

// `visit(node)` returns the walk of the node's children to go down into, or nothing to pass over
// them.
template <typename Node, typename Visit>
void walkDepthFirst(const XMLWalk<Node>& top, Visit&& visit) {
  struct Frame {
    typename XMLWalk<Node>::iterator next, end;
  };
  std::vector<Frame> stack;
  stack.push_back({top.begin(), top.end()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.end) {
      stack.pop_back();
      continue;
    }
    Node node = *frame.next;
    ++frame.next;
    if (std::optional<XMLWalk<Node>> below = visit(node)) stack.push_back({below->begin(), below->end()});
  }
}

}  // namespace duzadezi
