// The engine: a UCI command loop on standard input and output, or, given "bench
// [depth]", the bench over the built-in positions without reading any input.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"

namespace {

// A depth of 1 to max_depth written in plain digits, else 0.
int Depth_argument(const char* text) {
  int depth = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    depth = depth * 10 + (*c - '0');
    if (depth > max_depth) return 0;
  }
  return depth;
}

}  // namespace

int main(int argc, char** argv) {
  Console_start();
  if (argc == 1) return Command_loop();
  if (std::strcmp(argv[1], "bench") == 0 && argc <= 3) {
    const int depth = argc == 3 ? Depth_argument(argv[2]) : bench_default_depth;
    if (depth > 0) return Bench_command(depth);
  }
  std::fprintf(stderr, "usage: zarnik (a UCI engine on standard input and output)\n"
                       "       zarnik bench [depth 1-%d, default %d]\n",
               max_depth, bench_default_depth);
  return 2;
}
