#pragma once
// Legal grounds drawn inside redaction boxes, grouped in sets per jurisdiction: the JSON file
// format, validation, the fingerprint a signed report records, and the shipped sets.
#include <calverin/kit/Records/RedactionReport.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

struct ReasonCode {
  std::string code;
  std::map<std::string, std::string> labels;
  std::optional<std::map<std::string, std::string>> explanations;

  // Exact language, then its first two characters, then "en"; the code itself when none.
  std::string label(std::string_view language) const;
  std::optional<std::string> explanation(std::string_view language) const;
  // Letters A–Z and a–z, digits, "(", ")", ".", "-", "_" and the space, as whole characters.
  static bool isDrawable(std::string_view code);

  friend bool operator==(const ReasonCode&, const ReasonCode&) = default;
};

// A file that cannot be read as a reason-code set, or an id that cannot name a stored file.
class ReasonCodeSetError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct ReasonCodeSet {
  struct Problem {
    enum class Kind { duplicateCodes, undrawable, unlabelled, noCodes, missingIdentifier };
    Kind kind;
    std::vector<std::string> codes;
    std::string description() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  // A box's code that the chosen set cannot account for; stops the export.
  class CodeNotInSet : public std::runtime_error {
  public:
    CodeNotInSet(std::string code, std::optional<std::string> setID);
    const std::string& code() const noexcept { return code_; }
    const std::optional<std::string>& setID() const noexcept { return setID_; }
    friend bool operator==(const CodeNotInSet& a, const CodeNotInSet& b) {
      return a.code_ == b.code_ && a.setID_ == b.setID_;
    }

  private:
    std::string code_;
    std::optional<std::string> setID_;
  };

  std::string id;
  std::string name;
  std::string version;
  std::string jurisdiction;
  bool isTemplate = false;
  std::vector<ReasonCode> codes;

  std::vector<Problem> problems() const;
  const ReasonCode* code(std::string_view code) const;
  // SHA-256 of the compact JSON form (sorted keys, "/" unescaped, UTF-8), 64 lower-case hex digits.
  // Throws ReasonCodeSetError when the set cannot be encoded (text that is not UTF-8).
  std::string sha256() const;
  std::optional<ReasonCodeSetRecord> reportRecord(const std::vector<std::optional<std::string>>& codes) const;
  static std::optional<ReasonCodeSetRecord> reportRecord(const ReasonCodeSet* set,
                                                         const std::vector<std::optional<std::string>>& codes);
  static ReasonCodeSet blankTemplate(std::string_view jurisdiction);

  // The sets in the "ReasonCodeSets" resource folder, in file-name order; empty when it is absent.
  static std::vector<ReasonCodeSet> shipped();
  static std::vector<ReasonCodeSet> loadFolder(const std::filesystem::path& folder);
  static ReasonCodeSet fromJSON(std::string_view text);
  static ReasonCodeSet read(const std::filesystem::path& file);
  // Pretty-printed, keys sorted, replacing any file at `file`.
  void write(const std::filesystem::path& file) const;
  std::string prettyJSON() const;
  std::string compactJSON() const;

  // Whether an id may name a stored file: [A-Za-z0-9._-]{1,64} without a leading dot.
  static bool isSafeFileID(std::string_view id) noexcept;
  // `folder`/<id>.json; throws ReasonCodeSetError when the id is not safe.
  std::filesystem::path storePath(const std::filesystem::path& folder) const;

  friend bool operator==(const ReasonCodeSet&, const ReasonCodeSet&) = default;
};

}  // namespace calverin::kit
