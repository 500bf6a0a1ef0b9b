/*
 * Runs one named target on a byte string and turns the way it ends into a short name, or nothing
 * when it ran to the end. The run function picks the target and the budget, the helpers shape raw
 * bytes into arguments for a decoder or reader stage, and failureName sorts what they throw.
 * Decoded results are mostly dropped, since the outcome is what counts. The seeds follow the byte
 * layouts that the helpers read, so a changed header needs a changed seed.
 */
#include "calverin/pdfreader/testing/FuzzTargets.h"

#include <cstdio>

#include "calverin/pdfreader/Inventory/XMPScanner.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Inflate.h"
#include "calverin/pdfsyntax/Lexer.h"

namespace calverin::pdfreader::FuzzTargets {

using pdf::Bytes;
using pdf::Fuel;
using pdf::PDFObject;

namespace {

const pdf::Limits& standard() { return pdf::Limits::standard(); }

std::string failureCase(const pdf::PDFFailure& f) {
  using C = pdf::PDFFailure::Case;
  switch (f.kind()) {
    case C::limit:
      return "limit";
    case C::needsPassword:
      return "needsPassword";
    case C::unsupportedSecurity:
      return "unsupportedSecurity";
    case C::damaged:
      return "damaged";
    case C::notPDF:
      return "notPDF";
    case C::budgetExceeded:
      return "budgetExceeded";
    case C::cancelled:
      return "cancelled";
  }
  return unnamed;
}

// Reads the input as a run of objects until the lexer has no more tokens. One token is read ahead;
// the four structural keywords are passed over, and before anything else the position goes back so
// that parseObject sees that token again. In "endobj (a)" the keyword is skipped and the string is
// parsed from its opening bracket. A lexer error ends the whole run.
void objects(const Bytes& input, Fuel& fuel) {
  pdf::ToleranceCounter tol;
  pdf::Lexer lexer(pdf::ByteSpan(input), 0, static_cast<std::int64_t>(input.size()), standard());
  while (true) {
    const std::int64_t at = lexer.position();
    auto token = lexer.nextToken(fuel);
    if (!token) return;
    if (token->isKeyword("obj") || token->isKeyword("endobj") || token->isKeyword("stream") ||
        token->isKeyword("endstream")) {
      continue;
    }
    lexer.setPosition(at);
    (void)lexer.parseObject(fuel, tol);
  }
}

void filter(const char* name, const Bytes& input, Fuel& fuel) {
  pdf::ToleranceCounter tol;
  (void)pdf::FilterChain::decode(pdf::ByteSpan(input), {pdf::FilterStep{pdf::PDFName(name), std::nullopt}},
                                 pdf::StreamRole::content, standard(), fuel, tol);
}

// The first seven bytes are a header and the rest is the data. Byte 0 gives a predictor of 0 to
// 15, byte 1 colours of 0 to 33 and byte 2 bits of 0 to 16, so values outside the usual ones are
// tried too.
void predictor(const Bytes& input, Fuel& fuel) {
  if (input.size() < 7) throw SetAside(early);
  const std::uint32_t r =
      (std::uint32_t(input[3]) << 24) | (std::uint32_t(input[4]) << 16) | (std::uint32_t(input[5]) << 8) | input[6];
  // The lower half of the range is used as it stands, so bytes 0 0 0 4 give 4 columns. The upper
  // half counts down from the largest 64-bit value: 0x80000001 gives INT64_MAX - 1, which
  // exercises the overflow handling of row sizes.
  const std::int64_t columns =
      r < 2147483648u ? static_cast<std::int64_t>(r) : INT64_MAX - static_cast<std::int64_t>(r - 2147483648u);
  pdf::PDFDict parms{{pdf::PDFName("Predictor"), PDFObject::integer(input[0] & 15)},
                     {pdf::PDFName("Colors"), PDFObject::integer(input[1] % 34)},
                     {pdf::PDFName("BitsPerComponent"), PDFObject::integer(input[2] % 17)},
                     {pdf::PDFName("Columns"), PDFObject::integer(columns)}};
  (void)pdf::Predictor::apply(Bytes(input.begin() + 7, input.end()), &parms, standard(), fuel);
}

// Bytes 0 and 1 are the object count and bytes 2 and 3 the offset of the first object, both high
// byte first and at most 65535. The stream body starts at byte 4.
void objectStream(const Bytes& input, Fuel& fuel) {
  if (input.size() < 4) throw SetAside(early);
  const int count = (input[0] << 8) | input[1];
  const int first = (input[2] << 8) | input[3];
  std::optional<ObjectStream> stream;
  try {
    stream.emplace(Bytes(input.begin() + 4, input.end()), count, first, standard(), fuel);
  } catch (const Unreadable& u) {
    // failureName has no branch for Unreadable, so it is passed on as an ObjectError and ends as
    // "unreadable" instead of as an unnamed failure.
    throw pdf::ObjectError::unreadable(pdf::ObjRef{0, 0}, u.reason);
  }
  pdf::ToleranceCounter tol;
  for (int i = 0; i < count; ++i) {
    // The try is inside the loop so that an unreadable member does not keep the later ones from
    // being read. Other exceptions still end the run.
    try {
      (void)stream->object(static_cast<std::size_t>(i), standard(), fuel, tol);
    } catch (const Unreadable&) {}
  }
}

// The low bit of byte 0 chooses the path. Even: the rest is parsed as an encryption dictionary and
// a handler is made from it. Odd: a handler is built directly from a cipher and key in the input,
// so the decryption code is reached without passing authentication.
void decrypt(const Bytes& input, Fuel& fuel) {
  if (input.empty()) throw SetAside(early);
  const Bytes rest(input.begin() + 1, input.end());
  pdf::ToleranceCounter tol;
  if ((input[0] & 1) == 0) {
    pdf::Lexer lexer(pdf::ByteSpan(rest), 0, static_cast<std::int64_t>(rest.size()), standard());
    PDFObject object = lexer.parseObject(fuel, tol);
    if (!object.asDict()) throw SetAside(early);
    const std::string password = "kiwa";
    std::vector<pdf::SecureBytes> passwords{pdf::SecureBytes(password.begin(), password.end())};
    (void)SecurityHandler::make(*object.asDict(), Bytes{0x00}, passwords, fuel, tol);
    return;
  }
  // One cipher byte and 32 key bytes. The body starts at byte 33 for every cipher, even when just
  // the first 16 key bytes are used, so the layout does not shift with the cipher.
  if (rest.size() < 33) throw SetAside(early);
  const auto cipher = static_cast<CipherKind>(rest[0] & 3);
  const std::size_t keyLength = cipher == CipherKind::aes256 ? 32 : 16;
  auto key = std::make_shared<const pdf::SecretBytes>(pdf::ByteSpan(rest.data() + 1, keyLength));
  const SecurityHandler handler(cipher, key);
  const Bytes body(rest.begin() + 33, rest.end());
  const pdf::ObjRef ref{1, 0};
  // Stays empty when the body does not parse. The body is then still decrypted as a string and as
  // a stream with an empty dictionary; the object step alone is left out.
  std::optional<PDFObject> parsed;
  try {
    pdf::Lexer lexer(pdf::ByteSpan(body), 0, static_cast<std::int64_t>(body.size()), standard());
    parsed = lexer.parseObject(fuel, tol);
  } catch (const pdf::LexError&) {}
  try {
    (void)handler.string(body, ref, fuel, tol);
    const pdf::PDFDict empty;
    (void)handler.stream(body, parsed && parsed->asDict() ? *parsed->asDict() : empty, ref, fuel, tol);
    if (parsed) (void)handler.decryptObject(*parsed, ref, fuel, tol);
  } catch (const Unreadable& u) {
    throw pdf::ObjectError::unreadable(ref, u.reason);
  }
}

void xmp(const Bytes& input, Fuel& fuel) {
  auto result = XMPScanner::claims(input, standard(), fuel);
  // A refusal by the scanner is an expected end, so it gets its own name and isFinding does not
  // count it.
  if (std::holds_alternative<XMPUnscannable>(result)) throw SetAside(refused);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Each name here needs a branch in run. A listed name without one would pass the lookup there, run
// nothing and look like a completed run.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list{"object",    "flate",  "lzw",     "ascii85", "asciihex", "runlength",
                                             "predictor", "objstm", "decrypt", "open",    "xmp"};
  return list;
}

const Bytes& minimalDocument() {
  static const Bytes document = [] {
    std::string out = "%PDF-1.4\n";
    const char* bodies[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
    std::vector<std::size_t> offsets;
    for (int i = 0; i < 3; ++i) {
      // The offset is taken before the object is appended, so it points at the object's number.
      // The first is 9, the length of the header line.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 4\n0000000000 65535 f\n";
    for (std::size_t o : offsets) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n\n", o);
      out += line;
    }
    out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return text(out);
  }();
  return document;
}

std::vector<Bytes> seeds(const std::string& name) {
  if (name == "object") {
    return {text("1 0 obj\n<< /Type /Catalog /Items [42 -3.5 (a\\)b) <48656C6C6F> /Name true null 2 0 R] >>\nendobj\n"),
            text("2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n")};
  }
  if (name == "open") return {minimalDocument()};
  if (name == "objstm") {
    // Count 2 and first offset 8: the pairs "1 0 2 9 " fill eight bytes, and from there object 1
    // starts at 0 and object 2 at 9, the opening bracket.
    Bytes s{0x00, 0x02, 0x00, 0x08};
    const Bytes body = text("1 0 2 9 <</A 1>> [1 2]");
    s.insert(s.end(), body.begin(), body.end());
    return {s};
  }
  if (name == "flate") {
    const Bytes content = text("BT /F1 24 Tf 72 720 Td (Hello) Tj ET\n");
    // Falls back to the plain text when compression gives no result, so there is a seed either
    // way.
    return {pdf::Flate::deflate(content).value_or(content)};
  }
  if (name == "lzw") return {Bytes{0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}};
  if (name == "ascii85") return {text("87cURD]i,\"Ebo80~>"), text("z~>")};
  if (name == "asciihex") return {text("48 656C6c6F>"), text("414>")};
  // Length 4 copies the next five bytes, 254 repeats x 257 - 254 = 3 times and 128 ends the data,
  // giving abcdexxx.
  if (name == "runlength") return {Bytes{4, 'a', 'b', 'c', 'd', 'e', 254, 'x', 128}};
  if (name == "predictor") {
    // Both headers ask for one colour, 8 bits and 4 columns. The first seed uses predictor 12 with
    // two rows, each led by its filter byte 2; the second uses predictor 2 with one row that has
    // no such byte.
    return {Bytes{12, 1, 8, 0, 0, 0, 4, 2, 1, 2, 3, 4, 2, 1, 1, 1, 1}, Bytes{2, 1, 8, 0, 0, 0, 4, 1, 2, 3, 4}};
  }
  if (name == "decrypt") {
    const std::string o(64, 'a'), u(64, 'b');
    // The leading zero byte selects the dictionary path of decrypt. It is built as a one-character
    // string because a literal starting with it would be cut off there.
    Bytes auth = text(std::string(1, '\0') + "<< /Filter /Standard /V 1 /R 2 /O <" + o + "> /U <" + u + "> /P -4 >>");
    // The first 1 selects the direct path and the second the cipher; 32 key bytes and then the
    // body follow.
    Bytes object{1, 1};
    for (int i = 0; i < 32; ++i) object.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    const Bytes dict = text("<< /Filter /Crypt /DecodeParms << /Name /Identity >> >>");
    object.insert(object.end(), dict.begin(), dict.end());
    return {auth, object};
  }
  if (name == "xmp") {
    return {
        text("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
             "<pdfuaid:part>1</pdfuaid:part></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>")};
  }
  return {};
}

// Rethrows to sort by type, so error must hold an exception. A filter that was stopped carries the
// underlying failure, which gets the same name as if it had come from outside a filter.
std::string failureName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const pdf::FilterError& e) {
    if (e.kind() == pdf::FilterError::Case::stopped) return failureCase(e.stop());
    return e.kind() == pdf::FilterError::Case::failure ? "failure" : "limit";
  } catch (const pdf::LexError& e) {
    return e.kind() == pdf::LexError::Case::limit ? "limit" : "syntax";
  } catch (const pdf::PDFFailure& e) {
    return failureCase(e);
  } catch (const pdf::ObjectError& e) {
    return e.kind() == pdf::ObjectError::Case::unreadable ? "unreadable" : "wrongType";
  } catch (...) {
    return unnamed;
  }
}

