/*
 * Wraps OpenSSL for hashing, HMAC, PBKDF2, AES and Ed25519, and adds its own RC4, Base64 and hex
 * code. OpenSSL failures go through fail, which turns the library's error queue into a
 * CryptoError, while unique_ptr deleters release the contexts on every exit. Outcomes that depend
 * on outside data, such as a failed authentication, a wrong signature or malformed text, come back
 * as nullopt or false instead. SecureBytes holds key material and wipes its storage before letting
 * go of it. The functions returning Bytes mostly allocate and then call a variant that writes into
 * a given buffer.
 */
#include "calverin/platform/Crypto.h"
#include "calverin/platform/AsciiText.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace calverin::platform {

namespace {

// Reports the oldest queued OpenSSL error, then empties the queue so that leftovers cannot show up
// in the message of a later, unrelated failure. With nothing queued the message is just what.
[[noreturn]] void fail(const char* what) {
  unsigned long code = ERR_get_error();
  std::string message = std::string(what);
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    message += ": ";
    message += buffer;
  }
  ERR_clear_error();
  throw CryptoError(message);
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// OpenSSL takes int lengths; refuse sizes it cannot represent rather than truncating.
int checkedInt(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw CryptoError("input too large");
  return static_cast<int>(size);
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, ByteView data) {
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  // The length test ties N to the chosen algorithm, so digest<32> with a 48-byte hash could not
  // return a partly filled array.
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 || length != N) {
    fail("digest failed");
  }
  return out;
}

// An empty view may carry a null pointer, which some OpenSSL calls treat specially. This swaps in
// a valid address; it goes with a length of 0, so the byte is not read as data.
const std::uint8_t* nonNull(ByteView view) {
  static const std::uint8_t empty = 0;
  return view.data() != nullptr ? view.data() : &empty;
}

}  // namespace

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to be
// freed.
void wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

// SecureBytes -----------------------------------------------------------------------------

SecureBytes::SecureBytes(std::size_t size) : bytes_(size, 0) {}

SecureBytes::SecureBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}

SecureBytes::SecureBytes(const SecureBytes& other) : bytes_(other.bytes_) {}

// Takes over the source's buffer, so no second copy of the bytes is left behind to wipe.
SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

SecureBytes& SecureBytes::operator=(const SecureBytes& other) {
  if (this != &other) {
    // Copy first so a failed allocation leaves this object intact.
    std::vector<std::uint8_t> copy(other.bytes_);
    // Wipes the old contents first; assigning straight to bytes_ could free or overwrite the
    // buffer with part of the old secret still in it.
    clear();
    bytes_ = std::move(copy);
  }
  return *this;
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    // The move below frees this object's old buffer, so it has to be wiped before that.
    clear();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

SecureBytes::~SecureBytes() { clear(); }

SecureBytes SecureBytes::fromString(std::string_view text) {
  return SecureBytes(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SecureBytes::clear() noexcept {
  // Wipe the whole allocation, not only the used part, then release it.
  if (bytes_.capacity() != 0) {
    // Growing to the existing capacity does not reallocate, so the wipe hits the same memory. With
    // 32 bytes used of 48, all 48 are cleared.
    bytes_.resize(bytes_.capacity());
    wipe(bytes_.data(), bytes_.size());
  }
  // Swapping with a temporary gives the memory back, whereas vector::clear would keep the
  // allocation.
  std::vector<std::uint8_t>().swap(bytes_);
}

// Different lengths return at once, so the length is not hidden. For equal lengths CRYPTO_memcmp
// takes the same time wherever the first difference lies.
bool SecureBytes::equals(ByteView other) const noexcept {
  if (other.size() != bytes_.size()) return false;
  if (bytes_.empty()) return true;
  return CRYPTO_memcmp(bytes_.data(), other.data(), bytes_.size()) == 0;
}

namespace crypto {

std::array<std::uint8_t, 32> sha256(ByteView data) { return digest<32>(EVP_sha256(), data); }
std::array<std::uint8_t, 48> sha384(ByteView data) { return digest<48>(EVP_sha384(), data); }
std::array<std::uint8_t, 64> sha512(ByteView data) { return digest<64>(EVP_sha512(), data); }

std::array<std::uint8_t, 32> hmacSha256(ByteView key, ByteView data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  // Just the key length needs checkedInt, since HMAC takes the data length as size_t.
  if (HMAC(EVP_sha256(), nonNull(key), checkedInt(key.size()), nonNull(data), data.size(), out.data(), &length) ==
          nullptr ||
      length != out.size()) {
    fail("HMAC failed");
  }
  return out;
}

// The destructor will not run if this constructor throws, so a context that fails to initialise is
// freed by hand.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) fail("digest context allocation failed");
  if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    fail("digest init failed");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

// Successive calls hash the concatenation of their inputs; an empty view adds nothing and is
// skipped.
void Sha256::update(ByteView data) {
  if (data.empty()) return;
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1) fail("digest update failed");
}

// Returns the hash of everything since construction or the previous finish, then restarts the
// context. After update(x), finish, update(y), the next finish covers y alone.
std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  if (EVP_DigestFinal_ex(ctx, out.data(), &length) != 1 || length != out.size()) fail("digest final failed");
  // Ready for another message.
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) fail("digest init failed");
  return out;
}

// Rejects zero iterations and zero length before any work. The iteration count is passed to
// OpenSSL as an int, hence the upper limit. The key is built inside SecureBytes, so it is also
// wiped if a later step throws.
SecureBytes pbkdf2HmacSha256(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t keyLength) {
  if (iterations == 0) throw CryptoError("PBKDF2 needs at least one iteration");
  if (iterations > static_cast<std::uint32_t>(INT_MAX)) throw CryptoError("PBKDF2 iteration count too large");
  if (keyLength == 0) throw CryptoError("PBKDF2 key length must be positive");
  SecureBytes key(keyLength);
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(nonNull(password)), checkedInt(password.size()), nonNull(salt),
                        checkedInt(salt.size()), static_cast<int>(iterations), EVP_sha256(), checkedInt(keyLength),
                        key.data()) != 1) {
    fail("PBKDF2 failed");
  }
  return key;
}

