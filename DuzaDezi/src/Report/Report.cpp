/*
 * Turns one clean or pseudonymise run into a record that can be stored, read back, signed and
 * compared with a file. make gathers hashes, counts and choices into a Report, and toJSON gives
 * the one tree that both the indented and the compact form print. decode goes the other way,
 * bringing keys to camel case before it reads them. A signature covers the compact form without
 * its signature member, so signing and checking must each take that member out first. trust and
 * check build on that: one weighs the signer's key, the other inspects a file again and compares
 * it with the recorded counts.
 */
#include "duzadezi/Report.h"

#include "duzadezi/Detect.h"
#include "duzadezi/Model/ModelJSON.h"

#include <calverin/platform/Crypto.h>
#include <calverin/platform/Iso8601.h>
#include <calverin/platform/Version.h>

#include <cctype>

namespace duzadezi {

namespace crypto = calverin::platform::crypto;
using Json = nlohmann::json;

namespace {

// A path that ends in a separator has an empty file name, so the folder before it is used: "/a/b/"
// gives "b". A bare root still gives an empty string.
std::string fileName(const std::filesystem::path& p) {
  auto name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  return name;
}

Report::Bytes toBytes(const std::string& s) { return Report::Bytes(s.begin(), s.end()); }

// Json objects keep their keys sorted, so equal content prints as equal bytes, which signatures
// depend on. An indent of -1 prints one line without white space; non-ASCII text is written as
// UTF-8, not as escapes.
std::string dump(const Json& j, int indent) {
  try {
    // Invalid UTF-8 (a folder path) is replaced the same way every time, so
    // making and checking a signature agree.
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    throw ReportError(std::string("the report could not be encoded: ") + e.what());
  }
}

// Snake case to camel case: "engine_version" -> "engineVersion"; leading and
// trailing underscores stay.
std::string camel(const std::string& name) {
  // With "_a_b_", first is 1 and last is 3: the leading "_" is copied, "a" follows, the inner
  // underscore turns "b" into "B", and the tail adds "_", giving "_aB_". A run of inner
  // underscores counts as one, and a name without any comes back unchanged.
  std::size_t first = name.find_first_not_of('_');
  if (first == std::string::npos) return name;
  std::size_t last = name.find_last_not_of('_');
  std::string out = name.substr(0, first);
  bool upper = false;
  for (std::size_t i = first; i <= last; ++i) {
    if (name[i] == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : name[i];
    upper = false;
  }
  out += name.substr(last + 1);
  return out;
}

// Rebuilds the value with converted keys; anything that is neither a list nor an object is
// returned as it is.
Json camelKeys(const Json& value, bool convert = true) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(camelKeys(v));
    return out;
  }
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string key = convert ? camel(it.key()) : it.key();
    // Entity types are names, not members; the model record reads as it stands.
    bool inner = key != "entitiesByType" && key != "model";
    // The test above uses the converted key, so "entities_by_type" is recognised too. Without the
    // exception a type such as "PERSON_NAME" would become "PERSONNAME". When two keys meet in one
    // name the later in sort order wins: "engine_version" sorts after "engineVersion" and
    // overwrites it.
    out[key] = inner ? camelKeys(it.value()) : camelKeys(it.value(), false);
  }
  return out;
}

// Absent and null count as the same. The pointer refers into the object passed in, so that object
// must outlive it.
const Json* optionalMember(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Absent or null gives nothing, but a value of another type is an error, so a malformed member is
// not mistaken for a missing one.
std::optional<std::string> optionalText(const Json& object, const char* name) {
  const Json* v = optionalMember(object, name);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw ModelJSONError(std::string("member ") + name + " is not text");
  return v->get<std::string>();
}

const Json& array(const Json& object, const char* name) {
  const Json& v = ModelJSON::member(object, name);
  if (!v.is_array()) throw ModelJSONError(std::string("member ") + name + " is not a list");
  return v;
}

Json encodeChoices(const CleanChoices& c) {
  // Sorted like every other object of the report.
  Json out = Json::object();
  const auto ordered = ModelJSON::encode(c);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) out[it.key()] = it.value();
  return out;
}

}  // namespace

// The prefix is part of the stored value: check compares whole strings, so changing it here would
// make existing reports mismatch their files.
std::string Report::hash(ByteView bytes) {
  auto digest = crypto::sha256(bytes);
  return "sha256:" + calverin::platform::hexEncode(digest);
}

