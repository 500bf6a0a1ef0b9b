/*
 * Turns pseudonym assignments, and optionally the places they were used, into a JSON payload
 * sealed under a passphrase, and keeps such sealed files in a folder. PseudonymKey does the
 * sealing and opening; PseudonymKeyStore only handles bytes that are already sealed, so seal comes
 * before save and the store needs no passphrase. Opening reports two sorts of trouble: a
 * PseudonymError when the seal does not open, a DecodingError when the opened payload does not
 * have the expected shape.
 */
#include "calverin/kit/Pipeline/PseudonymKey.h"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <calverin/platform/FileWriter.h>
#include <calverin/platform/PassphraseSeal.h>
#include <calverin/platform/Paths.h>

#include "calverin/kit/Records/Coding.h"

namespace calverin::kit {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using platform::PassphraseSeal;

namespace {

// The text becomes the exception's message, while kind_ keeps the case itself for code that has to
// tell them apart.
const char* describe(PseudonymError::Kind kind) {
  switch (kind) {
    case PseudonymError::Kind::passphraseTooShort:
      return "the passphrase is too short";
    case PseudonymError::Kind::sealFailed:
      return "the key could not be sealed";
    case PseudonymError::Kind::notAKeyFile:
      return "this is not a pseudonym key file";
    case PseudonymError::Kind::wrongPassphrase:
      return "the passphrase does not open this key";
    case PseudonymError::Kind::derivationFailed:
      return "the key could not be derived from the passphrase";
  }
  return "";
}

// The seal's failures in the same positions as ours.
PseudonymError mapped(const PassphraseSeal::Failure& failure) {
  using C = PassphraseSeal::Failure::Case;
  switch (failure.failureCase()) {
    case C::passphraseTooShort:
      return PseudonymError(PseudonymError::Kind::passphraseTooShort);
    case C::sealFailed:
      return PseudonymError(PseudonymError::Kind::sealFailed);
    case C::notASealedFile:
      return PseudonymError(PseudonymError::Kind::notAKeyFile);
    case C::wrongPassphrase:
      return PseudonymError(PseudonymError::Kind::wrongPassphrase);
    case C::derivationFailed:
      return PseudonymError(PseudonymError::Kind::derivationFailed);
  }
  // Reached only by a value outside the cases above, which is then reported as not being a key
  // file.
  return PseudonymError(PseudonymError::Kind::notAKeyFile);
}

ordered_json assignmentJSON(const Pseudonyms::Assignment& a) {
  return ordered_json{{"label", a.label}, {"category", a.category}, {"value", a.value}, {"spellings", a.spellings}};
}

Pseudonyms::Assignment assignmentFrom(const nlohmann::json& json) { return json.get<Pseudonyms::Assignment>(); }

PseudonymKey::Place placeFrom(const nlohmann::json& json) {
  PseudonymKey::Place place;
  place.file = json.at("file").get<std::string>();
  place.page = json.at("page").get<int>();
  // The order is x, y, width, height, as seal writes it. The count is checked before indexing, so
  // a short list is a DecodingError and not a read past the end.
  const auto bounds = json.at("bounds").get<std::vector<double>>();
  if (bounds.size() != 4) throw DecodingError("a place's bounds are not four numbers");
  place.bounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
  auto png = platform::base64Decode(json.at("png").get<std::string>());
  if (!png) throw DecodingError("a place's picture is not Base64");
  place.png = std::move(*png);
  return place;
}

// Empty when the file cannot be examined, for instance because it vanished after being listed;
// keys() then sorts it last.
std::optional<std::chrono::system_clock::time_point> modified(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  using namespace std::chrono;
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

PseudonymError::PseudonymError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

platform::Bytes PseudonymKey::seal(const std::vector<Pseudonyms::Assignment>& assignments,
                                   const std::vector<Place>& places, std::string_view passphrase) {
  ordered_json list = ordered_json::array();
  for (const auto& a : assignments) list.push_back(assignmentJSON(a));
  ordered_json payload;
  // Without places the payload is the bare array of assignments; with them it is an object holding
  // both lists. open tells the two apart by the outermost JSON type, so a change to either form
  // has to be made in both methods.
  if (places.empty()) {
    payload = std::move(list);
  } else {
    ordered_json placeList = ordered_json::array();
    for (const auto& p : places)
      placeList.push_back(ordered_json{{"file", p.file},
                                       {"page", p.page},
                                       {"bounds", {p.bounds.x, p.bounds.y, p.bounds.width, p.bounds.height}},
                                       {"png", platform::base64Encode(p.png)}});
    payload = ordered_json{{"assignments", std::move(list)}, {"places", std::move(placeList)}};
  }
  // dump() throws on strings that are not valid UTF-8. It runs outside the try, so that error
  // leaves as a json exception and not as a PseudonymError.
  const std::string text = payload.dump();
  try {
    return PassphraseSeal::seal(platform::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                passphrase, std::nullopt);
  } catch (const PassphraseSeal::Failure& failure) {
    throw mapped(failure);
  }
}

platform::Bytes PseudonymKey::seal(const Pseudonyms& pseudonyms, const std::vector<Place>& places,
                                   std::string_view passphrase) {
  return seal(pseudonyms.assignments, places, passphrase);
}

PseudonymKey::Contents PseudonymKey::open(platform::ByteView file, std::string_view passphrase) {
  platform::Bytes payload;
  try {
    payload = PassphraseSeal::open(file, passphrase, std::nullopt);
  } catch (const PassphraseSeal::Failure& failure) {
    throw mapped(failure);
  }
  try {
    const nlohmann::json json = nlohmann::json::parse(payload.begin(), payload.end());
    Contents contents;
    if (json.is_array()) {
      for (const auto& a : json) contents.assignments.push_back(assignmentFrom(a));
      return contents;
    }
    // The object form needs both keys: at() throws when one is missing, and the handler below
    // turns that into a DecodingError.
    for (const auto& a : json.at("assignments")) contents.assignments.push_back(assignmentFrom(a));
    for (const auto& p : json.at("places")) contents.places.push_back(placeFrom(p));
    return contents;
  } catch (const nlohmann::json::exception& e) {
    throw DecodingError(std::string("pseudonym key: ") + e.what());
  }
}

// Places are decoded and then dropped, so a malformed place makes this call fail too.
std::vector<Pseudonyms::Assignment> PseudonymKey::assignments(platform::ByteView file, std::string_view passphrase) {
  return open(file, passphrase).assignments;
}

PseudonymKeyStore PseudonymKeyStore::standard() {
  static const fs::path folder = platform::paths::applicationSupportFolder() / "Pseudonym Keys";
  return PseudonymKeyStore(folder);
}

fs::path PseudonymKeyStore::save(platform::ByteView sealed, const std::string& name) const {
  // The name comes from a document's file name: it must stay one name inside the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw std::invalid_argument("a pseudonym key's name must be one file name");
  platform::paths::ensurePrivateFolder(folder_);
  const std::string base = name + ".pseudonym-key";
  // Mode 0600 lets only the owner read and write the key. The folder is made first because the
  // pending file lives in it.
  platform::PendingFile pending(folder_ / (base + ".json"), 0600);
  pending.write(sealed);
  // commitAs never replaces what is there, so a name taken meanwhile is skipped, not overwritten.
  if (pending.commitAs(base + ".json")) return folder_ / (base + ".json");
  // Counts up until a name is free: for "Report" the tries are "Report.pseudonym-key.json", then
  // "Report.pseudonym-key 2.json", then 3. The number follows the marker, so keys() gives each of
  // them the name "Report".
  for (int n = 2;; ++n) {
    const std::string candidate = base + " " + std::to_string(n) + ".json";
    if (pending.commitAs(candidate)) return folder_ / candidate;
  }
}

std::vector<PseudonymKeyStore::Key> PseudonymKeyStore::keys() const {
  std::vector<Key> out;
  std::error_code error;
  fs::directory_iterator it(folder_, error);
  // A folder that cannot be opened, such as one not created yet, counts as holding no keys. An
  // error later in the walk keeps the keys found so far.
  if (error) return out;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string file = it->path().filename().string();
    const auto marker = file.find(".pseudonym-key");
    if (marker == std::string::npos || it->path().extension() != ".json") continue;
    out.push_back(Key{it->path(), file.substr(0, marker), modified(it->path())});
  }
  // Newest first, with an unknown time treated as the oldest possible. Equal times fall back to
  // the file name in descending order, so the result does not depend on the order the folder lists
  // its files.
  std::sort(out.begin(), out.end(), [](const Key& a, const Key& b) {
    const auto da = a.savedAt.value_or(std::chrono::system_clock::time_point::min());
    const auto db = b.savedAt.value_or(std::chrono::system_clock::time_point::min());
    if (da != db) return da > db;
    return a.url.filename().string() > b.url.filename().string();
  });
  return out;
}

DeletionReceipt PseudonymKeyStore::remove(const Key& key) const {
  std::error_code ignored;
  fs::remove(key.url, ignored);
  DeletionReceipt receipt;
  receipt.kind = DeletionReceipt::Kind::pseudonymKey;
  receipt.deletedAt = std::chrono::system_clock::now();
  // The receipt rests on a fresh look at the path, not on what remove reported, so a file that was
  // already gone counts as deleted. symlink_status looks at a link itself, so a link left behind
  // counts as still there even if its target is gone.
  receipt.items = {{DeletionReceipt::Item::Part::file, !fs::exists(fs::symlink_status(key.url, ignored))}};
  return receipt;
}

}  // namespace calverin::kit
