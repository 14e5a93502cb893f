// The transposition table: its size for a request in megabytes, creation, resizing
// and clearing, the replacement rules of the move slot and the score slot, and the
// probes of both colours. The table globals are shared with the rest of the engine,
// so every test sets them itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "console/console.h"
#include "search/nodes.h"

namespace {

u64 Key(u64 index, u32 check) { return (static_cast<u64>(check) << 32) | index; }

T_Hash_entry Entry(const T_Move_slot& move, const T_Score_slot& score) {
  T_Hash_entry e{};
  Set_move_slot(e, move);
  Set_score_slot(e, score);
  return e;
}

bool All_zero(const T_Hash_entry* table, u64 count) {
  static const T_Hash_entry zero{};
  for (u64 i = 0; i < count; ++i)
    if (std::memcmp(&table[i], &zero, sizeof zero) != 0) return false;
  return true;
}

class HashTable : public ::testing::Test {
 protected:
  void SetUp() override {
    Hash_table_create();
    Hash_table_clear();
    hash_age = 1;
  }
  void TearDown() override {
    Hash_table_release();
    hash_age = 0;
  }
};

TEST(HashTableSize, EntriesForMegabytes) {
  const struct {
    u16 megabytes;
    u64 entries;
  } cases[] = {
      {1, u64{1} << 15},    {2, u64{1} << 16},    {3, u64{1} << 17},    {4, u64{1} << 17},
      {64, u64{1} << 21},   {1024, u64{1} << 25}, {2000, u64{1} << 25},
      {0, u64{1} << 15},  // 0 is taken as 1
  };
  for (const auto& c : cases) EXPECT_EQ(Hash_entry_count(c.megabytes), c.entries) << c.megabytes << " MB";
}

TEST_F(HashTable, CreateAndResizeGiveZeroedTables) {
  ASSERT_NE(hash_table, nullptr);
  EXPECT_EQ(hash_mask, (u64{1} << 15) - 1);
  Hash_table_release();
  Hash_table_create();
  EXPECT_TRUE(All_zero(hash_table, hash_mask + 1));

  hash_table[0].score_word = 7;  // dirty the old table: the new one must not inherit it
  Hash_table_resize(3);
  EXPECT_EQ(hash_mask, (u64{1} << 17) - 1);
  EXPECT_TRUE(All_zero(hash_table, hash_mask + 1));

  Hash_table_resize(0);
  EXPECT_EQ(hash_mask, (u64{1} << 15) - 1);
}

// Clearing leaves nothing, not even for a position whose check is 0: no move, and no
// score at any depth a probe asks for.
TEST_F(HashTable, ClearEmptiesEveryEntry) {
  const T_Hash_entry full = Entry({0x11111111u, 22, 3, 4}, {0x55555555u, -66, 2, 8, 9});
  for (const u64 i : {u64{0}, u64{12345}, hash_mask}) hash_table[i] = full;
  Hash_table_clear();
  EXPECT_TRUE(All_zero(hash_table, hash_mask + 1));
  for (const u64 i : {u64{0}, u64{12345}, hash_mask}) {
    EXPECT_EQ(Hash_move(hash_table[i], 0), 0) << i;
    EXPECT_EQ(Hash_probe_white(Key(i, 0), 0, 1, -1000, 1000), hash_no_entry) << i;
    EXPECT_EQ(Hash_probe_black(Key(i, 0), 0, 1, -1000, 1000), hash_no_entry) << i;
  }
}

using HashTableDeathTest = HashTable;

TEST_F(HashTableDeathTest, ResizeWithoutTableEndsTheProcess) {
  EXPECT_EXIT(
      {
        output_fd = 2;
        Hash_table_release();
        Hash_table_resize(4);
      },
      ::testing::ExitedWithCode(1), "\xee\xf1\xe2\xee\xe1\xee\xe6\xe4\xe0\xf2\xfc \xed\xe5\xf7\xe5\xe3\xee \n");
}

constexpr u32 this_position = 0xABCD0001u;
constexpr u32 other_position = 0x12340002u;
constexpr u64 slot = 77;

// The move slot: empty slots always take the move; within one search the deeper move
// stays; a move from any earlier search always yields, for any position.
TEST_F(HashTable, MoveSlotRules) {
  const struct {
    const char* what;
    u32 old_key;  // 0: empty slot (old depth and age are leftovers)
    u8 old_depth, old_age, age_now;
    u32 check;
    u8 depth;
    bool written;
  } cases[] = {
      {"empty slot, leftovers deeper and current", 0, 9, 5, 5, this_position, 1, true},
      {"same position, same search, shallower", this_position, 5, 5, 5, this_position, 4, false},
      {"same position, same search, equal", this_position, 5, 5, 5, this_position, 5, true},
      {"same position, same search, deeper", this_position, 5, 5, 5, this_position, 6, true},
      {"same position, previous search, shallower", this_position, 5, 4, 5, this_position, 1, true},
      {"other position, same search, shallower", other_position, 5, 5, 5, this_position, 4, false},
      {"other position, same search, equal", other_position, 5, 5, 5, this_position, 5, true},
      {"other position, older search, shallower", other_position, 9, 2, 5, this_position, 0, true},
      {"after the wrap, shallower than a 251 entry", this_position, 9, 251, 1, this_position, 2, true},
  };
  T_List list{};
  list.move[0] = 0x0101;
  list.move[3] = 0x0404;
  list.end_list = 4;
  for (const auto& c : cases) {
    T_Hash_entry& e = hash_table[slot];
    e = Entry({c.old_key, 0x0999, c.old_depth, c.old_age}, {0, 0, 0, 0, 0});
    hash_age = c.age_now;
    Hash_store_move(slot, c.check, list, 3, c.depth);
    if (c.written) {
      EXPECT_EQ(Move_slot(e).check, c.check) << c.what;
      EXPECT_EQ(Move_slot(e).move, 0x0404) << c.what;
      EXPECT_EQ(Move_slot(e).depth, c.depth) << c.what;
      EXPECT_EQ(Move_slot(e).age, c.age_now) << c.what;
    } else {
      EXPECT_EQ(Move_slot(e).check, c.old_key) << c.what;
      EXPECT_EQ(Move_slot(e).move, 0x0999) << c.what;
      EXPECT_EQ(Move_slot(e).depth, c.old_depth) << c.what;
      EXPECT_EQ(Move_slot(e).age, c.old_age) << c.what;
    }
    EXPECT_EQ(Score_slot(e).check, 0u) << c.what << ": the score slot is not touched";
  }
}

// The score slot: the same position keeps its deepest score whatever the age; another
// position's score survives the current and the next search when deeper, and yields
// to anything two or more searches later (ages compared without wrapping).
TEST_F(HashTable, ScoreSlotRules) {
  const struct {
    const char* what;
    u32 old_key;
    u8 old_depth, old_age, age_now;
    u32 check;
    u8 depth;
    bool written;
  } cases[] = {
      {"empty slot, leftovers deeper and current", 0, 9, 10, 10, this_position, 1, true},
      {"same position, shallower", this_position, 5, 10, 10, this_position, 4, false},
      {"same position, shallower, old search", this_position, 5, 3, 10, this_position, 4, false},
      {"same position, equal", this_position, 5, 10, 10, this_position, 5, true},
      {"same position, deeper", this_position, 5, 3, 10, this_position, 6, true},
      {"other position, current search, shallower", other_position, 5, 10, 10, this_position, 4, false},
      {"other position, current search, equal", other_position, 5, 10, 10, this_position, 5, true},
      {"other position, previous search, shallower", other_position, 5, 9, 10, this_position, 4, false},
      {"other position, previous search, equal", other_position, 5, 9, 10, this_position, 5, true},
      {"other position, two searches back", other_position, 5, 8, 10, this_position, 0, true},
      {"other position, age 249 at age 251", other_position, 5, 249, 251, this_position, 0, true},
      {"after the wrap, age 251 is recent", other_position, 5, 251, 1, this_position, 4, false},
      {"after the wrap, age 250 is recent", other_position, 5, 250, 1, this_position, 4, false},
  };
  for (const auto& c : cases) {
    T_Hash_entry& e = hash_table[slot];
    e = Entry({0, 0, 0, 0}, {c.old_key, -321, bound_fail_low, c.old_depth, c.old_age});
    hash_age = c.age_now;
    Hash_store_score(slot, c.check, 654, bound_fail_high, c.depth);
    if (c.written) {
      EXPECT_EQ(Score_slot(e).check, c.check) << c.what;
      EXPECT_EQ(Score_slot(e).score, 654) << c.what;
      EXPECT_EQ(Score_slot(e).bound, bound_fail_high) << c.what;
      EXPECT_EQ(Score_slot(e).depth, c.depth) << c.what;
      EXPECT_EQ(Score_slot(e).age, c.age_now) << c.what;
    } else {
      EXPECT_EQ(Score_slot(e).check, c.old_key) << c.what;
      EXPECT_EQ(Score_slot(e).score, -321) << c.what;
      EXPECT_EQ(Score_slot(e).bound, bound_fail_low) << c.what;
      EXPECT_EQ(Score_slot(e).depth, c.old_depth) << c.what;
      EXPECT_EQ(Score_slot(e).age, c.old_age) << c.what;
    }
    EXPECT_EQ(Move_slot(e).check, 0u) << c.what << ": the move slot is not touched";
  }
}

// One store fills both slots of the key's entry with depth horizon - ply.
TEST_F(HashTable, StoreAddressesByLowHalfAndChecksUpperHalf) {
  hash_age = 7;
  T_List list{};
  list.move[2] = 0x4242;
  list.end_list = 3;
  const u64 key = Key((u64{1} << 20) | 300, this_position);  // bit 20 lies above the mask
  Hash_store(list, 2, key, -45, bound_exact, 3, 8);
  const T_Hash_entry& e = hash_table[300];
  EXPECT_EQ(Move_slot(e).check, this_position);
  EXPECT_EQ(Move_slot(e).move, 0x4242);
  EXPECT_EQ(Move_slot(e).depth, 5);
  EXPECT_EQ(Move_slot(e).age, 7);
  EXPECT_EQ(Score_slot(e).check, this_position);
  EXPECT_EQ(Score_slot(e).score, -45);
  EXPECT_EQ(Score_slot(e).bound, bound_exact);
  EXPECT_EQ(Score_slot(e).depth, 5);
  EXPECT_EQ(Score_slot(e).age, 7);
}

// Two threads writing one entry at once can leave each of its words (every field is
// written whole) from one write or the other. Whatever the mix, a probe finds a slot as
// one write left it or nothing: never one position's check with the other's score or
// move (here a tablebase win that the second position's store put at the deepest depth).
TEST_F(HashTable, TornEntryIsNotUsed) {
  constexpr u64 index = 515;
  const u64 key_a = Key(index, this_position), key_b = Key(index, other_position);
  T_List list{};
  list.move[0] = 0x0101;
  list.move[1] = 0x0202;
  list.end_list = 2;
  Hash_store(list, 0, key_a, 100, bound_fail_high, 0, 4);
  const T_Hash_entry a = hash_table[index];
  Hash_store(list, 1, key_b, tablebase_win, bound_fail_high, 0, max_ply);  // deeper: takes both slots
  const T_Hash_entry b = hash_table[index];
  const struct {
    std::size_t offset, size;
  } words[] = {{offsetof(T_Hash_entry, move_word), 8},
               {offsetof(T_Hash_entry, score_word), 8},
               {offsetof(T_Hash_entry, move_meta), 4},
               {offsetof(T_Hash_entry, score_meta), 4}};
  constexpr int count = sizeof words / sizeof words[0];
  for (int mix = 0; mix < 1 << count; ++mix) {
    T_Hash_entry torn = a;
    for (int w = 0; w < count; ++w)
      if (mix >> w & 1)
        std::memcpy(reinterpret_cast<char*>(&torn) + words[w].offset, reinterpret_cast<const char*>(&b) + words[w].offset,
                    words[w].size);
    hash_table[index] = torn;
    // Both scores lie above beta: either would be returned under its own check.
    const i32 score_a = Hash_probe_white(key_a, 0, 2, 10, 50);
    const i32 score_b = Hash_probe_white(key_b, 0, 2, 10, 50);
    EXPECT_TRUE(score_a == hash_no_entry || score_a == 100) << "words mixed " << mix << ": " << score_a;
    EXPECT_TRUE(score_b == hash_no_entry || score_b == tablebase_win) << "words mixed " << mix << ": " << score_b;
    const i32 move_a = Hash_move(hash_table[index], this_position);
    const i32 move_b = Hash_move(hash_table[index], other_position);
    EXPECT_TRUE(move_a == 0 || move_a == 0x0101) << "words mixed " << mix << ": " << move_a;
    EXPECT_TRUE(move_b == 0 || move_b == 0x0202) << "words mixed " << mix << ": " << move_b;
    if (mix == 0) {  // the first write whole
      EXPECT_EQ(score_a, 100);
      EXPECT_EQ(move_a, 0x0101);
    }
    if (mix == (1 << count) - 1) {  // the second write whole
      EXPECT_EQ(score_b, tablebase_win);
      EXPECT_EQ(move_b, 0x0202);
    }
  }
}

// A score is used only outside the window on the failing side, and only when it was
// searched at least as deep as now needed.
TEST_F(HashTable, Probes) {
  const i32 none = hash_no_entry;
  const struct {
    bool white;
    u8 flag;
    i32 score;
    u8 stored_depth, ply, horizon;
    i32 alpha, beta, result;
  } cases[] = {
      {true, bound_fail_high, 50, 4, 2, 6, 10, 40, 50},
      {true, bound_fail_high, 50, 4, 2, 6, 10, 60, none},
      {true, bound_fail_high, 50, 4, 2, 6, 10, 50, 50},
      {true, bound_exact, 5, 4, 2, 6, 10, 40, 5},
      {true, bound_exact, 5, 4, 2, 6, 5, 40, none},
      {true, bound_fail_low, 5, 4, 2, 6, 10, 40, 5},
      {true, bound_fail_low, 5, 4, 2, 6, 5, 40, none},
      {false, bound_fail_high, 5, 4, 2, 6, 10, 40, 5},
      {false, bound_fail_high, 5, 4, 2, 6, 5, 40, 5},
      {false, bound_fail_high, 5, 4, 2, 6, 4, 40, none},
      {false, bound_exact, 50, 4, 2, 6, 10, 40, 50},
      {false, bound_exact, 50, 4, 2, 6, 10, 50, none},
      {false, bound_fail_low, 50, 4, 2, 6, 10, 40, 50},
      {false, bound_fail_low, 50, 4, 2, 6, 10, 50, none},
      // One ply too shallow: nothing, whatever the bounds.
      {true, bound_fail_high, 50, 3, 2, 6, 10, 40, none},
      {true, bound_exact, 5, 3, 2, 6, 10, 40, none},
      {false, bound_fail_high, 5, 3, 2, 6, 10, 40, none},
      {false, bound_exact, 50, 3, 2, 6, 10, 40, none},
      // Deeper than needed, and a horizon already behind the ply (compared as signed).
      {true, bound_fail_high, 50, 9, 2, 6, 10, 40, 50},
      {false, bound_exact, 50, 0, 5, 3, 10, 40, 50},
  };
  const u64 key = Key(901, this_position);
  for (const auto& c : cases) {
    hash_table[901] = Entry({0, 0, 0, 0}, {this_position, c.score, c.flag, c.stored_depth, 1});
    const i32 got = c.white ? Hash_probe_white(key, c.ply, c.horizon, c.alpha, c.beta)
                            : Hash_probe_black(key, c.ply, c.horizon, c.alpha, c.beta);
    EXPECT_EQ(got, c.result) << (c.white ? "white" : "black") << " flag " << int(c.flag) << " score " << c.score
                             << " depth " << int(c.stored_depth) << " alpha " << c.alpha << " beta " << c.beta;
  }
  // Another position in the same entry, or an empty slot: nothing.
  hash_table[901] = Entry({0, 0, 0, 0}, {this_position, 50, bound_fail_high, 9, 1});
  EXPECT_EQ(Hash_probe_white(Key(901, other_position), 2, 6, 10, 40), none);
  EXPECT_EQ(Hash_probe_black(Key(901, other_position), 2, 6, 60, 70), none);
  hash_table[902] = Entry({0, 0, 0, 0}, {0, 50, bound_fail_high, 9, 1});
  EXPECT_EQ(Hash_probe_white(Key(902, this_position), 2, 6, 10, 40), none);
}

}  // namespace
