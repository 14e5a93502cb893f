// Perft: counts legal move sequences with the engine's own generators, make/unmake
// and king test. Usage:
//   perft "<FEN>" <depth>            total count
//   perft --divide "<FEN>" <depth>   count per legal root move, then the total
//   perft --bench                    timed runs on two reference positions
// With --960 first, the FEN is read as a Chess960 one (castling fields such as HAha,
// castling shown as the king taking its rook).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "movegen/movegen.h"

namespace {

bool chess960 = false;

void Set_up(T_Bitboard& b, const char* fen) {
  const std::string text = std::string("fen ") + fen;
  b = T_Bitboard{};
  Read_fen(b, text.c_str(), chess960);
}

u64 Divide(T_Bitboard& b, int depth) {
  return Perft_divide(b, depth, [](i32 move, u64 count) {
    char text[6];
    Move_text(move, text, chess960);
    std::printf("%s: %llu\n", text, static_cast<unsigned long long>(count));
  });
}

void Bench_one(const char* fen, int depth) {
  T_Bitboard b;
  Set_up(b, fen);
  const auto start = std::chrono::steady_clock::now();
  const u64 count = depth > 0 ? Perft(b, depth) : 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("depth %d nodes %llu seconds %.3f mnps %.1f  %s\n", depth, static_cast<unsigned long long>(count),
              seconds, count / seconds / 1e6, fen);
}

int Usage() {
  std::fprintf(stderr, "usage: perft [--960] [--divide] \"<FEN>\" <depth> | perft --bench\n");
  return 2;
}

}  // namespace

u64 Perft_count(T_Bitboard& b, int depth) { return depth > 0 ? Perft(b, depth) : 1; }

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--960") == 0) {
    chess960 = true;
    --argc;
    ++argv;
  }
  if (argc == 2 && std::strcmp(argv[1], "--bench") == 0) {
    Bench_one("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6);
    Bench_one("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
    return 0;
  }
  const bool divide = argc == 4 && std::strcmp(argv[1], "--divide") == 0;
  if (argc != 3 && !divide) return Usage();
  const char* fen = argv[divide ? 2 : 1];
  const int depth = std::atoi(argv[divide ? 3 : 2]);
  if (depth < 0 || depth > 20) return Usage();
  T_Bitboard b;
  Set_up(b, fen);
  const u64 total = divide ? Divide(b, depth) : Perft_count(b, depth);
  if (divide) std::printf("\n");
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
