#include <malloc.h>

#include <string>
#include <vector>

#include "CalverinRezi.h"
#include "calverin/platform/Sandbox.h"

int main(int argc, char** argv) {
  // Documents from anywhere are read here: only local sockets (the keyring's bus) remain.
  calverin::platform::sandbox::denyNetworkOrSay("calverin-rezi");
  // Trees of large parts are built and let go node by node, millions at a time.
  // Without fast bins a freed node merges with its neighbours at once, instead of
  // piling up until a larger request makes the allocator sort them all: that
  // sorting was a fifth of the time on a large workbook.
  mallopt(M_MXFAST, 0);
  // Each file's trees are let go before the next file's are built. Handed back
  // to the system at once, the same memory was asked for again and cleared
  // page by page for every file: a quarter of the time on many small files.
  // Kept up to a bound instead; setting the trim bound fixes the mapping bound
  // as well, so that is raised to its largest value by hand.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return calverin::rezi::CalverinRezi::run(arguments);
}
