#pragma once
// Pseudonymisation projects: their values and placeholders, the rewriter that puts either in
// place of the other, the sealed project files, and restoring the real values.

#include "duzadezi/Model/ModelJSON.h"
#include "duzadezi/Model/Verification.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/XMLNode.h"

#include <calverin/platform/Crypto.h>
#include <calverin/platform/PassphraseSeal.h>
#include <calverin/platform/SecretStore.h>
#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Finding a mapping's values in text and writing something else in their
// place. One rewriter interface serves both directions: the Replacer puts
// placeholders in, the restorer's rewriter puts real values back, and every
// package rewriter is written once over TextRewriter.
//
// Positions are UTF-16 code units of the searched text (icu::UnicodeString),
// as the regular-expression engine counts them.
U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace duzadezi {

class Mapping;

// Failures of pseudonymising whose description is the message shown to the
// person. Declared here because building a Replacer is what raises it; the
// package pseudonymiser shares this one type.
namespace Pseudonymizer {
class Failure : public std::exception {
public:
  enum class Case { mappingTooLarge };

  explicit Failure(Case kind) noexcept : kind_(kind) {}
  Case kind() const noexcept { return kind_; }
  std::string description() const;
  const char* what() const noexcept override;
  friend bool operator==(const Failure& a, const Failure& b) noexcept { return a.kind_ == b.kind_; }

private:
  Case kind_;
};
}  // namespace Pseudonymizer

// A half-open range of UTF-16 code units.
struct TextRange {
  std::int32_t location = 0;
  std::int32_t length = 0;
  std::int32_t end() const noexcept { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// One place to rewrite: a range of the searched text and what goes there (the
// placeholder when pseudonymising, the real value when restoring). UTF-8.
struct TextMatch {
  TextRange range;
  std::string placeholder;
  bool operator==(const TextMatch&) const = default;
};

// A rewritten text and the number of replacements made in it.
struct Rewritten {
  std::string text;
  std::size_t count = 0;
  bool operator==(const Rewritten&) const = default;
};
struct Rewritten16 {
  icu::UnicodeString text;
  std::size_t count = 0;
  bool operator==(const Rewritten16&) const = default;
};

class TextRewriter {
public:
  virtual ~TextRewriter() = default;

  // The places to replace in `text`, in increasing order, never overlapping.
  virtual std::vector<TextMatch> matches(const icu::UnicodeString& text) const = 0;

  // The text with every match replaced (from the last to the first) and the
  // number of matches; the text unchanged and 0 without a match. Never fails.
  Rewritten replace(std::string_view utf8) const;
  Rewritten16 replace(const icu::UnicodeString& text) const;

  // Rewrites one paragraph's text-bearing nodes in place: `across` holds its
  // text nodes (or text elements such as w:t) and space elements
  // (Whitespace::isSpace) in document order. A value running across several
  // nodes is replaced as one: the replacement lands in the node where the
  // value begins, the rest of the value is cut out of the following nodes,
  // and space elements consumed by a match are detached (Word page and
  // column breaks stay). Nodes without a change are not touched. Returns the
  // number of matches.
  std::size_t replace(const std::vector<XMLNode>& across) const;

protected:
  TextRewriter() = default;
  TextRewriter(const TextRewriter&) = default;
  TextRewriter& operator=(const TextRewriter&) = default;
};

// Folding rules deciding when a piece of text counts as a spelling.
namespace Fold {

// Each run of TAB, LF, CR and SPACE becomes one SPACE; nothing is trimmed.
icu::UnicodeString collapsingWhitespace(const icu::UnicodeString& text);
// Whether any scalar is of a script written without spaces between words
// (Thai, Lao, Myanmar, Khmer, CJK, kana, Hangul, ...).
bool isUnspaced(const icu::UnicodeString& text);
bool isUnspaced(UChar32 scalar) noexcept;
// The search key of a spelling: NFKC, full case folding, NFKC, collapsed
// white space. Width variants, ligatures and no-break spaces fall together
// with their plain forms; diacritics stay.
icu::UnicodeString key(const icu::UnicodeString& spelling);

// A folded copy of a text with the way back to the text it came from.
struct Mapped {
  struct Origin {
    std::int32_t start = 0;  // UTF-16 offsets into the unfolded text
    std::int32_t end = 0;
    bool operator==(const Origin&) const = default;
  };

  explicit Mapped(const icu::UnicodeString& text);

  icu::UnicodeString text;
  // One entry per UTF-16 unit of `text`: the character it came from. Absent
  // when `text` has the offsets of the unfolded text.
  std::optional<std::vector<Origin>> origins;
};

}  // namespace Fold

// Puts placeholders in place of a mapping's values: every spelling compiled
// into one alternation, longest key first, matched over folded text with a
// letter-or-number boundary on both sides (none for unspaced scripts).
// Immutable after construction; copies share the compiled pattern, and one
// Replacer may search from several threads at once.
class Replacer final : public TextRewriter {
public:
  using Match = TextMatch;

  // Throws Pseudonymizer::Failure(mappingTooLarge) when the pattern cannot
  // be compiled.
  explicit Replacer(const Mapping& mapping);

  std::vector<TextMatch> matches(const icu::UnicodeString& text) const override;

  // Absent when the mapping has no usable spelling.
  bool hasExpression() const noexcept { return expression_ != nullptr; }
  // Folded key (UTF-16) -> placeholder.
  const std::map<icu::UnicodeString, std::string>& lookup() const noexcept { return lookup_; }

private:
  std::shared_ptr<const icu::RegexPattern> expression_;
  std::map<icu::UnicodeString, std::string> lookup_;
};

}  // namespace duzadezi

// A pseudonymisation project's values: each entity is one real value with all
// the spellings under which it may occur and the placeholder that stands for
// it in every file of the project. Texts are UTF-8; positions handed out by the
// text operations are UTF-16 code units.
namespace duzadezi {

// Reading the JSON form failed: a member is missing, has the wrong JSON type,
// or the bytes are not JSON at all. No default is ever filled in.
class MappingDecodeError : public ModelJSONError {
public:
  using ModelJSONError::ModelJSONError;
};

class Mapping {
public:
  struct Entity {
    std::string placeholder;            // e.g. "(PERSON-1)"; fixed once given
    std::string type;                   // upper case, e.g. "PERSON"
    std::vector<std::string> variants;  // every spelling, in the order added
    bool operator==(const Entity&) const = default;
  };

  struct Pair {
    std::string value;
    std::string placeholder;
    bool operator==(const Pair&) const = default;
  };

  // What the Office files window shows while values are being collected.
  struct Preview {
    std::vector<TextRange> occurrences;         // value ranges in the given text
    std::map<std::string, std::size_t> counts;  // placeholder -> times put in
    icu::UnicodeString text;                    // the text with values replaced
    std::vector<TextRange> placeholders;        // placeholder ranges in `text`
    bool searchable = true;                     // false: no search could be built
    bool operator==(const Preview&) const = default;
  };

  std::vector<Entity> entities;

  bool operator==(const Mapping&) const = default;

  // "(" + type + "-" + number + ")", the type exactly as given.
  static std::string placeholder(std::string_view type, std::int64_t number);

  // Joins the spellings to the first entity of the upper-cased type that
  // already holds one of them (ignoring case), or creates a new entity.
  // Returns the placeholder the spellings now stand under. Each line of a
  // spelling written over two lines or more is added too, as a value of its
  // own after it. Never fails.
  std::string add(std::string_view type, const std::vector<std::string>& variants);

  // Adds every usable line of a terms file: "TYPE: spelling | spelling", or
  // a bare value of type TERM; "#" starts a comment line. Never fails.
  void addTerms(std::string_view terms);

  // Moves the spellings of the entity `placeholder` into the entity `into`;
  // the first stays, without spellings, so that its number is never handed
  // out again. Does nothing when either is missing, they are the same
  // entity, or their types differ.
  void merge(std::string_view placeholder, std::string_view into);

  // One pair per variant of every entity, longest value (in characters)
  // first; equal lengths keep entity and variant order.
  std::vector<Pair> pairs() const;

  // Placeholders unique, and no spelling present twice ignoring case.
  bool isConsistent() const;

  // --- text operations (a Replacer built for this call) ---
  // Value ranges in the text with their placeholders; empty when the mapping
  // cannot be compiled into a search.
  std::vector<TextMatch> occurrences(const icu::UnicodeString& text) const;
  // The text with every value replaced; unchanged with count 0 when the
  // mapping cannot be compiled into a search.
  Rewritten pseudonymized(std::string_view text) const;
  Preview preview(const icu::UnicodeString& text) const;

  // --- JSON form: {"entities":[{"placeholder","type","variants"}]} ---
  nlohmann::json toJSON() const;
  // Strict: throws MappingDecodeError.
  static Mapping fromJSON(const nlohmann::json& json);
  // Compact JSON text; throws nlohmann::json::type_error for text that is not UTF-8.
  std::string encoded() const;
  // Parses JSON text strictly; throws MappingDecodeError.
  static Mapping decoded(std::string_view json);

private:
  std::string addValue(std::string_view type, const std::vector<std::string>& variants);
};

// For nlohmann's `json j = mapping;` and `j.get<Mapping>()`.
void to_json(nlohmann::json& json, const Mapping::Entity& entity);
void from_json(const nlohmann::json& json, Mapping::Entity& entity);
void to_json(nlohmann::json& json, const Mapping& mapping);
void from_json(const nlohmann::json& json, Mapping& mapping);

}  // namespace duzadezi

// A project's mapping sealed under a passphrase, to carry it to another
// computer. The file re-identifies every document of the project, so it is
// sealed with a key derived from the passphrase (PBKDF2-HMAC-SHA256, 600000
// iterations, AES-256-GCM) in the same JSON envelope the detection engine's
// passphrase seal writes, marked with its own kind so that no other sealed
// file opens as a mapping.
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

// One sealed file per pseudonymisation project. Each file holds the project's
// mapping as JSON, sealed with AES-256-GCM under a random key of its own; the
// key lives only in the desktop keyring (Secret Service), never in a file, so
// a project file copied elsewhere cannot be read. Forgetting a project deletes
// both and hands back a receipt.
//
// Several processes (the app and calverin-rezi) may use one folder at once: a
// lock file in the folder serialises key creation, saving and forgetting, and
// `update` re-reads the project under that lock before applying an edit, so
// no writer loses another's values.
namespace duzadezi {

class MappingStore {
public:
  // What went wrong; the description is the message the person reads.
  class Failure : public std::exception {
  public:
    enum class Case {
      noSuchProject,       // payload: project name
      keyMissing,          // payload: project name
      keyring,             // payload: the keyring's reason
      unreadable,          // payload: project name
      keyringUnavailable,  // payload: the keyring's reason
      invalidName,         // payload: why the name cannot be used
    };

    Failure(Case kind, std::string payload);
    Case kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const Failure& a, const Failure& b) noexcept {
      return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

  private:
    Case kind_;
    std::string payload_;
    std::string description_;
  };

  // Proof of forgetting a project.
  struct Receipt {
    std::string projectIDHash;  // "sha256:" + hex digest of the name's UTF-8 bytes
    bool keyDeleted = false;    // no key is found after the deletion
    bool fileDeleted = false;   // no project file is left
    std::string at;             // ISO 8601, UTC, whole seconds

    bool operator==(const Receipt&) const = default;
    // Members in the order above.
    nlohmann::ordered_json toJSON() const;
    // Strict: throws ModelJSONError for a missing member or a wrong type.
    static Receipt fromJSON(const nlohmann::json& json);
  };

  // Keys held in process memory instead of the keyring, for tests: copies of
  // a store share one table. Keyed by the project's safe name.
  class MemoryKeys final : public calverin::platform::SecretStore {
  public:
    std::optional<calverin::platform::SecureBytes> get(std::string_view service, std::string_view account) override;
    void set(std::string_view service, std::string_view account, calverin::platform::ByteView secret) override;
    bool remove(std::string_view service, std::string_view account) override;

  private:
    std::mutex lock_;
    std::map<std::string, calverin::platform::SecureBytes, std::less<>> keys_;
  };

  static constexpr const char* standardService = "com.tollerbylab.calverin.mapping";
  static constexpr const char* fileExtension = ".mapping";
  // Serialises writers of the folder across processes; not a project file.
  static constexpr const char* lockFileName = ".projects.lock";

  // A store over the desktop keyring.
  MappingStore(std::filesystem::path directory, std::string service);
  // A store over any secret store (the keyring, or a test double).
  MappingStore(std::filesystem::path directory, std::string service,
               std::shared_ptr<calverin::platform::SecretStore> secrets);

  // Keys in a fresh, empty in-memory table. For tests only: keys vanish with
  // the process, and with them every project saved through this store.
  static MappingStore inMemory(std::filesystem::path directory, std::string service = standardService);

  // $XDG_DATA_HOME/Calverin/Projects over the keyring, service
  // "com.tollerbylab.calverin.mapping"; the same for the app and the tool.
  static MappingStore standard();

  // The name used for the project's file and as its keyring account: every
  // character percent-encoded (UTF-8 bytes, upper-case hex) except letters,
  // marks and numbers of any script, "-", "_" and space. Throws
  // Failure(invalidName) for an empty name, text that is not UTF-8, or a name
  // too long for a file name once encoded: it is never used unencoded.
  static std::string safe(std::string_view name);

  const std::filesystem::path& directory() const noexcept { return directory_; }
  const std::string& service() const noexcept { return service_; }
  // The in-memory key table, when this store has one.
  const std::shared_ptr<MemoryKeys>& memory() const noexcept { return memory_; }

  // The project's file: directory / safe name + ".mapping". Throws
  // Failure(invalidName) when the name cannot be used.
  std::filesystem::path fileFor(std::string_view name) const;

  // Names of all projects in the folder, sorted by code point. Files whose
  // name is not the canonical encoding of a name are left out. Never fails.
  std::vector<std::string> projects() const;

  // When the project file was last written; none when there is no such file.
  std::optional<std::chrono::system_clock::time_point> savedAt(std::string_view name) const;

  // Throws Failure: noSuchProject, keyMissing, keyring/keyringUnavailable,
  // unreadable, invalidName.
  Mapping load(std::string_view name) const;
  // An empty mapping when the project has no file yet; creates nothing.
  Mapping loadOrCreate(std::string_view name) const;

  // Seals and writes the mapping as the named project, creating its key on
  // first use. The earlier file stays intact when this fails. It replaces
  // whatever is stored: editors of a project use `update`, which cannot lose
  // another process's values. Throws Failure, or the platform's error for
  // the folder or the write.
  void save(const Mapping& mapping, std::string_view name) const;

  // Read, edit and write one project under the folder lock: the edit sees
  // what is stored now (or an empty mapping), so concurrent editors in other
  // processes lose nothing. Returns the mapping as saved. An edit that
  // throws leaves the project as it was; an edit may use this store itself.
  Mapping update(std::string_view name, const std::function<void(Mapping&)>& edit) const;

  // Deletes the key and the file. Throws Failure(noSuchProject) when neither
  // exists, so a mistyped name is never reported as forgotten.
  Receipt forget(std::string_view name) const;

private:
  struct FolderLock;

  std::optional<calverin::platform::SecureBytes> key(const std::string& safeName, bool create) const;
  Mapping loadUnlocked(std::string_view name, const std::string& safeName, const std::filesystem::path& file) const;
  void saveUnlocked(const Mapping& mapping, const std::string& safeName, const std::filesystem::path& file) const;

  std::filesystem::path directory_;
  std::string service_;
  std::shared_ptr<MemoryKeys> memory_;
  std::shared_ptr<calverin::platform::SecretStore> secrets_;
};

}  // namespace duzadezi

// Putting a project's real values back where its placeholders stand, in
// pasted text and in Office packages. Text that went through other hands
// often brings placeholders back changed ("[person-1]", "PERSON 1",
// "PERSON–1"): those forms are restored too and reported apart from the exact
// ones, and placeholder-like texts the project does not know are left alone
// and reported. Packages are restored by the same walk that pseudonymised
// them, with this rewriter in place of the Replacer.
U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace duzadezi::Restorer {

// Placeholders to real values. Copies share one Notes object, so the counts
// add up over every text a walk hands to the rewriter. One rewriter serves
// one task at a time (the notes have no lock).
class Rewriter final : public TextRewriter {
public:
  using Match = TextMatch;

  struct Notes {
    std::int64_t exact = 0;             // placeholders written exactly as in the mapping
    std::vector<std::string> tolerant;  // the replaced text of each changed form
    std::vector<std::string> unknown;   // placeholder-like texts the project does not know
  };

  // Never fails: a pattern that cannot be compiled finds nothing.
  explicit Rewriter(const Mapping& mapping);

  // The project placeholders in `text`, in order, each with its real value
  // (the entity's first spelling); records every finding in the notes.
  std::vector<TextMatch> matches(const icu::UnicodeString& text) const override;

  const std::shared_ptr<Notes>& notes() const noexcept { return notes_; }
  bool hasExpression() const noexcept { return expression_ != nullptr; }
  // Placeholder as stored -> first spelling ("" for none); first entity wins.
  const std::map<std::string, std::string>& byPlaceholder() const noexcept { return byPlaceholder_; }

private:
  std::shared_ptr<Notes> notes_;
  std::shared_ptr<const icu::RegexPattern> expression_;
  std::map<std::string, std::string> byPlaceholder_;
};

// Restored text and what was found in it.
struct Result {
  std::string text;
  std::int64_t exact = 0;
  std::vector<std::string> tolerant;
  std::vector<std::string> unknown;
  // Occurrences of the project's real values already in the input (0 when
  // the mapping cannot be compiled into a search).
  std::int64_t realValuesAlreadyPresent = 0;
  bool operator==(const Result&) const = default;
};

// A restored package and what was found in it.
struct FileResult {
  OfficePackage::Bytes data;
  std::int64_t exact = 0;
  std::vector<std::string> tolerant;
  std::vector<std::string> unknown;
};

// Never fails.
Result restore(std::string_view text, const Mapping& mapping);

// The package with its real values back, through the pseudonymising walk with
// no numeric identifiers. Throws what the walk throws (UnsupportedFormat for
// iWork, SafeXML::Failure, ZipError, CancellationError), and then yields nothing.
FileResult restore(const OfficePackage& package, const Mapping& mapping, std::stop_token stop = {});

// Checks a restored package: "V-6" its structure, then "R-4" that no
// placeholder of the project remains in any part. Never fails.
Verification verify(const OfficePackage::Bytes& outputData, const Mapping& mapping);

}  // namespace duzadezi::Restorer
