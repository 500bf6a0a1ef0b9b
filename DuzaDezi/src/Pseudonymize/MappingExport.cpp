/*
 * Turns a project's mapping into one passphrase-sealed blob and back. sealMapping writes the
 * project name and mapping as JSON text and seals that text; openSealedMapping opens the envelope
 * and hands the clear text to decoded, which checks its shape before building the mapping. Both
 * directions pass the same mappingExportKind to the envelope, so the two calls must keep agreeing
 * on it.
 */
#include "duzadezi/Pseudonymize.h"

#include <calverin/platform/PassphraseSeal.h>

#include <nlohmann/json.hpp>

namespace duzadezi {

namespace platform = calverin::platform;
using platform::Bytes;
using platform::ByteView;
using platform::SecureBytes;

const std::string& mappingExportWarning() {
  static const std::string text =
      "This file re-identifies every document pseudonymised with this project: it holds every real value beside "
      "its placeholder, sealed with the passphrase you choose. Keep it as you keep the originals, and delete it "
      "when it has served.";
  return text;
}

std::string MappingSealed::encoded() const {
  nlohmann::ordered_json json;
  json["project"] = project;
  json["mapping"] = mapping.toJSON();
  return json.dump();
}

MappingSealed MappingSealed::decoded(std::string_view text) {
  // With the last argument false, bad JSON yields a discarded value instead of a parser exception.
  // So "{" stops at the next check, while "[]" parses and is refused as not an object.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) throw MappingDecodeError("the sealed content is not JSON");
  if (!json.is_object()) throw MappingDecodeError("the sealed content is not a JSON object");
  const auto project = json.find("project");
  if (project == json.end() || !project->is_string())
    throw MappingDecodeError("the sealed content has no project name");
  const auto mapping = json.find("mapping");
  if (mapping == json.end()) throw MappingDecodeError("the sealed content has no mapping");
  return MappingSealed{project->get<std::string>(), Mapping::fromJSON(*mapping)};
}

Bytes MappingSealEnvelope::seal(ByteView payload, std::string_view passphrase, const std::optional<std::string>& kind) {
  return platform::PassphraseSeal::seal(payload, passphrase, kind);
}

Bytes MappingSealEnvelope::open(ByteView envelope, std::string_view passphrase,
                                const std::optional<std::string>& kind) {
  return platform::PassphraseSeal::open(envelope, passphrase, kind);
}

Bytes sealMapping(const Mapping& mapping, std::string_view project, std::string_view passphrase) {
  std::string content = MappingSealed{std::string(project), mapping}.encoded();
  try {
    // The result is held in a local so that the clear JSON can be wiped before returning; the
    // catch block does the same when sealing throws.
    Bytes out =
        MappingSealEnvelope::seal(ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                                  passphrase, std::string(mappingExportKind));
    platform::wipe(content.data(), content.size());
    return out;
  } catch (...) {
    platform::wipe(content.data(), content.size());
    throw;
  }
}

MappingSealed openSealedMapping(ByteView file, std::string_view passphrase) {
  Bytes plain = MappingSealEnvelope::open(file, passphrase, std::string(mappingExportKind));
  // The clear bytes move into a SecureBytes copy first, and the plain buffer is wiped before
  // parsing, so a decode error can't leave it behind.
  const SecureBytes clear(plain);
  platform::wipe(plain.data(), plain.size());
  return MappingSealed::decoded(std::string_view(reinterpret_cast<const char*>(clear.data()), clear.size()));
}

}  // namespace duzadezi
