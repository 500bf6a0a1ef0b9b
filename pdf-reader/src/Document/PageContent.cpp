#include <unordered_set>

#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Source/SourceReader.h"

namespace calverin::pdfreader {

namespace {

using pdf::Fuel;
using pdf::ObjRef;
using pdf::PDFDict;
using pdf::PDFObject;

// Walks what a renderer decodes to draw one page, measuring every stream it reaches once.
class ContentWalk {
public:
  using Memo = pdf::Locked<std::unordered_map<ObjRef, PDFFile::Measured>>;
  ContentWalk(const SourceReader& reader, Fuel& fuel, Memo& memo) : reader_(reader), fuel_(fuel), memo_(memo) {}

  PDFFile::PageContent result;

  // The page's own content: one stream or an array of them.
  void contents(const PDFObject* value) {
    if (!value) return;
    if (auto stream = streamAt(*value)) {
      count(stream->first);
      return;
    }
    const PDFObject list = resolved(value);
    if (const auto* array = list.asArray()) {
      for (const PDFObject& item : *array) {
        fuel_.spend(1);
        if (auto stream = streamAt(item)) count(stream->first);
      }
    }
  }

  // Queues a resource dictionary, or a reference to one, for walking.
  void resources(const PDFObject* value) {
    if (!value || value->isNull()) return;
    if (auto ref = value->asRef(); ref && !seen_.insert(*ref).second) return;
    pending_.push_back(*value);
  }

  // An annotation's normal appearance: one stream, or one per appearance state.
  void appearance(const PDFDict& annotation) {
    const PDFObject ap = resolved(annotation.value(std::string_view("AP")));
    const PDFDict* states = ap.asDict();
    if (!states) return;
    const PDFObject* normal = states->value(std::string_view("N"));
    if (!normal) return;
    if (drawnStream(*normal)) return;
    const PDFObject each = resolved(normal);
    if (const PDFDict* byState = each.asDict()) {
      for (const auto& [state, value] : byState->entries()) {
        (void)state;
        fuel_.spend(1);
        drawnStream(value);
      }
    }
  }

  // Walks every queued resource dictionary, and the ones the streams found there name in turn.
  void run() {
    while (!pending_.empty()) {
      const PDFObject value = std::move(pending_.back());
      pending_.pop_back();
      const PDFObject dict = resolved(&value);
      if (const PDFDict* d = dict.asDict()) walkResources(*d);
    }
  }

private:
  void walkResources(const PDFDict& resources) {
    eachEntry(resources, "XObject", [&](const PDFObject& value) {
      // Images are read only as far as their size says; forms are drawn, and draw in turn.
      auto stream = streamAt(value);
      if (stream && nameOf(stream->second, "Subtype") == "Form") {
        count(stream->first);
        this->resources(stream->second.value(std::string_view("Resources")));
      }
    });
    // Tiling patterns are streams drawn like forms; shadings are dictionaries.
    eachEntry(resources, "Pattern", [&](const PDFObject& value) { drawnStream(value); });
    eachEntry(resources, "Font", [&](const PDFObject& value) {
      const PDFObject font = resolved(&value);
      const PDFDict* d = font.asDict();
      if (!d || nameOf(*d, "Subtype") != "Type3") return;
      if (auto ref = value.asRef(); ref && !seen_.insert(*ref).second) return;
      const PDFObject procs = resolved(d->value(std::string_view("CharProcs")));
      if (const PDFDict* glyphs = procs.asDict()) {
        for (const auto& [name, glyph] : glyphs->entries()) {
          (void)name;
          fuel_.spend(1);
          if (auto stream = streamAt(glyph)) count(stream->first);
        }
      }
      this->resources(d->value(std::string_view("Resources")));
    });
    eachEntry(resources, "ExtGState", [&](const PDFObject& value) {
      const PDFObject state = resolved(&value);
      const PDFDict* d = state.asDict();
      if (!d) return;
      const PDFObject mask = resolved(d->value(std::string_view("SMask")));
      if (const PDFDict* m = mask.asDict()) {
        if (const PDFObject* group = m->value(std::string_view("G"))) drawnStream(*group);
      }
    });
  }

