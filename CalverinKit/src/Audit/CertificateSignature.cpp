/*
 * Makes and checks detached CMS signatures with OpenSSL, and loads the identities that can sign.
 * An identity comes out of a PKCS#12 file opened with a passphrase from the secret store, and sign
 * uses its key and certificate over the content. check answers two separate questions, whether the
 * signature fits the content and whether the signer's certificate leads to an anchor on this
 * computer; a "no" goes into the result, while an unreadable signature throws. OpenSSL keeps one
 * error queue per thread, so fromPKCS12, sign and check clear it first.
 */
#include <calverin/kit/Audit/CertificateSignature.h>

#include <calverin/platform/Paths.h>
#include <calverin/platform/SecretStore.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace calverin::kit::CertificateSignature {

// Both handles are reference-counted and freed by OpenSSL's own functions when the last holder
// goes.
struct SigningIdentity::State {
  std::shared_ptr<X509> certificate;
  std::shared_ptr<EVP_PKEY> key;
};

namespace {

// The free function is part of the type, so these pointers carry no extra state, and an early
// return or a throw frees what they hold.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const noexcept { Free(p); }
};
using BIOPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CMSPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;

// Frees the certificates as well as the stack, which fits the stacks that PKCS12_parse and
// CMS_get1_certs return, whose entries belong to the caller.
void freeCertificates(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }
using CertificatesPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertificates>>;

// The BIO does not copy, so the bytes must outlive it.
BIOPtr memoryOf(std::span<const std::uint8_t> bytes) {
  // A read-only view; an empty span still gives a valid, empty source.
  static const std::uint8_t nothing = 0;
  return BIOPtr(BIO_new_mem_buf(bytes.empty() ? &nothing : bytes.data(), static_cast<int>(bytes.size())));
}

// The most recent error of this thread's queue, cleared; 0 when there is none.
unsigned long takeError() {
  unsigned long last = 0;
  while (const unsigned long e = ERR_get_error()) last = e;
  return last;
}

std::optional<std::string> commonName(X509* certificate) {
  if (!certificate) return std::nullopt;
  X509_NAME* subject = X509_get_subject_name(certificate);
  const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return out;
}

// Reads the time stated among the signed attributes; it is the signer's own claim, not a
// time-stamp from a third party.
std::optional<std::chrono::system_clock::time_point> signingTime(CMS_SignerInfo* signer) {
  const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
  if (index < 0) return std::nullopt;
  X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
  ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  if (!value) return std::nullopt;
  const ASN1_TIME* time = nullptr;
  if (value->type == V_ASN1_UTCTIME)
    time = value->value.utctime;
  else if (value->type == V_ASN1_GENERALIZEDTIME)
    time = value->value.generalizedtime;
  if (!time) return std::nullopt;
  std::tm tm{};
  if (ASN1_TIME_to_tm(time, &tm) != 1) return std::nullopt;
  // The fields are in UTC, so timegm is used; mktime would shift the result by the local time
  // zone.
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

}  // namespace

std::string Failure::describe(Case c, unsigned long status) {
  std::string message;
  // A status of 0, or a code without a reason text, falls back to the number, as in "error 0".
  if (status != 0) {
    if (const char* reason = ERR_reason_error_string(status)) message = reason;
  }
  if (message.empty()) message = "error " + std::to_string(status);
  if (c == Case::signing)
    return "The signature could not be made (" + message +
           "). Check the certificate is in date and its smart card, if any, is inserted.";
  return "That is not a signature this computer can read (" + message + ").";
}

SigningIdentity SigningIdentity::fromPKCS12(std::span<const std::uint8_t> data, std::string_view passphrase) {
  ERR_clear_error();
  // The passphrase is handed on NUL-terminated in a buffer that is wiped afterwards.
  platform::SecureBytes terminated(passphrase.size() + 1);
  std::copy(passphrase.begin(), passphrase.end(), terminated.data());
  const BIOPtr in = memoryOf(data);
  P12Ptr p12(in ? d2i_PKCS12_bio(in.get(), nullptr) : nullptr);
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (!p12 ||
      PKCS12_parse(p12.get(), reinterpret_cast<const char*>(terminated.data()), &key, &certificate, &chain) != 1) {
    throw Failure(Failure::Case::signing, takeError());
  }
  CertificatesPtr chainOwner(chain);
  auto state = std::make_shared<State>();
  // Both are owned before the check below, so whichever is present is freed when the other is
  // missing and the throw follows.
  state->certificate.reset(certificate, X509_free);
  state->key.reset(key, EVP_PKEY_free);
  if (!certificate || !key) throw Failure(Failure::Case::signing, takeError());
  std::string name = commonName(certificate).value_or("Unnamed certificate");
  return SigningIdentity(std::move(state), std::move(name));
}

TrustAnchors TrustAnchors::standard() {
  TrustAnchors anchors;
  try {
    anchors.folder = platform::paths::applicationSupportFolder() / "Trust Anchors";
  } catch (...) {
    // Without an application support folder the anchors have no folder of their own, and check
    // goes on without it.
    anchors.folder.reset();
  }
  return anchors;
}

