/*
 * Turns a payload and a passphrase into a JSON envelope and back. Sealing checks the passphrase
 * length, draws a random salt, derives a key with PBKDF2, encrypts with AES-GCM and writes the
 * result with its salt and iteration count as text. Opening parses that text, checks the header,
 * and derives the key again from the salt and count found there. The header checks come before the
 * derivation, so an envelope outside the accepted ranges is turned away without that cost. A
 * rejected envelope surfaces as a Failure case, while a cipher error during sealing stays a
 * CryptoError.
 */
#include <calverin/platform/PassphraseSeal.h>

#include <calverin/platform/Iso8601.h>

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace calverin::platform {

namespace {

using platform::Bytes;
using platform::ByteView;
using platform::SecureBytes;
using Failure = PassphraseSeal::Failure;
using nlohmann::json;

constexpr std::string_view kKdf = "pbkdf2-hmac-sha256";

// Counts user-perceived characters. The UTF-16 copy the boundary rules need lives in a buffer
// of our own that is wiped afterwards; the iterator reads it in place.
std::size_t passphraseLength(std::string_view passphrase) {
  auto unavailable = [] { return platform::CryptoError("character boundaries unavailable"); };
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // This first call has no buffer and only measures, so U_BUFFER_OVERFLOW_ERROR is the expected
  // outcome. Malformed UTF-8 becomes U+FFFD and is counted instead of refused.
  u_strFromUTF8WithSub(nullptr, 0, &length, passphrase.data(), static_cast<int32_t>(passphrase.size()), 0xFFFD, nullptr,
                       &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throw unavailable();
  std::vector<UChar> utf16(static_cast<std::size_t>(length) + 1);
  // A destructor does the wiping so that the throws below wipe the copy too. Declared after the
  // vector, it runs while the buffer still exists.
  struct Wipe {
    std::vector<UChar>& buffer;
    ~Wipe() { platform::wipe(buffer.data(), buffer.size() * sizeof(UChar)); }
  } wipeOnExit{utf16};
  // ICU calls return at once when status already holds a failure, so the overflow from measuring
  // must be cleared.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, passphrase.data(),
                       static_cast<int32_t>(passphrase.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw unavailable();

  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) throw unavailable();
  std::unique_ptr<UText, decltype(&utext_close)> text(utext_openUChars(nullptr, utf16.data(), length, &status),
                                                      &utext_close);
  if (U_FAILURE(status)) throw unavailable();
  it->setText(text.get(), status);
  if (U_FAILURE(status)) throw unavailable();
  // Each step of next() ends one character: an "e" followed by U+0301 has a single boundary, at 2,
  // and counts as 1. Empty text gives 0.
  std::size_t count = 0;
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
  return count;
}

// A JSON number that holds an integer exactly; the reader accepts any valid JSON spelling of it.
std::optional<std::int64_t> integerValue(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      // Above 9223372036854775807 there is no int64 form, so the value is refused instead of
      // wrapping to a negative one.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Up to 9.0e15, which is below 2^53, a double holds integers exactly. So 6e5 gives 600000,
    // while 1.5 and 1e16 give nothing. The range test must precede the cast, which is undefined
    // for values outside int64.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// Checks the shape alone; whether version, kdf and sizes are acceptable is left to open. Unknown
// extra members are ignored.
std::optional<PassphraseSeal::File> decodeFile(ByteView bytes) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so the
  // next test covers it too.
  json root = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;

  auto member = [&](const char* name) -> const json* {
    auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };
  const json* version = member("version");
  const json* created = member("created");
  const json* kdf = member("kdf");
  const json* iterations = member("iterations");
  const json* salt = member("salt");
  const json* sealed = member("sealed");
  if (!version || !created || !kdf || !iterations || !salt || !sealed) return std::nullopt;
  // get_ref below throws when the stored type is not a string, so the types are tested first.
  if (!created->is_string() || !kdf->is_string() || !salt->is_string() || !sealed->is_string()) {
    return std::nullopt;
  }

  PassphraseSeal::File file;
  auto versionValue = integerValue(*version);
  auto iterationValue = integerValue(*iterations);
  auto createdValue = platform::iso8601::parse(created->get_ref<const std::string&>());
  auto saltValue = platform::base64Decode(salt->get_ref<const std::string&>());
  auto sealedValue = platform::base64Decode(sealed->get_ref<const std::string&>());
  if (!versionValue || !iterationValue || !createdValue || !saltValue || !sealedValue) return std::nullopt;
  file.version = *versionValue;
  file.iterations = *iterationValue;
  file.created = *createdValue;
  file.kdf = kdf->get<std::string>();
  file.salt = std::move(*saltValue);
  file.sealed = std::move(*sealedValue);

  // "kind" may be missing or null; any other non-string is not an envelope.
  if (const json* kind = member("kind"); kind && !kind->is_null()) {
    if (!kind->is_string()) return std::nullopt;
    file.kind = kind->get<std::string>();
  }
  return file;
}

Bytes encodeFile(const PassphraseSeal::File& file) {
  json root = json::object();  // keys come out sorted
  root["version"] = file.version;
  root["created"] = platform::iso8601::format(file.created);
  root["kdf"] = file.kdf;
  root["iterations"] = file.iterations;
  root["salt"] = platform::base64Encode(file.salt);
  root["sealed"] = platform::base64Encode(file.sealed);
  if (file.kind) root["kind"] = *file.kind;
  const std::string text = root.dump(2);  // throws on a kind that is not valid UTF-8
  // Escape "/" as the established writer of these files does; a slash can only occur inside strings.
  Bytes out;
  out.reserve(text.size() + 16);
  // JSON reads "\/" as "/", so decodeFile gets the same strings back.
  for (char c : text) {
    if (c == '/') out.push_back('\\');
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

}  // namespace

const char* PassphraseSeal::Failure::description(Case failureCase) noexcept {
  switch (failureCase) {
    case Case::passphraseTooShort:
      return "The passphrase is too short.";
    case Case::sealFailed:
      return "The file could not be sealed.";
    case Case::notASealedFile:
      return "This is not a sealed file.";
    case Case::wrongPassphrase:
      return "The passphrase is wrong or the file is damaged.";
    case Case::derivationFailed:
      return "The key could not be derived from the passphrase.";
  }
  return "Unknown sealing failure.";
}

PassphraseSeal::Failure::Failure(Case failureCase) : std::runtime_error(description(failureCase)), case_(failureCase) {}

SecureBytes PassphraseSeal::derive(std::string_view passphrase, ByteView salt, std::int64_t iterations) {
  // The count is narrowed to 32 bits below; without this test 4294967297 would become 1.
  if (iterations < 1 || iterations > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    throw Failure(Failure::Case::derivationFailed);
  }
  const SecureBytes password = SecureBytes::fromString(passphrase);
  try {
    return platform::crypto::pbkdf2HmacSha256(password.view(), salt, static_cast<std::uint32_t>(iterations), 32);
  } catch (const platform::CryptoError&) {
    throw Failure(Failure::Case::derivationFailed);
  }
}

Bytes PassphraseSeal::seal(ByteView payload, std::string_view passphrase, const std::optional<std::string>& kind) {
  // The limit counts characters as the user sees them, not bytes. It applies to sealing; open does
  // not repeat it.
  if (passphraseLength(passphrase) < minimumPassphraseLength) throw Failure(Failure::Case::passphraseTooShort);

  File file;
  file.salt = platform::crypto::randomBytes(saltBytes);
  const SecureBytes key = derive(passphrase, file.salt, iterations);
  // A cipher error (CryptoError) passes on unchanged.
  file.sealed = platform::crypto::aesGcmSeal(key.view(), payload);
  // The sealed bytes hold nonce, ciphertext and tag together, and GCM does not pad, so the size is
  // known beforehand.
  if (file.sealed.size() != platform::crypto::kGcmNonceSize + payload.size() + platform::crypto::kGcmTagSize) {
    throw Failure(Failure::Case::sealFailed);
  }
  file.version = 1;
  file.created = std::chrono::system_clock::now();
  file.kdf = std::string(kKdf);
  file.iterations = iterations;
  file.kind = kind;
  return encodeFile(file);
}

Bytes PassphraseSeal::open(ByteView envelope, std::string_view passphrase, const std::optional<std::string>& kind) {
  const std::optional<File> file = decodeFile(envelope);
  if (!file) throw Failure(Failure::Case::notASealedFile);
  // kind must agree exactly, absence included: a file without one opens only when the caller
  // passes nullopt. The upper bounds limit the work a file can ask for.
  const bool accepted = file->kind == kind && file->version == 1 && file->kdf == kKdf &&
                        file->iterations >= minimumAcceptedIterations &&
                        file->iterations <= maximumAcceptedIterations &&
                        file->salt.size() >= minimumAcceptedSaltBytes && file->salt.size() <= maximumAcceptedSaltBytes;
  if (!accepted) throw Failure(Failure::Case::notASealedFile);

  const SecureBytes key = derive(passphrase, file->salt, file->iterations);
  std::optional<Bytes> plain;
  try {
    plain = platform::crypto::aesGcmOpen(key.view(), file->sealed);
  } catch (const platform::CryptoError&) {
    // A thrown cipher error and an empty result are reported alike, since a failed tag does not
    // tell a wrong key from altered data.
    plain.reset();
  }
  if (!plain) throw Failure(Failure::Case::wrongPassphrase);
  return std::move(*plain);
}

}  // namespace calverin::platform