  // A stream that is drawn with resources of its own (form, tiling pattern, appearance, mask group).
  bool drawnStream(const PDFObject& value) {
    auto stream = streamAt(value);
    if (!stream) return false;
    count(stream->first);
    resources(stream->second.value(std::string_view("Resources")));
    return true;
  }

  template <typename Each>
  void eachEntry(const PDFDict& resources, std::string_view key, Each&& each) {
    const PDFObject value = resolved(resources.value(key));
    const PDFDict* d = value.asDict();
    if (!d) return;
    for (const auto& [name, entry] : d->entries()) {
      (void)name;
      fuel_.spend(1);
      each(entry);
    }
  }

  // The stream behind a reference, met for the first time; nothing for anything else.
  std::optional<std::pair<ObjRef, PDFDict>> streamAt(const PDFObject& value) {
    const auto ref = value.asRef();
    if (!ref || seen_.count(*ref)) return std::nullopt;
    try {
      pdf::Node node = reader_.node(*ref, fuel_, tolerances_);
      auto* stream = std::get_if<pdf::PDFStream>(&node);
      if (!stream) return std::nullopt;
      seen_.insert(*ref);
      return std::make_pair(*ref, std::move(stream->dict));
    } catch (const pdf::ObjectError&) {
      return std::nullopt;
    }
  }

  // Measures one stream as content. A stream past the decoded-size limits refuses the page; one
  // that cannot be read for another reason draws nothing and costs nothing more.
  void count(ObjRef ref) {
    const auto known = memo_.withLock([&](auto& memo) -> std::optional<PDFFile::Measured> {
      if (auto it = memo.find(ref); it != memo.end()) return it->second;
      return std::nullopt;
    });
    if (known) {
      if (known->refused) throw pdf::PDFFailure::limit(*known->refused, 0);
      fuel_.charge(known->bytes);
      result.decodedBytes += known->bytes;
      ++result.streams;
      return;
    }
    PDFFile::Measured measured;
    try {
      measured.bytes = reader_.streamDecodedSize(ref, pdf::StreamRole::content, fuel_, tolerances_);
      ++result.streams;
      result.decodedBytes += measured.bytes;
    } catch (const pdf::ObjectError& error) {
      if (error.kind() == pdf::ObjectError::Case::unreadable &&
          error.reason().kind == pdf::UnreadableReason::Case::limit)
        measured.refused = error.reason().limitID;
    }
    // A stop of the budget is this page's, not the stream's, and is not kept.
    memo_.withLock([&](auto& memo) { memo.emplace(ref, measured); });
    if (measured.refused) throw pdf::PDFFailure::limit(*measured.refused, 0);
  }

  PDFObject resolved(const PDFObject* value) {
    if (!value) return PDFObject::null();
    try {
      return reader_.resolve(*value, fuel_, tolerances_);
    } catch (const pdf::ObjectError&) {
      return PDFObject::null();
    }
  }

  std::string_view nameOf(const PDFDict& dict, std::string_view key) {
    const PDFObject* value = dict.value(key);
    if (!value) return {};
    if (const pdf::PDFName* name = value->asName()) return name->view();
    return {};
  }

  const SourceReader& reader_;
  Fuel& fuel_;
  Memo& memo_;
  pdf::ToleranceCounter tolerances_;
  std::unordered_set<ObjRef> seen_;
  std::vector<PDFObject> pending_;
};

}  // namespace

PDFFile::PageContent PDFFile::pageContent(std::int64_t index, Fuel& fuel) const {
  const PageFacts& facts = page(index);
  ContentWalk walk(*reader_, fuel, measured_);
  pdf::ToleranceCounter scratch;
  pdf::Node node = [&]() -> pdf::Node {
    try {
      return reader_->node(facts.ref, fuel, scratch);
    } catch (const pdf::ObjectError&) {
      return PDFObject::null();
    }
  }();
  if (const auto* value = std::get_if<PDFObject>(&node); value && value->asDict()) {
    walk.contents(value->asDict()->value(std::string_view("Contents")));
  }
  const auto& resources = resources_[static_cast<std::size_t>(index)];
  if (resources) walk.resources(&*resources);
  for (const auto& [ref, annotation] : annotationDicts(index, fuel)) {
    (void)ref;
    walk.appearance(annotation);
  }
  walk.run();
  return walk.result;
}

}  // namespace calverin::pdfreader
