// The engine's own tree and writer give, for every part we parse and write back
// unchanged, the very bytes that libxml2's tree and writer gave before them:
// outputs of earlier versions stay byte-identical. libxml2 (which still reads
// the markup) serves as the reference here.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "XMLTestSupport.h"
#include "duzadezi/XML/SafeXML.h"

namespace xml_writer_agreement_tests {

using namespace duzadezi;
using xmltest::Bytes;
using xmltest::bytes;
using xmltest::python;
using xmltest::readFile;
using xmltest::TempDir;
using xmltest::text;
namespace fs = std::filesystem;

// --- the reference: libxml2's tree and writer, with the hardened parser's preparation ---

int append(void* context, const char* buffer, int len) {
  // libxml2 hands its output over in pieces, and context is the vector they are gathered in.
  // Returning len reports the whole piece as written; a negative result would count as an error.
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), buffer, buffer + len);
  return len;
}

// The vector belongs to the caller, so there is nothing to release; 0 reports success.
int closeNothing(void*) { return 0; }

// Turns the marks in text and CDATA nodes back into whitespace after parsing. A mark is one of
// U+FDD0 to U+FDD3, in UTF-8 EF B7 90 to EF B7 93, and its last byte minus 0x90 is the index into
// spaces: EF B7 92 gives 2, a line feed. The walk goes depth first without recursion, so deep
// nesting costs no stack.
void restoreMarks(xmlNodePtr top) {
  static const char spaces[] = {' ', '\t', '\n', '\r'};
  for (xmlNodePtr n = top; n != nullptr;) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content != nullptr) {
      std::string in(reinterpret_cast<const char*>(n->content)), out;
      for (std::size_t i = 0; i < in.size();) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
        if (i + 2 < in.size() && b(i) == 0xEF && b(i + 1) == 0xB7 && b(i + 2) >= 0x90 && b(i + 2) <= 0x93) {
          out += spaces[b(i + 2) - 0x90];
          i += 3;
        } else {
          out += in[i++];
        }
      }
      // Nodes without a mark keep the content the parser gave them.
      if (out != in) xmlNodeSetContent(n, reinterpret_cast<const xmlChar*>(out.c_str()));
    }
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    // The climb stops at top, so siblings of top are not visited.
    if (n == top) break;
    n = n->next;
  }
}

// Tab, LF and CR inside quoted values of tags, and CR in text, as references;
// comments, CDATA sections and instructions as they stand.
Bytes escapeWhitespace(const Bytes& in) {
  Bytes out;
  const std::string_view s(reinterpret_cast<const char*>(in.data()), in.size());
  auto ref = [&](char c) {
    const std::string r = "&#" + std::to_string(static_cast<int>(c)) + ";";
    out.insert(out.end(), r.begin(), r.end());
  };
  std::size_t i = 0;
  while (i < s.size()) {
    // In text only CR needs a reference: a parser reading the output would turn a bare CR into LF,
    // while tabs and line feeds survive there.
    if (s[i] != '<') {
      if (s[i] == '\r')
        ref(s[i]);
      else
        out.push_back(static_cast<std::uint8_t>(s[i]));
      ++i;
      continue;
    }
    // Stays empty for an ordinary tag, which the quote-aware loop below handles.
    std::string_view close;
    if (s.substr(i, 4) == "<!--")
      close = "-->";
    else if (s.substr(i, 9) == "<![CDATA[")
      close = "]]>";
    else if (s.substr(i, 2) == "<?")
      close = "?>";
    if (!close.empty()) {
      // Relies on well-formed input, such as the writer's output: the closing mark has to exist,
      // since the result of find is used unchecked.
      const std::size_t end = s.find(close, i + 2) + close.size();
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
      continue;
    }
    // The quote that opened the current value, or 0 outside values. Inside a value, the other kind
    // of quote and > are plain data, so neither ends the value or the tag.
    char quote = 0;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (quote != 0 && c == quote)
        quote = 0;
      else if (quote != 0 && (c == '\t' || c == '\n' || c == '\r')) {
        ref(c);
        // The loop's own ++i still runs, so the reference replaces the character.
        continue;
      } else if (quote == 0 && (c == '"' || c == '\''))
        quote = c;
      out.push_back(static_cast<std::uint8_t>(c));
      if (quote == 0 && c == '>') {
        // break skips the loop's increment, so i is moved past the > here.
        ++i;
        break;
      }
    }
  }
  return out;
}

