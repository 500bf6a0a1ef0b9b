/*
 * Works out which ciphers and which file key an encrypted PDF uses, then decrypts its strings and
 * streams. make checks the Encrypt dictionary, tries the passwords and fills in the facts, the
 * crypt filter table and the key that later calls read. decryptObject rebuilds an object with its
 * strings decrypted, while stream first asks streamCipher which cipher a stream dictionary
 * selects; both end in apply. Problems that rule out the whole file throw PDFFailure from make,
 * and those of a single string or stream throw Unreadable.
 */
#include "calverin/pdfreader/Security/SecurityHandler.h"

#include <string>

#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/StandardSecurity.h"

namespace calverin::pdfreader {

using pdf::PDFDict;
using pdf::PDFName;
using pdf::PDFObject;
using pdf::SecureBytes;
using Case = pdf::UnreadableReason::Case;

// Lets later lookups treat an entry set to null like one that is absent. Nested dictionaries keep
// their nulls, which is why each crypt filter is passed through here again.
pdf::PDFDict droppingNulls(const pdf::PDFDict& dict) {
  std::vector<pdf::PDFDict::Entry> kept;
  for (const auto& entry : dict.entries()) {
    if (!entry.second.isNull()) kept.push_back(entry);
  }
  return pdf::PDFDict(std::move(kept));
}

namespace {

// Carries the values quoted in the failure. As raise never returns, the checks below can
// dereference right after calling it.
struct Refusal {
  std::string filter;
  std::int64_t v;
  std::int64_t r;
  [[noreturn]] void raise() const { throw pdf::PDFFailure::unsupportedSecurity(filter, v, r); }
};

// name stays empty for Identity and for an absent entry, which lets the key length lookup pass
// over them.
struct Named {
  CipherKind cipher = CipherKind::identity;
  std::optional<PDFName> name;
};

// An empty result means a method that is unknown or doesn't go with V: V 4 takes V2 and AESV2, V 5
// just AESV3. It refuses nothing by itself; that happens once a filter with no cipher is actually
// selected.
std::optional<CipherKind> cipherKind(const PDFDict& filter, int v) {
  const PDFObject* cfm = filter.value(std::string_view("CFM"));
  if (!cfm || !cfm->asName()) return std::nullopt;
  std::optional<CipherKind> kind;
  if (cfm->isName("V2")) kind = CipherKind::rc4;
  if (cfm->isName("AESV2")) kind = CipherKind::aes128;
  if (cfm->isName("AESV3")) kind = CipherKind::aes256;
  if (!kind) return std::nullopt;
  if (v == 4 && *kind == CipherKind::aes256) return std::nullopt;
  if (v == 5 && *kind != CipherKind::aes256) return std::nullopt;
  return kind;
}

bool printable(pdf::ByteSpan bytes) {
  for (std::uint8_t b : bytes) {
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

pdf::ByteSpan span(const SecureBytes& b) { return pdf::ByteSpan(b.data(), b.size()); }

// The standard handler's fields, the keys' strings cut to their revision's size. A field missing
// or too short refuses the file.
struct StandardFields {
  pdf::Bytes o, u, oe, ue;
  std::optional<pdf::Bytes> perms;
  std::int32_t p = 0;
  bool encryptMetadata = true;
};

StandardFields standardFields(const PDFDict& d, std::int64_t v, std::int64_t r, const Refusal& refusal,
                              pdf::ToleranceCounter& tolerances) {
  const std::size_t needed = r < 5 ? 32 : 48;
  auto stringOf = [&](std::string_view key) -> const pdf::Bytes* {
    const PDFObject* value = d.value(key);
    return value && value->asString() ? &value->asString()->bytes : nullptr;
  };
  const pdf::Bytes* oEntry = stringOf("O");
  if (!oEntry || oEntry->size() < needed) refusal.raise();
  const pdf::Bytes* uEntry = stringOf("U");
  if (!uEntry || uEntry->size() < needed) refusal.raise();
  const PDFObject* pEntry = d.value(std::string_view("P"));
  if (!pEntry || !pEntry->asInt()) refusal.raise();
  StandardFields out;
  // Keeps the low 32 bits and reads them as signed, so a P written as 4294967292 becomes -4, the
  // same as one written as -4.
  out.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*pEntry->asInt() & 0xFFFFFFFF));
  // Surplus bytes are cut off and noted, once per field: a 127-byte O under revision 6 is reduced
  // to its first 48.
  if (oEntry->size() > needed) tolerances.record(Tolerance::encryptFieldLength);
  if (uEntry->size() > needed) tolerances.record(Tolerance::encryptFieldLength);
  out.o.assign(oEntry->begin(), oEntry->begin() + static_cast<std::ptrdiff_t>(needed));
  out.u.assign(uEntry->begin(), uEntry->begin() + static_cast<std::ptrdiff_t>(needed));

  if (r >= 5) {
    const pdf::Bytes* oeEntry = stringOf("OE");
    if (!oeEntry || oeEntry->size() != 32) refusal.raise();
    const pdf::Bytes* ueEntry = stringOf("UE");
    if (!ueEntry || ueEntry->size() != 32) refusal.raise();
    out.oe = *oeEntry;
    out.ue = *ueEntry;
    if (const pdf::Bytes* permsEntry = stringOf("Perms")) out.perms = *permsEntry;
    // Revision 5 may lack Perms or have one of another size; revision 6 may not.
    if (r == 6 && (!out.perms || out.perms->size() != 16)) refusal.raise();
  }
  if (v >= 4) {
    if (const PDFObject* em = d.value(std::string_view("EncryptMetadata"))) {
      if (!em->asBool()) refusal.raise();
      out.encryptMetadata = *em->asBool();
    }
  }
  return out;
}

using Filters = std::map<PDFName, std::optional<CipherKind>, NameLess>;

// The crypt filters of a handler of V 4 or 5 (the ciphers of strings, streams and embedded files
// in `facts`, each filter of CF in `filters`) and the bytes of the file key they ask for.
int cryptFilterKeyBytes(const PDFDict& d, std::int64_t v, const Refusal& refusal, Filters& filters,
                        EncryptionFacts& facts) {
  std::map<PDFName, std::int64_t, NameLess> lengths;
  if (const PDFObject* cf = d.value(std::string_view("CF")); cf && cf->asDict()) {
    for (const auto& [name, value] : cf->asDict()->entries()) {
      if (!value.asDict()) {
        filters[name] = std::nullopt;
        continue;
      }
      const PDFDict filter = droppingNulls(*value.asDict());
      filters[name] = cipherKind(filter, static_cast<int>(v));
      if (const PDFObject* length = filter.value(std::string_view("Length"))) {
        if (!length->asInt()) refusal.raise();
        lengths[name] = *length->asInt();
      }
    }
  }
  // Identity is recognised before the table is searched, so an entry of CF under that name isn't
  // picked. An absent key also means no encryption, while a name without a usable cipher refuses
  // the file.
  auto cryptFilter = [&](std::string_view key) -> Named {
    const PDFObject* value = d.value(key);
    if (!value) return Named{};
    if (value->isName("Identity")) return Named{};
    if (const PDFName* name = value->asName()) {
      auto it = filters.find(*name);
      if (it != filters.end() && it->second) return Named{*it->second, *name};
    }
    refusal.raise();
  };
  const Named stm = cryptFilter("StmF");
  const Named str = cryptFilter("StrF");
  const Named eff = d.value(std::string_view("EFF")) ? cryptFilter("EFF") : stm;
  facts.streams = stm.cipher;
  facts.strings = str.cipher;
  facts.embeddedFiles = eff.cipher;
  if (v == 5) return 32;
  // The first of StmF, StrF and EFF that names a filter of CF decides the key length for all
  // three.
  std::optional<PDFName> consulted = stm.name ? stm.name : (str.name ? str.name : eff.name);
  std::int64_t bits = 128;
  if (consulted && lengths.count(*consulted)) {
    const std::int64_t n = lengths[*consulted];
    if (n < 1 || n > 128) refusal.raise();
    // Length may be in bytes or bits. Below 40 it is read as bytes: 16 becomes 128 bits, 4 becomes
    // 32 and is refused. From 40 it is read as bits: 128 stays, 100 is refused because it isn't a
    // multiple of 8.
    bits = n < 40 ? n * 8 : n;
    if (bits < 40 || bits > 128 || bits % 8 != 0) refusal.raise();
  }
  const int keyBytes = static_cast<int>(bits / 8);
  const bool aes = facts.strings == CipherKind::aes128 || facts.streams == CipherKind::aes128 ||
                   facts.embeddedFiles == CipherKind::aes128;
  // AES-128 needs a 16-byte key, so a Length of 5, giving 40 bits, is refused as soon as one of
  // the three uses it.
  if (aes && keyBytes != 16) refusal.raise();
  return keyBytes;
}

// The file keys the passwords open: every position, the empty password first, tried as owner and
// then as user.
struct Matches {
  struct Owner {
    std::size_t position;
    SecureBytes key;
    std::optional<SecureBytes> user;
  };
  struct User {
    std::size_t position;
    SecureBytes key;
  };
  std::vector<Owner> owners;
  std::vector<User> users;
};

// Position 0 is the empty password and position n is passwords[n - 1]. The loop doesn't stop at a
// match, so both lists come out in rising position and front() is the earliest password for that
// role; one password may appear in both.
Matches matchingPasswords(const StandardFields& fields, const pdf::Bytes& id, std::int64_t r, int keyBytes,
                          const std::vector<SecureBytes>& passwords) {
  Matches out;
  auto& [owners, users] = out;
  const pdf::Bytes& o = fields.o;
  const pdf::Bytes& u = fields.u;
  const std::int32_t p = fields.p;
  const bool encryptMetadata = fields.encryptMetadata;
  const SecureBytes emptyPassword;
  auto candidate = [&](std::size_t position) -> const SecureBytes& {
    return position == 0 ? emptyPassword : passwords[position - 1];
  };
  for (std::size_t position = 0; position <= passwords.size(); ++position) {
    const pdf::ByteSpan password = span(candidate(position));
    if (r <= 4) {
      if (auto owner = pdf::StandardKeys::authenticateOwner(password, o, u, p, id, static_cast<int>(r), keyBytes,
                                                            encryptMetadata)) {
        owners.push_back(Matches::Owner{position, std::move(owner->fileKey), std::move(owner->userPassword)});
      }
      SecureBytes key = pdf::StandardKeys::fileKey(password, o, p, id, static_cast<int>(r), keyBytes, encryptMetadata);
      if (!key.empty() && pdf::StandardKeys::userPasswordMatches(span(key), u, static_cast<int>(r), id)) {
        users.push_back(Matches::User{position, std::move(key)});
      }
    } else {
      auto authenticate = [&](pdf::ByteSpan ownerEncrypted, pdf::ByteSpan userEncrypted) {
        return r == 5 ? pdf::StandardKeys::authenticateRevision5(password, o, u, ownerEncrypted, userEncrypted)
                      : pdf::Revision6::authenticate(password, o, u, ownerEncrypted, userEncrypted);
      };
      // An encrypted key of the wrong size skips that check, so each role is tried on its own.
      auto owner = authenticate(fields.oe, {});
      if (owner.role == pdf::KeyRole::owner && owner.fileKey) {
        owners.push_back(Matches::Owner{position, std::move(*owner.fileKey), std::nullopt});
      }
      auto user = authenticate({}, fields.ue);
      if (user.role == pdf::KeyRole::user && user.fileKey)
        users.push_back(Matches::User{position, std::move(*user.fileKey)});
    }
  }
  return out;
}

}  // namespace

// Returns a handler just when some password opens the file. Support is decided before any password
// is tried, so an unsupported scheme isn't reported as a missing password.
std::shared_ptr<SecurityHandler> SecurityHandler::make(const PDFDict& encrypt, const std::optional<pdf::Bytes>& id0,
                                                       const std::vector<SecureBytes>& passwords, pdf::Fuel& fuel,
                                                       pdf::ToleranceCounter& tolerances) {
  const PDFDict d = droppingNulls(encrypt);
  // What the failure reports if an entry is missing or has the wrong type; -1 also fails every
  // pairing below.
  Refusal refusal{"?", -1, -1};
  if (const PDFObject* f = d.value(std::string_view("Filter")); f && f->asName()) {
    refusal.filter = std::string(f->asName()->view());
  }
  if (const PDFObject* v = d.value(std::string_view("V")); v && v->asInt()) refusal.v = *v->asInt();
  if (const PDFObject* r = d.value(std::string_view("R")); r && r->asInt()) refusal.r = *r->asInt();
  const std::int64_t v = refusal.v;
  const std::int64_t r = refusal.r;
  // RC4 files pair V 1 or 2 with R 2 or 3 either way (a 40-bit key under revision 3's permissions is
  // common), and every reader opens them.
  const bool rc4 = (v == 1 || v == 2) && (r == 2 || r == 3);
  const bool pairOK = rc4 || (v == 4 && r == 4) || (v == 5 && r == 5) || (v == 5 && r == 6);
  if (refusal.filter != "Standard" || !pairOK) refusal.raise();
  fuel.probe("security.fields");

  const StandardFields fields = standardFields(d, v, r, refusal, tolerances);
  std::int32_t p = fields.p;

  std::shared_ptr<SecurityHandler> handler(new SecurityHandler());
  EncryptionFacts& facts = handler->facts_;
  facts.v = static_cast<int>(v);
  facts.r = static_cast<int>(r);
  facts.encryptMetadata = fields.encryptMetadata;
  // 40 bits, fixed for V 1 and the fallback for V 2 without a Length; there a Length of 128 gives
  // 16.
  int keyBytes = 5;
  if (v == 1) {
    facts.strings = facts.streams = facts.embeddedFiles = CipherKind::rc4;
  } else if (v == 2) {
    facts.strings = facts.streams = facts.embeddedFiles = CipherKind::rc4;
    if (const PDFObject* length = d.value(std::string_view("Length"))) {
      auto bits = length->asInt();
      if (!bits || *bits < 40 || *bits > 128 || *bits % 8 != 0) refusal.raise();
      keyBytes = static_cast<int>(*bits / 8);
    }
  } else {
    keyBytes = cryptFilterKeyBytes(d, v, refusal, handler->filters_, facts);
    handler->documentPartial_ = facts.strings == CipherKind::identity || facts.streams == CipherKind::identity ||
                                facts.embeddedFiles == CipherKind::identity;
  }
  facts.keyBytes = keyBytes;

  // If the file has no ID, the attempt goes on with an empty one. Revisions 5 and 6 don't use it,
  // so its absence isn't noted for them.
  pdf::Bytes id;
  if (r <= 4) {
    if (id0) {
      id = *id0;
    } else {
      tolerances.record(Tolerance::missingFileID);
    }
  }

  const auto [owners, users] = matchingPasswords(fields, id, r, keyBytes, passwords);
  const SecureBytes emptyPassword;
  auto candidate = [&](std::size_t position) -> const SecureBytes& {
    return position == 0 ? emptyPassword : passwords[position - 1];
  };
  if (owners.empty() && users.empty()) throw pdf::PDFFailure::needsPassword(pdf::PasswordKind::open);

  std::size_t opening = 0;
  const SecureBytes* key = nullptr;
  // An owner match outranks a user match, even at a later position: if the empty password opens as
  // user and passwords[1] as owner, opening is 2 and openedBy is candidate 1.
  if (!owners.empty()) {
    facts.role = PasswordRole::owner;
    opening = owners.front().position;
    key = &owners.front().key;
    if (owners.front().user) handler->recoveredUser_ = pdf::SecretBytes::make(span(*owners.front().user));
  } else {
    facts.role = PasswordRole::user;
    opening = users.front().position;
    key = &users.front().key;
  }
  facts.openedBy = opening == 0 ? PasswordSource::empty() : PasswordSource::candidate(static_cast<int>(opening - 1));
  // A user match settles this directly. Without one, a password recovered through the owner counts
  // as known, which can't happen from revision 5 on.
  if (!users.empty()) {
    facts.userPassword = users.front().position == 0 ? PasswordKnowledge::empty : PasswordKnowledge::known;
  } else {
    facts.userPassword = handler->recoveredUser_ ? PasswordKnowledge::known : PasswordKnowledge::unknown;
  }
  facts.ownerPassword = owners.empty() ? PasswordKnowledge::unknown : PasswordKnowledge::known;
  // Covers each password known at this point: the opening one, the first user match and the
  // recovered one.
  bool ascii = printable(span(candidate(opening)));
  if (!users.empty() && users.front().position > 0) ascii = ascii && printable(span(candidate(users.front().position)));
  if (handler->recoveredUser_) {
    ascii = ascii && handler->recoveredUser_->withBytes([](pdf::ByteSpan b) { return printable(b); });
  }
  facts.knownPasswordsPrintableASCII = ascii;
  handler->authenticated_ = pdf::SecretBytes::make(span(candidate(opening)));
  handler->fileKey_ = pdf::SecretBytes::make(span(*key));

  if (r >= 5 && fields.perms) {
    // Both kinds of mismatch are noted, but only a valid block that disagrees with P replaces it.
    // An invalid one leaves P in force.
    const pdf::PermsCheck check = pdf::StandardKeys::checkPerms(span(*key), *fields.perms, p);
    if (!check.valid) {
      tolerances.record(Tolerance::permsMismatch);
    } else if (!check.matches) {
      tolerances.record(Tolerance::permsMismatch);
      p = static_cast<std::int32_t>(check.permissions);
    }
  }
  facts.p = p;
  return handler;
}

// Builds a handler around a given key, with no password step. V is 4 or 5 whatever the cipher, so
// streamCipher honours Crypt filters, and the one it can find by name is StdCF. A null key is
// accepted here, but apply then throws for any cipher other than identity.
SecurityHandler::SecurityHandler(CipherKind cipher, std::shared_ptr<const pdf::SecretBytes> fileKey)
    : fileKey_(std::move(fileKey)) {
  facts_.v = cipher == CipherKind::aes256 ? 5 : 4;
  facts_.r = cipher == CipherKind::aes256 ? 6 : 4;
  facts_.strings = facts_.streams = facts_.embeddedFiles = cipher;
  facts_.keyBytes = fileKey_ ? static_cast<int>(fileKey_->count()) : 0;
  facts_.encryptMetadata = true;
  facts_.p = -4;
  facts_.role = PasswordRole::user;
  facts_.openedBy = PasswordSource::empty();
  facts_.userPassword = PasswordKnowledge::empty;
  facts_.ownerPassword = PasswordKnowledge::unknown;
  facts_.knownPasswordsPrintableASCII = true;
  filters_[PDFName("StdCF")] = cipher;
  documentPartial_ = cipher == CipherKind::identity;
  authenticated_ = pdf::SecretBytes::make({});
}

// Becomes true once streamCipher has met a Crypt filter that resolves to Identity, and no method
// here sets it back. The flag is written from that const method, so both sides go through the
// lock.
bool SecurityHandler::identityCryptParsed() const {
  return identityCryptParsed_.withLock([](bool& v) { return v; });
}

pdf::Bytes SecurityHandler::apply(CipherKind cipher, pdf::ByteSpan bytes, pdf::ObjRef in, pdf::Fuel& fuel,
                                  pdf::ToleranceCounter& tolerances) const {
  // Handled ahead of the key check, so unencrypted data needs no key.
  if (cipher == CipherKind::identity) return pdf::Bytes(bytes.begin(), bytes.end());
  if (!fileKey_) throw Unreadable::of(Case::decryption);
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (cipher == CipherKind::rc4) {
    if (bytes.empty()) return {};
    fuel.spend(2 * length);
    const SecureBytes key = fileKey_->withBytes(
        [&](pdf::ByteSpan file) { return pdf::StandardKeys::objectKey(file, in.num, in.gen, false); });
    return pdf::RC4::apply(span(key), bytes);
  }
  // AES data starts with a 16-byte initialization vector. Nothing, or the vector alone, means an
  // empty plaintext; otherwise the rest has to be whole 16-byte blocks, so 32 and 48 bytes pass
  // and 40 throws.
  if (length == 0 || length == 16) return {};
  if (length < 17 || length % 16 != 0) throw Unreadable::of(Case::cipherLength);
  const SecureBytes key =
      fileKey_->withBytes([&](pdf::ByteSpan file) { return pdf::StandardKeys::objectKey(file, in.num, in.gen, true); });
  // Counts the input plus the part that gets decrypted: 48 bytes cost 48 + 32 = 80.
  fuel.spend(length + (length - 16));
  const pdf::ByteSpan iv = bytes.first(16);
  const pdf::ByteSpan text = bytes.subspan(16);
  auto plain = cipher == CipherKind::aes128 ? pdf::AES::decrypt128CBC(span(key), iv, text)
                                            : pdf::AES::decrypt256CBC(span(key), iv, text);
  if (!plain) throw Unreadable::of(Case::decryption);
  fuel.probe("decrypt.padding");
  auto [stripped, removed] = pdf::Padding::strip(std::move(*plain));
  // Bad padding is noted but not fatal, and the result of strip is returned all the same.
  if (!removed) tolerances.record(Tolerance::aesPadding);
  // The move is needed because a structured binding isn't moved from implicitly; a plain return
  // would copy.
  return std::move(stripped);
}

pdf::Bytes SecurityHandler::string(pdf::ByteSpan bytes, pdf::ObjRef in, pdf::Fuel& fuel,
                                   pdf::ToleranceCounter& tolerances) const {
  return apply(facts_.strings, bytes, in, fuel, tolerances);
}

pdf::Bytes SecurityHandler::stream(pdf::ByteSpan data, const PDFDict& dict, pdf::ObjRef in, pdf::Fuel& fuel,
                                   pdf::ToleranceCounter& tolerances) const {
  return apply(streamCipher(dict), data, in, fuel, tolerances);
}

// A Crypt filter in the dictionary overrides the document's choice; without one, Type decides
// between the embedded file and the stream cipher. Below V 4 there are no crypt filters, so
// neither entry is consulted.
CipherKind SecurityHandler::streamCipher(const PDFDict& dict) const {
  if (facts_.v < 4) return facts_.streams;
  std::vector<PDFObject> filters;
  if (const PDFObject* filter = dict.value(std::string_view("Filter"))) {
    if (const auto* list = filter->asArray()) {
      filters = *list;
    } else {
      filters.push_back(*filter);
    }
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (!filters[i].isName("Crypt")) continue;
    // Decryption runs on the raw data before any other filter, so Crypt is accepted only at the
    // head of the list.
    if (i != 0) throw Unreadable::of(Case::cryptNotFirst);
    std::optional<PDFObject> parms;
    if (const PDFObject* dp = dict.value(std::string_view("DecodeParms"))) {
      if (const auto* list = dp->asArray()) {
        if (!list->empty()) parms = list->front();
      } else {
        parms = *dp;
      }
    }
    std::optional<PDFName> name;
    if (parms && !parms->isNull()) {
      const PDFDict* p = parms->asDict();
      if (!p) throw Unreadable::of(Case::decryption);
      const PDFObject* n = p->value(std::string_view("Name"));
      if (n && !n->isNull()) {
        if (!n->asName()) throw Unreadable::of(Case::decryption);
        name = *n->asName();
      }
    }
    // A missing or null Name counts as Identity, so having no parameters at all also means no
    // decryption.
    if (!name || name->view() == "Identity") {
      identityCryptParsed_.withLock([](bool& v) { v = true; });
      return CipherKind::identity;
    }
    auto it = filters_.find(*name);
    if (it == filters_.end() || !it->second) throw Unreadable::of(Case::decryption);
    return *it->second;
  }
  const PDFObject* type = dict.value(std::string_view("Type"));
  return type && type->isName("EmbeddedFile") ? facts_.embeddedFiles : facts_.streams;
}

// Walks nested containers with a stack of its own instead of recursion, so deep nesting doesn't
// use up the call stack. For [ (a) [ (b) ] ] the outer frame finishes a and waits on the stack
// while the inner one is rebuilt, and then receives the result as its second value. Each string is
// decrypted under ref, however deep it lies.
pdf::PDFObject SecurityHandler::decryptObject(const PDFObject& object, pdf::ObjRef ref, pdf::Fuel& fuel,
                                              pdf::ToleranceCounter& tolerances) const {
  struct Frame {
    std::optional<PDFDict> dict;
    std::vector<PDFName> keys;
    std::vector<PDFObject> todo;  // reversed: the next value is at the back
    std::vector<PDFObject> done;
    std::optional<std::size_t> plain;
  };
  auto frameOf = [](const PDFObject& value) -> std::optional<Frame> {
    Frame frame;
    if (const PDFDict* dict = value.asDict()) {
      frame.dict = *dict;
      frame.keys = dict->keys();
      // Pushed in reverse to let pop_back take values in entry order, which keeps done[i] paired
      // with keys[i].
      for (auto it = dict->entries().rbegin(); it != dict->entries().rend(); ++it) frame.todo.push_back(it->second);
      const PDFObject* byteRange = dict->value(std::string_view("ByteRange"));
      const PDFObject* contents = dict->value(std::string_view("Contents"));
      // A signature's Contents is the signature itself and is stored unencrypted.
      if (byteRange && byteRange->asArray() && contents && contents->asString()) {
        frame.plain = dict->position(PDFName("Contents"));
      }
      return frame;
    }
    if (const auto* array = value.asArray()) {
      frame.todo.assign(array->rbegin(), array->rend());
      return frame;
    }
    return std::nullopt;
  };
  auto leaf = [&](const PDFObject& value) -> PDFObject {
    if (const auto* s = value.asString()) {
      return PDFObject::string(pdf::PDFString(string(pdf::ByteSpan(s->bytes), ref, fuel, tolerances)));
    }
    return value;
  };
  auto root = frameOf(object);
  if (!root) return leaf(object);
  std::vector<Frame> stack;
  Frame current = std::move(*root);
  while (true) {
    if (!current.todo.empty()) {
      PDFObject value = std::move(current.todo.back());
      current.todo.pop_back();
      // done.size() is the index of the value just taken: with Contents third in the dictionary,
      // plain is 2 and matches once two values are done.
      if (current.plain && *current.plain == current.done.size()) {
        current.done.push_back(std::move(value));
        continue;
      }
      if (auto child = frameOf(value)) {
        stack.push_back(std::move(current));
        current = std::move(*child);
        continue;
      }
      current.done.push_back(leaf(value));
      continue;
    }
    PDFObject rebuilt;
    if (current.dict) {
      PDFDict dict = std::move(*current.dict);
      for (std::size_t i = 0; i < current.keys.size(); ++i) dict.setValue(current.done[i], current.keys[i]);
      rebuilt = PDFObject::dict(std::move(dict));
    } else {
      rebuilt = PDFObject::array(std::move(current.done));
    }
    if (stack.empty()) return rebuilt;
    current = std::move(stack.back());
    stack.pop_back();
    // The child fills the slot whose value was popped before descending, so the parent's order
    // holds.
    current.done.push_back(std::move(rebuilt));
  }
}

}  // namespace calverin::pdfreader