std::string Report::hash(std::string_view text) {
  return hash(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The model counts as calibrated when its calibratedOn list holds exactly the text source chosen
// here. For an ods file that is "cleanTable", so a list with just "clean" leaves the flag unset,
// as does a record that is not an object.
Report::Detection Report::Detection::make(nlohmann::json model, DocumentFormat format) {
  Detection d;
  d.textSource = (format == DocumentFormat::xlsx || format == DocumentFormat::ods) ? "cleanTable" : "clean";
  if (model.is_object()) {
    auto it = model.find("calibratedOn");
    if (it != model.end() && it->is_array())
      for (const auto& s : *it)
        if (s.is_string() && s.get<std::string>() == d.textSource) d.modelCalibrated = true;
  }
  // Moved after the search, because the iterator above points into model.
  d.model = std::move(model);
  return d;
}

// Passes no ready findings, so the longer overload reads the output bytes back and inspects them
// itself.
Report Report::make(const std::filesystem::path& inputURL, const Bytes& source, const OfficePackage& package,
                    const Inventory& inventory, const std::optional<std::filesystem::path>& outputURL,
                    const Bytes& outputData, DocumentFormat format, const CleanChoices& choices,
                    const Verification& verification, bool keptAnyway,
                    const std::optional<Pseudonymization>& pseudonymization,
                    const std::optional<nlohmann::json>& model) {
  return make(inputURL, source, package, inventory, outputURL, outputData, format, choices, verification, keptAnyway,
              std::nullopt, pseudonymization, model);
}

Report Report::make(const std::filesystem::path& inputURL, const Bytes& source, const OfficePackage& package,
                    const Inventory& inventory, const std::optional<std::filesystem::path>& outputURL,
                    const Bytes& outputData, DocumentFormat format, const CleanChoices& choices,
                    const Verification& verification, bool keptAnyway,
                    const std::optional<std::vector<Finding>>& madeFindings,
                    const std::optional<Pseudonymization>& pseudonymization,
                    const std::optional<nlohmann::json>& model) {
  std::vector<Finding> outputFindings;
  if (madeFindings) {
    outputFindings = *madeFindings;
  } else {
    try {
      auto outputPackage = OfficePackage::read(outputData, ZipArchive::Limits{});
      outputFindings = Inspector::inspect(outputPackage, std::nullopt).findings;
    } catch (...) {
      outputFindings.clear();
    }
  }

  Report r;
  // The input's findings decide the lines: each is paired with the output finding of the same id,
  // and no match means a retained count of 0.
  for (const auto& f : inventory.findings) {
    std::int64_t retained = 0;
    for (const auto& o : outputFindings)
      if (o.id == f.id) {
        retained = o.count;
        break;
      }
    // Found 5 and retained 2 gives 3 removed. When the output holds more than the input, such as 2
    // found and 3 retained, removed stops at 0 while retained keeps the 3, so the two need not add
    // up to found.
    std::int64_t removed = f.count - retained;
    r.findings.push_back({f.id, f.title, f.risk, f.count, removed < 0 ? 0 : removed, retained});
  }
  auto version = calverin::platform::versionString();
  r.tool = {"Calverin", version.empty() ? appVersion : std::string(version),
            std::string(calverin::platform::buildNumber()), engineVersion};
  r.generatedAt = calverin::platform::iso8601::format(std::chrono::system_clock::now());
  // The input's name goes in as a hash, not as text, and its folder is left out.
  r.input = {hash(fileName(inputURL)), hash(source), std::string(rawValue(package.format)),
             static_cast<std::int64_t>(source.size())};
  // Without an output path, folder and nameHash stay unset and toJSON omits them. The folder is
  // stored as plain text, unlike the name.
  if (outputURL) {
    r.output.folder = outputURL->parent_path().string();
    r.output.nameHash = hash(fileName(*outputURL));
  }
  r.output.sha256 = hash(outputData);
  r.output.format = std::string(rawValue(format));
  r.output.size = static_cast<std::int64_t>(outputData.size());
  // The input package's format picks the text source here, whereas the output record takes the
  // format argument.
  if (model) r.detection = Detection::make(*model, package.format);
  r.operation = pseudonymization ? "pseudonymize" : "clean";
  r.decisions = choices;
  r.notExamined = verification.notExamined;
  r.verification = {verification.result, verification.checks, keptAnyway, Verification::scope};
  r.pseudonymization = pseudonymization;
  return r;
}

// Unset optional parts are left out instead of written as null. This tree is also what gets
// signed, so adding, renaming or reformatting a member changes the bytes that signatureIsValid
// rebuilds for reports signed earlier.
Json Report::toJSON() const {
  Json j = Json::object();
  j["schemaVersion"] = schemaVersion;
  j["tool"] = {
      {"name", tool.name}, {"version", tool.version}, {"build", tool.build}, {"engineVersion", tool.engineVersion}};
  j["operation"] = operation;
  j["generatedAt"] = generatedAt;
  j["input"] = {{"nameHash", input.nameHash}, {"sha256", input.sha256}, {"format", input.format}, {"size", input.size}};
  Json out = {{"sha256", output.sha256}, {"format", output.format}, {"size", output.size}};
  if (output.folder) out["folder"] = *output.folder;
  if (output.nameHash) out["nameHash"] = *output.nameHash;
  j["output"] = out;
  j["decisions"] = encodeChoices(decisions);
  Json lines = Json::array();
  for (const auto& l : findings)
    lines.push_back({{"id", l.id},
                     {"category", l.category},
                     {"risk", std::string(rawValue(l.risk))},
                     {"found", l.found},
                     {"removed", l.removed},
                     {"retained", l.retained}});
  j["findings"] = lines;
  Json entries = Json::array();
  for (const auto& e : notExamined) entries.push_back(ModelJSON::encode(e));
  j["notExamined"] = entries;
  Json checks = Json::array();
  for (const auto& c : verification.checks)
    checks.push_back({{"id", c.id}, {"result", c.result}, {"detail", c.detail}});
  j["verification"] = {{"result", std::string(rawValue(verification.result))},
                       {"checks", checks},
                       {"keptAnyway", verification.keptAnyway},
                       {"scope", verification.scope}};
  j["statement"] = statementText;
  if (pseudonymization) {
    const auto& p = *pseudonymization;
    // An empty map still encodes as an object, which decode insists on for entitiesByType.
    Json pj = {{"method", p.method},
               {"domain", p.domain},
               {"keyProtection", p.keyProtection},
               {"entitiesByType", Json(p.entitiesByType)},
               {"replacements", p.replacements}};
    if (p.projectHash) pj["projectHash"] = *p.projectHash;
    j["pseudonymization"] = pj;
  }
  if (organisation) j["organisation"] = *organisation;
  if (signature)
    j["signature"] = {
        {"algorithm", signature->algorithm}, {"publicKey", signature->publicKey}, {"signature", signature->signature}};
  if (detection)
    j["detection"] = {{"model", detection->model},
                      {"textSource", detection->textSource},
                      {"modelCalibrated", detection->modelCalibrated}};
  if (unattended) j["unattended"] = *unattended;
  return j;
}

Report::Bytes Report::json() const { return toBytes(dump(toJSON(), 2)); }
// The form that is signed. Its lack of white space also matters to withoutMember, which finds a
// member by its exact compact spelling.
Report::Bytes Report::canonicalJSON() const { return toBytes(dump(toJSON(), -1)); }

Report Report::decode(ByteView bytes) {
  try {
    nlohmann::json raw = nlohmann::json::parse(bytes.begin(), bytes.end());
    if (!raw.is_object()) throw ReportError("a report is a JSON object");
    // After this step the code below needs to look for camel case names alone.
    const nlohmann::json j = camelKeys(raw);
    using namespace ModelJSON;
    Report r;
    // The choice goes by presence, not by value: a schemaVersion that is null does not fall back
    // to schema. The same holds for generatedAt and engineVersion.
    r.schemaVersion = j.contains("schemaVersion") ? text(j, "schemaVersion") : text(j, "schema");
    r.generatedAt = j.contains("generatedAt") ? text(j, "generatedAt") : text(j, "created");
    const auto& t = member(j, "tool");
    r.tool.name = text(t, "name");
    r.tool.version = text(t, "version");
    // A missing build becomes an empty string, which toJSON then writes out. Encoding a decoded
    // report can therefore give other bytes than the text it came from, which is why signatures
    // can also be checked against the stored text.
    r.tool.build = optionalText(t, "build").value_or("");
    r.tool.engineVersion = t.contains("engineVersion") ? text(t, "engineVersion") : text(t, "engine");
    r.operation = text(j, "operation");
    const auto& in = member(j, "input");
    r.input = {text(in, "nameHash"), text(in, "sha256"), text(in, "format"), integer(in, "size")};
    const auto& out = member(j, "output");
    r.output = {optionalText(out, "folder"), optionalText(out, "nameHash"), text(out, "sha256"), text(out, "format"),
                integer(out, "size")};
    r.decisions = decodeChoices(member(j, "decisions"));
    for (const auto& l : array(j, "findings")) {
      auto risk = fromRaw<Risk>(text(l, "risk"));
      // An unknown risk rejects the whole report instead of dropping the line.
      if (!risk) throw ReportError("unknown risk");
      r.findings.push_back({text(l, "id"), text(l, "category"), *risk, integer(l, "found"), integer(l, "removed"),
                            integer(l, "retained")});
    }
    for (const auto& e : array(j, "notExamined")) r.notExamined.push_back(decodeEntry(e));
    const auto& v = member(j, "verification");
    auto result = fromRaw<Verification::Result>(text(v, "result"));
    if (!result) throw ReportError("unknown verification result");
    r.verification.result = *result;
    for (const auto& c : array(v, "checks"))
      r.verification.checks.push_back({text(c, "id"), text(c, "result"), text(c, "detail")});
    r.verification.keptAnyway = boolean(v, "keptAnyway");
    r.verification.scope = text(v, "scope");
    r.statementText = text(j, "statement");
    if (const auto* p = optionalMember(j, "pseudonymization")) {
      Pseudonymization ps;
      ps.method = text(*p, "method");
      ps.domain = text(*p, "domain");
      ps.projectHash = optionalText(*p, "projectHash");
      ps.keyProtection = text(*p, "keyProtection");
      const auto& e = member(*p, "entitiesByType");
      if (!e.is_object()) throw ReportError("entitiesByType is not an object");
      for (auto it = e.begin(); it != e.end(); ++it) {
        // A count written as 2.0 is a floating-point number in JSON terms and is refused as well.
        if (!it.value().is_number_integer()) throw ReportError("an entity count is not an integer");
        ps.entitiesByType[it.key()] = it.value().get<std::int64_t>();
      }
      ps.replacements = integer(*p, "replacements");
      r.pseudonymization = ps;
    }
    r.organisation = optionalText(j, "organisation");
    if (const auto* s = optionalMember(j, "signature"))
      r.signature = Signature{text(*s, "algorithm"), text(*s, "publicKey"), text(*s, "signature")};
    if (const auto* d = optionalMember(j, "detection"))
      r.detection = Detection{member(*d, "model"), text(*d, "textSource"), boolean(*d, "modelCalibrated")};
    if (const auto* u = optionalMember(j, "unattended")) {
      if (!u->is_boolean()) throw ReportError("unattended is not a Boolean");
      r.unattended = u->get<bool>();
    }
    return r;
  } catch (const ReportError&) {
    // Passed on unchanged, so its message does not get the prefix added below.
    throw;
  } catch (const std::exception& e) {
    throw ReportError(std::string("not an Office report: ") + e.what());
  }
}

// --- signing ---

std::optional<std::string> withoutMember(std::string_view name, std::string_view text) {
  // Cuts a top-level member out of compact JSON text and leaves the other bytes as they were, with
  // no parsing or printing that could alter them. The outer braces must be the first and last
  // characters: even a trailing newline gives nothing.
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
  // Walk the top level only: strings are skipped whole, nesting counted.
  int depth = 0;
  bool inString = false;
  // Where the next top-level member name must begin: right after the opening brace, later right
  // after a comma at depth 1. This keeps a value such as "signature" in {"a":"signature"}, or a
  // nested member of that name, from being taken for the member.
  std::size_t memberStart = 1;
  std::string key = "\"" + std::string(name) + "\":";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      if (depth == 1 && i == memberStart && text.substr(i, key.size()) == key) {
        // Find the end of this member's value.
        int d = 0;
        bool s = false;
        std::size_t j = i + key.size();
        // The value ends at the first comma or closing bracket outside strings and outside its own
        // nesting, which d counts.
        for (; j < text.size(); ++j) {
          char cj = text[j];
          if (s) {
            if (cj == '\\')
              ++j;
            else if (cj == '"')
              s = false;
            continue;
          }
          if (cj == '"')
            s = true;
          else if (cj == '{' || cj == '[')
            ++d;
          else if (cj == '}' || cj == ']') {
            // At d 0 this bracket closes the enclosing object, so the member was the last one.
            if (d == 0) break;
            --d;
          } else if (cj == ',' && d == 0)
            break;
        }
        if (j >= text.size()) return std::nullopt;
        std::string out;
        if (text[j] == ',') {
          // The comma after the member goes with it: {"a":1,"signature":{"x":2},"b":3} becomes
          // {"a":1,"b":3}.
          out = std::string(text.substr(0, i)) + std::string(text.substr(j + 1));
        } else {
          // The last member: the comma before it goes.
          std::size_t cut = i;
          // {"a":1,"signature":2} becomes {"a":1}. A sole member starts at 1 with no comma before
          // it, and {} remains.
          if (cut > 1 && text[cut - 1] == ',') --cut;
          out = std::string(text.substr(0, cut)) + std::string(text.substr(j));
        }
        return out;
      }
      inString = true;
      continue;
    }
    if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']')
      --depth;
    else if (c == ',' && depth == 1)
      memberStart = i + 1;
  }
  // No such member: nothing is returned, not the unchanged text, so the caller can tell the two
  // apart.
  return std::nullopt;
}

