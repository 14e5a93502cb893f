// The text of a move word, and the move a text names.
#include "position/position.h"

namespace {

bool Is_file(char c) { return c >= 'a' && c <= 'h'; }
bool Is_rank(char c) { return c >= '1' && c <= '8'; }

bool Is_promotion(int type) {
  return (type >= promotion_knight && type <= promotion_queen) ||
         (type >= capture_promotion_knight && type <= capture_promotion_queen);
}

// The promotion a letter asks for, as the type's last digit (n 2, b 3, r 4, q 5); 0 for
// any other letter.
int Promotion_digit(char letter) {
  switch (letter) {
    case 'n': return 2;
    case 'b': return 3;
    case 'r': return 4;
    case 'q': return 5;
    default: return 0;
  }
}

}  // namespace

int Move_text(i32 m, char* out, bool chess960) {
  const int from = Move_from(m), to = Move_text_to(m, chess960), type = Move_type(m);
  int n = 0;
  out[n++] = static_cast<char>('a' + from % 8);
  out[n++] = static_cast<char>('1' + from / 8);
  out[n++] = static_cast<char>('a' + to % 8);
  out[n++] = static_cast<char>('1' + to / 8);
  if (Is_promotion(type)) out[n++] = "nbrq"[type % 10 - 2];
  out[n] = '\0';
  return n;
}

// A move matches when its from square and its text's last square are the text's. The
// standard castling form in Chess960 mode is looked for only when nothing matched that
// way: a castling move whose king goes two squares from e1 (e8) with the rook of its side
// in the corner (rook code 0).
int Move_index_from_text(const T_List& list, const char* text, int length, bool chess960) {
  if (length < 4 || !Is_file(text[0]) || !Is_rank(text[1]) || !Is_file(text[2]) || !Is_rank(text[3])) return -1;
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  const char letter = length >= 5 ? text[4] : 'q';
  const int digit = Promotion_digit(letter);
  // A promotion needs its kind's letter (none for the queen); any other move takes no
  // letter but a 'q'.
  const auto kind_fits = [&](i32 m) {
    const int type = Move_type(m);
    return Is_promotion(type) ? type % 10 == digit : letter == 'q';
  };
  for (int i = 0; i < list.end_list; ++i) {
    const i32 m = list.move[i];
    if (Move_from(m) == from && Move_text_to(m, chess960) == to && kind_fits(m)) return i;
  }
  if (!chess960 || (from != 4 && from != 60) || (to != from - 2 && to != from + 2)) return -1;
  for (int i = 0; i < list.end_list; ++i) {
    const i32 m = list.move[i];
    const int type = Move_type(m);
    if ((type == castling_queen_side || type == castling_king_side) && Move_from(m) == from && Move_to(m) == to &&
        (m & castling_code_bits) == 0 && letter == 'q')
      return i;
  }
  return -1;
}