// Ends such as "damaged", "early" or "unknownTarget" are not findings; an exception without a
// known type or a spent budget is.
bool isFinding(const Outcome& outcome) { return outcome && (*outcome == unnamed || *outcome == "budgetExceeded"); }

// Object errors are caught around each part, so a broken outline does not keep the pages from
// being read. A PDFFailure is not caught here and ends the whole read.
Counts read(const PDFFile& file, Fuel& fuel) {
  Counts counts;
  try {
    counts["outline"] += static_cast<std::int64_t>(file.outlineNodes(fuel).size());
  } catch (const pdf::ObjectError&) {}
  try {
    counts["fields"] += static_cast<std::int64_t>(file.terminalFields(fuel).size());
  } catch (const pdf::ObjectError&) {}
  const SourceReader& reader = *file.reader();
  for (std::size_t i = 0; i < file.pageCount(); ++i) {
    try {
      counts["annotations"] +=
          static_cast<std::int64_t>(file.annotationDicts(static_cast<std::int64_t>(i), fuel).size());
    } catch (const pdf::ObjectError&) {}
    fuel.spend(16);
    pdf::ToleranceCounter tol;
    // Declared outside the try so that streams decoded before a failure are still added to the
    // count for the page.
    std::int64_t decoded = 0;
    try {
      PDFObject page = reader.resolve(PDFObject::ref(file.pages()[i].ref), fuel, tol);
      std::vector<PDFObject> elements;
      if (const auto* d = page.asDict()) {
        if (const PDFObject* contents = d->value(std::string_view("Contents"))) {
          PDFObject c = contents->asRef() ? reader.resolve(*contents, fuel, tol) : *contents;
          // A value that is still a reference after resolving is taken as a single content stream;
          // an array supplies several. Array elements that are not references are skipped below.
          if (c.asRef())
            elements.push_back(c);
          else if (const auto* array = c.asArray())
            elements = *array;
        }
      }
      for (const PDFObject& element : elements) {
        auto ref = element.asRef();
        if (!ref) continue;
        try {
          (void)reader.streamData(*ref, pdf::StreamRole::content, fuel, tol);
          ++decoded;
        } catch (const pdf::ObjectError&) {
        } catch (const Deferred&) {}
      }
    } catch (const pdf::ObjectError&) {
    } catch (const Deferred&) {}
    counts["contents"] += decoded;
  }
  // Adding zero creates any key whose reading failed before it was counted, so all four keys are
  // present in the result.
  for (const char* key : {"outline", "fields", "annotations", "contents"}) counts[key] += 0;
  return counts;
}

