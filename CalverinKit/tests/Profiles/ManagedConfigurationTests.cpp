/*
 * Writes managed settings files into a temporary folder, reads them through ManagedSettings and
 * ManagedConfiguration::read, and checks both the resulting configuration and the messages
 * reported on the way. Folder creates the files with chosen permissions, and readManaged runs the
 * whole path from JSON to result. The last test needs no managed settings: it compares the public
 * key derived by OrganisationKey with the one the openssl tool derives from the same private
 * bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "calverin/kit/Profiles/ManagedConfiguration.h"
#include "calverin/kit/Profiles/Presets.h"
#include "calverin/platform/ManagedSettings.h"
#include "TempFolder.h"

using namespace calverin::kit;
using namespace calverin::platform;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// 32 bytes 0x01..0x20 as base64.
const std::string kKey = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";

// The order of the members matters: path is initialised from folder, so folder must be declared
// first.
struct Folder {
  calverin::platform::testing::TempFolder folder;
  fs::path path = folder.path();
  fs::path file(const std::string& name, const std::string& contents, mode_t mode) const {
    const fs::path p = path / name;
    // The unnamed stream closes at the end of this statement, so the contents are on file before
    // the mode is set. An existing file of the same name is overwritten, which lets one Folder
    // serve many reads.
    std::ofstream(p, std::ios::binary) << contents;
    ::chmod(p.c_str(), mode);
    return p;
  }
};

struct Read {
  ManagedConfiguration configuration;
  std::vector<std::string> messages;
};

// Reads a managed settings file written by the test, as the platform reads the real one.
Read readManaged(const Folder& folder, const json& managed) {
  // Files made here belong to the user running the test, which is why that user's id is passed to
  // both readers below.
  const fs::path file = folder.file("managed.json", managed.dump(), 0644);
  ManagedSettings settings(file, ::getuid());
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can't be used in a function that
  // returns a value.
  EXPECT_TRUE(settings.isLoaded());
  std::vector<std::string> messages;
  auto configuration = ManagedConfiguration::read(
      settings, [&](const std::string& m) { messages.push_back(m); }, ::getuid());
  return {std::move(configuration), std::move(messages)};
}

// A complete, valid profile that differs from the built-in preset only in its id.
json profile(const std::string& id) {
  json p = json::parse(Presets::foi().jsonText());
  p["id"] = id;
  return p;
}

// These texts are compared in full, so a change of wording in the reader has to be repeated here.
const std::string kProfiles = "The managed profile list could not be read, so no profiles are locked.";
const std::string kInvalid =
    "The organisation signing key is not a valid Ed25519 key, so reports will be signed with this computer's own key "
    "instead.";
const std::string kNone = "Only locked profiles are allowed, but there are none, so every profile stays available.";
std::string notBoolean(const std::string& key) {
  return "The managed setting " + key + " is not true or false, so it is not applied.";
}

TEST(ManagedConfiguration, MessagesComeInTheirOrder) {
  Folder folder;
  // Four base64 characters hold 3 bytes, while an Ed25519 private key needs 32. Mode 0600 keeps
  // permissions from being the reason for refusal.
  const std::string badKeyFile = folder.file("short.key", "AQID", 0600).string();
  struct Case {
    const char* what;
    json managed;
    std::vector<std::string> messages;
  };
  // The second entry has nothing but an id. It makes the reader drop the whole list, including the
  // valid first profile.
  const json twoProfiles = json::array({profile("a"), json{{"id", "b"}}});
  // The profile list is expected as a string containing JSON. A string that doesn't parse is
  // reported, but a real array or object is passed over without a message. So is a bad key file
  // when no organisation name is given.
  for (const Case& c : std::vector<Case>{
           {"nothing", json::object(), {}},
           {"one bad profile", {{"lockedProfiles", twoProfiles.dump()}}, {kProfiles}},
           {"empty list", {{"lockedProfiles", "[]"}}, {}},
           {"empty list, only locked", {{"lockedProfiles", "[]"}, {"onlyLockedProfiles", true}}, {kNone}},
           {"list as an array", {{"lockedProfiles", json::array({"x"})}}, {}},
           {"list as an object", {{"lockedProfiles", {{"a", 1}}}}, {}},
           {"only locked as 1", {{"onlyLockedProfiles", 1}}, {notBoolean("onlyLockedProfiles")}},
           {"key without name", {{"organisationSigningKeyFile", badKeyFile}}, {}},
           {"everything wrong",
            {{"lockedProfiles", "{"},
             {"organisationName", "Org"},
             {"organisationSigningKeyFile", badKeyFile},
             {"onlyLockedProfiles", "true"},
             {"mappingExportDisabled", 0},
             {"updateChecksDisabled", true},
             {"recentDocumentsDisabled", "yes"}},
            {kProfiles, kInvalid, notBoolean("onlyLockedProfiles"), notBoolean("mappingExportDisabled"),
             notBoolean("recentDocumentsDisabled")}},
       }) {
    const auto read = readManaged(folder, c.managed);
    // The order is the reader's own: profiles, key, then switches. It can't come from the file,
    // since nlohmann::json sorts its keys and would put mappingExportDisabled before
    // onlyLockedProfiles. In the last case updateChecksDisabled is a proper true and adds no
    // message.
    EXPECT_EQ(read.messages, c.messages) << c.what;
    EXPECT_TRUE(read.configuration.lockedProfiles().empty()) << c.what;
    // This holds even for the case that sets the switch to true, because its profile list is
    // empty.
    EXPECT_FALSE(read.configuration.onlyLockedProfiles()) << c.what;
    EXPECT_FALSE(read.configuration.organisationKey()) << c.what;
  }
  EXPECT_EQ(readManaged(folder, json::object()).configuration, ManagedConfiguration::unmanaged());
  EXPECT_TRUE(readManaged(folder, {{"updateChecksDisabled", true}}).configuration.updateChecksDisabled());
}

TEST(ManagedConfiguration, LockedProfilesAndSwitches) {
  Folder folder;
  const auto read = readManaged(folder, {{"lockedProfiles", json::array({profile("a"), profile("b")}).dump()},
                                         {"onlyLockedProfiles", true},
                                         {"mappingExportDisabled", true},
                                         {"recentDocumentsDisabled", true}});
  EXPECT_TRUE(read.messages.empty());
  const auto& c = read.configuration;
  ASSERT_EQ(c.lockedProfiles().size(), 2U);
  EXPECT_EQ(c.lockedProfiles()[1].id, "b");
  EXPECT_EQ(c.lockedProfiles()[1].outputNaming, Presets::foi().outputNaming);
  EXPECT_TRUE(c.onlyLockedProfiles());
  EXPECT_TRUE(c.mappingExportDisabled());
  EXPECT_FALSE(c.updateChecksDisabled());
  EXPECT_TRUE(c.recentDocumentsDisabled());

  // The copy keeps the id "b", and resolve must go by that id despite the changed settings.
  RedactionProfile copied = c.lockedProfiles()[1];
  copied.recordInputHash = false;
  copied.outputNaming = "{name}";
  EXPECT_EQ(c.resolve(copied), c.lockedProfiles()[1]);  // the lock's settings, not the copy's
  // A profile that isn't locked is replaced by the first locked one.
  EXPECT_EQ(c.resolve(RedactionProfile::standard()).id, "a");
  // With the third argument, onlyLockedProfiles, false, resolve leaves even a changed copy of a
  // locked profile alone.
  const ManagedConfiguration open(c.lockedProfiles(), std::nullopt, false, false, false, false);
  EXPECT_EQ(open.resolve(copied), copied);
  // The constructor itself drops the switch when the list is empty, so the rule doesn't depend on
  // read.
  EXPECT_FALSE(ManagedConfiguration({}, std::nullopt, true, false, false, false).onlyLockedProfiles());
}

TEST(ManagedConfiguration, SigningKeyComesOnlyFromAPrivateKeyFile) {
  Folder folder;
  // The trailing newline must be tolerated in a file, although OrganisationKey::make refuses it,
  // as the last test shows.
  const std::string ownerOnly = folder.file("org.key", kKey + "\n", 0600).string();
  // Reading by the group is accepted; the 0644 file below is refused for being readable by others.
  const std::string signers = folder.file("group.key", kKey, 0640).string();
  const std::string everyone = folder.file("open.key", kKey, 0644).string();
  const std::string spaced = folder.file("spaced.key", kKey.substr(0, 20) + " " + kKey.substr(20), 0600).string();
  // Has 44 characters like kKey, but no padding, so it decodes to 33 bytes. Only a check of the
  // decoded length tells them apart.
  const std::string longer = folder.file("33.key", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAh", 0600).string();
  // The target is the accepted key file, so a refusal can only be due to the link.
  fs::create_symlink(ownerOnly, folder.path / "link.key");

  auto withFile = [&](const std::string& path) {
    return readManaged(folder, {{"organisationName", "Org"}, {"organisationSigningKeyFile", path}});
  };
  for (const auto& path : {ownerOnly, signers}) {
    const auto read = withFile(path);
    EXPECT_TRUE(read.messages.empty());
    ASSERT_TRUE(read.configuration.organisationKey());
    EXPECT_EQ(read.configuration.organisationKey()->name(), "Org");
    EXPECT_EQ(read.configuration.organisationKey(), OrganisationKey::make("Org", kKey));
  }
  // at(0) throws if no message came, which fails the test instead of reading past the end.
  EXPECT_NE(withFile(everyone).messages.at(0).find("is not owned by root or can be read by others"), std::string::npos);
  EXPECT_EQ(withFile(spaced).messages, std::vector<std::string>{kInvalid});
  EXPECT_EQ(withFile(longer).messages, std::vector<std::string>{kInvalid});
  EXPECT_EQ(withFile("relative.key").messages.size(), 1U);
  EXPECT_EQ(withFile((folder.path / "link.key").string()).messages.size(), 1U);
  for (const auto& path : {everyone, spaced, longer}) EXPECT_FALSE(withFile(path).configuration.organisationKey());

  // A key written into the managed file itself is readable by every user: never used.
  const auto inline_ = readManaged(folder, {{"organisationName", "Org"}, {"organisationSigningKey", kKey}});
  EXPECT_FALSE(inline_.configuration.organisationKey());
  ASSERT_EQ(inline_.messages.size(), 1U);
  EXPECT_NE(inline_.messages[0].find("every user can read"), std::string::npos);
  // The message must explain the problem without repeating the key.
  EXPECT_EQ(inline_.messages[0].find(kKey), std::string::npos);

  // An empty name still counts as a name and the key is loaded, unlike a missing name, which
  // leaves the key unused.
  const auto empty = readManaged(folder, {{"organisationName", ""}, {"organisationSigningKeyFile", ownerOnly}});
  ASSERT_TRUE(empty.configuration.organisationKey());
  EXPECT_EQ(empty.configuration.organisationKey()->name(), "");
  const auto numericName = readManaged(folder, {{"organisationName", 42}, {"organisationSigningKeyFile", ownerOnly}});
  EXPECT_EQ(numericName.configuration.organisationKey()->name(), "42");
}

TEST(OrganisationKey, PublicKeyMatchesOpenSSL) {
  EXPECT_FALSE(OrganisationKey::make("x", "AQID"));
  EXPECT_FALSE(OrganisationKey::make("x", kKey + "\n"));
  const auto key = OrganisationKey::make("x", kKey);
  ASSERT_TRUE(key);
  // Equality covers the name as well as the key bytes.
  EXPECT_NE(OrganisationKey::make("y", kKey), key);

  Folder folder;
  // PKCS#8 wrapping of the raw key, handed to the openssl tool as a file, never on its command line.
  std::string der("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16);
  // Appends the same 32 bytes that kKey encodes. The prefix above is given its length, 16, because
  // it contains a zero byte at which a plain C string would end.
  for (int i = 1; i <= 32; ++i) der.push_back(static_cast<char>(i));
  const fs::path keyFile = folder.file("key.der", der, 0600);
  // The DER form of an Ed25519 public key ends with the 32 raw key bytes, so tail cuts off the
  // wrapping.
  const std::string command =
      "openssl pkey -inform DER -in " + keyFile.string() + " -pubout -outform DER | tail -c 32 | base64";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  // The base64 tool ends its output with a newline, which publicKeyBase64 doesn't have.
  EXPECT_EQ(key->publicKeyBase64() + "\n", out);
}

}  // namespace
