/*
 * Small Word packages are built in memory with chosen XML in their core, application and custom
 * property parts, then passed through Properties::inspect and Properties::clean. Inspecting fills
 * an Inventory with counts and evidence under the ids the caller passes in. Cleaning changes the
 * Workspace in place, so a test reads the result either from the workspace itself or from the
 * package that finish() returns. Several tests alter the root relationships first, because a
 * properties part can be found through its relationship or through its declared content type.
 */
#include "OoxmlTestSupport.h"

#include <gtest/gtest.h>

namespace properties_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The prefix x is bound to an unrelated namespace so that a test can add a title element with the
// same local name as dc:title that is not the Dublin Core one.
const std::string coreNS =
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:x=\"urn:other\"";

// The core, app and custom arguments are raw XML placed inside each part's root element. For
// custom, nullopt means there is no such part, while an empty string still makes a part with an
// empty root. The content type of docProps/custom.xml is declared in both cases.
Parts withProperties(const std::string& core, const std::string& app, const std::optional<std::string>& custom,
                     const std::string& extraRootRels = "") {
  std::string rootRels =
      officeDocumentRel() +
      rel("rCore", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
          "docProps/core.xml") +
      rel("rApp", "extended-properties", "docProps/app.xml") + extraRootRels;
  Parts parts = {
      {"[Content_Types].xml",
       types(override("word/document.xml", mainType) +
             override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml") +
             override("docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml") +
             override("docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"))},
      {"word/document.xml", document("")},
      {"docProps/core.xml", "<cp:coreProperties " + coreNS + ">" + core + "</cp:coreProperties>"},
      {"docProps/app.xml",
       "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">" + app +
           "</Properties>"}};
  if (custom) {
    rootRels += rel("rCustom", "custom-properties", "docProps/custom.xml");
    parts.push_back({"docProps/custom.xml",
                     "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
                     "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
                         *custom + "</Properties>"});
  }
  // The relationships go in last because the custom branch above may still add to rootRels.
  // Position 1 puts them straight after [Content_Types].xml.
  parts.insert(parts.begin() + 1, {"_rels/.rels", rels(rootRels)});
  return parts;
}

}  // namespace

// An empty title gives no evidence, so the count of 1 in the first package comes from the creator.
// In the second package the title alone counts 1, but its text is filed under "W-1/title" and not
// under "W-1".
TEST(Properties, CoreTitleIsKeptApart) {
  Workspace ws(packageOf(withProperties("<dc:title></dc:title><dc:creator>Ann</dc:creator>", "", std::nullopt)));
  Inventory inv;
  Properties::inspect(ws, {"W-1", "W-2", "W-3"}, inv);
  EXPECT_EQ(inv.count("W-1"), 1);
  EXPECT_EQ(inv.evidence.count("W-1/title"), 0u);

  Workspace ws2(packageOf(withProperties("<dc:title> Plan </dc:title>", "", std::nullopt)));
  Inventory inv2;
  Properties::inspect(ws2, {"W-1", "W-2", "W-3"}, inv2);
  EXPECT_EQ(inv2.count("W-1"), 1);
  EXPECT_EQ(inv2.evidence.count("W-1"), 0u);
  EXPECT_EQ(inv2.evidence["W-1/title"], std::vector<std::string>{" Plan "});  // untrimmed
}

TEST(Properties, ExcelIdsMergeIntoOneFinding) {
  Workspace ws(packageOf(
      withProperties("<dc:creator>Ann</dc:creator>", "<Company></Company><Pages>3</Pages>", std::string(""))));
  Inventory inv;
  // One id passed three times must give one finding whose parts run in the order core,
  // application, custom. Pages adds nothing to the count.
  Properties::inspect(ws, {"X-1", "X-1", "X-1"}, inv);
  ASSERT_EQ(inv.findings.size(), 1u);
  const Finding& f = inv.findings[0];
  EXPECT_EQ(f.title, "Authors, dates and other document properties");
  EXPECT_EQ(f.count, 3);  // author, the empty company, and an empty custom part counting 1
  EXPECT_EQ(f.parts, (std::vector<std::string>{"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"}));
}

