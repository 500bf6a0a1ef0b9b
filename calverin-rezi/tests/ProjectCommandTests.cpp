// The pseudonymise, restore and project commands of the built program, over
// a projects folder of their own and the desktop keyring that the test
// command starts (dbus-run-session with a throwaway keyring).

#include "RunSupport.h"

#include <calverin/platform/Uuid.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace project_command_tests {

using namespace rezitest;

namespace {

const std::string prefix = "calverin-rezi: ";
const std::string note =
    "Pseudonymised, not anonymous. Surrounding details can still identify people, and under "
    "GDPR pseudonymised data is still personal data.";

// Projects go to a folder of the test's own; the keyring items carry unique
// project names so that runs never meet each other's keys.
class ProjectFolder {
public:
  ProjectFolder() {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) saved_ = old;
    ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
  }
  ~ProjectFolder() {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  TempFolder folder;

private:
  std::optional<std::string> saved_;
};

bool keyringReachable() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

std::string uniqueProject(const std::string& stem) {
  return stem + " " + calverin::platform::Uuid::random().toString().substr(0, 8);
}

// A JSON string is also a Python string literal.
std::string nlohmannQuote(const std::string& text) { return nlohmann::json(text).dump(); }

// A Word document written by python-docx with the given paragraphs; a
// bookmark name may be added to the body.
fs::path wordFile(const fs::path& path, const std::vector<std::string>& paragraphs, const std::string& bookmark = "") {
  fs::create_directories(path.parent_path());
  std::string script = "import docx, sys, zipfile, shutil\nd = docx.Document()\n";
  for (const auto& p : paragraphs) script += "d.add_paragraph(" + nlohmannQuote(p) + ")\n";
  script += "d.save(sys.argv[1])\n";
  if (!bookmark.empty()) {
    script +=
        "src = zipfile.ZipFile(sys.argv[1])\nitems = [(i, src.read(i.filename)) for i in src.infolist()]\n"
        "src.close()\nout = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for i, data in items:\n"
        "    if i.filename == 'word/document.xml':\n"
        "        data = data.replace(b'<w:body>', b'<w:body><w:p><w:bookmarkStart w:id=\"7\" w:name=\"" +
        bookmark +
        "\"/><w:bookmarkEnd w:id=\"7\"/></w:p>', 1)\n"
        "    out.writestr(i, data)\nout.close()\n";
  }
  const fs::path scriptFile = path.parent_path() / (path.filename().string() + ".py");
  spit(scriptFile, script);
  const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' '" + path.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << script;
  fs::remove(scriptFile);
  return path;
}

std::string docxText(const fs::path& file) {
  const fs::path out = file.string() + ".txt";
  const std::string command =
      "/usr/bin/python3 -c 'import docx,sys; print(\"\\n\".join(p.text for p in "
      "docx.Document(sys.argv[1]).paragraphs))' '" +
      file.string() + "' > '" + out.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string text = slurp(out);
  fs::remove(out);
  return text;
}

}  // namespace

