#include "calverin/platform/ExecutorDrain.h"
#include "calverin/platform/Sandbox.h"
#include "Settings/Model/SharedSettings.h"
#include "Shell/Views/AppDelegate.h"
#include "Shell/Views/CalverinApp.h"
#include "Shell/Views/FileHandoff.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    "  --verifier-probe     Start without update checks (used when probing the verifier helper).\n"
    "  --stress             Run the stress routine.\n"
    "\n"
    "Files given are opened in the running app when there is one.\n";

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
  const std::vector<std::string> arguments(argv, argv + argc);
  // Documents are handled with no network: only local sockets (display, D-Bus, keyring) remain.
  calverin::platform::sandbox::denyNetworkOrSay("Calverin");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Calverin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("calverin"));
  // The interface language chosen in Settings takes effect here, at launch.
  calverin::app::SharedSettings::applyInterfaceLanguage(calverin::app::SharedSettings::shared());

  // Requests are only served once the event loop runs, after the app below exists.
  calverin::app::CalverinApp* running = nullptr;
  calverin::app::FileHandoff handoff([&running](const QStringList& paths) {
    if (running != nullptr) running->delegate().openFiles(paths);
  });
  if (!handoff.registerOnSessionBus()) {
    QString error;
    switch (calverin::app::FileHandoff::handOver(calverin::app::AppDelegate::documentPaths(arguments), &error)) {
      case calverin::app::FileHandoff::Handover::delivered:
        return 0;
      case calverin::app::FileHandoff::Handover::refused:
        std::fprintf(stderr, "Calverin: %s\n", error.toLocal8Bit().constData());
        return 1;
      case calverin::app::FileHandoff::Handover::noInstance:
        break;  // run on our own
    }
  }
  int status = 0;
  {
    calverin::app::CalverinApp calverin(arguments);
    running = &calverin;
    calverin.launch();
    status = QApplication::exec();
    running = nullptr;
  }
  // The windows are gone and have asked their work to stop; let it end before statics go.
  calverin::platform::drainSharedPool(std::chrono::seconds(30));
  return status;
}