// Both titles have the local name "title", so a clean that matched on that name alone would keep
// "other" as well when keepTitle is true.
TEST(Properties, CleaningKeepsOnlyTheDublinCoreTitleWhenAsked) {
  const std::string core = "<dc:title>Plan</dc:title><x:title>other</x:title><dc:creator>Ann</dc:creator>";
  for (bool keepTitle : {true, false}) {
    Workspace ws(
        packageOf(withProperties(core, "<Company>Acme</Company><Pages>3</Pages>",
                                 std::string("<property name=\"Client\"><vt:lpwstr>C-1</vt:lpwstr></property>"))));
    Properties::clean(ws, keepTitle);
    auto package = ws.finish();
    const std::string cleaned = text(package.parts.at("docProps/core.xml"));
    // Compares two booleans: "Plan" must be present exactly when keepTitle is true.
    EXPECT_EQ(cleaned.find("Plan") != std::string::npos, keepTitle);
    EXPECT_EQ(cleaned.find(">other<"), std::string::npos);
    EXPECT_EQ(cleaned.find("Ann"), std::string::npos);
    const std::string app = text(package.parts.at("docProps/app.xml"));
    EXPECT_EQ(app.find("Acme"), std::string::npos);
    EXPECT_NE(app.find("<Pages>3</Pages>"), std::string::npos);  // other application properties stay
    // Removing the custom part also has to remove its relationship and its content type entry, or
    // the package would point at a part that is gone.
    EXPECT_FALSE(package.contains("docProps/custom.xml"));
    EXPECT_EQ(text(package.parts.at("_rels/.rels")).find("custom-properties"), std::string::npos);
    EXPECT_EQ(text(package.parts.at("[Content_Types].xml")).find("custom.xml"), std::string::npos);
  }
}

TEST(Properties, EveryRelationshipOfATypeIsReportedAndCleaned) {
  auto parts = withProperties(
      "<dc:creator>Ann</dc:creator>", "", std::nullopt,
      rel("rCore2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
          "docProps/core2.xml"));
  // Point the first core relationship at a missing part.
  for (auto& [name, body] : parts)
    if (name == "_rels/.rels") {
      // This finds the target of rCore, which withProperties writes before the extra relationship;
      // "docProps/core2.xml" does not contain the searched text. Both names are 17 characters
      // long.
      auto at = body.find("docProps/core.xml");
      body.replace(at, 17, "docProps/none.xml");
    }
  // withProperties declares no content type override for this part, so the rCore2 relationship is
  // what leads to it.
  parts.push_back(
      {"docProps/core2.xml", "<cp:coreProperties " + coreNS + "><dc:creator>Bo</dc:creator></cp:coreProperties>"});
  Workspace ws(packageOf(parts));
  // The single lookup names the first relationship's part only.
  EXPECT_EQ(Properties::parts(ws).core, std::nullopt);
  // Readers show what a second properties part holds: it is reported and
  // emptied, and so is the first part, which no relationship names any more
  // but whose declared content type says what it is.
  Inventory inv;
  Properties::inspect(ws, {"W-1", "W-2", "W-3"}, inv);
  // One for Ann in core.xml and one for Bo in core2.xml. The list below puts the part reached by
  // relationship before the one known by its content type.
  EXPECT_EQ(inv.count("W-1"), 2);
  EXPECT_EQ(Properties::all(ws).core, (std::vector<std::string>{"docProps/core2.xml", "docProps/core.xml"}));
  Properties::clean(ws, false);
  for (const char* part : {"docProps/core.xml", "docProps/core2.xml"}) {
    const auto core = ws.xml(part);
    ASSERT_TRUE(core) << part;
    EXPECT_TRUE(core->rootElement()->childElements().empty()) << part;
  }
}

TEST(Properties, PartsAreFoundByEitherRelationshipTypeAndByContentType) {
  // The core properties related with the type under the document's
  // namespace, in any letters; custom properties related with no known
  // type, declared by their content type only.
  for (const std::string type :
       {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties",
        "http://schemas.openxmlformats.org/officedocument/2006/relationships/metadata/core-properties"}) {
    SCOPED_TRACE(type);
    auto parts = withProperties("<dc:creator>Ann</dc:creator>", "<Company>Acme</Company>",
                                "<property name=\"Client\"><vt:lpwstr>Bo</vt:lpwstr></property>");
    for (auto& [name, body] : parts) {
      if (name != "_rels/.rels") continue;
      const std::string package =
          "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
      // The searched type occurs once in these relationships, since no extra core relationship was
      // passed in.
      body.replace(body.find(package), package.size(), type);
      // The closing quote is part of the search but not of the replaced length (18 characters
      // found, 17 replaced), so the attribute stays closed.
      const std::string custom = "custom-properties\"";
      body.replace(body.find(custom), custom.size() - 1, "other-properties");
    }
    Workspace ws(packageOf(parts));
    // The single lookup does not recognise either spelling of the type, yet inspect and clean
    // below must still reach the part.
    EXPECT_EQ(Properties::parts(ws).core, std::nullopt);
    Inventory inv;
    Properties::inspect(ws, {"W-1", "W-2", "W-3"}, inv);
    EXPECT_EQ(inv.count("W-1"), 1);
    EXPECT_EQ(inv.count("W-2"), 1);
    EXPECT_EQ(inv.count("W-3"), 1);
    Properties::clean(ws, false);
    // The two kinds end differently: the core part stays with an empty root, while the custom part
    // leaves the package.
    EXPECT_TRUE(ws.xml("docProps/core.xml")->rootElement()->childElements().empty());
    EXPECT_FALSE(ws.package.contains("docProps/custom.xml"));
  }
}

}  // namespace properties_tests
