/*
 * Gives a test its own directory and environment settings and undoes both at scope end. The two
 * classes share no state: each records in its constructor what its destructor needs, and copying
 * is deleted so that the undo runs once.
 */
#pragma once
// A private temporary folder for one test, removed afterwards.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace calverin::platform::testing {

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calverin-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so path_ may be set only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Folders a test made read-only must be writable again to be removed.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    // The iterator enters a directory on the next increment, so permissions granted here arrive in
    // time for the descent. Symlinks are skipped because changing permissions through one would
    // alter its target, possibly outside the folder.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied since setenv may invalidate getenv's pointer; hadOld_ tells a variable
    // set to "" from an unset one.
    if (const char* old = ::getenv(name)) old_ = old, hadOld_ = true;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (hadOld_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace calverin::platform::testing
