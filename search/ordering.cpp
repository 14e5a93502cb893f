// Move ordering (captures by key, killers, the hash move), the killer slots, the
// principal variation collected from the leaves up, and the repetition test.
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "search/nodes.h"

u64 game_keys[game_keys_size];
u16 game_ply;

namespace {

// Moves the entry at k to t < k, shifting the entries between one place back.
inline void Move_forward(T_List& list, int k, int t) {
  const i32 move = list.move[k], key = list.sort[k];
  for (int j = k; j > t; --j) {
    list.move[j] = list.move[j - 1];
    list.sort[j] = list.sort[j - 1];
  }
  list.move[t] = move;
  list.sort[t] = key;
}

// The first position from begin on that holds the move, or end when none does;
// four words are compared at a time.
inline int Find_move(const i32* moves, int begin, int end, i32 move) {
  int k = begin;
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi32(move);
  for (; k + 4 <= end; k += 4) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + k));
    if (const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, wanted))))
      return k + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  for (; k < end; ++k)
    if (moves[k] == move) return k;
  return end;
}

}  // namespace

// Brings the move to position p when it stands at p or later; otherwise nothing moves.
void Bring_to(T_List& list, i32 move, int p) {
  if (move == 0 || p >= list.end_list || list.move[p] == move) return;  // no move word is 0
  const int k = Find_move(list.move, p + 1, list.end_list, move);
  if (k < list.end_list) Move_forward(list, k, p);
}

namespace {

// A selection pass's exchange: the entry in hand goes to place j, the one found there
// is taken up.
inline void Exchange(T_List& list, int j, i32& key, i32& move) {
  const i32 next_key = list.sort[j], next_move = list.move[j];
  list.sort[j] = key;
  list.move[j] = move;
  key = next_key;
  move = next_move;
}

}  // namespace

// The exact exchange procedure fixes the order of equal keys. Pass i settles position
// i and touches nothing before it.
void Sort_captures_pass(T_List& list, int i) {
  const int n = list.end_captures;
  // Entry i stays in hand while the later entries are compared with it; an exchange
  // leaves the old entry i at j and takes up the one from j.
  i32 key = list.sort[i], move = list.move[i];
  for (int j = i + 1; j < n; ++j)
    if (key < list.sort[j]) Exchange(list, j, key, move);
  list.sort[i] = key;
  list.move[i] = move;
}

// The same pass over a list whose sort entry at end_captures holds sort_stop: the scan
// for the next strictly larger key then needs no bound of its own, the stop ends it.
void Sort_captures_pass_stopped(T_List& list, int i) {
  const int n = list.end_captures;
  i32 key = list.sort[i], move = list.move[i];
  int j = i;
  for (;;) {
    do ++j;
    while (list.sort[j] <= key);
    if (j >= n) break;
    Exchange(list, j, key, move);
  }
  list.sort[i] = key;
  list.move[i] = move;
}

void Sort_captures(T_List& list) {
  for (int i = 0; i + 1 < list.end_captures; ++i) Sort_captures_pass(list, i);
}

void Killers_to_front(const T_Search& s, T_List& list, u8 p, u8 ply) {
  Bring_to(list, s.killer_first[ply], p);
  Bring_to(list, s.killer_second[ply], p + 1);
}

void Hash_move_to_front(T_List& list, const T_Hash_entry& entry, u32 check) {
  if (const i32 move = Hash_move(entry, check)) Bring_to(list, move, 0);
}

void Killer_update(T_Search& s, u8 ply, i32 move) {
  if (s.killer_first[ply] == move) return;
  s.killer_second[ply] = s.killer_first[ply];
  s.killer_first[ply] = move;
}

void Pv_from_line(T_Search& s, u8 ply, i32 score) {
  std::memcpy(s.pv.moves, s.line_moves, sizeof(i32) * ply);
  s.pv.score = score;
  s.pv.length = ply;
}

void Pv_save(const T_Search& s, T_Pv& own) {
  std::memcpy(own.moves, s.pv.moves, sizeof(i32) * s.pv.length);
  own.score = s.pv.score;
  own.length = s.pv.length;
}

void Pv_restore(T_Search& s, const T_Pv& own) {
  std::memcpy(s.pv.moves, own.moves, sizeof(i32) * own.length);
  s.pv.score = own.score;
  s.pv.length = own.length;
}

// Only positions an even number of plies back, at least four, are compared: along
// the search path from ply 4 on, in the game before the root at plies 1 to 3.
bool Is_repetition(const T_Search& s, u8 ply) {
  const u64 key = s.search_keys[ply];
  if (ply > 3) {
    for (int i = ply - 4; i >= 0; i -= 2)
      if (s.search_keys[i] == key) return true;
    return false;
  }
  for (int i = static_cast<int>(game_ply) + ply - 4; i >= 0; i -= 2)
    if (game_keys[i] == key) return true;
  return false;
}
