// Bench: a fixed list of positions, each searched through the engine's own command
// path ("ucinewgame", "position fen ...", "go depth N") by the library's Bench. Prints
// nodes and milliseconds per position and the totals; the total node count is the
// engine's signature. Usage: bench [depth] [positions file]
// Without a file it searches the positions built into the program (the list in
// tools/bench_positions.txt), the same as "zarnik bench".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

constexpr int default_depth = 11;

}  // namespace

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : default_depth;
  std::vector<std::string> fens;
  if (argc > 2) {
    std::ifstream file(argv[2]);
    for (std::string row; std::getline(file, row);)
      if (!row.empty() && row[0] != '#') fens.push_back(row);
  } else {
    fens = Bench_positions();
  }
  if (fens.empty() || depth < 1 || depth > 50) {
    std::fprintf(stderr, "usage: bench [depth 1-50] [positions file]\n");
    return 2;
  }
  const T_Bench_figures total = Bench(fens, depth, [](std::size_t index, const T_Bench_figures& position) {
    std::printf("position %2zu nodes %12llu ms %9.1f%s\n", index + 1, static_cast<unsigned long long>(position.nodes),
                position.ms, position.faults ? "  SELF-CHECK FAULTS" : "");
  });
  std::printf("total nodes %llu ms %.0f nps %.0f faults %d\n", static_cast<unsigned long long>(total.nodes), total.ms,
              total.ms > 0 ? total.nodes / (total.ms / 1000.0) : 0.0, total.faults);
  return total.faults ? 1 : 0;
}
