// Zobrist keys: piece-square keys drawn from a 15-bit linear congruential source,
// the from-scratch key and the incremental update after a make.
#include <bit>
#include <cstring>

#include "position/position.h"

u64 zobrist_piece[2][7][64];

namespace {
u32 random_state = 1;  // never reseeded: each "uci" draws the next keys
}

u32 Zobrist_random() {
  random_state = random_state * 214013u + 2531011u;
  return (random_state >> 16) & 0x7FFF;
}

void Init_zobrist() {
  for (int colour = 0; colour < 2; ++colour)
    for (int kind = 1; kind <= 6; ++kind)
      for (int s = 0; s < 64; ++s) {
        const u64 r1 = Zobrist_random(), r2 = Zobrist_random(), r3 = Zobrist_random(), r4 = Zobrist_random(),
                  r5 = Zobrist_random();
        u64 k = r1;
        k = (k << 12) ^ r2;
        k = (k << 16) ^ r3;
        k = (k << 16) ^ r4;
        k = (k << 15) ^ r5;
        zobrist_piece[colour][kind][s] = k;
      }
}

void Hash_key_from_scratch(T_Bitboard& b) {
  u64 key = 0;
  for (int s = 0; s < 64; ++s) {
    key ^= zobrist_piece[1][b.white_name_from_coord[s]][s];
    key ^= zobrist_piece[0][b.black_name_from_coord[s]][s];
  }
  if (b.colour_move) key ^= zobrist_white_to_move;
  key ^= zobrist_castling.term[0][b.castling_Q] ^ zobrist_castling.term[1][b.castling_K] ^
         zobrist_castling.term[2][b.castling_q] ^ zobrist_castling.term[3][b.castling_k];
  if (b.taking_passage_yes) key ^= Zobrist_taking_passage_term(b.taking_passage_x, b.taking_passage_y);
  b.hash_key = key;
}

void Hash_key_update(const T_List& list, u8 index, u8 colour, T_Bitboard& b, const T_Undo& undo) {
  Hash_key_update(list.move[index], colour, b, undo);
}

namespace zobrist_steps {

// The piece terms of castling, en passant and promotions.
u64 Rare_move_terms(i32 m, int c) {
  const int piece = Move_piece(m), captured = Move_captured(m), type = Move_type(m), from = Move_from(m),
            to = Move_to(m);
  const int o = 1 - c;
  const auto& own = zobrist_piece[c];
  u64 key = 0;
  switch (type) {
    case castling_queen_side:
    case castling_king_side:
      // The word names the rook; a king or rook that stays put cancels out.
      key ^= own[piece][from] ^ own[piece][to];
      key ^= own[kind_rook][Castling_rook_from(m)] ^ own[kind_rook][Castling_rook_to(m)];
      break;
    case taking_passage:
      key ^= own[piece][from] ^ own[piece][to];
      key ^= c ? zobrist_piece[0][captured][to - 8] : zobrist_piece[1][captured][to + 8];
      break;
    case 12: case 13: case 14: case 15:
      key ^= own[piece][from] ^ own[type - 10][to];
      break;
    case 22: case 23: case 24: case 25:
      key ^= zobrist_piece[o][captured][to] ^ own[piece][from] ^ own[type - 20][to];
      break;
    default:
      break;
  }
  return key;
}

}  // namespace zobrist_steps