namespace {

// Ed25519 keys are 32 bytes and signatures 64; other lengths, undecodable Base64 or another
// algorithm name count as not valid and do not reach the verifier.
bool verifySignature(const Report::Signature& s, std::string_view message) {
  if (s.algorithm != "ed25519") return false;
  auto key = calverin::platform::base64Decode(s.publicKey);
  auto sig = calverin::platform::base64Decode(s.signature);
  if (!key || key->size() != 32 || !sig || sig->size() != 64) return false;
  return crypto::ed25519Verify(
      *key, calverin::platform::ByteView(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()), *sig);
}

}  // namespace

// Works on a copy and leaves this report as it is. The organisation is set before encoding, so the
// signature covers it; without a new one, the existing value stays.
Report Report::signedWith(PrivateKey key, const std::optional<std::string>& org) const {
  Report copy = *this;
  if (org) copy.organisation = org;
  // An earlier signature must go first: signatureIsValid encodes without one, so bytes that
  // included it would not verify.
  copy.signature.reset();
  auto bytes = copy.canonicalJSON();
  auto sig = crypto::ed25519Sign(key, bytes);
  auto pub = crypto::ed25519PublicKey(key);
  copy.signature = Signature{"ed25519", calverin::platform::base64Encode(pub), calverin::platform::base64Encode(sig)};
  return copy;
}