// What the libxml2 tree and writer make of a UTF-8 part; absent when it refuses it.
std::optional<Bytes> reference(const Bytes& part) {
  // The part is parsed with marks in place of whitespace that a parser would normalise;
  // restoreMarks puts it back in text before writing.
  std::optional<SafeXML::Marked> marked = SafeXML::recoded(part, SafeXML::markingWhitespace);
  if (!marked) return std::nullopt;
  std::string_view body(reinterpret_cast<const char*>(marked->bytes.data()), marked->bytes.size());
  // The byte order mark is skipped for the declaration test only; the parser still gets the whole
  // buffer.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // The declaration is written only if the part had one. The sixth character is tested too, so
  // that an instruction such as xml-stylesheet isn't taken for it.
  const bool declaration =
      body.size() >= 6 && body.substr(0, 5) == "<?xml" && std::strchr(" \t\r\n", body[5]) != nullptr;
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  // IGNORE_ENC makes the parser disregard the encoding named in the declaration. XML_PARSE_NOCDATA
  // is absent, so CDATA sections stay nodes of their own and can be written back as such.
  const int options = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR |
                      XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
      xmlCtxtReadMemory(ctxt.get(), reinterpret_cast<const char*>(marked->bytes.data()),
                        static_cast<int>(marked->bytes.size()), nullptr, nullptr, options),
      xmlFreeDoc);
  // A namespace error alone doesn't keep libxml2 from returning a document, so the context's flags
  // are checked as well.
  if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed || xmlDocGetRootElement(doc.get()) == nullptr)
    return std::nullopt;
  // xmlDoc begins with the same fields as xmlNode, among them type and children, so the document
  // can be the top of the walk.
  restoreMarks(reinterpret_cast<xmlNodePtr>(doc.get()));
  Bytes written;
  xmlSaveCtxtPtr save = xmlSaveToIO(append, closeNothing, &written, "UTF-8", declaration ? 0 : XML_SAVE_NO_DECL);
  xmlSaveDoc(save, doc.get());
  // Closing flushes what the writer still holds, so written is complete only after this call.
  xmlSaveClose(save);
  return escapeWhitespace(written);
}

// Only SafeXML::Failure counts as a refusal; another kind of exception passes through and fails
// the test.
std::optional<Bytes> ours(const Bytes& part) {
  try {
    return SafeXML::serialise(SafeXML::parse(part, "part"));
  } catch (const SafeXML::Failure&) {
    return std::nullopt;
  }
}

