#pragma once
// Runs the built program in a folder of its own and captures what it prints.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace rezitest {

namespace fs = std::filesystem;

struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A fresh private folder per test, removed afterwards.
using calverin::platform::testing::TempFolder;

// The program is built beside its tests. Found from our own path, so that no build path reaches
// the compile commands (which a fresh clone could then not take from the compiler cache).
inline const std::string& reziBinary() {
  static const std::string path = (fs::read_symlink("/proc/self/exe").parent_path() / "calverin-rezi").string();
  return path;
}

// Runs the program with `arguments` in `folder`; standard input is empty.
inline Run run(const std::vector<std::string>& arguments, const fs::path& folder) {
  const fs::path outFile = folder / ".stdout";
  const fs::path errFile = folder / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> words{reziBinary()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Run result;
  const int spawned = posix_spawn(&pid, reziBinary().c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << reziBinary();
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

inline fs::path corpus(const std::string& name) { return fs::path(CALVERIN_CORPORA_DIR) / "office-mat2" / name; }

// Every entry under `folder`, the captured streams left out.
inline std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

inline int python(const std::string& script, const fs::path& file) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + file.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str());
}

}  // namespace rezitest
