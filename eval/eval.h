// Static evaluation: the positional part of the score from white's side. Material
// is not counted here; the record carries it in eval.
#pragma once
#include "position/position.h"

// Two instances of one body: the main thread's search calls the plain one with the
// game's board alone, so that it compiles with the board's address known; the helper
// threads' search calls the one with any_board true. Each keeps its own pawn cache:
// the plain one's is shared, so only one thread at a time may call it.
template <bool any_board = false>
i32 Evaluate(const T_Bitboard& b);
int Rook_file_mobility(int square, u64 occupied, u64 own);

// Evaluate's terms one by one, each from white's side, for the "eval" command: their
// sum is Evaluate(b). A side plays by its middlegame rules (king shield, pawn table)
// while the opponent's pieces other than pawns and king are worth more than 1800.
struct T_Eval_terms {
  bool white_middle;
  bool black_middle;
  i32 king;
  i32 pawns;
  i32 rook_files;
  i32 placement;  // knights and bishops
};
T_Eval_terms Evaluate_terms(const T_Bitboard& b);

// ---- The modern evaluation (eval/modern_eval.cpp), for the modern search ----
// Every weight is a pair, middlegame and endgame, and every term is linear in its
// weights: the score is the sum of each term's count (white's minus black's) times its
// pair, blended by the phase. All weights stand in one table, modern_weights, which
// tools/tune writes (eval/modern_weights.h).
struct T_Weight {
  i32 middle;
  i32 end;
};

// Each group of terms is a run of the table; the comment gives a run's length and
// what indexes it.
enum Modern_term : int {
  term_material = 0,                                  // 5: pawn, knight, bishop, rook, queen
  term_square = term_material + 5,                    // 6 x 64: kind - 1, square from the owner's side
  term_mobility_knight = term_square + 6 * 64,        // 9: squares reached (not own, not under enemy pawns)
  term_mobility_bishop = term_mobility_knight + 9,    // 14
  term_mobility_rook = term_mobility_bishop + 14,     // 15
  term_mobility_queen = term_mobility_rook + 15,      // 28
  term_king_zone = term_mobility_queen + 28,          // 4: knight, bishop, rook, queen; per zone square attacked
  term_king_attackers = term_king_zone + 4,           // 8: pieces attacking the zone, 0 to 7 and more
  term_shield = term_king_attackers + 8,              // 2: own pawn one, two ranks ahead on the king's files
  term_shield_missing = term_shield + 2,              // 1: a king's file with no own pawn ahead
  term_storm = term_shield_missing + 1,               // 4: enemy pawn on a king's file, 1 to 4 ranks ahead of the king
  term_king_open_file = term_storm + 4,               // 1: no pawn at all on the king's file
  term_passed = term_king_open_file + 1,              // 8: passed pawn by the owner's rank
  term_passed_free = term_passed + 8,                 // 8: the same with its path to the last rank empty
  term_passed_own_king = term_passed_free + 8,        // 8: by rank, per step of the own king from the square ahead
  term_passed_enemy_king = term_passed_own_king + 8,  // 8: the same for the enemy king
  term_isolated = term_passed_enemy_king + 8,         // 1
  term_doubled = term_isolated + 1,                   // 1: per pawn behind another of its side on its file
  term_backward = term_doubled + 1,                   // 1
  term_connected = term_backward + 1,                 // 8: pawn beside or defended by an own pawn, by rank
  term_bishop_pair = term_connected + 8,              // 1
  term_rook_open = term_bishop_pair + 1,              // 1: no pawn on the file
  term_rook_half_open = term_rook_open + 1,           // 1: enemy pawns only
  term_queen_open = term_rook_half_open + 1,          // 1
  term_queen_half_open = term_queen_open + 1,         // 1
  term_outpost_knight = term_queen_half_open + 1,     // 1: ranks 4-6, defended by a pawn, no enemy pawn can chase it
  term_outpost_bishop = term_outpost_knight + 1,      // 1
  term_pawn_threat = term_outpost_bishop + 1,         // 4: knight, bishop, rook, queen attacked by a pawn
  term_minor_threat = term_pawn_threat + 4,           // 2: rook, queen attacked by a knight or bishop
  term_rook_threat = term_minor_threat + 2,           // 1: queen attacked by a rook
  term_hanging = term_rook_threat + 1,                // 1: piece (not pawn or king) attacked and undefended
  term_tempo = term_hanging + 1,                      // 1: the side to move
  modern_term_count = term_tempo + 1
};

