/*
 * Turns opening at login on and off by writing or deleting one desktop entry. No state is kept in
 * memory: status() reads the file on each call, so a change made by the desktop shows the next
 * time it is asked.
 */
#include "Watch/Model/LoginItem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "calverin/platform/FileWriter.h"
#include "calverin/platform/Resources.h"

namespace calverin::app {

namespace fs = std::filesystem;

// file_ is built from folder_, which works because the class declares folder_ first.
AutostartEntry::AutostartEntry(fs::path autostartFolder, fs::path executable)
    : folder_(std::move(autostartFolder)),
      file_(folder_ / (std::string(kAppID) + ".desktop")),
      executable_(std::move(executable)) {}

AutostartEntry AutostartEntry::standard() {
  fs::path config;
  // A relative XDG_CONFIG_HOME is treated as unset. With HOME=/home/a the entry's folder is then
  // /home/a/.config/autostart.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    config = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    config = fs::path(home) / ".config";
  else
    config = fs::temp_directory_path();
  fs::path executable;
  try {
    executable = platform::Resources::executablePath();
  } catch (const std::exception&) {
    // A bare name is left for the session to look up in PATH.
    executable = "Calverin";
  }
  return AutostartEntry(config / "autostart", executable);
}

std::string AutostartEntry::quotedExec(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The second pass must come last, as it also doubles the backslashes the first one added. The
  // argument a$5% becomes "a\$5%%" and then "a\\$5%%", quotes included.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string AutostartEntry::contents() const {
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Calverin\n"
       << "Comment=Watches the folders chosen in Calverin's settings\n"
       << "Exec=" << quotedExec(executable_.string()) << "\n"
       << "Icon=calverin\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  return text.str();
}

LoginItem::Status AutostartEntry::status() const {
  std::ifstream in(file_);
  if (!in) return Status::notRegistered;
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Keys of other groups do not count, so a Hidden=true further down in an unrelated group
      // leaves the entry enabled.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Without this key the entry counts as enabled, since its mere presence starts the app.
    if (key == "Hidden" && value == "true") return Status::notRegistered;
  }
  return Status::enabled;
}

void AutostartEntry::registerItem() {
  std::error_code error;
  // A folder that already exists is no error here.
  fs::create_directories(folder_, error);
  if (error)
    throw std::runtime_error("The folder " + folder_.string() + " could not be made (" + error.message() + ").");
  try {
    platform::PendingFile pending(file_, 0644);
    pending.write(contents());
    pending.commitReplacing();
  } catch (const std::exception& failure) {
    // Passed on as std::runtime_error, the type the interface promises, with the text unchanged.
    throw std::runtime_error(failure.what());
  }
}

void AutostartEntry::unregisterItem() {
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error(file_.string() + " could not be removed (" + std::strerror(errno) + ").");
}

}  // namespace calverin::app
