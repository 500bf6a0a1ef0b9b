#pragma once
// A project's mapping sealed under a passphrase, to carry it to another
// computer. The file re-identifies every document of the project, so it is
// sealed with a key derived from the passphrase (PBKDF2-HMAC-SHA256, 600000
// iterations, AES-256-GCM) in the same JSON envelope the detection engine's
// passphrase seal writes, marked with its own kind so that no other sealed
// file opens as a mapping.

#include "duzadezi/Pseudonymize/Mapping.h"

#include <calverin/platform/Crypto.h>
#include <calverin/platform/PassphraseSeal.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace duzadezi {

// The failures of sealing and opening are those of the shared passphrase seal.
using MappingSealFailure = calverin::platform::PassphraseSeal::Failure;

// The sealed content: {"project": name, "mapping": {"entities": [...]}}.
struct MappingSealed {
  std::string project;
  Mapping mapping;
  bool operator==(const MappingSealed&) const = default;

  // Compact JSON, "project" first.
  std::string encoded() const;
  // Strict: throws MappingDecodeError for JSON that is not a sealed mapping.
  static MappingSealed decoded(std::string_view json);
};

// The envelope's kind mark for mapping exports.
inline constexpr const char* mappingExportKind = "calverin-office-mapping";

// Shown when the person chooses where to save an export.
const std::string& mappingExportWarning();

// The bytes of the export file. Throws MappingSealFailure (passphraseTooShort
// for fewer than 12 characters, derivationFailed, sealFailed), the cipher's
// CryptoError, or the JSON writer's error for text that is not UTF-8.
calverin::platform::Bytes sealMapping(const Mapping& mapping, std::string_view project, std::string_view passphrase);

// The project name and mapping of an export file. Throws MappingSealFailure
// (notASealedFile for anything but a mapping envelope within the accepted
// parameters, wrongPassphrase, derivationFailed) or MappingDecodeError.
MappingSealed openSealedMapping(calverin::platform::ByteView file, std::string_view passphrase);

// The envelope itself, over any payload and kind; exposed for tests and for
// other exports that share the format.
namespace MappingSealEnvelope {
calverin::platform::Bytes seal(calverin::platform::ByteView payload, std::string_view passphrase,
                               const std::optional<std::string>& kind);
calverin::platform::Bytes open(calverin::platform::ByteView envelope, std::string_view passphrase,
                               const std::optional<std::string>& kind);
}  // namespace MappingSealEnvelope

}  // namespace duzadezi
