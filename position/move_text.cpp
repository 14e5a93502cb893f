// The text of a move word.
#include "position/position.h"

int Move_text(i32 m, char* out, bool chess960) {
  const int from = Move_from(m), to = Move_text_to(m, chess960), type = Move_type(m);
  int n = 0;
  out[n++] = static_cast<char>('a' + from % 8);
  out[n++] = static_cast<char>('1' + from / 8);
  out[n++] = static_cast<char>('a' + to % 8);
  out[n++] = static_cast<char>('1' + to / 8);
  if ((type >= promotion_knight && type <= promotion_queen) ||
      (type >= capture_promotion_knight && type <= capture_promotion_queen))
    out[n++] = "nbrq"[type % 10 - 2];
  out[n] = '\0';
  return n;
}
