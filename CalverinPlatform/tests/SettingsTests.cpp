/*
 * Checks that settings from an INI file, a managed JSON file and memory come back through the same
 * typed reads (boolean, integer, number, string, list). A read gives no value when the key is
 * absent or its value does not fit the type. INI cases parse text in memory or load a file, while
 * the managed cases write a real file and vary its mode, owner, folder and content, because those
 * decide whether it is loaded. Nested groups are addressed as "Group/key" in both formats, which
 * is what lets one layer override another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "calverin/platform/IniSettings.h"
#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Settings.h"
#include "TempFolder.h"

using namespace calverin::platform;
using calverin::platform::testing::ScopedEnv;
using calverin::platform::testing::TempFolder;

namespace {

// In the form QSettings writes (groups, escaped keys, quoted and escaped values, lists, @-forms),
// plus the hand edits it also reads (comments, continuation lines).
constexpr std::string_view kIni =
    "\xEF\xBB\xBF[General]\n"
    "autoSave=true\n"
    "count=42\n"
    "name=Jane Doe\n"
    "greeting=\"Hello, world\"\n"
    "padded=\" two spaces \"\n"
    "list=alpha, beta, \"gamma, delta\"\n"
    "single=only, \n"
    "empty=\n"
    "emptyList=@Invalid()\n"
    "literalAt=@@home\n"
    "wrapped=@String(@text)\n"
    "bytes=@ByteArray(AB\\0\\x7f)\n"
    "geometry=@Rect(0 0 10 10)\n"
    "unicode=Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC\n"
    "escapes=tab\\there\\nnext \\\"q\\\" back\\\\slash\n"
    "%U00DCber=umlaut key\n"
    "%20spaced%20=key with spaces\n"
    "sub\\key=nested\n"
    "comment=value ; trailing comment\n"
    "continued=first \\\n"
    "  second\n"
    "multi=\"line one\n"
    "line two\"\n"
    "; a comment line\n"
    "no equals sign here\n"
    "\n"
    "[Review]\n"
    "showHints=false\n"
    "threshold=0.75\n"
    "bad=yes\n"
    "[%General]\n"
    "x=1\n"
    "[My%20Group]\n"
    "k=v\n";

}  // namespace

TEST(IniSettingsTest, ReadsTheQSettingsForm) {
  const IniSettings s = IniSettings::parse(kIni);
  EXPECT_EQ(s.boolean("autoSave"), true);
  EXPECT_EQ(s.integer("count"), 42);
  EXPECT_EQ(s.string("name"), "Jane Doe");
  EXPECT_EQ(s.string("greeting"), "Hello, world");
  EXPECT_EQ(s.string("padded"), " two spaces ");
  EXPECT_EQ(s.stringList("list"), (std::vector<std::string>{"alpha", "beta", "gamma, delta"}));
  // The comma ends the first item, so what follows it counts as a second, empty one.
  EXPECT_EQ(s.stringList("single"), (std::vector<std::string>{"only", ""}));
  // A key with nothing after the equals sign is present and holds an empty string, unlike
  // @Invalid() below, which has no value at all.
  EXPECT_EQ(s.string("empty"), "");
  EXPECT_FALSE(s.value("emptyList").has_value());
  EXPECT_EQ(s.string("literalAt"), "@home");
  EXPECT_EQ(s.string("wrapped"), "@text");
  // The length 4 is given because the third byte is NUL; built from a plain C string, the expected
  // value would stop after "AB".
  EXPECT_EQ(s.string("bytes"), std::string("AB\0\x7f", 4));
  EXPECT_FALSE(s.value("geometry").has_value());
  EXPECT_EQ(s.string("unicode"), "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(s.string("escapes"), "tab\there\nnext \"q\" back\\slash");
  // %U00DC is Ü, stored as UTF-8 C3 9C. The literal is split because "b" and "e" are hex digits
  // and would otherwise be taken into the \x9C escape.
  EXPECT_EQ(s.string("\xC3\x9C"
                     "ber"),
            "umlaut key");
  EXPECT_EQ(s.string(" spaced "), "key with spaces");
  EXPECT_EQ(s.string("sub/key"), "nested");
  EXPECT_EQ(s.string("comment"), "value");
  EXPECT_EQ(s.string("continued"), "first   second");  // continuation keeps the next line's indent
  EXPECT_EQ(s.string("multi"), "line one\nline two");
  EXPECT_EQ(s.boolean("Review/showHints"), false);
  EXPECT_EQ(s.number("Review/threshold"), 0.75);
  EXPECT_FALSE(s.boolean("Review/bad").has_value());  // not a clean boolean: caller's default applies
  EXPECT_FALSE(s.integer("name").has_value());
  // Keys under [General] carry no prefix, so a group really named General is written [%General]
  // and its keys do get one.
  EXPECT_EQ(s.string("General/x"), "1");
  EXPECT_EQ(s.string("My Group/k"), "v");
  EXPECT_FALSE(s.value("no equals sign here").has_value());
  EXPECT_FALSE(s.value("missing").has_value());
}

// The loop expects no particular result: it passes when parsing each text returns normally. The
// last text needs its explicit length, since it starts with NUL and would otherwise be an empty
// view.
TEST(IniSettingsTest, SurvivesHostileInput) {
  for (std::string_view text : {std::string_view("["), std::string_view("=\n=\n"), std::string_view("a=\"unterminated"),
                                std::string_view("a=\\"), std::string_view("a=\\x"), std::string_view("%=%U12"),
                                std::string_view("k=\xFF\xFE"), std::string_view("\0\0=\0", 4)}) {
    const IniSettings s = IniSettings::parse(text);
    (void)s.values().size();
  }
  EXPECT_EQ(IniSettings::parse("k=\xFF").string("k"), "\xEF\xBF\xBD");  // ill-formed UTF-8 replaced
  EXPECT_TRUE(IniSettings::load("/nonexistent/Calverin.conf").values().empty());
}

TEST(IniSettingsTest, LoadsTheUserFileFromXdgConfig) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp / "Calverin");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // loadDefault() reads it.
  std::ofstream(tmp / "Calverin" / "Calverin.conf") << "[General]\nlanguage=de\n";
  ScopedEnv config("XDG_CONFIG_HOME", tmp.path().c_str());
  const auto settings = Settings::loadDefault();
  EXPECT_EQ(settings->string("language"), "de");
  EXPECT_FALSE(settings->isManaged("language"));
}

// Gives each test its own folder and file path, with permissions under which a managed file is
// accepted. Tests then change one condition at a time.
class ManagedSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = tmp_ / "calverin";
    std::filesystem::create_directory(folder_);
    ::chmod(folder_.c_str(), 0755);
    file_ = folder_ / "managed.json";
  }
  // Replaces the file, so no earlier content or mode carries over. The mode is set by chmod after
  // the stream has closed, because the umask could narrow the mode given at creation and 0666
  // would not really be 0666.
  void write(const std::string& text, mode_t mode = 0644) {
    std::filesystem::remove(file_);
    std::ofstream(file_) << text;
    ::chmod(file_.c_str(), mode);
  }
  TempFolder tmp_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

TEST_F(ManagedSettingsTest, ReadsTrustedFile) {
  write(R"({"telemetry": false, "Review": {"minimumTier": "strict", "limit": 5, "ratio": 0.5,
            "languages": ["de", "en"], "ignored": [1, 2], "nothing": null}})");
  // The second argument is the user id that must own the file. The test creates the file itself,
  // so it passes its own effective id.
  const ManagedSettings managed(file_, ::geteuid());
  ASSERT_TRUE(managed.isLoaded());
  EXPECT_EQ(managed.boolean("telemetry"), false);
  EXPECT_EQ(managed.string("Review/minimumTier"), "strict");
  EXPECT_EQ(managed.integer("Review/limit"), 5);
  EXPECT_EQ(managed.number("Review/ratio"), 0.5);
  EXPECT_EQ(managed.stringList("Review/languages"), (std::vector<std::string>{"de", "en"}));
  // A list of numbers and a null give no value for their own key, while the rest of the file still
  // loads.
  EXPECT_FALSE(managed.value("Review/ignored").has_value());
  EXPECT_FALSE(managed.value("Review/nothing").has_value());
  EXPECT_TRUE(managed.isManaged("telemetry"));
  EXPECT_FALSE(managed.isManaged("other"));

  // Managed values win over the user's, and are reported as managed.
  auto user = std::make_shared<InMemorySettings>();
  // The two layers hold opposite values for this key, so the result shows which one was used;
  // "theme" exists in the user's layer alone.
  user->set("telemetry", true);
  user->set("theme", std::string("dark"));
  const LayeredSettings layered({std::make_shared<ManagedSettings>(file_, ::geteuid()), user});
  EXPECT_EQ(layered.boolean("telemetry"), false);
  EXPECT_TRUE(layered.isManaged("telemetry"));
  EXPECT_EQ(layered.string("theme"), "dark");
  EXPECT_FALSE(layered.isManaged("theme"));
}

TEST_F(ManagedSettingsTest, IgnoresFilesOthersCouldHaveWritten) {
  const std::string json = R"({"telemetry": false})";
  write(json, 0666);
  EXPECT_FALSE(ManagedSettings(file_, ::geteuid()).isLoaded());

  // The same JSON loads once group and others cannot write to it, so the refusal above came from
  // the mode.
  write(json, 0644);
  EXPECT_TRUE(ManagedSettings(file_, ::geteuid()).isLoaded());
  EXPECT_FALSE(ManagedSettings(file_, ::geteuid() + 1).isLoaded());  // wrong owner

  ::chmod(folder_.c_str(), 0777);  // anyone could swap the file
  EXPECT_FALSE(ManagedSettings(file_, ::geteuid()).isLoaded());
  ::chmod(folder_.c_str(), 0755);

  std::filesystem::remove(file_);
  // With the folder back at 0755, what is left to refuse is that the path names a directory and
  // not a file.
  std::filesystem::create_directory(file_);
  EXPECT_FALSE(ManagedSettings(file_, ::geteuid()).isLoaded());
}

TEST_F(ManagedSettingsTest, IgnoresMalformedContent) {
  // "[1, 2]" is valid JSON but has no keys at the top level. The thousand nested brackets check
  // that deep nesting ends in a refusal and not in an exhausted stack.
  for (const std::string& text : {std::string("not json"), std::string("[1, 2]"), std::string("{\"a\": "),
                                  std::string(1000, '[') + std::string(1000, ']'), std::string()}) {
    write(text);
    const ManagedSettings managed(file_, ::geteuid());
    EXPECT_FALSE(managed.isLoaded()) << text.substr(0, 20);
  }
  // Well-formed JSON, 8 bytes longer than the limit: 6 before the run of x and 2 after it. Its
  // size is therefore the reason it is refused.
  write("{\"a\":\"" + std::string(ManagedSettings::kMaxFileSize, 'x') + "\"}");
  EXPECT_FALSE(ManagedSettings(file_, ::geteuid()).isLoaded());
  EXPECT_FALSE(ManagedSettings(tmp_ / "absent.json", ::geteuid()).isLoaded());
}

TEST(SettingsTest, TypedReadsConvertCleanlyOrNotAtAll) {
  InMemorySettings s({{"b1", std::string("TRUE")},
                      {"b2", std::string("0")},
                      {"b3", std::int64_t{2}},
                      {"i1", std::string(" 17 ")},
                      {"i2", std::string("17x")},
                      {"i3", 3.0},
                      {"i4", 3.5},
                      {"d1", std::string("1e3")},
                      {"d2", std::string("nan")},
                      {"l1", std::string("solo")},
                      {"n1", std::int64_t{7}}});
  EXPECT_EQ(s.boolean("b1"), true);
  EXPECT_EQ(s.boolean("b2"), false);
  EXPECT_FALSE(s.boolean("b3").has_value());
  EXPECT_EQ(s.integer("i1"), 17);
  EXPECT_FALSE(s.integer("i2").has_value());
  EXPECT_EQ(s.integer("i3"), 3);
  EXPECT_FALSE(s.integer("i4").has_value());
  EXPECT_EQ(s.number("d1"), 1000.0);
  EXPECT_FALSE(s.number("d2").has_value());
  EXPECT_EQ(s.stringList("l1"), (std::vector<std::string>{"solo"}));
  EXPECT_EQ(s.string("n1"), "7");
  EXPECT_FALSE(s.isManaged("b1"));
  EXPECT_TRUE(InMemorySettings({{"k", true}}, true).isManaged("k"));
}