// Returns nonce, ciphertext and tag in one buffer, the layout aesGcmOpen expects. The nonce is
// drawn afresh for each call, so sealing the same text twice gives different output. The aad is
// authenticated but not stored, so the opener must supply the same bytes.
Bytes aesGcmSeal(ByteView key, ByteView plaintext, ByteView aad) {
  if (key.size() != 32) throw CryptoError("AES-256-GCM needs a 32-byte key");
  const int plainLength = checkedInt(plaintext.size());
  // Called for its exception alone; it makes the plain cast of the aad size further down valid.
  checkedInt(aad.size());
  Bytes out(kGcmNonceSize + plaintext.size() + kGcmTagSize);
  fillRandom(out.data(), kGcmNonceSize);

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) fail("cipher context allocation failed");
  int length = 0;
  // The order matters: the cipher is chosen first, then the nonce length is set, and only then are
  // key and nonce loaded, since the length decides how many nonce bytes are read.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.data()) != 1) {
    fail("AES-GCM init failed");
  }
  // A null output pointer tells OpenSSL that this is additional data. It has to be supplied before
  // the plaintext.
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) {
    fail("AES-GCM aad failed");
  }
  std::uint8_t* cipher = out.data() + kGcmNonceSize;
  int written = 0;
  if (plainLength > 0) {
    if (EVP_EncryptUpdate(ctx.get(), cipher, &length, plaintext.data(), plainLength) != 1)
      fail("AES-GCM encrypt failed");
    written = length;
  }
  // GCM does not pad, so this step adds no bytes, but it completes the tag that is fetched next.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + written, &length) != 1) fail("AES-GCM final failed");
  written += length;
  if (static_cast<std::size_t>(written) != plaintext.size()) throw CryptoError("AES-GCM length mismatch");
  // After the length check, cipher + written is the end of the ciphertext, exactly where room for
  // the tag was reserved.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), cipher + written) != 1) {
    fail("AES-GCM tag failed");
  }
  return out;
}

