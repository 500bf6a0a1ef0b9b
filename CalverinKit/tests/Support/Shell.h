#pragma once
// The shell commands the kit's tests check their outputs with (pdftoppm, pdftotext, qpdf, the
// fixtures' scripts), and the files they write for them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include <sys/wait.h>

namespace calverin::kit::testshell {

// Where a command's error output goes: dropped, or into what `run` gives back.
inline constexpr std::string_view errorsDropped = " 2>/dev/null";
inline constexpr std::string_view errorsKept = " 2>&1";

// The command's exit status (-1 when it could not run or ended on a signal) and what it printed.
inline std::pair<int, std::string> run(const std::string& command, std::string_view errors) {
  std::string output;
  FILE* pipe = ::popen((command + std::string(errors)).c_str(), "r");
  if (!pipe) return {-1, ""};
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline void save(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace calverin::kit::testshell