// The groups by name, in table order, for the tuner's header and the eval command.
struct T_Term_group {
  const char* name;
  int first;
  int count;
};
inline constexpr T_Term_group modern_term_groups[] = {
    {"material", term_material, 5},
    {"square", term_square, 6 * 64},
    {"mobility knight", term_mobility_knight, 9},
    {"mobility bishop", term_mobility_bishop, 14},
    {"mobility rook", term_mobility_rook, 15},
    {"mobility queen", term_mobility_queen, 28},
    {"king zone", term_king_zone, 4},
    {"king attackers", term_king_attackers, 8},
    {"shield", term_shield, 2},
    {"shield missing", term_shield_missing, 1},
    {"storm", term_storm, 4},
    {"king open file", term_king_open_file, 1},
    {"passed", term_passed, 8},
    {"passed free", term_passed_free, 8},
    {"passed own king", term_passed_own_king, 8},
    {"passed enemy king", term_passed_enemy_king, 8},
    {"isolated", term_isolated, 1},
    {"doubled", term_doubled, 1},
    {"backward", term_backward, 1},
    {"connected", term_connected, 8},
    {"bishop pair", term_bishop_pair, 1},
    {"rook open", term_rook_open, 1},
    {"rook half open", term_rook_half_open, 1},
    {"queen open", term_queen_open, 1},
    {"queen half open", term_queen_half_open, 1},
    {"outpost knight", term_outpost_knight, 1},
    {"outpost bishop", term_outpost_bishop, 1},
    {"pawn threat", term_pawn_threat, 4},
    {"minor threat", term_minor_threat, 2},
    {"rook threat", term_rook_threat, 1},
    {"hanging", term_hanging, 1},
    {"tempo", term_tempo, 1},
};
inline constexpr int modern_term_group_count = static_cast<int>(sizeof modern_term_groups / sizeof modern_term_groups[0]);


// The weights in force, modern_term_count of them.
extern const T_Weight modern_weights[];

// The phase runs from 0 (kings and pawns alone) to modern_phase_full (every piece of
// the start; more pieces count as that): knight and bishop 1, rook 2, queen 4.
inline constexpr int modern_phase_full = 24;
// The blend of a middlegame and an endgame sum by the phase, rounded towards zero, so
// that colour-mirrored positions get exactly opposite values.
inline i32 Modern_taper(long long middle, long long end, int phase) {
  return static_cast<i32>((middle * phase + end * (modern_phase_full - phase)) / modern_phase_full);
}

// Side to move's view, centipawns. Each thread keeps its own pawn cache.
i32 Modern_evaluate(const T_Bitboard& b);

// Each term's count, white's minus black's, and the position's phase.
struct T_Modern_trace {
  i16 count[modern_term_count];
  int phase;
};
// White's view, with the trace: the return value is Modern_taper of the sums of
// count x weight, exactly.
i32 Modern_evaluate_traced(const T_Bitboard& b, T_Modern_trace& trace);
// A run of terms' sums of count x weight, with the weights in force: the parts the
// evaluation blends, for a group or (first 0, count modern_term_count) for the whole.
struct T_Term_sums {
  long long middle;
  long long end;
};
inline T_Term_sums Modern_trace_sums(const T_Modern_trace& trace, int first, int count) {
  T_Term_sums sums{0, 0};
  for (int t = first; t < first + count; ++t) {
    sums.middle += static_cast<long long>(trace.count[t]) * modern_weights[t].middle;
    sums.end += static_cast<long long>(trace.count[t]) * modern_weights[t].end;
  }
  return sums;
}
