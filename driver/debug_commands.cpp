// Commands for a person at the console rather than a GUI: "go perft N" (move counts
// under each root move), "d" (the board, its FEN, key and checkers) and "eval" (the
// evaluation's terms). None of them searches; during a search the poll holds them for
// after the bestmove, as it holds every line it does not act on.
#include <bit>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

namespace {

// The word after "perft" as a number (Text_to_int's rules: 0 when it is none).
int Perft_depth(const char* line) {
  const char* at = std::strstr(line, "perft") + 5;
  return Text_to_int(at);
}

// The letter of the piece on the square, capitals for white; 0 on an empty square.
char Piece_letter(const T_Bitboard& b, int s) {
  static constexpr char letters[] = " PNBRQK";
  if (const u8 kind = b.white_name_from_coord[s]; kind >= kind_pawn && kind <= kind_king) return letters[kind];
  if (const u8 kind = b.black_name_from_coord[s]; kind >= kind_pawn && kind <= kind_king)
    return static_cast<char>(letters[kind] - 'A' + 'a');
  return 0;
}

// Writes the number in decimal at out, without a NUL; returns the length.
int Append_number(char* out, std::int64_t value) {
  char digits[24];
  int n = 0, length = 0;
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

void Write_square(int s) {
  const char text[2] = {static_cast<char>('a' + s % 8), static_cast<char>('1' + s / 8)};
  Write_bytes(text, 2);
}

// The pieces of the other colour that attack the king of the side to move (the lowest,
// should the record hold two).
u64 Checkers(const T_Bitboard& b) {
  const bool white = b.colour_move == 1;
  const u64 king = white ? b.white_piece[kind_king] : b.black_piece[kind_king];
  if (!king) return 0;
  const int k = std::countr_zero(king);
  const u64* enemy = white ? b.black_piece : b.white_piece;
  // The enemy pawns that take on the king's square stand one rank nearer their own side.
  u64 pawn_squares = 0;
  const int file = k % 8, rank = k / 8 + (white ? 1 : -1);
  if (rank >= 0 && rank < 8) {
    if (file > 0) pawn_squares |= square_bit[rank * 8 + file - 1];
    if (file < 7) pawn_squares |= square_bit[rank * 8 + file + 1];
  }
  return (pawn_squares & enemy[kind_pawn]) | (knight_attack[k] & enemy[kind_knight]) |
         (Bishop_attacks(k, b.all_piece) & (enemy[kind_bishop] | enemy[kind_queen])) |
         (Rook_attacks(k, b.all_piece) & (enemy[kind_rook] | enemy[kind_queen])) | (king_attack[k] & enemy[kind_king]);
}

void Write_term(const char* name, i32 value) {
  Write_text(name);
  Write_text(": ");
  Write_signed(value);
  Write_text("\n");
}

}  // namespace

bool Is_go_perft(const char* line) {
  if (std::strncmp(line, "go ", 3) != 0) return false;
  line += 3;
  while (*line == ' ') ++line;
  return std::strncmp(line, "perft", 5) == 0 && (line[5] == ' ' || line[5] == '\0');
}

// A depth outside 1 to max_perft_depth (none, 0, not a number) counts nothing: the
// line says so, and the count that ends the answer is 0.
void Command_perft(const T_Bitboard& b, const char* line) {
  const int depth = Perft_depth(line);
  u64 total = 0;
  if (depth < 1 || depth > max_perft_depth) {
    Write_text("info string perft depth must be 1 to ");
    Write_unsigned(max_perft_depth);
    Write_text("\n");
  } else {
    T_Bitboard work;
    Copy_bitboard(work, b);
    total = Perft_divide(work, depth, [](i32 move, u64 count) {
      char text[6];
      Write_bytes(text, static_cast<std::size_t>(Move_text(move, text, chess960_option)));
      Write_text(": ");
      Write_unsigned(count);
      Write_text("\n");
    });
  }
  Write_text("\nNodes searched: ");
  Write_unsigned(total);
  Write_text("\n");
}

int Fen_text(const T_Bitboard& b, int halfmove, int fullmove, bool chess960, char* out) {
  int n = 0;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char letter = Piece_letter(b, rank * 8 + file);
      if (letter == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) out[n++] = static_cast<char>('0' + empty);
      empty = 0;
      out[n++] = letter;
    }
    if (empty > 0) out[n++] = static_cast<char>('0' + empty);
    if (rank > 0) out[n++] = '/';
  }
  out[n++] = ' ';
  out[n++] = b.colour_move == 1 ? 'w' : 'b';
  out[n++] = ' ';
  const int before_castling = n;
  // King side first, white first; a right's rook file from its flag.
  const u8 flags[4] = {b.castling_K, b.castling_Q, b.castling_k, b.castling_q};
  const bool files = chess960 || Chess960_rights(b);
  for (int right = 0; right < 4; ++right) {
    if (flags[right] == 0) continue;
    const bool white = right < 2, king_side = right % 2 == 0;
    char letter;
    if (files)
      letter = static_cast<char>('a' + (king_side ? Castling_code(flags[right]) ^ 7 : Castling_code(flags[right])));
    else
      letter = king_side ? 'k' : 'q';
    out[n++] = white ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
  if (n == before_castling) out[n++] = '-';
  out[n++] = ' ';
  if (b.taking_passage_yes) {
    out[n++] = static_cast<char>('a' + b.taking_passage_x);
    out[n++] = static_cast<char>('1' + b.taking_passage_y);
  } else {
    out[n++] = '-';
  }
  out[n++] = ' ';
  n += Append_number(out + n, halfmove);
  out[n++] = ' ';
  n += Append_number(out + n, fullmove);
  out[n] = '\0';
  return n;
}

