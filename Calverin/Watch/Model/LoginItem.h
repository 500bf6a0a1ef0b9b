#pragma once
// Opening the app at login. The system's side is the freedesktop autostart folder: a desktop
// entry at $XDG_CONFIG_HOME/autostart/<app id>.desktop starts the app when the session begins,
// unless it says Hidden=true. The interface lets tests stand in for the desktop.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace calverin::app {

class LoginItem {
public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };
  virtual ~LoginItem() = default;
  virtual Status status() const = 0;
  // Both throw std::runtime_error whose what() is the description shown to the person.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
};

class AutostartEntry final : public LoginItem {
public:
  static constexpr const char* kAppID = "calverin";

  // The entry for `executable` (the installed binary) in `autostartFolder`.
  AutostartEntry(std::filesystem::path autostartFolder, std::filesystem::path executable);
  // $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) and the running binary.
  static AutostartEntry standard();

  const std::filesystem::path& file() const noexcept { return file_; }
  // The entry's text; the binary quoted as the desktop-entry rules want it.
  std::string contents() const;
  // An Exec= argument, always quoted: ", `, $ and \ escaped inside the quotes, % doubled, then
  // every \ doubled again for the desktop entry's string escaping.
  static std::string quotedExec(const std::string& argument);

  Status status() const override;
  // Written atomically, replacing an earlier entry of ours (also one with Hidden=true).
  void registerItem() override;
  // Removes the entry; an absent entry is already off.
  void unregisterItem() override;

private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path executable_;
};

}  // namespace calverin::app
