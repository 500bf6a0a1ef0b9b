/*
 * Holds what the XML tests have in common: turning literals into byte vectors and back, building
 * UTF-16 input in either byte order, reading and writing whole files, and running a Python script.
 * python() ties several of these together: it writes the script into a TempDir, runs it through a
 * shell pipe and gathers its output before the folder goes away.
 */
#pragma once
// Small helpers shared by the XML layer's tests.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "TempFolder.h"

namespace xmltest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline Bytes utf16(std::u16string_view s, bool little, bool bom) {
  Bytes out;
  auto put = [&](char16_t u) {
    if (little) {
      out.push_back(static_cast<std::uint8_t>(u & 0xFF));
      out.push_back(static_cast<std::uint8_t>(u >> 8));
    } else {
      out.push_back(static_cast<std::uint8_t>(u >> 8));
      out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    }
  };
  // The mark goes through put as well, so it takes the byte order of the text: FF FE when little
  // is set, FE FF otherwise.
  if (bom) put(0xFEFF);
  for (char16_t c : s) put(c);
  return out;
}

// A scratch folder removed when the test ends.
struct TempDir {
  calverin::platform::testing::TempFolder folder;
  // Initialised from folder, so folder must stay declared before it.
  std::filesystem::path path = folder.path();
};

inline Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs /usr/bin/python3 with a script; returns its exit status and stdout.
inline int python(const std::string& script, std::string* output = nullptr) {
  TempDir dir;
  std::filesystem::path file = dir.path / "script.py";
  writeFile(file, bytes(script));
  std::string cmd = "/usr/bin/python3 " + file.string() + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose gives a wait status, not the bare exit code: a script that exits with 1 typically
  // yields 256, while 0 still means success.
  int status = pclose(pipe);
  if (output != nullptr) *output = out;
  return status;
}

}  // namespace xmltest