// Gives nullopt when the input is too short or does not authenticate, which includes a wrong key,
// altered bytes or different aad. A key of the wrong size is a caller's error and throws.
std::optional<Bytes> aesGcmOpen(ByteView key, ByteView sealed, ByteView aad) {
  if (key.size() != 32) throw CryptoError("AES-256-GCM needs a 32-byte key");
  // Keeps the subtraction below from wrapping. Input of exactly nonce plus tag passes and opens to
  // an empty plaintext if the tag is right.
  if (sealed.size() < kGcmNonceSize + kGcmTagSize) return std::nullopt;
  const std::size_t cipherSize = sealed.size() - kGcmNonceSize - kGcmTagSize;
  const int cipherLength = checkedInt(cipherSize);
  checkedInt(aad.size());
  const std::uint8_t* nonce = sealed.data();
  const std::uint8_t* cipher = nonce + kGcmNonceSize;
  // A copy, because the control call that takes the tag wants a non-const pointer.
  Bytes tag(cipher + cipherSize, cipher + cipherSize + kGcmTagSize);

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) fail("cipher context allocation failed");
  int length = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1) {
    fail("AES-GCM init failed");
  }
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1) {
    fail("AES-GCM aad failed");
  }
  // Filled before the tag has been verified, so it must not leave this function until the final
  // step succeeds.
  Bytes plain(cipherSize);
  int written = 0;
  if (cipherLength > 0) {
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &length, cipher, cipherLength) != 1) fail("AES-GCM decrypt failed");
    written = length;
  }
  // The expected tag must be in place before EVP_DecryptFinal_ex, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) != 1) {
    fail("AES-GCM tag failed");
  }
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &length) != 1) {
    // Authentication failed: never hand out unauthenticated plaintext.
    ERR_clear_error();
    wipe(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

namespace {

// Takes the 32-byte seed form of an Ed25519 key, from which OpenSSL derives the public half;
// 64-byte forms that append the public key are refused.
Pkey privateKeyFromSeed(ByteView seed) {
  if (seed.size() != 32) throw CryptoError("Ed25519 private key must be 32 bytes");
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) fail("Ed25519 private key rejected");
  return key;
}

std::array<std::uint8_t, 32> rawPublicKey(EVP_PKEY* key) {
  std::array<std::uint8_t, 32> out{};
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != out.size()) {
    fail("Ed25519 public key export failed");
  }
  return out;
}

}  // namespace

Ed25519KeyPair ed25519Generate() {
  Ed25519KeyPair pair;
  pair.privateKey = SecureBytes(32);
  // Random bytes go straight into the SecureBytes buffer, so no unwiped temporary holds the seed.
  // Any 32 bytes form a valid seed, so there is no retry loop.
  fillRandom(pair.privateKey.data(), pair.privateKey.size());
  pair.publicKey = ed25519PublicKey(pair.privateKey.view());
  return pair;
}

std::array<std::uint8_t, 32> ed25519PublicKey(ByteView privateKey) {
  Pkey key = privateKeyFromSeed(privateKey);
  return rawPublicKey(key.get());
}

std::array<std::uint8_t, 64> ed25519Sign(ByteView privateKey, ByteView message) {
  Pkey key = privateKeyFromSeed(privateKey);
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) fail("digest context allocation failed");
  // The digest argument is null because Ed25519 fixes its own hashing. It also needs the whole
  // message at once, hence one EVP_DigestSign call and no update steps.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) fail("Ed25519 sign init failed");
  std::array<std::uint8_t, 64> signature{};
  std::size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), signature.data(), &length, nonNull(message), message.size()) != 1 ||
      length != signature.size()) {
    fail("Ed25519 sign failed");
  }
  return signature;
}

// False covers a bad signature, wrong sizes, an unusable key and a library failure alike. Being
// noexcept, it must not call fail, whose exception would end the program.
bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) noexcept {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) {
    ERR_clear_error();
    return false;
  }
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
            EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), nonNull(message), message.size()) == 1;
  // A rejected signature can leave entries in OpenSSL's queue; clearing them keeps a later fail
  // from reporting them.
  ERR_clear_error();
  return ok;
}

std::array<std::uint8_t, 16> md5(ByteView data) { return digest<16>(EVP_md5(), data); }

namespace {

// The key length in bytes selects the AES variant, and any other length throws before a context is
// created.
const EVP_CIPHER* aesCipher(std::size_t keySize, bool cbc) {
  switch (keySize) {
    case 16:
      return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
      return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
      return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
      throw CryptoError("AES key must be 16, 24 or 32 bytes");
  }
}

// Shared core of the CBC and ECB functions. The iv is null for ECB, and for CBC the callers have
// already checked that it has 16 bytes. Data must be whole blocks: 32 bytes give 32 bytes, 20
// bytes throw, and empty input succeeds and writes nothing. A larger out is accepted and its tail
// left alone.
void aesBlocks(ByteView key, const std::uint8_t* iv, ByteView data, bool cbc, bool encrypt,
               std::span<std::uint8_t> out) {
  const EVP_CIPHER* cipher = aesCipher(key.size(), cbc);
  if (data.size() % 16 != 0) throw CryptoError("AES without padding needs whole 16-byte blocks");
  if (out.size() < data.size()) throw CryptoError("AES output buffer too small");
  const int length = checkedInt(data.size());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) fail("cipher context allocation failed");
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    fail("AES init failed");
  }
  // Without padding nothing is held back, so the output is exactly as long as the input.
  int written = 0;
  int last = 0;
  if (length > 0 && EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), length) != 1) fail("AES failed");
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) fail("AES final failed");
  if (written + last != length) fail("AES output length mismatch");
}

