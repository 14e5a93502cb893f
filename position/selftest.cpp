// The record self-test: material recounted from scratch, and a field-by-field
// comparison of the live record with a copy taken before the root move loop.
#include <bit>

#include "console/console.h"
#include "position/position.h"

// Recounts material from the piece sets alone, white minus black, the same measure the record's
// eval field keeps. A king set with any bit counts 90000 once, and each other kind counts its
// material_value times its popcount. White king, queen and eight pawns against black king and rook
// give 90000 + 1200 + 800 - 90000 - 600 = 1400.
i32 test_eval(const T_Bitboard& b) {
  i32 total = 0;
  if (b.white_piece[kind_king]) total += 90000;
  for (int kind = kind_pawn; kind <= kind_queen; ++kind) total += material_value[kind] * std::popcount(b.white_piece[kind]);
  if (b.black_piece[kind_king]) total -= 90000;
  for (int kind = kind_pawn; kind <= kind_queen; ++kind) total -= material_value[kind] * std::popcount(b.black_piece[kind]);
  return total;
}

// Both sums restart at zero and take one packed addition per piece, so the phase half and the
// placement half grow together. Pawns and kings add nothing but are walked all the same. A white
// knight on square 27 adds (400 << 32) + 15.
void Placement_from_scratch(T_Bitboard& b) {
  b.white_sums = b.black_sums = 0;
  for (int kind = kind_pawn; kind <= kind_king; ++kind) {
    // p &= p - 1 drops the lowest set bit after countr_zero has named its square, so each piece is
    // added exactly once.
    for (u64 p = b.white_piece[kind]; p; p &= p - 1) b.white_sums += piece_sums[kind][std::countr_zero(p)];
    for (u64 p = b.black_piece[kind]; p; p &= p - 1) b.black_sums += piece_sums[kind][std::countr_zero(p)];
  }
}

namespace {
// The differences found; each is named on the output unless the caller is quiet.
struct T_Differences {
  // When false, differences are still counted but nothing is written.
  bool write;
  int count = 0;
  void Line(const char* text) {
    ++count;
    if (!write) return;
    Write_text(text);
    Write_bytes("\n", 1);
  }
  void Indexed_line(const char* text, int index) {
    ++count;
    if (!write) return;
    Write_text(text);
    Write_signed(index);
    Write_bytes("\n", 1);
  }
};
}  // namespace

// Checks every field of the record and counts each differing array entry on its own, so the result
// is zero only when the two records agree everywhere. A single piece on a wrong square already
// counts at least five: its kind's set, the colour and all-piece masks, and two name entries.
int Compare_bitboard(const T_Bitboard& test, const T_Bitboard& b, bool write) {
  T_Differences d{write};
  if (test.all_piece != b.all_piece) d.Line("white test_all_piece != bitboard->all_piece");
  if (test.all_white_piece != b.all_white_piece) d.Line("white test_all_white_piece != bitboard->all_white_piece");
  if (test.all_black_piece != b.all_black_piece) d.Line("white test_all_black_piece != bitboard->all_black_piece");
  if (test.colour_move != b.colour_move) d.Line("white test_colour_move != bitboard->colour_move");
  if (test.taking_passage_yes != b.taking_passage_yes)
    d.Line("white test_taking_passage_yes != bitboard->taking_passage_yes");
  if (test.taking_passage_x != b.taking_passage_x) d.Line("white test_taking_passage_x != bitboard->taking_passage_x");
  if (test.taking_passage_y != b.taking_passage_y) d.Line("white test_taking_passage_y != bitboard->taking_passage_y");
  if (test.castling_Q != b.castling_Q) d.Line("white test_castling_Q != bitboard->castling_Q");
  if (test.castling_K != b.castling_K) d.Line("white test_castling_K != bitboard->castling_K");
  if (test.castling_q != b.castling_q) d.Line("white test_castling_q != bitboard->castling_q");
  if (test.castling_k != b.castling_k) d.Line("white test_castling_k != bitboard->castling_k");
  if (test.hash_key != b.hash_key) d.Line("white test_hash_key !=  bitboard->hash_key");
  if (test.eval != b.eval) d.Line("white test_eval != bitboard->eval");
  if (test.white_sums != b.white_sums) d.Line("white test_white_sums != bitboard->white_sums");
  if (test.black_sums != b.black_sums) d.Line("white test_black_sums != bitboard->black_sums");
  // Entry 0 of each set is compared too, so it must stay equal in both records.
  for (int n = 0; n < 7; ++n) {
    if (test.white_piece[n] != b.white_piece[n])
      d.Indexed_line("white test_white_piece[n] = bitboard->white_piece[n]", n);
    if (test.black_piece[n] != b.black_piece[n])
      d.Indexed_line("white test_black_piece[n] = bitboard->black_piece[n]", n);
  }
  for (int k = 0; k < 64; ++k) {
    if (test.white_name_from_coord[k] != b.white_name_from_coord[k])
      d.Indexed_line("white test_white_name_from_coord[k] = bitboard->white_name_from_coord[k]", k);
    if (test.black_name_from_coord[k] != b.black_name_from_coord[k])
      d.Indexed_line("white test_black_name_from_coord[k] = bitboard->black_name_from_coord[k]", k);
  }
  return d.count;
}