TEST(XMLWriterAgreement, WritesWhatLibxml2WroteForTrickyParts) {
  const char* cases[] = {
      "<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>x</a>",
      "<?xml version=\"1.0\" standalone='no'?><a/>",
      "<?xml version=\"1.1\"?><a/>",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>",
      "<!-- before --><?pi data ?><a/><!--after--><?end?>",
      "<a><?empty ?><?bare?><?t  spaced  data ?></a>",
      "<a>  <b> </b>\r\n\t<c>&#32;&#9;&#10;&#13;</c>\r<d>\r\n</d></a>",
      "<a>x\ry\r\nz &lt;&gt;&amp;&quot;&apos; \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>",
      "<a><![CDATA[]]><![CDATA[ x ]]]]><![CDATA[> <&> ]]></a>",
      "<a>t<![CDATA[c]]>t<![CDATA[d]]><![CDATA[e]]>&amp;<!--c-->f</a>",
      "<a v=\"&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\t\n\r x\" w='\"' u=\"\xC3\xA9\xE2\x82\xAC &#233; &amp;#38;\"/>",
      ("<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xmlns:q='urn:\"q\"' xmlns:x=\"urn:&#9;&amp;\"><p:e p:a=\"1\" b=\"2\"/>"
       "<e xmlns=\"\" xml:space=\"preserve\"/><q:z xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/></r>"),
      "<r xmlns:w=\"urn:w\"><w:p><w:r><w:t xml:space=\"preserve\"> a </w:t></w:r></w:p><w:p/></r>",
      "<a><![CDATA[]]></a>",
      "<a>x<![CDATA[]]>y<![CDATA[]]></a>",
      "<a><![CDATA[]]><!--c--><![CDATA[]]>z</a>",
      "<a>12345678</a>",
      "<a>123456789</a>",
      "<a b=\"12345678\" c=\"123456789\" d=\"\"/>",
  };
  for (const char* c : cases) {
    const Bytes part = bytes(c);
    const std::optional<Bytes> expected = reference(part);
    const std::optional<Bytes> got = ours(part);
    // Both must accept the part or both refuse it. ASSERT leaves the test on a difference, so got
    // is not dereferenced while empty.
    ASSERT_EQ(expected.has_value(), got.has_value()) << c;
    if (expected) {
      EXPECT_EQ(text(*got), text(*expected)) << c;
    }
  }
}

// Every XML part of the real Office files in the corpora, written back unchanged.
TEST(XMLWriterAgreement, WritesWhatLibxml2WroteForEveryCorpusPart) {
  const fs::path corpora(CALVERIN_CORPORA_DIR);
  if (!fs::exists(corpora / "office-mat2")) GTEST_SKIP() << "corpus not present";
  TempDir dir;
  std::string log;
  // Python unpacks the archives, independently of the engine's own ZIP reader. Parts are named by
  // the archive's hash and their index, since different archives hold parts of the same name. The
  // hash may change from run to run but is constant within one. An archive that raises an
  // exception is left at that point, and the script goes on with the next.
  ASSERT_EQ(python("import zipfile, glob, os\n"
                   "for f in sorted(glob.glob('" +
                       corpora.string() +
                       "/office-*/**', recursive=True)):\n"
                       "    if not os.path.isfile(f) or not zipfile.is_zipfile(f): continue\n"
                       "    try:\n"
                       "        z = zipfile.ZipFile(f)\n"
                       "        for i, n in enumerate(z.namelist()):\n"
                       "            if n.lower().endswith(('.xml', '.rels', '.rdf', '.svg')):\n"
                       "                p = os.path.join('" +
                       dir.path.string() +
                       "', str(abs(hash(f))) + '-' + str(i))\n"
                       "                open(p, 'wb').write(z.read(n))\n"
                       "    except Exception:\n"
                       "        pass\n",
                   &log),
            0)
      << log;
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    // A leading < in UTF-16 puts a zero in byte 0 or byte 1, and a UTF-16 byte order mark starts
    // with FE or FF, so two bytes settle it.
    const Bytes part = readFile(entry.path());
    // UTF-16 parts are decoded before either tree sees them; the reference here reads UTF-8.
    if (part.size() >= 2 && (part[0] == 0 || part[1] == 0 || part[0] == 0xFF || part[0] == 0xFE)) continue;
    const std::optional<Bytes> got = ours(part);
    if (!got) continue;  // refusals are the hardened parser's, tested on their own
    // Runs second because the engine may refuse more than libxml2 does; what the engine accepts,
    // the reference has to accept too.
    const std::optional<Bytes> expected = reference(part);
    ASSERT_TRUE(expected.has_value()) << entry.path();
    EXPECT_EQ(text(*got), text(*expected)) << entry.path();
    ++compared;
  }
  // Keeps the test from passing when the script extracted little or nothing.
  EXPECT_GT(compared, 500);
}

}  // namespace xml_writer_agreement_tests
