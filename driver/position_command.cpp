// The "position" command: a FEN (or the start position), then the listed moves
// replayed one by one, with the key of every position kept for repetition tests.
#include <bit>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "movegen/movegen.h"
#include "search/search.h"

int root_fullmove_number = 1;

namespace {

int Kind_of_letter(char c) {
  switch (c) {
    case 'p': case 'P': return kind_pawn;
    case 'n': case 'N': return kind_knight;
    case 'b': case 'B': return kind_bishop;
    case 'r': case 'R': return kind_rook;
    case 'q': case 'Q': return kind_queen;
    case 'k': case 'K': return kind_king;
    default: return kind_none;
  }
}

bool Is_file(char c) { return c >= 'a' && c <= 'h'; }
bool Is_rank(char c) { return c >= '1' && c <= '8'; }

void Moves_warning() { Write_text("WARNING ! moves error\n"); }

// The number of the FEN's field after "fen" (0 the placement, 4 the halfmove count),
// clamped to [low, high]; low when the field is missing.
int Number_field(const char* fen, int field, int low, int high) {
  for (int word = 0; word <= field; ++word) {
    while (*fen != '\0' && *fen != ' ') ++fen;
    while (*fen == ' ') ++fen;
  }
  const i32 number = Text_to_int(fen);
  return number < low ? low : number > high ? high : number;
}

// The fifty-move count for the root's tablebase probe: the FEN's halfmove field (0
// when missing), then 0 after a pawn move or a capture and one more after any other
// move.
int Halfmove_field(const char* fen) { return Number_field(fen, 4, 0, 1000); }
// The move number, for the FEN that "d" writes: the FEN's (1 when missing), one more
// after each of black's moves.
constexpr int fullmove_limit = 100000;
int Fullmove_field(const char* fen) { return Number_field(fen, 5, 1, fullmove_limit); }

bool Zeroing_move(const T_Bitboard& before, const T_Bitboard& after) {
  return before.white_piece[kind_pawn] != after.white_piece[kind_pawn] ||
         before.black_piece[kind_pawn] != after.black_piece[kind_pawn] ||
         std::popcount(before.all_piece) != std::popcount(after.all_piece);
}

// Castling flags and an en-passant target that the board cannot support are dropped:
// a mistyped FEN would otherwise castle with a rook that is not there, or take a pawn
// that does not exist. A flag needs its king and rook on their home squares; a target
// needs the pawn that a double step just moved on the square beyond it, and the target
// and the square the pawn came from empty.
// Chess960 castling flags are set only where the board supports them (below), so
// only the standard ones are looked at here.
void Drop_unsupported_rights(T_Bitboard& b, bool chess960) {
  const u8* white = b.white_name_from_coord;
  const u8* black = b.black_name_from_coord;
  if (!chess960) {
    const bool white_king_home = white[4] == kind_king;
    const bool black_king_home = black[60] == kind_king;
    if (!white_king_home || white[7] != kind_rook) b.castling_K = 0;
    if (!white_king_home || white[0] != kind_rook) b.castling_Q = 0;
    if (!black_king_home || black[63] != kind_rook) b.castling_k = 0;
    if (!black_king_home || black[56] != kind_rook) b.castling_q = 0;
  }

  if (!b.taking_passage_yes) return;
  const int target = b.taking_passage_y * 8 + b.taking_passage_x;
  const bool supported =
      b.colour_move == 1
          ? b.taking_passage_y == 5 && black[target - 8] == kind_pawn && !(b.all_piece & square_bit[target]) &&
                !(b.all_piece & square_bit[target + 8])
          : b.taking_passage_y == 2 && white[target + 8] == kind_pawn && !(b.all_piece & square_bit[target]) &&
                !(b.all_piece & square_bit[target - 8]);
  if (!supported) b.taking_passage_yes = b.taking_passage_x = b.taking_passage_y = 0;
}

// One letter of a Chess960 castling field. K and Q (k, q) name the outermost rook on
// that side of the king (X-FEN), a file letter the rook on that file (Shredder form, and
// X-FEN where the outermost rook is not the one meant); the side is the one of the king
// the rook stands on. The king is the colour's king as the generator finds it (the
// lowest), and it must stand on its first rank; a letter without such a king, or
// without a rook where it points, is passed over.
void Read_castling_960(T_Bitboard& b, char letter) {
  const bool white = (letter >= 'A' && letter <= 'Z');
  const char lower = white ? static_cast<char>(letter - 'A' + 'a') : letter;
  const int home = white ? 0 : 56;
  const u64 kings = white ? b.white_piece[kind_king] : b.black_piece[kind_king];
  const u8* names = white ? b.white_name_from_coord : b.black_name_from_coord;
  if (!kings) return;
  const int k = std::countr_zero(kings);
  if ((k & 56) != home) return;
  const int king_file = k & 7;
  int rook_file = -1;
  if (lower == 'k') {
    for (int f = 7; f > king_file && rook_file < 0; --f)
      if (names[home + f] == kind_rook) rook_file = f;
  } else if (lower == 'q') {
    for (int f = 0; f < king_file && rook_file < 0; ++f)
      if (names[home + f] == kind_rook) rook_file = f;
  } else if (Is_file(lower) && names[home + (lower - 'a')] == kind_rook) {
    rook_file = lower - 'a';
  }
  if (rook_file < 0) return;
  const bool king_side = rook_file > king_file;
  const u8 flag = Castling_flag(king_file, rook_file, king_side);
  if (white)
    (king_side ? b.castling_K : b.castling_Q) = flag;
  else
    (king_side ? b.castling_k : b.castling_q) = flag;
}

}  // namespace

