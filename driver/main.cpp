// The engine: a UCI command loop on standard input and output, or, given "bench
// [depth] [classic|modern]", the bench over the built-in positions without reading any
// input.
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
  if (std::strcmp(argv[1], "bench") == 0 && argc <= 4) {
    // The depth, the search, or both in that order.
    int depth = bench_default_depth;
    T_Search_choice choice = search_choice;
    bool usable = true;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "classic") == 0)
        choice = T_Search_choice::classic;
      else if (std::strcmp(argv[i], "modern") == 0)
        choice = T_Search_choice::modern;
      else if (i == 2)
        depth = Depth_argument(argv[i]);
      else
        usable = false;
    }
    if (argc == 4 && !(std::strcmp(argv[3], "classic") == 0 || std::strcmp(argv[3], "modern") == 0)) usable = false;
    if (usable && depth > 0) return Bench_command(depth, choice);
  }
  std::fprintf(stderr, "usage: zarnik (a UCI engine on standard input and output)\n"
                       "       zarnik bench [depth 1-%d, default %d] [classic|modern]\n",
               max_depth, bench_default_depth);
  return 2;
}
