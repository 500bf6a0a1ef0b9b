#pragma once
// Real files for the document check, made once per test program with the tools a recipient would
// also have: python3-fitz for PDFs, pdfattach, openssl for certificate signatures.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "../../Common/Model/SpinUntil.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"
#include "calverin/platform/ImageFile.h"
#include "TempFolder.h"

namespace calverin::app::checktesting {

namespace fs = std::filesystem;

inline std::string run(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  if (exitCode) *exitCode = WEXITSTATUS(status);
  return out;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using calverin::app::testing::spinUntil;

// The PDFs: a name left in the text layer under a black box, a page that is only a picture, the
// same with a file attached, and one with a script run on opening.
struct PDFs {
  platform::testing::TempFolder folder;
  fs::path leak, imageOnly, attached, script, picture;
  std::string log;

  PDFs() {
    leak = folder / "leak.pdf";
    imageOnly = folder / "clean.pdf";
    attached = folder / "attached.pdf";
    script = folder / "script.pdf";
    picture = folder / "scan.png";
    const std::string python =
        "import fitz,sys\n"
        "d=sys.argv[1]\n"
        "doc=fitz.open(); p=doc.new_page(width=300,height=200)\n"
        "p.insert_text((72,100),'Jansen lives in Utrecht',fontsize=14)\n"
        "p.draw_rect(fitz.Rect(70,86,128,104),color=(0,0,0),fill=(0,0,0))\n"
        "doc.save(d+'/leak.pdf')\n"
        "pix=p.get_pixmap(dpi=100); pix.save(d+'/scan.png')\n";
    writeBytes(folder / "make.py", python);
    log = run("/usr/bin/python3 " + quoted(folder / "make.py") + " " + quoted(folder.path()));
    // The page as a picture alone, written the way Calverin writes a redacted page.
    try {
      const auto png = readBytes(picture);
      const auto image = platform::ImageFile::decode(png, 0, 100'000'000);
      const auto pdf = kit::MinimalPDFWriter::write({kit::RasterPage{image, 100}}, kit::PDFImageCompression::lossless);
      writeBytes(imageOnly, std::string(pdf.begin(), pdf.end()));
    } catch (const std::exception& error) {
      log += error.what();
    }
    writeBytes(folder / "script.py",
               "import fitz,sys\n"
               "d=sys.argv[1]\n"
               "js=fitz.open(d+'/clean.pdf')\n"
               "js.xref_set_key(js.pdf_catalog(),'OpenAction','<< /S /JavaScript /JS (app.alert\\(1\\)) >>')\n"
               "js.save(d+'/script.pdf')\n");
    log += run("/usr/bin/python3 " + quoted(folder / "script.py") + " " + quoted(folder.path()));
    writeBytes(folder / "notes.txt", "Jansen, born 1970\n");
    log += run("pdfattach " + quoted(imageOnly) + " " + quoted(folder / "notes.txt") + " " + quoted(attached));
  }
};

inline const PDFs& pdfs() {
  static const PDFs made;
  return made;
}

// A test certificate authority, a signer it issued, and a signer nobody issued.
struct Certificates {
  platform::testing::TempFolder folder;
  fs::path ca, issuedCert, issuedKey, selfCert, selfKey;
  std::string log;
  Certificates() {
    ca = folder / "ca.pem";
    issuedCert = folder / "signer.pem";
    issuedKey = folder / "signer.key";
    selfCert = folder / "self.pem";
    selfKey = folder / "self.key";
    const std::string d = quoted(folder.path());
    log = run("cd " + d +
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj '/CN=Test Authority' "
              "-days 30 -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign"
              " && openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj '/CN=Jane Signer'"
              " && openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 30"
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -subj '/CN=Somebody' "
              "-days 30");
  }
  // A detached DER signature over `content`, as a sender would make it.
  std::string sign(const fs::path& content, const fs::path& cert, const fs::path& key, const fs::path& out) const {
    return run("openssl cms -sign -binary -md sha256 -outform DER -in " + quoted(content) + " -signer " + quoted(cert) +
               " -inkey " + quoted(key) + " -out " + quoted(out));
  }
  // What openssl makes of the signature with the test authority as the only anchor.
  bool opensslVerifies(const fs::path& signature, const fs::path& content) const {
    int code = 0;
    run("openssl cms -verify -binary -inform DER -in " + quoted(signature) + " -content " + quoted(content) +
            " -CAfile " + quoted(ca) + " -out /dev/null",
        &code);
    return code == 0;
  }
};

inline const Certificates& certificates() {
  static const Certificates made;
  return made;
}

}  // namespace calverin::app::checktesting
