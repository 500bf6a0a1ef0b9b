#include <malloc.h>

#include <string>
#include <vector>

#include "CalverinRezi.h"

int main(int argc, char** argv) {
  // Trees of large parts are built and let go node by node, millions at a time.
  // Without fast bins a freed node merges with its neighbours at once, instead of
  // piling up until a larger request makes the allocator sort them all: that
  // sorting was a fifth of the time on a large workbook.
  mallopt(M_MXFAST, 0);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return calverin::rezi::CalverinRezi::run(arguments);
}