// Nothing means unsigned, false means signed but not valid. A report that cannot be encoded counts
// as not valid.
std::optional<bool> Report::signatureIsValid() const {
  if (!signature) return std::nullopt;
  try {
    Report copy = *this;
    copy.signature.reset();
    auto bytes = copy.canonicalJSON();
    return verifySignature(*signature, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (...) {
    return false;
  }
}

// Checks against the text as it was stored, so members that decode ignores or renames still count.
// The signature itself comes from this object, so the text should be the one this report was
// decoded from.
bool Report::signatureIsValid(std::string_view stored) const {
  auto stripped = withoutMember("signature", stored);
  if (!stripped || !signature) return false;
  return verifySignature(*signature, *stripped);
}

Report::Trust Report::trust(const std::vector<PublicKey>& trustedKeys, const std::optional<std::string>& stored) const {
  if (!signature) return Trust::invalidOrUnsigned;
  // Either route is enough: the report encoded again, or the stored text if the caller has it.
  bool valid = signatureIsValid().value_or(false) || (stored && signatureIsValid(*stored));
  if (!valid) return Trust::invalidOrUnsigned;
  // Keys are compared as decoded bytes. A valid signature shows just that the key named in the
  // report made it; the caller's list decides whether that key is known, so an empty list gives
  // unknownSigner.
  auto key = calverin::platform::base64Decode(signature->publicKey);
  for (const auto& k : trustedKeys)
    if (key && key->size() == k.size() && std::equal(k.begin(), k.end(), key->begin())) return Trust::trusted;
  return Trust::unknownSigner;
}

// Gathers separate answers about a file: whether it can be read and which findings came back,
// whether the signature holds, and whether the bytes are the recorded ones. One failing does not
// stop the others.
Report::Check Report::check(const Bytes& data, const std::optional<std::string>& stored) const {
  Check c;
  try {
    auto package = OfficePackage::read(data, ZipArchive::Limits{});
    auto inventory = Inspector::inspect(package, std::nullopt);
    c.reread = true;
    for (const auto& line : findings) {
      std::int64_t found = inventory.count(line.id);
      // With 2 retained, a count of 3 is reported as returned, while 2 or fewer is not.
      if (line.retained < found) c.returned.push_back({line.category, line.retained, found});
    }
  } catch (...) {
    c.reread = false;
    // Drops lines gathered before a failure, so a partial list is not taken for a full result.
    c.returned.clear();
  }
  if (signature) {
    if (signatureIsValid().value_or(false))
      c.signatureValid = true;
    else
      c.signatureValid = stored ? signatureIsValid(*stored) : false;
  }
  // Outside the try block, so data that cannot be read as a package still gets this answer.
  c.fileMatches = hash(data) == output.sha256;
  return c;
}

}  // namespace duzadezi
