// Inside the modern search: its table's buckets and probes, the per-thread record with
// its stack of per-ply entries and history tables, static exchange evaluation and the
// move picker. Only search/ and its own unit tests include this header; the rest of
// the engine goes through the modern part of search/search.h.
#pragma once
#include <cstddef>

#include "movegen/movegen.h"
#include "search/nodes.h"

// ---- The table ----
//
// One entry, 10 bytes, every field read and written whole (relaxed atomic accesses):
//   check  16 bits: the key's top 16 bits XOR the fold of the other four fields
//   move   16 bits: from (bits 0-5), to (6-11), kind code (12-15, Move_code below)
//   score  16 bits: side to move's view, a mate counted from this node
//   eval   16 bits: the static evaluation, side to move's view
//   depth   8 bits: 0 for a quiescence entry
//   flags   8 bits: bound (bits 0-1), search generation (bits 2-7)
// Three entries make a 32-byte bucket, the bucket addressed by the key's low bits. A
// thread reading an entry that another is writing may see fields of two stores: the
// fold then no longer matches the check and the entry reads as empty.
struct T_Modern_entry {
  u16 check;
  u16 move;
  i16 score;
  i16 eval;
  u8 depth;
  u8 flags;
};
static_assert(sizeof(T_Modern_entry) == 10);

inline constexpr int modern_bucket_entries = 3;
struct alignas(32) T_Modern_bucket {
  T_Modern_entry entry[modern_bucket_entries];
};
static_assert(sizeof(T_Modern_bucket) == 32);

enum : u8 { modern_bound_none = 0, modern_bound_upper = 1, modern_bound_lower = 2, modern_bound_exact = 3 };

// What a probe found.
struct T_Modern_hit {
  u16 move;
  i32 score;  // made relative to the probing node again
  i32 eval;
  int depth;
  u8 bound;
};

// The entry's own 16 bits of the key, XOR the fold of its data.
inline u16 Modern_entry_fold(u16 move, i16 score, i16 eval, u8 depth, u8 flags) {
  return static_cast<u16>(move ^ static_cast<u16>(score) ^ static_cast<u16>(eval) ^ (depth | (flags << 8)));
}
inline u16 Modern_key16(u64 key) { return static_cast<u16>(key >> 48); }

// A table of the default size when none was sized yet (before any thread searches).
void Modern_table_ensure();
// The bucket of a key (the table must exist).
T_Modern_bucket& Modern_bucket(u64 key);
// The entry for the key, if one stands in its bucket and is whole.
bool Modern_probe(u64 key, int ply, T_Modern_hit& hit);
// Stores the node's result; the replacement keeps the deeper and the newer entries.
void Modern_store(u64 key, int ply, u16 move, i32 score, i32 eval, int depth, u8 bound);
// A score as stored: a mate or a tablebase win counted from this node rather than from
// the root, and back.
inline i32 Modern_score_to_table(i32 score, int ply) {
  if (score >= modern_tablebase_bound) return score + ply;
  if (score <= -modern_tablebase_bound) return score - ply;
  return score;
}
inline i32 Modern_score_from_table(i32 score, int ply) {
  if (score >= modern_tablebase_bound) return score - ply;
  if (score <= -modern_tablebase_bound) return score + ply;
  return score;
}
// The generation the stores write, stepped by Modern_table_new_search.
extern u8 modern_generation;

// ---- The 16-bit move of the table ----
// The kind code: 0 a plain step, 1 a capture, 2 and 3 castling (queen and king side),
// 4 en passant, 5 to 8 a promotion to knight, bishop, rook, queen, 9 to 12 the same
// with a capture.
u16 Move_code(i32 move);
// The move word the code stands for in this position, or 0 when it is none the
// generators of the side to move would write.
template <bool white>
i32 Move_from_code(const T_Bitboard& b, u16 code);

