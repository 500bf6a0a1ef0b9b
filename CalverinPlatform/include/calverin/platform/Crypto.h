#pragma once
// Cryptographic primitives over OpenSSL 3. Secrets travel in SecureBytes, which wipes
// its memory when released, and so do its copies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Overwrites memory in a way the optimiser cannot drop.
void wipe(void* data, std::size_t size) noexcept;

// An allocator that wipes what it releases, so a vector that holds a secret leaves nothing behind,
// not even the buffers it outgrew.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

// A growable byte vector for secret material.
using WipedBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A byte buffer for keys and passwords: wiped on destruction, on reassignment and on clear.
class SecureBytes {
public:
  SecureBytes() = default;
  explicit SecureBytes(std::size_t size);
  explicit SecureBytes(ByteView bytes);
  SecureBytes(const SecureBytes& other);
  SecureBytes(SecureBytes&& other) noexcept;
  SecureBytes& operator=(const SecureBytes& other);
  SecureBytes& operator=(SecureBytes&& other) noexcept;
  ~SecureBytes();

  static SecureBytes fromString(std::string_view text);

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  ByteView view() const noexcept { return {bytes_.data(), bytes_.size()}; }
  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const noexcept { return bytes_[i]; }
  void clear() noexcept;
  // Constant-time comparison.
  bool equals(ByteView other) const noexcept;

private:
  std::vector<std::uint8_t> bytes_;
};

// Thrown when the crypto library itself fails (not for authentication failures).
class CryptoError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace crypto {

inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

std::array<std::uint8_t, 32> sha256(ByteView data);
std::array<std::uint8_t, 48> sha384(ByteView data);
std::array<std::uint8_t, 64> sha512(ByteView data);
std::array<std::uint8_t, 32> hmacSha256(ByteView key, ByteView data);

// Incremental SHA-256 for large inputs read in chunks.
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(ByteView data);
  std::array<std::uint8_t, 32> finish();

private:
  void* ctx_;
};

SecureBytes pbkdf2HmacSha256(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t keyLength);

// AES-256-GCM. The sealed form is nonce (12) || ciphertext || tag (16); a fresh random nonce each call.
Bytes aesGcmSeal(ByteView key, ByteView plaintext, ByteView aad = {});
// Returns nullopt when the tag does not authenticate or the input is too short.
std::optional<Bytes> aesGcmOpen(ByteView key, ByteView sealed, ByteView aad = {});

// Ed25519 over raw 32-byte keys.
struct Ed25519KeyPair {
  SecureBytes privateKey;  // 32-byte seed
  std::array<std::uint8_t, 32> publicKey;
};
Ed25519KeyPair ed25519Generate();
std::array<std::uint8_t, 32> ed25519PublicKey(ByteView privateKey);
std::array<std::uint8_t, 64> ed25519Sign(ByteView privateKey, ByteView message);
bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) noexcept;

// Legacy primitives that document formats (PDF encryption, old Office files) require. Not for
// protecting anything new.
std::array<std::uint8_t, 16> md5(ByteView data);

enum class DigestAlgorithm : std::uint8_t { md5, sha256, sha384, sha512 };
std::size_t digestSize(DigestAlgorithm algorithm) noexcept;
// The digest of the concatenated parts into `out` (digestSize bytes), so that digests of secrets
// can stay in the caller's wiped memory.
void digestInto(DigestAlgorithm algorithm, std::initializer_list<ByteView> parts, std::span<std::uint8_t> out);
// AES-128/192/256 (by key length) without padding: the data must be whole 16-byte blocks.
Bytes aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView data);
Bytes aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView data);
Bytes aesEcbEncryptNoPadding(ByteView key, ByteView data);
Bytes aesEcbDecryptNoPadding(ByteView key, ByteView data);
// The same into `out` (as long as the data), for results that are key material.
enum class CipherDirection : std::uint8_t { encrypt, decrypt };
void aesCbcNoPaddingInto(CipherDirection direction, ByteView key, ByteView iv, ByteView data,
                         std::span<std::uint8_t> out);
void aesEcbNoPaddingInto(CipherDirection direction, ByteView key, ByteView data, std::span<std::uint8_t> out);
// RC4 keystream applied to data (encryption and decryption are the same); key 1 to 256 bytes.
Bytes rc4(ByteView key, ByteView data);
void rc4Into(ByteView key, ByteView data, std::span<std::uint8_t> out);

// Cryptographically secure random bytes.
Bytes randomBytes(std::size_t count);
void fillRandom(std::uint8_t* out, std::size_t count);

}  // namespace crypto

// How much a Base64 text may stray from the one canonical form.
enum class Base64Reading {
  // No whitespace, no missing or extra padding, no non-zero trailing bits.
  strict,
  // As strict, but the bits after the last whole byte may be anything.
  anyTrailingBits,
  // As found in data URIs: characters outside the alphabet are skipped and padding is not
  // counted; a symbol after padding, or a lone symbol left over, still refuses the text.
  lenient,
};

// Standard Base64 with padding. Anything the reading does not accept yields nullopt.
std::string base64Encode(ByteView data);
std::optional<Bytes> base64Decode(std::string_view text, Base64Reading reading = Base64Reading::strict);

enum class HexDigits { lower, upper };
std::string hexEncode(ByteView data, HexDigits digits = HexDigits::lower);
// Accepts upper- or lower-case digits; an odd length or any other character yields nullopt.
std::optional<Bytes> hexDecode(std::string_view text);

}  // namespace calverin::platform