void Command_display(const T_Bitboard& b) {
  Write_text("  +-----------------+\n");
  for (int rank = 7; rank >= 0; --rank) {
    char row[] = "8 | . . . . . . . . |\n";
    row[0] = static_cast<char>('1' + rank);
    for (int file = 0; file < 8; ++file)
      if (const char letter = Piece_letter(b, rank * 8 + file)) row[4 + 2 * file] = letter;
    Write_text(row);
  }
  Write_text("  +-----------------+\n");
  Write_text("    a b c d e f g h\n\n");

  char fen[fen_size];
  const int length = Fen_text(b, root_halfmove_clock, root_fullmove_number, chess960_option, fen);
  Write_text("Fen: ");
  Write_bytes(fen, static_cast<std::size_t>(length));
  Write_text("\n");

  // The key from scratch, with the keys "uci" draws (drawn now if it has not come yet).
  Ensure_keys();
  T_Bitboard keyed;
  Copy_bitboard(keyed, b);
  Hash_key_from_scratch(keyed);
  char key[16];
  for (int i = 0; i < 16; ++i) key[i] = "0123456789ABCDEF"[(keyed.hash_key >> (60 - 4 * i)) & 15];
  Write_text("Key: ");
  Write_bytes(key, sizeof key);
  Write_text("\n");

  Write_text("Checkers:");
  for (u64 set = Checkers(b); set; set &= set - 1) {
    Write_text(" ");
    Write_square(std::countr_zero(set));
  }
  Write_text("\n");
}

namespace {

// The modern evaluation by group of terms: each group's middlegame and endgame sums and
// their blend by the phase, white's side; the total blends the whole sums.
void Command_modern_eval(const T_Bitboard& b) {
  T_Modern_trace trace;
  const i32 total = Modern_evaluate_traced(b, trace);
  Write_text("Phase: ");
  Write_signed(trace.phase);
  Write_text(" of ");
  Write_signed(modern_phase_full);
  Write_text("\n");
  for (int g = 0; g < modern_term_group_count; ++g) {
    const T_Term_group& group = modern_term_groups[g];
    const T_Term_sums sums = Modern_trace_sums(trace, group.first, group.count);
    Write_text(group.name);
    Write_text(": middlegame ");
    Write_signed(static_cast<i32>(sums.middle));
    Write_text(", endgame ");
    Write_signed(static_cast<i32>(sums.end));
    Write_text(", blend ");
    Write_signed(Modern_taper(sums.middle, sums.end, trace.phase));
    Write_text("\n");
  }
  Write_text("Total: ");
  Write_signed(total);
  Write_text(" centipawns, from white's side\n");
}

}  // namespace

void Command_eval(const T_Bitboard& b) {
  if (search_choice == T_Search_choice::modern) {
    Command_modern_eval(b);
    return;
  }
  const T_Eval_terms terms = Evaluate_terms(b);
  const i32 material = test_eval(b);
  Write_text("Phases: white ");
  Write_text(terms.white_middle ? "middlegame" : "endgame");
  Write_text(", black ");
  Write_text(terms.black_middle ? "middlegame" : "endgame");
  Write_text("\n");
  Write_term("Material", material);
  Write_term("King", terms.king);
  Write_term("Pawns", terms.pawns);
  Write_term("Rook files", terms.rook_files);
  Write_term("Knights and bishops", terms.placement);
  Write_text("Total: ");
  Write_signed(material + terms.king + terms.pawns + terms.rook_files + terms.placement);
  Write_text(" centipawns, from white's side\n");
}
