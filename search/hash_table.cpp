// The transposition table: sizing, the two slots' replacement rules and the probes.
// A score is used only when it lies outside the window on the failing side.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "search/nodes.h"

T_Hash_entry* hash_table = nullptr;
u64 hash_mask = 0;
u8 hash_age = 0;

namespace {

constexpr u16 default_megabytes = 1;
constexpr u16 max_megabytes = 1024;

// The two fatal messages are written in the Windows-1251 code page.
constexpr char nothing_to_release[] = "\xee\xf1\xe2\xee\xe1\xee\xe6\xe4\xe0\xf2\xfc \xed\xe5\xf7\xe5\xe3\xee \n";
constexpr char out_of_memory[] = "\xef\xe0\xec\xff\xf2\xe8 \xed\xe5\xf2 \n";

[[noreturn]] void Fatal(const char* message, std::size_t length) {
  Write_bytes(message, length);
  End_process(1);
}

void Allocate(u16 megabytes) {
  const u64 count = Hash_entry_count(megabytes);
  hash_table = static_cast<T_Hash_entry*>(std::calloc(count, sizeof(T_Hash_entry)));
  if (!hash_table) Fatal(out_of_memory, sizeof out_of_memory - 1);
  hash_mask = count - 1;
}

}  // namespace

u64 Hash_entry_count(u16 megabytes) {
  if (megabytes < 1) megabytes = 1;
  if (megabytes > max_megabytes) megabytes = max_megabytes;
  const u64 n = (static_cast<u64>(megabytes) << 20) / sizeof(T_Hash_entry);
  u64 v = 2;
  while (v <= n) v *= 2;
  return v / 2;
}

// A repeated "uci" replaces the table; the old storage is released first.
void Hash_table_create() {
  Hash_table_release();
  Allocate(default_megabytes);
}

void Hash_table_resize(u16 megabytes) {
  if (!hash_table) Fatal(nothing_to_release, sizeof nothing_to_release - 1);
  Hash_table_release();
  Allocate(megabytes);
}

bool Hash_table_exists() { return hash_table != nullptr; }

void Hash_table_release() {
  std::free(hash_table);
  hash_table = nullptr;
}

// Every slot is emptied whole: with its data gone too, not even a position whose check
// is 0 finds anything in it (no move, and depth 0, which no probe takes). The table
// goes in pieces of clear_entries (every table holds a multiple): one call for all of
// it would take the C library's string-instruction path, which callgrind counts byte
// by byte, hiding the search's own figures in the bench's.
void Hash_table_clear() {
  if (!hash_table) return;
  constexpr u64 clear_entries = 64;
  for (u64 i = 0; i <= hash_mask; i += clear_entries)
    std::memset(static_cast<void*>(&hash_table[i]), 0, clear_entries * sizeof(T_Hash_entry));
}

i32 Hash_probe_white(u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta) {
  return Hash_probe_white(hash_table[Hash_index(key)], key, ply, horizon, alpha, beta);
}

i32 Hash_probe_white(const T_Hash_entry& entry, u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta) {
  const u64 word = Field(entry.score_word);
  const u32 meta = Field(entry.score_meta);
  if (!Slot_holds(word, meta, key)) return hash_no_entry;
  const int depth = static_cast<u8>(meta >> 8), bound = static_cast<u8>(meta);
  const i32 score = static_cast<i32>(static_cast<u32>(word));
  if (depth < static_cast<int>(horizon) - static_cast<int>(ply)) return hash_no_entry;
  if (bound == bound_fail_high) return score >= beta ? score : hash_no_entry;
  return score < alpha ? score : hash_no_entry;
}

i32 Hash_probe_black(u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta) {
  return Hash_probe_black(hash_table[Hash_index(key)], key, ply, horizon, alpha, beta);
}

i32 Hash_probe_black(const T_Hash_entry& entry, u64 key, u8 ply, u8 horizon, i32 alpha, i32 beta) {
  const u64 word = Field(entry.score_word);
  const u32 meta = Field(entry.score_meta);
  if (!Slot_holds(word, meta, key)) return hash_no_entry;
  const int depth = static_cast<u8>(meta >> 8), bound = static_cast<u8>(meta);
  const i32 score = static_cast<i32>(static_cast<u32>(word));
  if (depth < static_cast<int>(horizon) - static_cast<int>(ply)) return hash_no_entry;
  if (bound == bound_fail_high) return score <= alpha ? score : hash_no_entry;
  return score > beta ? score : hash_no_entry;
}

void Hash_store_move(u64 index, u32 check, const T_List& list, u8 move_index, u8 depth) {
  Hash_store_move(hash_table[index], check, list, move_index, depth);
}

void Hash_store_score(u64 index, u32 check, i32 score, u8 bound, u8 depth) {
  Hash_store_score(hash_table[index], check, score, bound, depth);
}

void Hash_store(const T_List& list, u8 move_index, u64 key, i32 score, u8 bound, u8 ply, u8 horizon) {
  Hash_store(hash_table[Hash_index(key)], list, move_index, key, score, bound, ply, horizon);
}
