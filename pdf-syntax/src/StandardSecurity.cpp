#include "calverin/pdfsyntax/StandardSecurity.h"

#include <openssl/crypto.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <algorithm>

#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/TextString.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Text.h"

namespace calverin::pdf {

namespace {

using Scalars = std::vector<char32_t, WipingAllocator<char32_t>>;
using Units = std::vector<UChar, WipingAllocator<UChar>>;

constexpr std::size_t kMaxScalars = 1024;

// RFC 3454 table B.1: commonly mapped to nothing.
bool mapsToNothing(char32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D) ||
         c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// RFC 3454 table C.1.2: non-ASCII space characters.
bool isNonASCIISpace(char32_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

Units toUnits(const Scalars& s) {
  Units u;
  u.reserve(s.size() * 2);
  for (char32_t c : s) {
    if (c >= 0x10000) {
      u.push_back(static_cast<UChar>(U16_LEAD(c)));
      u.push_back(static_cast<UChar>(U16_TRAIL(c)));
    } else {
      u.push_back(static_cast<UChar>(c));
    }
  }
  return u;
}

Scalars toScalars(const Units& u) {
  Scalars s;
  s.reserve(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    const char32_t a = u[i];
    if (U16_IS_LEAD(a) && i + 1 < u.size() && U16_IS_TRAIL(u[i + 1])) {
      s.push_back(static_cast<char32_t>(U16_GET_SUPPLEMENTARY(a, u[i + 1])));
      ++i;
    } else {
      s.push_back(a);
    }
  }
  return s;
}

enum class Form : std::uint8_t { nfc, nfd, nfkc };

std::optional<Scalars> normalize(const Scalars& in, Form form) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* n = form == Form::nfc   ? unorm2_getNFCInstance(&status)
                          : form == Form::nfd ? unorm2_getNFDInstance(&status)
                                              : unorm2_getNFKCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  const Units src = toUnits(in);
  // Preflight for the length, then normalise into a wiping buffer.
  status = U_ZERO_ERROR;
  const int32_t needed = unorm2_normalize(n, src.data(), static_cast<int32_t>(src.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  Units out(static_cast<std::size_t>(std::max(needed, 0)) + 1);
  status = U_ZERO_ERROR;
  const int32_t length = unorm2_normalize(n, src.data(), static_cast<int32_t>(src.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return toScalars(out);
}

SecureBytes utf8Of(const Scalars& s) {
  SecureBytes out;
  out.reserve(s.size() * 4);
  for (char32_t c : s) {
    std::uint8_t b[4];
    const std::size_t n = platform::text::encodeUtf8(c, b);
    out.insert(out.end(), b, b + n);
    platform::wipe(b, sizeof b);
  }
  return out;
}

// Decodes UTF-8 into scalars in a wiping buffer; invalid sequences become U+FFFD.
Scalars scalarsOf(std::string_view text) {
  Scalars out;
  for (std::size_t i = 0; i < text.size() && out.size() < kMaxScalars;) {
    const platform::text::Utf8Unit unit = platform::text::decodeUtf8(text, i);
    out.push_back(unit.valid() ? static_cast<char32_t>(unit.scalar) : 0xFFFD);
    i += unit.length;
  }
  return out;
}

void addDistinct(std::vector<SecureBytes>& list, std::optional<SecureBytes> form) {
  if (!form) return;
  for (const auto& existing : list) {
    if (existing == *form) return;
  }
  list.push_back(std::move(*form));
}

bool equalPrefix(ByteSpan a, ByteSpan b, std::size_t n) {
  return a.size() >= n && b.size() >= n && CRYPTO_memcmp(a.data(), b.data(), n) == 0;
}

ByteSpan prefix(ByteSpan b, std::size_t n) { return b.first(std::min(n, b.size())); }
// RC4 reads no more than the first 256 key bytes, which is also all the platform accepts.
void rc4(ByteSpan key, ByteSpan data, std::span<std::uint8_t> out) {
  platform::crypto::rc4Into(key.first(std::min<std::size_t>(key.size(), 256)), data, out);
}

SecureBytes xorKey(ByteSpan key, std::uint8_t value) {
  SecureBytes k(key.begin(), key.end());
  for (auto& b : k) b ^= value;
  return k;
}

using Hash = SecureBytes (*)(ByteSpan, ByteSpan, ByteSpan);

KeyAuthentication authenticateModern(ByteSpan password, ByteSpan owner, ByteSpan user, ByteSpan ownerEncrypted,
                                     ByteSpan userEncrypted, Hash hash) {
  if (owner.size() < 48 || user.size() < 48) return {KeyRole::user, std::nullopt};
  const ByteSpan pw = prefix(password, 127);
  const ByteSpan o = owner.first(48);
  const ByteSpan u = user.first(48);
  static constexpr std::array<std::uint8_t, 16> zeroIV{};
  if (ownerEncrypted.size() == 32) {
    const SecureBytes check = hash(pw, o.subspan(32, 8), u);
    if (check.size() == 32 && equalPrefix(check, o, 32)) {
      const SecureBytes intermediate = hash(pw, o.subspan(40, 8), u);
      if (auto key = AES::decrypt256CBCSecure(intermediate, zeroIV, ownerEncrypted))
        return {KeyRole::owner, std::move(key)};
    }
  }
  if (userEncrypted.size() == 32) {
    const SecureBytes check = hash(pw, u.subspan(32, 8), {});
    if (check.size() == 32 && equalPrefix(check, u, 32)) {
      const SecureBytes intermediate = hash(pw, u.subspan(40, 8), {});
      return {KeyRole::user, AES::decrypt256CBCSecure(intermediate, zeroIV, userEncrypted)};
    }
  }
  return {KeyRole::user, std::nullopt};
}

}  // namespace

std::vector<SecureBytes> PasswordCandidates::candidates(std::string_view password) {
  const Scalars text = scalarsOf(password);
  std::vector<SecureBytes> out;

  Scalars mapped;
  mapped.reserve(text.size());
  for (char32_t c : text) {
    if (mapsToNothing(c)) continue;
    mapped.push_back(isNonASCIISpace(c) ? U' ' : c);
  }
  if (auto nfkc = normalize(mapped, Form::nfkc)) addDistinct(out, utf8Of(*nfkc));
  const auto nfc = normalize(text, Form::nfc);
  if (nfc) addDistinct(out, utf8Of(*nfc));
  if (auto nfd = normalize(text, Form::nfd)) addDistinct(out, utf8Of(*nfd));
  if (nfc) {
    SecureBytes doc;
    bool complete = true;
    for (char32_t c : *nfc) {
      auto b = PDFDocEncoding::byteFor(c);
      if (!b) {
        complete = false;
        break;
      }
      doc.push_back(*b);
    }
    if (complete) addDistinct(out, std::move(doc));
    SecureBytes latin;
    complete = true;
    for (char32_t c : *nfc) {
      if (c > 0xFF) {
        complete = false;
        break;
      }
      latin.push_back(static_cast<std::uint8_t>(c));
    }
    if (complete) addDistinct(out, std::move(latin));
  }
  return out;
}

Bytes RC4::apply(ByteSpan key, ByteSpan data) {
  if (key.empty() || data.empty()) return {};
  Bytes out(data.size());
  rc4(key, data, out);
  return out;
}

SecureBytes RC4::applySecure(ByteSpan key, ByteSpan data) {
  if (key.empty() || data.empty()) return {};
  SecureBytes out(data.size());
  rc4(key, data, out);
  return out;
}

std::pair<Bytes, bool> Padding::strip(Bytes data) {
  if (data.empty()) return {std::move(data), false};
  const std::uint8_t v = data.back();
  if (v < 1 || v > 16 || data.size() < v) return {std::move(data), false};
  for (std::size_t i = data.size() - v; i < data.size(); ++i) {
    if (data[i] != v) return {std::move(data), false};
  }
  data.resize(data.size() - v);
  return {std::move(data), true};
}

SecureBytes StandardKeys::padded(ByteSpan password) {
  SecureBytes out(32);
  const std::size_t n = std::min<std::size_t>(password.size(), 32);
  std::copy_n(password.begin(), n, out.begin());
  std::copy_n(padding.begin(), 32 - n, out.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

std::array<std::uint8_t, 4> StandardKeys::permissionBytes(std::int32_t permissions) noexcept {
  const auto p = static_cast<std::uint32_t>(permissions);
  return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p >> 16),
          static_cast<std::uint8_t>(p >> 24)};
}

SecureBytes StandardKeys::fileKey(ByteSpan password, ByteSpan owner, std::int32_t permissions, ByteSpan documentID,
                                  int revision, int length, bool encryptMetadata) {
  if (length < 5 || length > 16) return {};
  const auto n = static_cast<std::size_t>(length);
  static constexpr std::uint8_t kNoMetadata[] = {0xFF, 0xFF, 0xFF, 0xFF};
  const auto p = permissionBytes(permissions);
  const SecureBytes pw = padded(password);
  SecureBytes digest = Digest::secure(
      Digest::Algorithm::md5,
      {pw, prefix(owner, 32), p, documentID, revision == 4 && !encryptMetadata ? ByteSpan(kNoMetadata) : ByteSpan()});
  if (revision > 2) {
    for (int i = 0; i < 50; ++i) digest = Digest::secure(Digest::Algorithm::md5, {ByteSpan(digest).first(n)});
  }
  digest.resize(n);
  return digest;
}

bool StandardKeys::userPasswordMatches(ByteSpan fileKey, ByteSpan user, int revision, ByteSpan documentID) {
  if (fileKey.empty()) return false;
  if (revision == 2) {
    if (user.size() < 32) return false;
    const SecureBytes c = RC4::applySecure(fileKey, padding);
    return equalPrefix(c, user, 32);
  }
  if (user.size() < 16) return false;
  SecureBytes c = RC4::applySecure(fileKey, Digest::secure(Digest::Algorithm::md5, {padding, documentID}));
  for (int i = 1; i <= 19; ++i) c = RC4::applySecure(xorKey(fileKey, static_cast<std::uint8_t>(i)), c);
  return equalPrefix(c, user, 16);
}

std::optional<OwnerAuthentication> StandardKeys::authenticateOwner(ByteSpan password, ByteSpan owner, ByteSpan user,
                                                                   std::int32_t permissions, ByteSpan documentID,
                                                                   int revision, int length, bool encryptMetadata) {
  if (owner.size() < 32 || length < 5 || length > 16) return std::nullopt;
  const auto n = static_cast<std::size_t>(length);
  SecureBytes digest = Digest::secure(Digest::Algorithm::md5, {padded(password)});
  if (revision > 2) {
    for (int i = 0; i < 50; ++i) digest = Digest::secure(Digest::Algorithm::md5, {digest});
  }
  const SecureBytes key(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(n));
  SecureBytes c;
  if (revision == 2) {
    c = RC4::applySecure(key, owner.first(32));
  } else {
    c = SecureBytes(owner.begin(), owner.begin() + 32);
    for (int i = 19; i >= 0; --i) c = RC4::applySecure(xorKey(key, static_cast<std::uint8_t>(i)), c);
  }
  SecureBytes fileKey =
      StandardKeys::fileKey(c, owner.first(32), permissions, documentID, revision, length, encryptMetadata);
  if (!userPasswordMatches(fileKey, user, revision, documentID)) return std::nullopt;

  OwnerAuthentication result{std::move(fileKey), std::nullopt};
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < 32; ++i) {
    if (std::equal(c.begin() + static_cast<std::ptrdiff_t>(i), c.end(), padding.begin())) starts.push_back(i);
  }
  if (starts.empty()) {
    result.userPassword = c;
  } else if (starts.size() == 1 && starts[0] <= 22) {
    result.userPassword = SecureBytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(starts[0]));
  }
  return result;
}

SecureBytes StandardKeys::objectKey(ByteSpan fileKey, std::uint32_t number, std::uint16_t generation, bool aes) {
  if (fileKey.size() > 16) return secureCopy(fileKey);
  const std::uint8_t tail[5] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(generation),
                                static_cast<std::uint8_t>(generation >> 8)};
  static constexpr std::uint8_t kSalt[] = {'s', 'A', 'l', 'T'};
  SecureBytes digest = Digest::secure(Digest::Algorithm::md5, {fileKey, tail, aes ? ByteSpan(kSalt) : ByteSpan()});
  digest.resize(std::min<std::size_t>(fileKey.size() + 5, 16));
  return digest;
}

SecureBytes StandardKeys::revision5Hash(ByteSpan password, ByteSpan salt, ByteSpan userData) {
  return Digest::secure(Digest::Algorithm::sha256, {password, salt, userData});
}

KeyAuthentication StandardKeys::authenticateRevision5(ByteSpan password, ByteSpan owner, ByteSpan user,
                                                      ByteSpan ownerEncrypted, ByteSpan userEncrypted) {
  return authenticateModern(password, owner, user, ownerEncrypted, userEncrypted, &StandardKeys::revision5Hash);
}

PermsCheck StandardKeys::checkPerms(ByteSpan fileKey, ByteSpan perms, std::int32_t permissions) {
  const auto p = static_cast<std::uint32_t>(permissions);
  PermsCheck invalid{false, false, p};
  if (fileKey.size() != 32 || perms.size() != 16) return invalid;
  auto block = AES::decrypt256ECBSecure(fileKey, perms);
  if (!block || (*block)[9] != 'a' || (*block)[10] != 'd' || (*block)[11] != 'b') return invalid;
  const std::uint32_t stored = std::uint32_t((*block)[0]) | std::uint32_t((*block)[1]) << 8 |
                               std::uint32_t((*block)[2]) << 16 | std::uint32_t((*block)[3]) << 24;
  return {stored == p, true, stored & p};
}

SecureBytes Revision6::hash(ByteSpan password, ByteSpan salt, ByteSpan userData) {
  SecureBytes k = Digest::secure(Digest::Algorithm::sha256, {password, salt, userData});
  SecureBytes k1;
  for (int round = 1;; ++round) {
    k1.clear();
    for (int i = 0; i < 64; ++i) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
      k1.insert(k1.end(), userData.begin(), userData.end());
    }
    auto e = AES::encrypt128CBCSecure(ByteSpan(k).first(16), ByteSpan(k).subspan(16, 16), k1);
    if (!e) return {};
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += (*e)[static_cast<std::size_t>(i)];
    const auto algorithm = sum % 3 == 0   ? Digest::Algorithm::sha256
                           : sum % 3 == 1 ? Digest::Algorithm::sha384
                                          : Digest::Algorithm::sha512;
    k = Digest::secure(algorithm, {*e});
    if (round >= 64 && static_cast<int>(e->back()) <= round - 32) break;
  }
  k.resize(32);
  return k;
}

KeyAuthentication Revision6::authenticate(ByteSpan password, ByteSpan owner, ByteSpan user, ByteSpan ownerEncrypted,
                                          ByteSpan userEncrypted) {
  return authenticateModern(password, owner, user, ownerEncrypted, userEncrypted, &Revision6::hash);
}

}  // namespace calverin::pdf
