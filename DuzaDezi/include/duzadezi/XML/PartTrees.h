#pragma once
// Parsed trees of parts for passes that only read them: inspection, the
// verifier's structure check, visible content and residual scan. A part is
// parsed once however many passes read it, and a part whose bytes are the
// same in two packages (a source and its cleaned output) is parsed once for
// both. A refusal is remembered and thrown again to every later reader, so
// each pass sees exactly what its own parse would have given it.
//
// Trees are kept while the parts they were read from stay within a budget
// (64 MiB of part bytes by default); beyond it the oldest are let go and a
// later reader parses that part again, so memory stays bounded. A part of more
// than a quarter of the budget is not kept, unless keepLatestLarge() asks for
// the latest such tree to be kept, alone: the one before it is let go before
// the next large part is parsed, so one large tree is held at a time. That a
// part was accepted is remembered after its tree is let go, so that a pass
// that reads the bytes themselves need not parse it again.
//
// The trees must not be edited: a pass that edits parses its own copy. Not
// safe for concurrent use: one task at a time.

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi {

class PartTrees {
public:
  using ByteView = std::span<const std::uint8_t>;

  explicit PartTrees(std::size_t budget = std::size_t{64} << 20) : budget_(budget) {}

  // The tree of the bytes read as the named part. The bytes must stay alive
  // and unchanged while this holds their tree. Throws what SafeXML::parse
  // throws; only its refusals (SafeXML::Failure) are remembered.
  XMLDocument parse(ByteView bytes, const std::string& name, std::stop_token stop = {});
  XMLDocument parse(const std::vector<std::uint8_t>& bytes, const std::string& name, std::stop_token stop = {}) {
    return parse(ByteView(bytes), name, std::move(stop));
  }

  // The tree already held for bytes equal to these, without parsing: absent
  // when none is held. A remembered refusal is thrown again.
  std::optional<XMLDocument> held(ByteView bytes, const std::string& name) const;

  // Whether bytes equal to these were parsed as the named part without
  // refusal, whether or not their tree is still held. Nothing is parsed.
  bool accepted(ByteView bytes, const std::string& name) const;

  // Drops the trees parsed from this buffer, before the buffer goes away.
  void forget(ByteView bytes) noexcept;
  // Lets the oldest trees go until the parts of those kept come to at most
  // `bytes`.
  void shrinkTo(std::size_t bytes) noexcept;

  // Keeps the latest tree of a part over a quarter of the budget (only one;
  // off by default), so that passes over a large part in a row share it.
  void keepLatestLarge(bool keep) noexcept;
  // Lets the large tree kept go.
  void dropLarge() noexcept;
  // Hands over the kept large tree of bytes equal to these, for editing, when
  // no one else holds it; it is no longer kept here. Absent otherwise.
  std::optional<XMLDocument> takeLarge(ByteView bytes, const std::string& name);

  // The stop of the task these trees serve: a parse asked for without a stop
  // of its own ends with CancellationError when this one is requested.
  void setStop(std::stop_token stop) noexcept { stop_ = std::move(stop); }

  // How many parses were actually run (for measurements).
  std::size_t parses() const noexcept { return parses_; }

private:
  // An entry without tree or refusal records a parse whose tree was let go.
  struct Entry {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::optional<XMLDocument> tree;
    std::exception_ptr refusal;
    bool large = false;
  };
  // Calls `each` with the entries of bytes equal to these until it returns true.
  template <typename F>
  void matching(ByteView bytes, const std::string& name, F&& each) const;
  std::map<std::string, std::vector<Entry>, std::less<>> entries_;
  std::deque<std::pair<std::string, const std::uint8_t*>> order_;  // kept trees, oldest first
  std::size_t budget_;
  std::size_t held_ = 0;
  std::size_t parses_ = 0;
  std::stop_token stop_;
  bool keepLarge_ = false;
};

// Parses through the trees when given, else on its own.
XMLDocument parseWith(PartTrees* trees, std::span<const std::uint8_t> bytes, const std::string& name,
                      std::stop_token stop = {});

}  // namespace duzadezi
