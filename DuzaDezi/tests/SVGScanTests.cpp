// SVG pictures: guarded parsing, the scan and its cleaning, reference
// classification and the CSS scanner; cleaned pictures rendered by rsvg-convert.

#include <gtest/gtest.h>

#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/XML/SafeXML.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "CalverinTestCorpora.h"

namespace svg_scan_tests {

using namespace duzadezi;

namespace {

SVG::Bytes b(const std::string& s) { return SVG::Bytes(s.begin(), s.end()); }
std::string s(const SVG::Bytes& v) { return std::string(v.begin(), v.end()); }

// Runs text through the guarded parser under a fixed part name; nullopt means that the picture was
// refused, be it for its declaration, its markup or its root element.
std::optional<XMLDocument> parsed(const std::string& text) { return SVG::parse(b(text), "Pictures/p.svg"); }

// Start tag shared by the samples below. It is left open, so callers add the content and </svg>;
// the hostile sample also cuts off the final > to put more attributes on the root.
const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

}  // namespace

TEST(SVGRecognition, NamesAndXMLParts) {
  // The extension is compared without regard to case but the folder name is not, so pictures/
  // fails. The second argument names parts that count as XML pictures whatever their extension, as
  // the .bin shows.
  EXPECT_TRUE(SVG::isXMLPicture("Pictures/a.SVG", {}));
  EXPECT_TRUE(SVG::isXMLPicture("Pictures/a.svgz", {}));
  EXPECT_FALSE(SVG::isXMLPicture("pictures/a.svg", {}));
  EXPECT_TRUE(SVG::isXMLPicture("Pictures/a.bin", {"Pictures/a.bin"}));
  EXPECT_FALSE(SVG::isXMLPicture("Pictures/a.png", {}));
  // Unread is said of a part that counts as a picture but cannot be parsed. content.xml is no
  // picture, so its missing data does not make it unread.
  EXPECT_TRUE(SVG::isUnread("Pictures/a.svgz", b("\x1f\x8b"), {}));
  EXPECT_FALSE(SVG::isUnread("content.xml", std::nullopt, {}));
}

TEST(SVGParse, DeclarationsAndRoots) {
  struct Case {
    std::string text;
    bool parses;
  };
  // An svg root without a namespace passes, while one in a foreign namespace fails. A second
  // DOCTYPE after the first is not removed by the expansion, so the XML reader still meets it and
  // refuses.
  const std::vector<Case> cases{
      {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">" + open +
           "</svg>",
       true},
      {"<!DOCTYPE svg [<!ENTITY who \"Alice\">]>" + open + "<text>&who;</text></svg>", true},
      {"<!doctype svg>" + open + "</svg>", false},
      {"<!DOCTYPE svg [<!ENTITY a SYSTEM \"file:///etc/passwd\">]>" + open + "&a;</svg>", false},
      {"<!DOCTYPE svg [<!ENTITY % p \"x\">]>" + open + "</svg>", false},
      {"<!DOCTYPE svg [<!ENTITY a \"&b;\">]>" + open + "</svg>", false},
      {"<!DOCTYPE svg>" + open + "<!DOCTYPE again></svg>", false},
      {"<svg/>", true},
      {"<svg xmlns=\"urn:other\"/>", false},
      {"<html/>", false},
      {"not xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text).has_value(), c.parses) << c.text;
  auto doc = parsed("<!DOCTYPE svg [<!ENTITY who \"Alice\">]>" + open + "<text>&who;</text></svg>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->rootElement()->allText(), "Alice");
  EXPECT_EQ(s(SafeXML::serialise(*doc)).find("DOCTYPE"), std::string::npos);
}

TEST(SVGParse, EntityExpansionIsBounded) {
  // A billion-laughs shape cannot be written (values hold no references); many references to a big value hit the growth
  // cap.
  std::string value(1000, 'x');
  std::string refs;
  // Each &v; turns 3 bytes into 1000, a gain of 997. Seventy uses add 69790 bytes, less 1031 for
  // the dropped declaration, which passes the cap of 65536; sixty add 59820 and stay under it.
  for (int i = 0; i < 70; ++i) refs += "&v;";
  EXPECT_FALSE(parsed("<!DOCTYPE svg [<!ENTITY v \"" + value + "\">]>" + open + "<text>" + refs + "</text></svg>"));
  refs.clear();
  for (int i = 0; i < 60; ++i) refs += "&v;";
  EXPECT_TRUE(parsed("<!DOCTYPE svg [<!ENTITY v \"" + value + "\">]>" + open + "<text>" + refs + "</text></svg>"));
}

TEST(SVGLinks, Classification) {
  using K = SVG::Link::Kind;
  struct Case {
    const char* value;
    K kind;
  };
  // Fragments, empty values, web and mail addresses are allowed, and an upper-case scheme makes no
  // difference. Relative paths, file: and javascript: values count as external, and the data:
  // values here as unreadable, even the one labelled as a base64 PNG.
  for (const auto& c : std::vector<Case>{{"#frag", K::allowed},
                                         {"", K::allowed},
                                         {"HTTPS://example.org/a.png", K::allowed},
                                         {"mailto:a@b.c", K::allowed},
                                         {"photo.png", K::external},
                                         {"../x/y.png", K::external},
                                         {"file:///home/a/b.png", K::external},
                                         {"javascript:alert(1)", K::external},
                                         {"data:text/plain;base64,aGVsbG8=", K::unreadable},
                                         {"data:image/png,abc", K::unreadable},
                                         {"data:image/png;base64,aGVsbG8=", K::unreadable}})
    EXPECT_EQ(SVG::link(c.value).kind, c.kind) << c.value;
}

TEST(SVGScan, HostileContentReportedAndRemoved) {
  const std::string text =
      "<?xml version=\"1.0\"?><!-- editor comment -->" + open.substr(0, open.size() - 1) +
      " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" inkscape:version=\"Inkscape 1.2 build\""
      " onload=\"steal()\">"
      "<title>Budget of Alice</title><metadata><rdf>Alice Smith</rdf></metadata>"
      "<script>alert('hello')</script>"
      "<image xlink:href=\"file:///home/alice/photo.jpg\" width=\"5\"/>"
      "<a xlink:href=\"https://example.org\"><rect width=\"1\" height=\"1\" fill=\"url(#g)\"/></a>"
      "<use href=\"#r\"/>"
      "<inkscape:namedview pagecolor=\"white\">Layer of Alice</inkscape:namedview>"
      "<style>@import url(\"http://tracker.example/x.css\"); @import 'local.css' screen; "
      "/* made by Alice */ rect { fill: url( 'pattern.svg#p' ) ; stroke: URL(#s) }</style>"
      "<rect style=\"fill:url(evil.svg#x)\" width=\"2\"/></svg>";
  auto doc = parsed(text);
  ASSERT_TRUE(doc);
  // With false the scan just reports. The https link, the fragments and the http import are
  // allowed and so absent from links; the others come in document order, whether they stood in an
  // attribute, a style element or a style attribute.
  SVG::Findings f = SVG::scan(*doc, false);
  EXPECT_EQ(f.scripts, 1);
  EXPECT_EQ(f.scriptTexts, std::vector<std::string>{"alert('hello')"});
  // inkscape:version, onload, title, metadata, namedview, CSS comment
  EXPECT_EQ(f.metadata, 6);
  EXPECT_EQ(f.links,
            (std::vector<std::string>{"file:///home/alice/photo.jpg", "local.css", "pattern.svg#p", "evil.svg#x"}));
  EXPECT_FALSE(f.unread);
  const std::string before = s(SafeXML::serialise(*doc));

  // With true the scan also cleans the document. Its findings must equal those of the first scan,
  // which shows that the report does not depend on the mode and that the first scan took none of
  // them away.
  SVG::Findings applied = SVG::scan(*doc, true);
  EXPECT_EQ(applied, f);
  const std::string out = s(SafeXML::serialise(*doc));
  for (const char* gone : {"Alice", "alert", "onload", "inkscape:version", "photo.jpg", "local.css", "pattern.svg",
                           "evil.svg", "namedview"})
    EXPECT_EQ(out.find(gone), std::string::npos) << gone << "\n" << out;
  for (const char* kept : {"https://example.org", "url(#g)", "url(#s)",
                           "@import url(\"http://tracker.example/x.css\");", "href=\"#r\"", "editor comment"})
    EXPECT_NE(out.find(kept), std::string::npos) << kept << "\n" << out;
  EXPECT_NE(before, out);
  // A second scan finds nothing left.
  SVG::Findings again = SVG::scan(*parsed(out), false);
  EXPECT_EQ(again.metadata + again.scripts + static_cast<std::int64_t>(again.links.size()), 0);
}

TEST(SVGScan, CSSThatCannotBeReadIsLeftAndMarked) {
  // In these cases the whole sheet stays as it was, including a url() that could be read by
  // itself: x.png is neither reported nor removed. The style attribute is handled on its own, so
  // y.png is still found.
  for (const std::string css : {"a{background:image-set(url(x.png) 1x)}", "a{b:url(x\\.png)}", "@import 'x.css'",
                                "@import 'x.css' { }", "a{b:\"open}", "/* never closed"}) {
    auto doc = parsed(open + "<style>" + css + "</style><rect style=\"fill:url(y.png)\"/></svg>");
    ASSERT_TRUE(doc) << css;
    SVG::Findings f = SVG::scan(*doc, true);
    EXPECT_TRUE(f.unread) << css;
    // Only the attribute's link is counted; the style sheet's are not.
    EXPECT_EQ(f.links, std::vector<std::string>{"y.png"}) << css;
    EXPECT_NE(s(SafeXML::serialise(*doc)).find(css.substr(0, 6)), std::string::npos) << css;
  }
}

TEST(SVGScan, SamplesAreCappedAt4096Characters) {
  std::string exact(4096, 'a'), over(4097, 'a');
  // All three descriptions count as metadata, yet the two long ones leave a single sample of 4096
  // characters between them, and 1234 leaves none.
  auto doc = parsed(open + "<desc>" + exact + "</desc><desc>" + over + "</desc><desc>1234</desc></svg>");
  ASSERT_TRUE(doc);
  SVG::Findings f = SVG::scan(*doc, false);
  EXPECT_EQ(f.metadata, 3);
  ASSERT_EQ(f.texts.size(), 1u);
  EXPECT_EQ(f.texts[0].size(), 4096u);
}

TEST(SVGCorpus, RealPicturesCleanAndRender) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const std::filesystem::path dir = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  const bool rsvg = std::system("command -v rsvg-convert >/dev/null 2>&1") == 0;
  for (const char* name : {"dirty.svg", "weird.svg"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / name, std::ios::binary);
    SVG::Bytes data((std::istreambuf_iterator<char>(in)), {});
    auto doc = SVG::parse(data, std::string("Pictures/") + name);
    // A picture that the parser refuses is acceptable here provided isUnread reports it, so that
    // it is not passed over in silence.
    if (!doc) {
      EXPECT_TRUE(SVG::isUnread(std::string("Pictures/") + name, data, {}));
      continue;
    }
    SVG::Findings found = SVG::scan(*doc, true);
    EXPECT_GT(found.metadata, 0);
    auto out = SafeXML::serialise(*doc);
    auto reparsed = SVG::parse(out, name);
    ASSERT_TRUE(reparsed);
    SVG::Findings again = SVG::scan(*reparsed, false);
    EXPECT_EQ(again.metadata + again.scripts + static_cast<std::int64_t>(again.links.size()), 0);
    if (!rsvg) continue;
    const calverin::platform::testing::TempFolder scratch;
    const auto tmp = scratch.path() / "picture.svg";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before rsvg-convert opens it.
    std::ofstream(tmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    const std::string cmd = "rsvg-convert -o " + tmp.string() + ".png " + tmp.string() + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

}  // namespace svg_scan_tests
