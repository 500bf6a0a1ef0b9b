/*
 * Tests build a page image or bytes, write them to a path from the scratch folder, run a command
 * on that path and inspect its status and output.
 */
#pragma once
// Helpers for the writer tests: a scratch folder, files, and running the real checking tools.
#include "calverin/platform/Image.h"
#include "TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace calverin::kit::writertest {

struct ScratchFolder {
  platform::testing::TempFolder folder;
  // Initialised from folder, so it must stay declared after it.
  std::filesystem::path path = folder.path();
  // Only builds the path; no file is created.
  std::string file(const std::string& name) const { return (path / name).string(); }
};

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolResult {
  // Stays -1 when the command could not be started; otherwise it is what pclose returns, a wait
  // status and not the plain exit code. Zero means success.
  int status = -1;
  std::string output;
};

inline ToolResult runTool(const std::string& command) {
  ToolResult result;
  // Error messages are merged into the output, so a failing test can print them.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  result.status = pclose(pipe);
  return result;
}

// Zero bytes are kept, so binary files can be searched as text.
inline std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A white RGB page with a coloured block, or all grey when `colour` is false.
inline platform::Image samplePage(int width, int height, bool colour) {
  platform::Image image(width, height, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  if (colour)
    image.fillRect(width / 4, height / 4, width / 3, height / 5, 200, 30, 30);
  else
    image.fillRect(width / 4, height / 4, width / 3, height / 5, 60, 60, 60);
  return image;
}

}  // namespace calverin::kit::writertest
