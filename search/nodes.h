// Inside the search: the table's entries, probes and stores, move ordering, the killer
// and principal-variation helpers, the repetition test and the node functions. Only
// search/ and its own unit tests include this header; everyone else goes through
// search/search.h.
#pragma once
#include "search/search.h"

inline constexpr i32 hash_no_entry = -1000000000;

// ---- Transposition table ----
//
// One entry, two independent slots sharing one memory access. Each slot is one 8-byte
// word and one 4-byte word:
//   move slot:  meta = depth | age << 8
//               word = (check ^ meta) << 32 | move
//   score slot: meta = bound | depth << 8 | age << 16
//               word = (check ^ meta) << 32 | score (white-positive, never ply-adjusted)
// where check is the upper 32 bits of the key (0 = empty). The table is a power of
// two of entries, addressed by the low 32 bits of the key.
//
// Threads share the table without a lock: every word is read and written whole
// (relaxed atomic accesses, plain moves on x86), so concurrent use is defined. Two
// writers can still leave a slot with one write's word and the other's meta; the
// check then reads as the XOR of the two metas with the word's own check, which is
// neither position's unless the metas are equal (and then the slot is the word's
// write whole), so a probe passes it over like another position's slot. A move read
// from the table is used only when the node's own list holds it.
struct T_Hash_entry {
  u64 move_word;
  u64 score_word;
  u32 move_meta;
  u32 score_meta;
};
static_assert(sizeof(T_Hash_entry) == 24);

enum : u8 { bound_exact = 1, bound_fail_high = 2, bound_fail_low = 3 };