TEST(Pseudonymise, DocumentsAndTextOfAProjectMadeFromTerms) {
  if (!keyringReachable()) GTEST_SKIP() << "no D-Bus session bus, so no keyring";
  ProjectFolder projects;
  const fs::path base = projects.folder.path();
  const std::string project = uniqueProject("Case");
  spit(base / "terms.txt", "PERSON: Jane Doe | J. Doe\n\nORG: Acme Ltd\n");
  const fs::path letter =
      wordFile(base / "in" / "Jane Doe letter.docx", {"Dear Jane Doe,", "Acme Ltd thanks J. Doe for the visit."});
  const fs::path memo = wordFile(base / "other" / "memo.docx", {"Nothing about anyone."});

  // A new project without terms has nothing to replace.
  auto result = run({"pseudonymise", letter.string(), "--project", project}, base);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, prefix + "project " + project + " has no terms yet: add some with --terms <file>\n");
  spit(base / "blank.txt", "\n  \n\n");
  result = run({"pseudonymise", letter.string(), "--project", project, "--terms", "blank.txt"}, base);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("has no terms yet"), std::string::npos) << result.err;

  // Text mode: two texts, each with a line break, the note on standard error, nothing written.
  result = run({"pseudonymize", letter.string(), memo.string(), "--project", project, "--terms", "terms.txt", "--text"},
               base);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Dear (PERSON-1),\n(ORG-1) thanks (PERSON-1) for the visit.\nNothing about anyone.\n");
  EXPECT_EQ(result.err, prefix + note + "\n");
  EXPECT_FALSE(fs::exists(base / "in" / "Calverin Exports"));

  // Document mode: both go to the folder beside the first input, named
  // without the value, verified, with the note on standard output.
  result = run({"pseudonymise", letter.string(), memo.string(), "--project", project}, base);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const fs::path exports = base / "in" / "Calverin Exports";
  const fs::path written = exports / "(PERSON-1) letter.docx";
  EXPECT_NE(result.out.find("Jane Doe letter.docx → " + written.string() + "  [verified]\n  3 replacement(s)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("memo.docx → " + (exports / "memo.docx").string() + "  [verified]\n  0 replacement(s)\n"),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(result.out.size() > note.size() && result.out.substr(result.out.size() - note.size() - 1) == note + "\n");
  EXPECT_EQ(docxText(written), "Dear (PERSON-1),\n(ORG-1) thanks (PERSON-1) for the visit.\n");

  // The project is listed by type, ORG before PERSON.
  result = run({"project", "list"}, base);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, project + "  — ORG 1, PERSON 1\n");

  // A value the rewriter cannot reach (a bookmark's name) fails verification:
  // status 2, nothing written, all summaries and the note still printed.
  const fs::path marked = wordFile(base / "in" / "marked.docx", {"No names here."}, "Jane Doe");
  result = run({"pseudonymise", marked.string(), memo.string(), "--project", project, "--out", "second"}, base);
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.out.find("marked.docx → (nothing written)  [FAILED verification — not delivered]\n  V-7 failed"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("memo.docx → "), std::string::npos);
  EXPECT_NE(result.out.find(note), std::string::npos);
  EXPECT_FALSE(fs::exists(base / "second" / "marked.docx"));

  // Text that would still show a value is never printed.
  const fs::path split = wordFile(base / "in" / "split.docx", {"Signed by Jane", "Doe"});
  result = run({"pseudonymise", split.string(), "--project", project, "--text"}, base);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, prefix + "A value from the project is still in this file's text, so nothing was copied.\n");

  // Forgetting deletes the key and the file, once.
  result = run({"project", "forget", project}, base);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string head = "forgot " + project + ": key deleted true, file deleted true, ";
  const std::string tail =
      "\nCopies of the encrypted file in backups can no longer be read, but this cannot "
      "remove the backups themselves.\n";
  ASSERT_EQ(result.out.size(), head.size() + 20 + tail.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, head.size()), head);
  EXPECT_EQ(result.out.substr(head.size() + 20), tail);
  const std::string at = result.out.substr(head.size(), 20);  // e.g. 2026-12-13T10:00:00Z
  EXPECT_TRUE(at[4] == '-' && at[10] == 'T' && at[13] == ':' && at[19] == 'Z') << at;
  result = run({"project", "forget", project}, base);
  EXPECT_EQ(result.status, 1);
  result = run({"project", "list"}, base);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST(Restore, PlaceholdersBackToValues) {
  if (!keyringReachable()) GTEST_SKIP() << "no D-Bus session bus, so no keyring";
  ProjectFolder projects;
  const fs::path base = projects.folder.path();
  const std::string project = uniqueProject("Restore");
  spit(base / "terms.txt", "PERSON: Jane Doe | J. Doe\nORG: Acme Ltd\n");
  const fs::path letter = wordFile(base / "in" / "letter.docx", {"Jane Doe"});
  ASSERT_EQ(run({"pseudonymise", letter.string(), "--project", project, "--terms", "terms.txt", "--text"}, base).status,
            0);

  struct Case {
    std::string input;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"(PERSON-1) wrote to (ORG-1).", "Jane Doe wrote to Acme Ltd.\n",
       "restored 2 placeholder(s) exactly, 0 in a changed form\n"},
      {"(PERSON-1)\n", "Jane Doe\n", "restored 1 placeholder(s) exactly, 0 in a changed form\n"},
      {"no placeholders at all", "no placeholders at all\n",
       "restored 0 placeholder(s) exactly, 0 in a changed form\n"},
      {"(PERSON-7) and Jane Doe", "(PERSON-7) and Jane Doe\n",
       "restored 0 placeholder(s) exactly, 0 in a changed form\n" + prefix +
           "not in the project, left as they were: (PERSON-7)\n" + prefix +
           "1 real value(s) were already in the text before restoring\n"},
  };
  for (const Case& c : cases) {
    spit(base / "text.txt", c.input);
    spit(base / "ignored.txt", "(ORG-1)");
    const auto result = run({"restore", "text.txt", "ignored.txt", "--project", project}, base);
    EXPECT_EQ(result.status, 0) << c.input << result.err;
    EXPECT_EQ(result.out, c.out) << c.input;
    EXPECT_EQ(result.err, prefix + c.err) << c.input;
  }
  // Standard input (empty here) when no file is named.
  auto result = run({"restore", "--project", project}, base);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "\n");

  // A file that is not UTF-8, and a project that does not exist, end with status 1.
  spit(base / "latin1.txt", std::string("caf\xE9", 4));
  EXPECT_EQ(run({"restore", "latin1.txt", "--project", project}, base).status, 1);
  result = run({"restore", "text.txt", "--project", project + " missing"}, base);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(run({"project", "forget", project}, base).status, 0);
}

TEST(Projects, WithoutAKeyringTheCommandsSaySoAndWriteNothing) {
  ProjectFolder projects;
  const fs::path base = projects.folder.path();
  spit(base / "terms.txt", "PERSON: Jane Doe\n");
  const fs::path letter = wordFile(base / "in" / "letter.docx", {"Jane Doe"});
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved = bus ? std::optional<std::string>(bus) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (base / "no-bus").string()).c_str(), 1);
  const auto pseudonymised = run({"pseudonymise", letter.string(), "--project", "p", "--terms", "terms.txt"}, base);
  const auto restored = run({"restore", "--project", "p"}, base);
  if (saved)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(pseudonymised.status, 1);
  EXPECT_EQ(pseudonymised.out, "");
  EXPECT_NE(pseudonymised.err.find("keyring"), std::string::npos) << pseudonymised.err;
  // No project was made, so there is nothing to restore from.
  EXPECT_EQ(restored.status, 1);
  EXPECT_EQ(restored.out, "");
  EXPECT_FALSE(fs::exists(base / "in" / "Calverin Exports"));
}

}  // namespace project_command_tests
