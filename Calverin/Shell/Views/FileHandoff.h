#pragma once
// One running app per user session: the first instance owns a name on the session bus and takes
// files through Open(as); a later launch hands its files over and exits. Callers are checked: the
// same user only, and only absolute paths of existing regular files (never URLs, folders, FIFOs).
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace calverin::app {

class FileHandoff : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.calverin.Calverin")
public:
  static constexpr const char* kService = "org.calverin.Calverin";
  static constexpr const char* kPath = "/org/calverin/Calverin";
  static constexpr const char* kInterface = "org.calverin.Calverin";

  enum class Handover { delivered, refused, noInstance };

  explicit FileHandoff(std::function<void(const QStringList&)> deliver, QObject* parent = nullptr);

  // Why a path may not be opened, or nothing when it may.
  static std::optional<QString> refusal(const QString& path);
  // Claims the bus name and offers Open; false when another instance holds the name or there is
  // no session bus.
  bool registerOnSessionBus();
  // Second launch: passes absolute paths to the running instance.
  static Handover handOver(const QStringList& paths, QString* error = nullptr);

public slots:
  void Open(const QStringList& paths);

private:
  std::function<void(const QStringList&)> deliver_;
};

}  // namespace calverin::app
