/*
 * Answers a help request with plain text and exit code 0; otherwise it creates the application
 * object, names it and runs the event loop, whose result becomes the exit code.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHelp =
    "Usage: Calverin [options] [files...]\n"
    "Finds personal data in documents, lets you review every finding and writes redacted,\n"
    "pseudonymised or cleaned copies. Originals are never changed.\n"
    "\n"
    "Options:\n"
    "  -h, --help           Show this help and exit.\n"
    "  --version            Show the version and exit.\n"
    "  --render             Render without update checks (used by tests and screenshots).\n"
    "  --verifier-probe     Check that the verifier helper answers, then exit.\n"
    "  --stress             Run the stress routine.\n"
    "\n"
    "Files given are opened in the running app when there is one.\n";

// Starts at 1 to skip the program name and compares whole arguments, so the option counts in any
// position: "Calverin a.pdf -h" prints the help and goes no further.
bool wantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Help needs no display: answer it before Qt looks for one.
  if (wantsHelp(argc, argv)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Must exist before exec() is called and stay alive until it returns.
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Calverin"));
  return QApplication::exec();
}