Bytes aesBlocks(ByteView key, const std::uint8_t* iv, ByteView data, bool cbc, bool encrypt) {
  Bytes out(data.size());
  aesBlocks(key, iv, data, cbc, encrypt, out);
  return out;
}

// Must agree with digestSize for each algorithm, because digestInto sizes its check by one and
// hashes with the other. Both fall back to SHA-256 for a value outside the enum, so a new
// algorithm needs a case in each.
const EVP_MD* digestFor(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return EVP_md5();
    case DigestAlgorithm::sha256:
      return EVP_sha256();
    case DigestAlgorithm::sha384:
      return EVP_sha384();
    case DigestAlgorithm::sha512:
      return EVP_sha512();
  }
  return EVP_sha256();
}

}  // namespace

std::size_t digestSize(DigestAlgorithm algorithm) noexcept {
  switch (algorithm) {
    case DigestAlgorithm::md5:
      return 16;
    case DigestAlgorithm::sha256:
      return 32;
    case DigestAlgorithm::sha384:
      return 48;
    case DigestAlgorithm::sha512:
      return 64;
  }
  return 32;
}

// Hashes the parts as one continuous message without marking where they join, so "ab" then "c"
// gives the same digest as "a" then "bc". The result goes into the first digestSize bytes of out,
// written after the parts have been read.
void digestInto(DigestAlgorithm algorithm, std::initializer_list<ByteView> parts, std::span<std::uint8_t> out) {
  if (out.size() < digestSize(algorithm)) throw CryptoError("digest output buffer too small");
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), digestFor(algorithm), nullptr) != 1) fail("digest init failed");
  for (ByteView part : parts) {
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) fail("digest update failed");
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != digestSize(algorithm))
    fail("digest final failed");
}

Bytes aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView data) {
  if (iv.size() != 16) throw CryptoError("AES-CBC needs a 16-byte IV");
  return aesBlocks(key, iv.data(), data, true, true);
}

Bytes aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView data) {
  if (iv.size() != 16) throw CryptoError("AES-CBC needs a 16-byte IV");
  return aesBlocks(key, iv.data(), data, true, false);
}

// ECB has no chaining between blocks, so there is no IV, and equal plaintext blocks give equal
// ciphertext blocks.
Bytes aesEcbEncryptNoPadding(ByteView key, ByteView data) { return aesBlocks(key, nullptr, data, false, true); }

Bytes aesEcbDecryptNoPadding(ByteView key, ByteView data) { return aesBlocks(key, nullptr, data, false, false); }

void aesCbcNoPaddingInto(CipherDirection direction, ByteView key, ByteView iv, ByteView data,
                         std::span<std::uint8_t> out) {
  if (iv.size() != 16) throw CryptoError("AES-CBC needs a 16-byte IV");
  aesBlocks(key, iv.data(), data, true, direction == CipherDirection::encrypt, out);
}

void aesEcbNoPaddingInto(CipherDirection direction, ByteView key, ByteView data, std::span<std::uint8_t> out) {
  aesBlocks(key, nullptr, data, false, direction == CipherDirection::encrypt, out);
}

// XORs the data with the key stream, so the same call encrypts and decrypts. The state is rebuilt
// from the key each time, so a stream cannot be continued over several calls. Each byte is read
// before its output is stored, so out may be the same buffer as data.
void rc4Into(ByteView key, ByteView data, std::span<std::uint8_t> out) {
  // Own code: OpenSSL 3 keeps RC4 in the legacy provider, which need not be installed.
  if (key.empty() || key.size() > 256) throw CryptoError("RC4 key must be 1 to 256 bytes");
  if (out.size() < data.size()) throw CryptoError("RC4 output buffer too small");
  std::array<std::uint8_t, 256> state{};
  for (std::size_t i = 0; i < 256; ++i) state[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // The key repeats as often as needed, and the cast keeps j within 0 to 255. For key bytes 1,
    // 2, 3 the first step gives j = 0 + 0 + 1 = 1 and swaps entries 0 and 1; the second gives 1 +
    // 0 + 2 = 3.
    j = static_cast<std::uint8_t>(j + state[i] + key[i % key.size()]);
    std::swap(state[i], state[j]);
  }
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (std::size_t k = 0; k < data.size(); ++k) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + state[a]);
    std::swap(state[a], state[b]);
    // Two state bytes can add up to 510, so the sum is reduced to a byte before it is used as an
    // index.
    out[k] = data[k] ^ state[static_cast<std::uint8_t>(state[a] + state[b])];
  }
  // The state would allow the key stream to be continued, so it is wiped before the stack memory
  // is reused.
  wipe(state.data(), state.size());
}

