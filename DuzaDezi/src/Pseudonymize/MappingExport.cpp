#include "duzadezi/Pseudonymize/MappingExport.h"

#include <calverin/platform/Iso8601.h>
#include <calverin/platform/Text.h>

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace duzadezi {

namespace platform = calverin::platform;
using platform::Bytes;
using platform::ByteView;
using platform::SecureBytes;
using Case = MappingSealFailure::Case;

namespace {

constexpr std::string_view kdfName = "pbkdf2-hmac-sha256";

// User-perceived characters, counted on a UTF-16 copy that is wiped afterwards.
std::size_t passphraseLength(std::string_view passphrase)
{
    auto unavailable = [] { return platform::CryptoError("character boundaries unavailable"); };
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, passphrase.data(), static_cast<int32_t>(passphrase.size()), 0xFFFD,
                         nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throw unavailable();
    std::vector<UChar> utf16(static_cast<std::size_t>(length) + 1);
    struct Wipe {
        std::vector<UChar>& buffer;
        ~Wipe() { platform::wipe(buffer.data(), buffer.size() * sizeof(UChar)); }
    } wipeOnExit{utf16};
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, passphrase.data(),
                         static_cast<int32_t>(passphrase.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throw unavailable();
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw unavailable();
    std::unique_ptr<UText, decltype(&utext_close)> text(utext_openUChars(nullptr, utf16.data(), length, &status),
                                                        &utext_close);
    if (U_FAILURE(status)) throw unavailable();
    it->setText(text.get(), status);
    if (U_FAILURE(status)) throw unavailable();
    std::size_t count = 0;
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ++count;
    return count;
}

// A JSON number holding an integer exactly, in any valid spelling.
std::optional<std::int64_t> integerValue(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

SecureBytes derive(std::string_view passphrase, ByteView salt, std::int64_t iterations)
{
    if (iterations < 1 || iterations > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        throw MappingSealFailure(Case::derivationFailed);
    const SecureBytes password = SecureBytes::fromString(passphrase);
    try {
        return platform::crypto::pbkdf2HmacSha256(password.view(), salt, static_cast<std::uint32_t>(iterations), 32);
    } catch (const platform::CryptoError&) {
        throw MappingSealFailure(Case::derivationFailed);
    }
}

} // namespace

MappingSealFailure::MappingSealFailure(Case kind) : std::runtime_error(description(kind)), kind_(kind) {}

const char* MappingSealFailure::description(Case kind) noexcept
{
    switch (kind) {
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

const std::string& mappingExportWarning()
{
    static const std::string text =
        "This file re-identifies every document pseudonymised with this project: it holds every real value beside "
        "its placeholder, sealed with the passphrase you choose. Keep it as you keep the originals, and delete it "
        "when it has served.";
    return text;
}

std::string MappingSealed::encoded() const
{
    nlohmann::ordered_json json;
    json["project"] = project;
    json["mapping"] = mapping.toJSON();
    return json.dump();
}

MappingSealed MappingSealed::decoded(std::string_view text)
{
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

Bytes MappingSealEnvelope::seal(ByteView payload, std::string_view passphrase, const std::optional<std::string>& kind)
{
    if (passphraseLength(passphrase) < minimumPassphraseLength) throw MappingSealFailure(Case::passphraseTooShort);
    const Bytes salt = platform::crypto::randomBytes(saltBytes);
    const SecureBytes key = derive(passphrase, salt, iterations);
    const Bytes sealed = platform::crypto::aesGcmSeal(key.view(), payload);
    if (sealed.size() != platform::crypto::kGcmNonceSize + payload.size() + platform::crypto::kGcmTagSize)
        throw MappingSealFailure(Case::sealFailed);

    nlohmann::json root = nlohmann::json::object(); // keys come out sorted
    root["version"] = 1;
    root["created"] = platform::iso8601::format(std::chrono::system_clock::now());
    root["kdf"] = std::string(kdfName);
    root["iterations"] = iterations;
    root["salt"] = platform::base64Encode(salt);
    root["sealed"] = platform::base64Encode(sealed);
    if (kind) root["kind"] = *kind;
    const std::string text = root.dump(2);
    // "/" escaped as the other writers of this envelope do; it only occurs inside strings.
    Bytes out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '/') out.push_back('\\');
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

Bytes MappingSealEnvelope::open(ByteView envelope, std::string_view passphrase, const std::optional<std::string>& kind)
{
    const nlohmann::json root = nlohmann::json::parse(envelope.begin(), envelope.end(), nullptr, false);
    if (!root.is_object()) throw MappingSealFailure(Case::notASealedFile);
    auto member = [&](const char* name) -> const nlohmann::json* {
        const auto it = root.find(name);
        return it == root.end() ? nullptr : &*it;
    };
    const auto* version = member("version");
    const auto* created = member("created");
    const auto* kdf = member("kdf");
    const auto* iterationCount = member("iterations");
    const auto* salt = member("salt");
    const auto* sealed = member("sealed");
    if (!version || !created || !kdf || !iterationCount || !salt || !sealed || !created->is_string() ||
        !kdf->is_string() || !salt->is_string() || !sealed->is_string())
        throw MappingSealFailure(Case::notASealedFile);
    const auto versionValue = integerValue(*version);
    const auto iterationValue = integerValue(*iterationCount);
    const auto saltValue = platform::base64Decode(salt->get_ref<const std::string&>());
    const auto sealedValue = platform::base64Decode(sealed->get_ref<const std::string&>());
    if (!versionValue || !iterationValue || !saltValue || !sealedValue ||
        !platform::iso8601::parse(created->get_ref<const std::string&>()))
        throw MappingSealFailure(Case::notASealedFile);
    std::optional<std::string> fileKind;
    if (const auto* k = member("kind"); k && !k->is_null()) {
        if (!k->is_string()) throw MappingSealFailure(Case::notASealedFile);
        fileKind = k->get<std::string>();
    }
    const bool accepted = fileKind == kind && *versionValue == 1 && kdf->get_ref<const std::string&>() == kdfName &&
                          *iterationValue >= minimumAcceptedIterations &&
                          *iterationValue <= maximumAcceptedIterations &&
                          saltValue->size() >= minimumAcceptedSaltBytes &&
                          saltValue->size() <= maximumAcceptedSaltBytes;
    if (!accepted) throw MappingSealFailure(Case::notASealedFile);

    const SecureBytes key = derive(passphrase, *saltValue, *iterationValue);
    std::optional<Bytes> plain;
    try {
        plain = platform::crypto::aesGcmOpen(key.view(), *sealedValue);
    } catch (const platform::CryptoError&) {
        plain.reset();
    }
    if (!plain) throw MappingSealFailure(Case::wrongPassphrase);
    return std::move(*plain);
}

Bytes sealMapping(const Mapping& mapping, std::string_view project, std::string_view passphrase)
{
    std::string content = MappingSealed{std::string(project), mapping}.encoded();
    try {
        Bytes out = MappingSealEnvelope::seal(
            ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), passphrase,
            std::string(mappingExportKind));
        platform::wipe(content.data(), content.size());
        return out;
    } catch (...) {
        platform::wipe(content.data(), content.size());
        throw;
    }
}

MappingSealed openSealedMapping(ByteView file, std::string_view passphrase)
{
    Bytes plain = MappingSealEnvelope::open(file, passphrase, std::string(mappingExportKind));
    const SecureBytes clear(plain);
    platform::wipe(plain.data(), plain.size());
    return MappingSealed::decoded(std::string_view(reinterpret_cast<const char*>(clear.data()), clear.size()));
}

} // namespace duzadezi
