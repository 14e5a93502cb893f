// Modern bench: the built-in bench positions (or a file of FENs) searched by the
// modern search's deepening helper to a fixed depth, each from an empty table and no
// history, one thread. Prints nodes and milliseconds per position and the totals.
// Usage: modern_bench [depth] [positions file]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

constexpr int default_depth = 12;
constexpr u32 table_megabytes = 16;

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
  if (fens.empty() || depth < 1 || depth >= max_ply) {
    std::fprintf(stderr, "usage: modern_bench [depth 1-%d] [positions file]\n", max_ply - 1);
    return 2;
  }
  Init_zobrist();
  Modern_table_resize(table_megabytes);
  T_Search search;
  T_Modern* modern = Modern_create(search);
  u64 total_nodes = 0;
  double total_ms = 0;
  for (std::size_t i = 0; i < fens.size(); ++i) {
    T_Bitboard b{};
    Read_fen(b, ("fen " + fens[i]).c_str());
    for (int k = 0; k < game_keys_size; ++k) game_keys[k] = static_cast<u64>(k);
    game_ply = 0;
    b.eval = test_eval(b);
    Placement_from_scratch(b);
    Hash_key_from_scratch(b);
    game_keys[0] = b.hash_key;
    Modern_table_clear();
    Modern_clear_history(*modern);
    search.nodes = 0;
    T_List list{};
    Generate_moves(list, b);
    const auto start = std::chrono::steady_clock::now();
    Modern_start(*modern, b, list, 0);
    const i32 score = Modern_deepening(*modern, b, depth);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int count = 0;
    const T_Root_move* root = Modern_root_moves(*modern, &count);
    std::printf("position %2zu nodes %12llu ms %9.1f score %6d best %s\n", i + 1,
                static_cast<unsigned long long>(search.nodes), ms, score,
                count > 0 ? Move_text(root[0].move).c_str() : "0000");
    total_nodes += search.nodes;
    total_ms += ms;
  }
  Modern_release(modern);
  Modern_table_release();
  std::printf("total nodes %llu ms %.0f nps %.0f\n", static_cast<unsigned long long>(total_nodes), total_ms,
              total_ms > 0 ? total_nodes / (total_ms / 1000.0) : 0.0);
  return 0;
}