Bytes rc4(ByteView key, ByteView data) {
  Bytes out(data.size());
  rc4Into(key, data, out);
  return out;
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  fillRandom(out.data(), count);
  return out;
}

// RAND_bytes takes an int count, so very large requests are split into chunks. A count of 0 makes
// no call. Failure throws rather than leaving a partly random buffer to be used.
void fillRandom(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    const std::size_t chunk = count > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : count;
    if (RAND_bytes(out, static_cast<int>(chunk)) != 1) fail("secure random generator failed");
    out += chunk;
    count -= chunk;
  }
}

}  // namespace crypto

// Base64 and hex ---------------------------------------------------------------------------

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kBase64Alphabet: the position of a character there is the value returned here. The
// padding sign and any other character give -1, so callers handle '=' themselves.
int base64Value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Encode(ByteView data) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Joins three bytes into 24 bits and cuts them into four 6-bit indices. "Man" is 4D 61 6E,
    // which splits into 19, 22, 5 and 46 and becomes "TWFu".
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  // One byte fills two symbols, with the last four bits zero: 4D becomes "TQ==". Two bytes fill
  // three, so 4D 61 becomes "TWE=". These zero bits are what the strict reading of base64Decode
  // checks.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// Skips characters outside the alphabet, such as line breaks, and does not require padding. Once
// '=' has been seen, a further symbol makes the input invalid. Unused bits at the end are dropped
// without a check.
std::optional<Bytes> base64DecodeLenient(std::string_view text) {
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t symbols = 0;
  bool padding = false;
  for (const char c : text) {
    const int v = base64Value(c);
    if (v < 0) {
      if (c == '=') padding = true;
      continue;
    }
    if (padding) return std::nullopt;
    ++symbols;
    // Old bits simply fall off the top of acc, which does no harm because at most 6 are still
    // waiting. For "TQ" it holds 19 * 64 + 16 = 1232 with 12 bits; shifting right by 4 gives 77,
    // the byte 4D.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // A single symbol left over carries 6 bits, too few for a byte, so some input must be missing.
  // Two or three leftover symbols are fine.
  if (symbols % 4 == 1) return std::nullopt;
  return out;
}

}  // namespace

// The readings other than lenient demand full groups of four and accept no foreign characters, not
// even line breaks. They differ in one point: strict also rejects non-zero unused bits. Empty text
// decodes to empty bytes.
std::optional<Bytes> base64Decode(std::string_view text, Base64Reading reading) {
  if (reading == Base64Reading::lenient) return base64DecodeLenient(text);
  const bool canonical = reading == Base64Reading::strict;
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=') {
        // Padding only in the last group, only in the last two places, and only trailing.
        if (!last || k < 2) return std::nullopt;
        // Padding counts as zero bits, so the group can be assembled in the usual way and the
        // surplus bytes left out below.
        v[k] = 0;
        ++padding;
      } else {
        // An ordinary symbol after padding, as in "TQ=A", is rejected here.
        if (padding > 0) return std::nullopt;
        v[k] = base64Value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t bits = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                               (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    // Bits that fall outside the decoded bytes must be zero (one canonical encoding per input).
    if (canonical && padding == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
    // With one '=' the third byte is surplus. "TWE=" gives 4D6100 and passes, while "TWF=" gives
    // 4D6140 and fails in strict reading, although both would decode to 4D 61.
    if (canonical && padding == 1 && (bits & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

std::string hexEncode(ByteView data, HexDigits digits) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* const table = digits == HexDigits::upper ? kUpper : kLower;
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    // The high half of the byte comes first, so 175 is written as "af" or "AF".
    out += table[b >> 4];
    out += table[b & 15];
  }
  return out;
}

// Returns all the bytes or nothing: an odd length or one bad digit discards the whole result.
// Empty text gives empty bytes.
std::optional<Bytes> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // The cast keeps characters above 127 from reaching the lookup as negative numbers.
    const int hi = text::hexDigitValue(static_cast<unsigned char>(text[i]));
    const int lo = text::hexDigitValue(static_cast<unsigned char>(text[i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    // Both digits are known to be non-negative by now, so the shift and the OR are well defined:
    // "4d" gives 4 * 16 + 13 = 77.
    out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  return out;
}

}  // namespace calverin::platform