std::vector<std::uint8_t> sign(std::span<const std::uint8_t> content, const SigningIdentity& identity) {
  ERR_clear_error();
  const auto& state = identity.state();
  const BIOPtr in = memoryOf(content);
  // CMS_DETACHED leaves the content out of the signature, CMS_BINARY keeps its line ends
  // untranslated, and CMS_PARTIAL leaves the structure open so that the signer can be added with
  // SHA-256 before CMS_final digests the content.
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
  CMSPtr cms(in ? CMS_sign(nullptr, nullptr, nullptr, nullptr, flags) : nullptr);
  if (!cms) throw Failure(Failure::Case::signing, takeError());
  // The signer's certificate is the only one included: no chain is passed.
  if (!CMS_add1_signer(cms.get(), state.certificate.get(), state.key.get(), EVP_sha256(), flags))
    throw Failure(Failure::Case::signing, takeError());
  if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1) throw Failure(Failure::Case::signing, takeError());
  BIOPtr out(BIO_new(BIO_s_mem()));
  if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1) throw Failure(Failure::Case::signing, takeError());
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  if (length <= 0) throw Failure(Failure::Case::signing, 0);
  return std::vector<std::uint8_t>(data, data + length);
}

Check check(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> content,
            const TrustAnchors& anchors) {
  ERR_clear_error();
  const BIOPtr in = memoryOf(signature);
  CMSPtr cms(in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
  // Other CMS types, such as enveloped data, parse as well but hold no signature to check.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
    throw Failure(Failure::Case::unreadable, takeError());
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) < 1) throw Failure(Failure::Case::unreadable, takeError());
  // The name, time and trust in the result come from the first signer, while CMS_verify below
  // needs every signer's signature to hold.
  CMS_SignerInfo* first = sk_CMS_SignerInfo_value(signers, 0);

  Check result;
  // Owns the certificates for the rest of the function; signerCertificate only borrows from it.
  const CertificatesPtr certificates(CMS_get1_certs(cms.get()));
  X509* signerCertificate = nullptr;
  for (int i = 0; certificates && i < sk_X509_num(certificates.get()); ++i) {
    X509* candidate = sk_X509_value(certificates.get(), i);
    if (CMS_SignerInfo_cert_cmp(first, candidate) == 0) {
      signerCertificate = candidate;
      break;
    }
  }
  // The signature itself: digest of the content and the signer's key over the attributes.
  {
    const BIOPtr data = memoryOf(content);
    // CMS_NO_SIGNER_CERT_VERIFY skips the certificate chain, so an empty store is enough, and a
    // self-signed signer can still give a valid signature.
    const StorePtr empty(X509_STORE_new());
    result.signatureValid =
        signerCertificate && data && empty &&
        CMS_verify(cms.get(), nullptr, empty.get(), data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    // A failed verification leaves entries in the queue; they are an answer here, not an error to
    // pass on.
    ERR_clear_error();
  }
  // Trust, offline: no fetching of anything, only the anchors on this computer.
  if (signerCertificate) {
    const StorePtr store(X509_STORE_new());
    if (store) {
      if (anchors.systemAuthorities) X509_STORE_set_default_paths(store.get());
      // Load results are ignored: a file that does not load adds no anchor, so it cannot make a
      // certificate trusted.
      for (const auto& file : anchors.files) X509_STORE_load_file(store.get(), file.c_str());
      if (anchors.folder) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(*anchors.folder, ec)) {
          if (entry.is_regular_file(ec)) X509_STORE_load_file(store.get(), entry.path().c_str());
        }
      }
      const StoreContextPtr context(X509_STORE_CTX_new());
      // The signature's own certificates serve as untrusted intermediates: they may link the
      // signer to an anchor but are no anchors themselves.
      if (context && X509_STORE_CTX_init(context.get(), store.get(), signerCertificate, certificates.get()) == 1) {
        // No time is set on the context, so validity is judged at the moment of the check, not at
        // signedAt.
        result.certificateTrusted = X509_verify_cert(context.get()) == 1;
      }
    }
    ERR_clear_error();
  }
  result.signer = commonName(signerCertificate);
  result.signedAt = signingTime(first);
  return result;
}

std::vector<std::pair<std::string, SigningIdentity>> identities(platform::SecretStore& store,
                                                                const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, SigningIdentity>> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto extension = entry.path().extension().string();
    if (entry.is_regular_file(ec) && (extension == ".p12" || extension == ".pfx")) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting by path gives the same list on each run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    try {
      // The file name is the key of the passphrase, so a renamed file is left out until one is
      // stored under its new name.
      const auto passphrase = store.get(passphraseService, file.filename().string());
      if (!passphrase) continue;
      std::ifstream in(file, std::ios::binary);
      const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      auto identity = SigningIdentity::fromPKCS12(
          data, std::string_view(reinterpret_cast<const char*>(passphrase->data()), passphrase->size()));
      out.emplace_back(identity.name(), std::move(identity));
    } catch (...) {
      // A file that does not open, or a keyring that does not answer, leaves that identity out.
    }
  }
  return out;
}

std::vector<std::pair<std::string, SigningIdentity>> identities() {
  // A secret store or folder path that cannot be had gives an empty list instead of an exception.
  try {
    return identities(*platform::SecretStore::system(),
                      platform::paths::applicationSupportFolder() / "Signing Identities");
  } catch (...) {
    return {};
  }
}

}  // namespace calverin::kit::CertificateSignature
