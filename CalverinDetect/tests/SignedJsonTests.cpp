#include <calverin/detect/Utilities/SignedJSON.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using calverin::detect::SignedJSON;

namespace {
std::optional<std::string> strip(std::string_view json, std::string_view name = "signature") {
  return SignedJSON::withoutMember(name, json);
}
}  // namespace

TEST(SignedJSON, RemovesTheMemberAndOneComma) {
  struct Case {
    const char* in;
    const char* out;
    const char* name = "signature";
  };
  const Case cases[] = {
      {R"({"a":1,"signature":"c2ln","b":2})", R"({"a":1,"b":2})"},
      {R"({"a":1,"signature":"c2ln"})", R"({"a":1})"},
      {R"({"signature":"c2ln","a":1})", R"({"a":1})"},
      {R"({"signature":"c2ln"})", R"({})"},
      // Nested members of the same name are never seen.
      {R"({"a":{"signature":"inner"},"signature":"outer"})", R"({"a":{"signature":"inner"}})"},
      {R"({"a":[{"signature":1},"signature"],"signature":{"v":[1,2]},"z":null})",
       R"({"a":[{"signature":1},"signature"],"z":null})"},
      // An escaped quote followed by a comma stays inside its string.
      {R"({"a":"x\",\"signature\":1","signature":"s","b":"q\\"})", R"({"a":"x\",\"signature\":1","b":"q\\"})"},
      // White space inside or after a non-string value is kept as written.
      {R"({"a": 1 ,"signature":true,"b":[ 1, 2 ]})", R"({"a": 1 ,"b":[ 1, 2 ]})"},
      {R"({"signature": "s" ,"b":2})", R"({"b":2})"},
      // Only the first matching member goes.
      {R"({"signature":1,"signature":2})", R"({"signature":2})"},
      // Keys are compared as written, escapes included.
      {R"({"sig\u006eature":1,"signature":2})", R"({"sig\u006eature":1})"},
      {R"({"":1,"a":2})", R"({"a":2})", ""},
  };
  for (const auto& c : cases) {
    auto out = strip(c.in, c.name);
    ASSERT_TRUE(out.has_value()) << c.in;
    EXPECT_EQ(*out, c.out) << c.in;
  }
}

TEST(SignedJSON, ByteFormAgreesWithTextForm) {
  const std::string in = R"({"a":"é","signature":"x"})";
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  auto out = SignedJSON::withoutMember("signature", std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->begin(), out->end()), R"({"a":"é"})");
}

TEST(SignedJSON, AbsentForMalformedOrMissing) {
  const char* cases[] = {
      "",
      "{",
      "}",
      "{}",
      "[]",
      R"(["signature",1])",
      R"({"signature":1} )",
      R"( {"signature":1})",
      R"({"a":1})",                 // member not present
      R"({ "signature":1})",        // space before a key
      "{\n\"signature\":1}",        // line break before a key
      R"({"a":1, "signature":2})",  // space before a later key
      R"({"signature" :1})",        // space between key and colon
      R"({"signature"1})",          // no colon
      R"({"signature})",            // key never closed
      R"({"a":"never closed})",     // string never closed
      R"({"a":{"b":1})",            // value's brace is the last byte
      R"({"signature":{"b":1})",
      R"({"a":[1,2,{"x":"}"}])",  // nested bracket closes the data
      R"({"a":1,})",              // trailing comma
      R"({"a":1,"b")",
      R"({"signature":)",
      R"({"a":1}})",
      R"({"signature":1,)",
  };
  for (const char* c : cases) EXPECT_FALSE(strip(c).has_value()) << '"' << c << '"';
  EXPECT_FALSE(strip(R"({"":1})", "signature").has_value());
  EXPECT_FALSE(strip(R"({"signature":1})", "").has_value());
  EXPECT_FALSE(strip(R"({"signature":1})", "Signature").has_value());
}

// Compact output of a JSON writer with sorted keys: removing the member must give exactly the
// bytes that writer makes of the object without it.
TEST(SignedJSON, MatchesWriterOutputWithoutTheMember) {
  std::mt19937 rng(7);
  auto randomValue = [&](auto& self, int depth) -> nlohmann::json {
    switch (rng() % (depth > 2 ? 4 : 6)) {
      case 0:
        return static_cast<int>(rng() % 1000) - 500;
      case 1:
        return std::string("t\"e,x}t\\") + std::to_string(rng() % 10);
      case 2:
        return nullptr;
      case 3:
        return (rng() % 2) == 0;
      case 4: {
        nlohmann::json a = nlohmann::json::array();
        for (unsigned i = 0, n = rng() % 4; i < n; ++i) a.push_back(self(self, depth + 1));
        return a;
      }
      default: {
        nlohmann::json o = nlohmann::json::object();
        for (unsigned i = 0, n = rng() % 4; i < n; ++i) o["k" + std::to_string(rng() % 6)] = self(self, depth + 1);
        if (rng() % 3 == 0) o["signature"] = "nested";
        return o;
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    nlohmann::json object = nlohmann::json::object();
    for (unsigned i = 0, n = rng() % 6; i < n; ++i) {
      std::string key(1, static_cast<char>('a' + rng() % 26));
      object[key] = randomValue(randomValue, 0);
    }
    const std::string unsigned_ = object.dump();
    object["signature"] = "c2lnbmF0dXJl/+==";
    const std::string signed_ = object.dump();
    auto out = strip(signed_);
    ASSERT_TRUE(out.has_value()) << signed_;
    EXPECT_EQ(*out, unsigned_) << signed_;
  }
}

// Every prefix and every single-byte change of a valid object must be handled without a fault.
TEST(SignedJSON, DamagedInputNeverFaults) {
  const std::string base = R"({"a":[1,{"b":"x\"y"}],"signature":"s\\","c":{"d":[]}})";
  for (std::size_t len = 0; len <= base.size(); ++len) (void)strip(base.substr(0, len));
  const std::string specials = "{}[]\",:\\ a";
  for (std::size_t i = 0; i < base.size(); ++i) {
    for (char c : specials) {
      std::string damaged = base;
      damaged[i] = c;
      auto out = strip(damaged);
      if (out) {
        EXPECT_LT(out->size(), damaged.size());
      }
    }
  }
}