// ---- Static exchange evaluation ----
inline constexpr i32 see_value[7] = {0, 100, 400, 400, 600, 1200, 20000};
// Whether the exchange the move starts on its square wins at least the threshold for
// the side making it, both sides taking back with their least valuable piece.
bool See_at_least(const T_Bitboard& b, i32 move, i32 threshold);

// ---- One thread's record ----
inline constexpr int history_limit = 16384;  // the gravity bound of every history entry

using T_Continuation = i16[7][64];  // by the next move's kind and destination

struct T_Stack_entry {
  i32 static_eval;  // -modern_infinite in check
  i32 move;  // the move made from this ply (0 for a null move)
  i32 killers[2];
  T_Continuation* continuation;  // the table of the move made from this ply
  int halfmove;                  // plies since the last capture or pawn move
  int since_null;                // plies since the last null move, for the repetition test
  bool in_check;
};

// Plies below the root that the stack keeps, so that a node may always look two
// entries back.
inline constexpr int stack_offset = 4;

struct T_Line {
  i32 moves[max_ply + 1];
  int length;
};

struct T_Modern {
  explicit T_Modern(T_Search& search) : s(search) {}
  T_Search& s;  // nodes, the stop flag and the poll's count
  T_Stack_entry stack_entries[max_ply + stack_offset + 2];
  T_Stack_entry* Stack(int ply) { return &stack_entries[ply + stack_offset]; }
  u64 keys[max_ply + 2];  // the path's keys from the root, keys[0] the root's
  T_Line lines[max_ply + 2];  // the principal variation from each ply
  // Histories, colour 1 white: quiet moves by from and to; by the previous move's
  // colour, kind and destination the table of the next move (continuation); and the
  // reply that refuted a move before.
  i16 butterfly[2][64][64];
  T_Continuation continuation[2][7][64];
  i32 counter[2][7][64];
  int root_halfmove = 0;
  // While a null move's cut-off is verified: below this ply the verifying side (the
  // parity of its plies) makes no null move; 0 when no verification runs.
  int null_verify_ply = 0;
  int null_verify_parity = 0;
  int sel_depth = 0;
  int root_count = 0;
  T_Root_move root[max_root_lines];
};

// ---- The move picker ----
// One picker for every node: the table's move, captures that win material by the
// victim's value and attacker, the killers and the counter move, the quiet moves by
// history, and the captures that lose material last. Quiescence asks for captures
// alone (and, in check, for every evasion). Moves are generated when their stage is
// reached, into the node's own list: captures are selected one at a time (most nodes
// end on one of the first), the quiet moves sorted once. Pseudo-legal moves come out,
// and the node tests legality.
enum class Pick_stage : u8 {
  table_move,
  generate_captures,
  good_captures,
  killer_first,
  killer_second,
  counter_move,
  generate_quiets,
  quiets,
  bad_captures,
  done
};

template <bool white>
class T_Picker {
 public:
  // An interior node: every move. quiescence: captures alone unless in check.
  T_Picker(T_Modern& m, const T_Bitboard& b, int ply, i32 table_move, bool quiescence, bool in_check);
  // The next move, or 0 when none is left.
  i32 Next();
  // The stage the last move came from (bad_captures: it loses material).
  Pick_stage Stage() const { return stage_; }

 private:
  int Select_best(int begin, int end);
  bool Special(i32 move) const { return move == table_move_ || move == killer_[0] || move == killer_[1] || move == counter_; }

  T_Modern& m_;
  const T_Bitboard& b_;
  int ply_;
  T_List list_;
  i32 table_move_;
  i32 killer_[2] = {0, 0};
  i32 counter_ = 0;
  int next_ = 0;
  int bad_end_ = 0;   // captures that lose material gather at [0, bad_end_)
  int bad_next_ = 0;
  Pick_stage stage_;
  bool skip_quiets_ = false;  // captures alone
};

// Quiet move score for the ordering: the butterfly entry and both continuation entries.
int Quiet_history(const T_Modern& m, int ply, int colour, i32 move);