template <typename T>
inline T Field(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
inline void Set_field(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// A slot's fields, read from its two words or written as them.
struct T_Move_slot {
  u32 check;
  i32 move;
  u8 depth;
  u8 age;
};
struct T_Score_slot {
  u32 check;
  i32 score;
  u8 bound;
  u8 depth;
  u8 age;
};
inline u64 Slot_word(u32 check, u32 meta, i32 value) {
  return static_cast<u64>(check ^ meta) << 32 | static_cast<u32>(value);
}
inline u32 Slot_check(u64 word, u32 meta) { return static_cast<u32>(word >> 32) ^ meta; }
inline T_Move_slot Move_slot(const T_Hash_entry& e) {
  const u64 word = Field(e.move_word);
  const u32 meta = Field(e.move_meta);
  return {Slot_check(word, meta), static_cast<i32>(static_cast<u32>(word)), static_cast<u8>(meta),
          static_cast<u8>(meta >> 8)};
}
inline T_Score_slot Score_slot(const T_Hash_entry& e) {
  const u64 word = Field(e.score_word);
  const u32 meta = Field(e.score_meta);
  return {Slot_check(word, meta), static_cast<i32>(static_cast<u32>(word)), static_cast<u8>(meta),
          static_cast<u8>(meta >> 8), static_cast<u8>(meta >> 16)};
}
inline void Set_move_slot(T_Hash_entry& e, const T_Move_slot& slot) {
  const u32 meta = slot.depth | static_cast<u32>(slot.age) << 8;
  Set_field(e.move_meta, meta);
  Set_field(e.move_word, Slot_word(slot.check, meta, slot.move));
}
inline void Set_score_slot(T_Hash_entry& e, const T_Score_slot& slot) {
  const u32 meta = slot.bound | static_cast<u32>(slot.depth) << 8 | static_cast<u32>(slot.age) << 16;
  Set_field(e.score_meta, meta);
  Set_field(e.score_word, Slot_word(slot.check, meta, slot.score));
}
// The move slot's move when its check is the key's, or 0.
inline i32 Hash_move(const T_Hash_entry& e, u32 check) {
  const T_Move_slot slot = Move_slot(e);
  return slot.check == check ? slot.move : 0;
}
// Whether a slot's word and meta hold the key's position: the word's check, XOR the
// meta, is the key's upper half. Taken as the word XOR the whole key against the meta,
// it costs the probes one operation and no shift of the key.
inline bool Slot_holds(u64 word, u32 meta, u64 key) { return static_cast<u32>((word ^ key) >> 32) == meta; }

extern T_Hash_entry* hash_table;
extern u64 hash_mask;

inline u64 Hash_index(u64 key) { return (key & 0xFFFFFFFFULL) & hash_mask; }
inline u32 Hash_check(u64 key) { return static_cast<u32>(key >> 32); }
// The move slot's move for the key's position, or 0 (Hash_move with the whole key).
inline i32 Hash_move_of(const T_Hash_entry& e, u64 key) {
  const u64 word = Field(e.move_word);
  return Slot_holds(word, Field(e.move_meta), key) ? static_cast<i32>(static_cast<u32>(word)) : 0;
}
i32 Hash_probe_white(u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta);
i32 Hash_probe_black(u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta);
void Hash_store_move(u64 index, u32 check, const T_List& list, u8 move_index, u8 depth);
void Hash_store_score(u64 index, u32 check, i32 score, u8 bound, u8 depth);
void Hash_store(const T_List& list, u8 move_index, u64 key, i32 score, u8 bound, u8 ply, u8 horizon);
// The same, given the key's entry (the nodes find its place once). The stores are
// inline: out of line they cost the nodes a call and its spills at every store.
i32 Hash_probe_white(const T_Hash_entry& entry, u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta);
i32 Hash_probe_black(const T_Hash_entry& entry, u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta);
// Within one search the deeper move stays; a move from an earlier search always yields.
inline void Hash_store_move(T_Hash_entry& e, u32 check, const T_List& list, u8 move_index, u8 depth) {
  const T_Move_slot old = Move_slot(e);
  if (old.check != 0 && old.age == hash_age && depth < old.depth) return;
  Set_move_slot(e, {check, list.move[move_index], depth, hash_age});
}
// The same position keeps its deepest score; another position's score survives the
// next search when deeper, and yields to anything two or more searches later.
inline void Hash_store_score(T_Hash_entry& e, u32 check, i32 score, u8 bound, u8 depth) {
  const T_Score_slot old = Score_slot(e);
  if (old.check != 0) {
    if (old.check == check) {
      if (depth < old.depth) return;
    } else if (!(static_cast<int>(hash_age) > static_cast<int>(old.age) + 1)) {
      if (depth < old.depth) return;
    }
  }
  Set_score_slot(e, {check, score, bound, depth, hash_age});
}
inline void Hash_store(T_Hash_entry& entry, const T_List& list, u8 move_index, u64 key, i32 score, u8 bound, u8 ply,
                       u8 horizon) {
  const u32 check = Hash_check(key);
  const u8 depth = static_cast<u8>(horizon - ply);
  Hash_store_move(entry, check, list, move_index, depth);
  Hash_store_score(entry, check, score, bound, depth);
}

// ---- Ordering, killers, principal variation, repetition ----
void Sort_captures(T_List& list);
// One pass of that sort: position i gets its final entry; passes go in order from 0.
void Sort_captures_pass(T_List& list, int i);
// The same pass, for a list whose sort entry at end_captures (a free place: the list
// holds captures alone) is sort_stop, larger than any key a move gets.
inline constexpr i32 sort_stop = 0x7FFFFFFF;
void Sort_captures_pass_stopped(T_List& list, int i);
void Killers_to_front(const T_Search& s, T_List& list, u8 p, u8 ply);
// Brings the move to position p when it stands at p or later in the list; otherwise
// nothing moves (the step both killers and the hash move are placed with).
void Bring_to(T_List& list, i32 move, int p);
// The entry's move to the front when the move slot holds the check.
void Hash_move_to_front(T_List& list, const T_Hash_entry& entry, u32 check);
void Killer_update(T_Search& s, u8 ply, i32 move);
void Pv_from_line(T_Search& s, u8 ply, i32 score);
void Pv_save(const T_Search& s, T_Pv& own);
void Pv_restore(T_Search& s, const T_Pv& own);
bool Is_repetition(const T_Search& s, u8 ply);

// ---- Nodes ----
// Each node function has two instances, the main thread's (helper false, the one a
// plain call names) and the helpers' (see Search_root_white).
template <bool helper = false>
i32 Quiescence_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply, u8 pv_node);
template <bool helper = false>
i32 Quiescence_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 ply, u8 pv_node);
template <bool helper = false>
i32 Leaf_search_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 pv_node, u8 ply);
template <bool helper = false>
i32 Leaf_search_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 pv_node, u8 ply);
template <bool helper = false>
i32 Alpha_beta_white(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type,
                     u8 pv_node, u8 in_check, u8 after_null);
template <bool helper = false>
i32 Alpha_beta_black(T_Search& s, T_Bitboard& b, i32 alpha, i32 beta, u8 horizon, u8 ply, i32 last_type,
                     u8 pv_node, u8 in_check, u8 after_null);

// The look every poll_interval + 1 nodes, out of line: a main thread's goes through
// search_poll, a helper's only restarts the count.
void Poll_look(T_Search& s);

// The per-node part of the poll, a compare and an increment.
inline void Poll_input(T_Search& s) {
  if (s.poll_counter > poll_interval)
    Poll_look(s);
  else
    ++s.poll_counter;
}