Counts openAndRead(const Bytes& input, Fuel& fuel) {
  auto file = PDFFile::open(std::make_shared<const Bytes>(input), {}, standard(), fuel);
  // Reading gets a fresh budget, so what the open used does not shorten it, and a fuel given by
  // the caller limits the open alone.
  Fuel exercise(file->reader()->limits().operationBudget(input.size()));
  return read(*file, exercise);
}

Outcome run(const std::string& name, const Bytes& input, Fuel* given) {
  const auto& list = names();
  if (std::find(list.begin(), list.end(), name) == list.end()) return std::string("unknownTarget");
  Fuel own(standard().openBudget(input.size()));
  Fuel& fuel = given ? *given : own;
  try {
    if (name == "object")
      objects(input, fuel);
    else if (name == "flate")
      filter("FlateDecode", input, fuel);
    else if (name == "lzw")
      filter("LZWDecode", input, fuel);
    else if (name == "ascii85")
      filter("ASCII85Decode", input, fuel);
    else if (name == "asciihex")
      filter("ASCIIHexDecode", input, fuel);
    else if (name == "runlength")
      filter("RunLengthDecode", input, fuel);
    else if (name == "predictor")
      predictor(input, fuel);
    else if (name == "objstm")
      objectStream(input, fuel);
    else if (name == "decrypt")
      decrypt(input, fuel);
    else if (name == "open")
      (void)openAndRead(input, fuel);
    else if (name == "xmp")
      xmp(input, fuel);
    return std::nullopt;
  } catch (const SetAside& s) {
    // Must come before the general handler: failureName does not know SetAside and would name it
    // unnamed, turning a skipped input into a finding.
    return s.name;
  } catch (...) {
    return failureName(std::current_exception());
  }
}

}  // namespace calverin::pdfreader::FuzzTargets