// The reader never goes past the terminating NUL and never places a piece off the
// board: squares beyond the eighth of a row and rows beyond the eighth are ignored,
// and a text that ends early keeps what was read. Castling and en-passant rights the
// board cannot support are dropped without a word.
void Read_fen(T_Bitboard& b, const char* text, bool chess960) {
  b.all_piece = b.all_white_piece = b.all_black_piece = 0;
  for (int k = 0; k < 7; ++k) b.white_piece[k] = b.black_piece[k] = 0;
  std::memset(b.white_name_from_coord, 0, sizeof b.white_name_from_coord);
  std::memset(b.black_name_from_coord, 0, sizeof b.black_name_from_coord);

  int p = 0;
  while (text[p] != '\0' && text[p] != ' ') ++p;  // the word "fen"
  while (text[p] == ' ') ++p;

  for (int row = 0, file = 0; text[p] != ' '; ++p) {
    const char c = text[p];
    if (c == '\0') break;
    if (c == '/') {
      ++row;
      file = 0;
    } else if (const int kind = Kind_of_letter(c)) {
      if (row < 8 && file < 8) {
        const int s = (7 - row) * 8 + file;
        if (c >= 'A' && c <= 'Z') {
          b.all_white_piece |= square_bit[s];
          b.white_piece[kind] |= square_bit[s];
          b.white_name_from_coord[s] = static_cast<u8>(kind);
        } else {
          b.all_black_piece |= square_bit[s];
          b.black_piece[kind] |= square_bit[s];
          b.black_name_from_coord[s] = static_cast<u8>(kind);
        }
      }
      if (file < 8) ++file;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) file = 8;
    } else if (file < 8) {
      ++file;
    }
  }
  b.all_piece = b.all_white_piece | b.all_black_piece;
  Placement_from_scratch(b);

  while (text[p] == ' ') ++p;
  if (text[p] == 'w') b.colour_move = 1;
  if (text[p] == 'b') b.colour_move = 0;
  // The side letter and the one character after it; further spaces are passed over.
  for (int step = 0; step < 2 && text[p] != '\0'; ++step) ++p;
  while (text[p] == ' ') ++p;

  b.castling_Q = b.castling_K = b.castling_q = b.castling_k = 0;
  for (; text[p] != ' ' && text[p] != '\0'; ++p) {
    if (chess960) {
      Read_castling_960(b, text[p]);
      continue;
    }
    // The corner rooks' files (Shredder form) name the same rights as KQkq; the other
    // files name rooks standard chess cannot castle with, and are passed over.
    if (text[p] == 'K' || text[p] == 'H') b.castling_K = 1;
    if (text[p] == 'Q' || text[p] == 'A') b.castling_Q = 1;
    if (text[p] == 'k' || text[p] == 'h') b.castling_k = 1;
    if (text[p] == 'q' || text[p] == 'a') b.castling_q = 1;
  }
  while (text[p] == ' ') ++p;

  b.taking_passage_yes = b.taking_passage_x = b.taking_passage_y = 0;
  if (Is_file(text[p]) && Is_rank(text[p + 1])) {
    b.taking_passage_yes = 1;
    b.taking_passage_x = static_cast<u8>(text[p] - 'a');
    b.taking_passage_y = static_cast<u8>(text[p + 1] - '1');
  }
  Drop_unsupported_rights(b, chess960);
}

// The move is read by Move_index_from_text, as "searchmoves" reads its moves, and made
// as generated: the text of a pseudo-legal move is made too.
void Make_move_from_text(T_Bitboard& b, const char* text, int length, bool chess960) {
  T_List list;
  Generate_moves(list, b);
  const int found = Move_index_from_text(list, text, length, chess960);
  if (found < 0) {
    Moves_warning();
    return;
  }
  T_Undo undo;
  if (b.colour_move == 1)
    Make_move_white(undo, b, static_cast<u8>(found), list);
  else
    Make_move_black(undo, b, static_cast<u8>(found), list);
}

void Command_position(T_Bitboard& b) {
  const char* fen = std::strstr(command_line, "fen ");
  const char* moves = std::strstr(command_line, "moves ");
  Read_fen(b, fen ? fen : start_position_fen);
  for (int i = 0; i < game_keys_size; ++i) game_keys[i] = static_cast<u64>(i);
  Hash_key_from_scratch(b);
  game_keys[0] = b.hash_key;
  game_ply = 0;
  root_halfmove_clock = Halfmove_field(fen ? fen : start_position_fen);
  root_fullmove_number = Fullmove_field(fen ? fen : start_position_fen);
  if (!moves) return;

  // Every token counts as a ply, made or not; the history holds 999 of them, and
  // tokens beyond are refused.
  int k = 0;
  for (const char* p = moves + 6; *p != '\0';) {
    int length = 0;
    while (length < 4 && p[length] != '\0') ++length;
    if (length == 4 && p[4] != '\0' && p[4] != ' ') length = 5;
    if (k < game_keys_size - 1) {
      T_Bitboard before;
      Copy_bitboard(before, b);
      Make_move_from_text(b, p, length);
      root_halfmove_clock = Zeroing_move(before, b) ? 0 : root_halfmove_clock + 1;
      if (before.colour_move == 0 && b.colour_move == 1 && root_fullmove_number < fullmove_limit)
        ++root_fullmove_number;
      ++k;
      Hash_key_from_scratch(b);
      game_keys[k] = b.hash_key;
      game_ply = static_cast<u16>(k);
    } else {
      Moves_warning();
    }
    p += length;
    while (*p == ' ') ++p;
  }
}
