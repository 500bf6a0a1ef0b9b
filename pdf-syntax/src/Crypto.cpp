#include "calverin/pdfsyntax/Crypto.h"

#include <openssl/evp.h>

#include <memory>

namespace calverin::pdf {

namespace {

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// One-shot AES without padding into out (as long as data). False on any failure.
bool run(const EVP_CIPHER* cipher, bool encrypt, ByteSpan key, ByteSpan iv, ByteSpan data, std::uint8_t* out) {
  if (data.empty()) return true;
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  CipherContext c;
  if (!c.ctx) return false;
  if (EVP_CipherInit_ex(c.ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0) != 1) return false;
  if (EVP_CIPHER_CTX_set_padding(c.ctx, 0) != 1) return false;
  int written = 0;
  if (EVP_CipherUpdate(c.ctx, out, &written, data.data(), static_cast<int>(data.size())) != 1) return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(c.ctx, out + written, &tail) != 1) return false;
  return static_cast<std::size_t>(written) + static_cast<std::size_t>(tail) == data.size();
}

bool sizesFit(ByteSpan key, std::size_t keySize, ByteSpan iv, bool needsIV, ByteSpan data) {
  if (key.size() != keySize) return false;
  if (needsIV && iv.size() != 16) return false;
  return data.size() % 16 == 0;
}

template <typename Out>
std::optional<Out> runInto(const EVP_CIPHER* cipher, bool encrypt, ByteSpan key, ByteSpan iv, ByteSpan data) {
  Out out(data.size());
  if (!run(cipher, encrypt, key, iv, data, out.data())) return std::nullopt;
  return out;
}

const EVP_MD* mdFor(Digest::Algorithm a) {
  switch (a) {
    case Digest::Algorithm::md5: return EVP_md5();
    case Digest::Algorithm::sha256: return EVP_sha256();
    case Digest::Algorithm::sha384: return EVP_sha384();
    case Digest::Algorithm::sha512: return EVP_sha512();
  }
  return EVP_sha256();
}

template <typename Out>
Out digest(Digest::Algorithm a, std::initializer_list<ByteSpan> parts) {
  const EVP_MD* md = mdFor(a);
  Out out(static_cast<std::size_t>(EVP_MD_get_size(md)));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) throw std::bad_alloc();
  for (ByteSpan p : parts) {
    if (!p.empty() && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) throw std::bad_alloc();
  }
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &size) != 1) throw std::bad_alloc();
  return out;
}

}  // namespace

std::optional<Bytes> AES::encrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  if (!sizesFit(key, 16, iv, true, data)) return std::nullopt;
  return runInto<Bytes>(EVP_aes_128_cbc(), true, key, iv, data);
}
std::optional<Bytes> AES::decrypt128CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  if (!sizesFit(key, 16, iv, true, data)) return std::nullopt;
  return runInto<Bytes>(EVP_aes_128_cbc(), false, key, iv, data);
}
std::optional<Bytes> AES::decrypt256CBC(ByteSpan key, ByteSpan iv, ByteSpan data) {
  if (!sizesFit(key, 32, iv, true, data)) return std::nullopt;
  return runInto<Bytes>(EVP_aes_256_cbc(), false, key, iv, data);
}
std::optional<Bytes> AES::decrypt256ECB(ByteSpan key, ByteSpan block) {
  if (key.size() != 32 || block.size() != 16) return std::nullopt;
  return runInto<Bytes>(EVP_aes_256_ecb(), false, key, {}, block);
}
std::optional<SecureBytes> AES::encrypt128CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data) {
  if (!sizesFit(key, 16, iv, true, data)) return std::nullopt;
  return runInto<SecureBytes>(EVP_aes_128_cbc(), true, key, iv, data);
}
std::optional<SecureBytes> AES::decrypt256CBCSecure(ByteSpan key, ByteSpan iv, ByteSpan data) {
  if (!sizesFit(key, 32, iv, true, data)) return std::nullopt;
  return runInto<SecureBytes>(EVP_aes_256_cbc(), false, key, iv, data);
}
std::optional<SecureBytes> AES::decrypt256ECBSecure(ByteSpan key, ByteSpan block) {
  if (key.size() != 32 || block.size() != 16) return std::nullopt;
  return runInto<SecureBytes>(EVP_aes_256_ecb(), false, key, {}, block);
}

Bytes Digest::md5(ByteSpan data) { return digest<Bytes>(Algorithm::md5, {data}); }
Bytes Digest::sha256(ByteSpan data) { return digest<Bytes>(Algorithm::sha256, {data}); }
Bytes Digest::sha384(ByteSpan data) { return digest<Bytes>(Algorithm::sha384, {data}); }
Bytes Digest::sha512(ByteSpan data) { return digest<Bytes>(Algorithm::sha512, {data}); }
SecureBytes Digest::secure(Algorithm algorithm, std::initializer_list<ByteSpan> parts) {
  return digest<SecureBytes>(algorithm, parts);
}

}  // namespace calverin::pdf
