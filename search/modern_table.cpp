// The modern search's table (buckets of three 10-byte entries, depth- and
// generation-aware replacement, torn entries recognised by their fold), the table's
// 16-bit move, and static exchange evaluation.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "search/modern.h"

u8 modern_generation = 0;

namespace {

// The table starts at the first bucket boundary of the storage allocated for it (no
// aligned allocation on every platform the engine builds for).
void* modern_storage = nullptr;
T_Modern_bucket* modern_table = nullptr;
u64 modern_bucket_mask = 0;

constexpr u32 modern_max_megabytes = 65536;
constexpr u32 modern_default_megabytes = 16;
constexpr u8 generation_step = 4;  // the generation sits above the bound's two bits
constexpr int generation_weight = 8;  // one search of age weighs as much as 8 plies of depth

template <typename T>
inline T Load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
inline void Put(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// The entry's data as one reading, and whether it belongs to the key.
struct T_Read {
  u16 check, move;
  i16 score, eval;
  u8 depth, flags;
  bool Whole_for(u16 key16) const {
    return static_cast<u16>(check ^ Modern_entry_fold(move, score, eval, depth, flags)) == key16 &&
           (flags & 3) != modern_bound_none;
  }
};
inline T_Read Read(const T_Modern_entry& e) {
  return {Load(e.check), Load(e.move), Load(e.score), Load(e.eval), Load(e.depth), Load(e.flags)};
}

// How many searches ago the entry was written (0 to 63).
// The bound's bits are masked off first: taken along, they would borrow from the
// generation and make an entry of this search read as 63 searches old.
inline int Age(u8 flags) { return ((modern_generation - (flags & 0xFC)) & 0xFC) / generation_step; }

}  // namespace

void Modern_table_release() {
  std::free(modern_storage);
  modern_storage = nullptr;
  modern_table = nullptr;
  modern_bucket_mask = 0;
}

void Modern_table_resize(u32 megabytes) {
  if (megabytes < 1) megabytes = 1;
  if (megabytes > modern_max_megabytes) megabytes = modern_max_megabytes;
  const u64 wanted = (static_cast<u64>(megabytes) << 20) / sizeof(T_Modern_bucket);
  u64 count = 1;
  while (count * 2 <= wanted) count *= 2;
  Modern_table_release();
  // Short of memory, the table takes half the size, and so on down to one bucket.
  constexpr std::uintptr_t boundary = alignof(T_Modern_bucket);
  while (!(modern_storage = std::malloc(count * sizeof(T_Modern_bucket) + boundary - 1))) {
    if (count == 1) {
      Write_text("info string no memory for the table\n");
      End_process(1);
    }
    count /= 2;
  }
  modern_table = reinterpret_cast<T_Modern_bucket*>((reinterpret_cast<std::uintptr_t>(modern_storage) + boundary - 1) &
                                                    ~(boundary - 1));
  modern_bucket_mask = count - 1;
  Modern_table_clear();
}

void Modern_table_clear() {
  if (modern_table) std::memset(static_cast<void*>(modern_table), 0, (modern_bucket_mask + 1) * sizeof(T_Modern_bucket));
  modern_generation = 0;
}

void Modern_table_new_search() { modern_generation = static_cast<u8>(modern_generation + generation_step); }

int Modern_table_hashfull() {
  if (!modern_table) return 0;
  // The first buckets, 999 entries, in per mille.
  constexpr u64 sample = 333;
  const u64 buckets = modern_bucket_mask + 1 < sample ? modern_bucket_mask + 1 : sample;
  int used = 0;
  for (u64 i = 0; i < buckets; ++i)
    for (const T_Modern_entry& e : modern_table[i].entry) {
      const u8 flags = Load(e.flags);
      used += (flags & 3) != modern_bound_none && (flags & 0xFC) == (modern_generation & 0xFC);
    }
  return static_cast<int>(static_cast<u64>(used) * 1000 / (buckets * modern_bucket_entries));
}

void Modern_table_ensure() {
  if (!modern_table) Modern_table_resize(modern_default_megabytes);
}

T_Modern_bucket& Modern_bucket(u64 key) {
  return modern_table[key & modern_bucket_mask];
}

bool Modern_probe(u64 key, int ply, T_Modern_hit& hit) {
  const u16 key16 = Modern_key16(key);
  for (const T_Modern_entry& e : Modern_bucket(key).entry) {
    const T_Read r = Read(e);
    if (!r.Whole_for(key16)) continue;
    hit.move = r.move;
    hit.score = Modern_score_from_table(r.score, ply);
    hit.eval = r.eval;
    hit.depth = r.depth;
    hit.bound = static_cast<u8>(r.flags & 3);
    return true;
  }
  return false;
}

// The same position's entry is rewritten in place (its move kept when the new result
// has none, a deeper bound of this search kept over a shallow one); otherwise the
// entry worth least gives way, its worth the depth less 8 plies for every search
// since it was written.
void Modern_store(u64 key, int ply, u16 move, i32 score, i32 eval, int depth, u8 bound) {
  const u16 key16 = Modern_key16(key);
  T_Modern_bucket& bucket = Modern_bucket(key);
  T_Modern_entry* target = nullptr;
  T_Read old{};
  int least = 1 << 30;
  for (T_Modern_entry& e : bucket.entry) {
    const T_Read r = Read(e);
    if (r.Whole_for(key16)) {
      target = &e;
      old = r;
      break;
    }
    const int worth = (r.flags & 3) == modern_bound_none ? -1000 : r.depth - generation_weight * Age(r.flags);
    if (worth < least) {
      least = worth;
      target = &e;
    }
  }
  const bool same = old.flags != 0;
  if (same) {
    if (move == 0) move = old.move;
    if (bound != modern_bound_exact && Age(old.flags) == 0 && depth + 3 < old.depth) {
      // Keep the deeper result; a move it lacked is still worth having.
      if (old.move == 0 && move != 0) {
        Put(target->move, move);
        Put(target->check, static_cast<u16>(key16 ^ Modern_entry_fold(move, old.score, old.eval, old.depth, old.flags)));
      }
      return;
    }
  }
  const i16 s = static_cast<i16>(Modern_score_to_table(score, ply));
  const i16 v = static_cast<i16>(eval);
  const u8 d = static_cast<u8>(depth < 0 ? 0 : depth > 255 ? 255 : depth);
  const u8 flags = static_cast<u8>((modern_generation & 0xFC) | bound);
  Put(target->move, move);
  Put(target->score, s);
  Put(target->eval, v);
  Put(target->depth, d);
  Put(target->flags, flags);
  Put(target->check, static_cast<u16>(key16 ^ Modern_entry_fold(move, s, v, d, flags)));
}

// ---- The table's move ----

u16 Move_code(i32 move) {
  const int type = Move_type(move);
  int kind;
  if (type == quiet)
    kind = 0;
  else if (type == capture)
    kind = 1;
  else if (type == castling_queen_side)
    kind = 2;
  else if (type == castling_king_side)
    kind = 3;
  else if (type == taking_passage)
    kind = 4;
  else if (type < capture_promotion_knight)
    kind = 5 + type - promotion_knight;
  else
    kind = 9 + type - capture_promotion_knight;
  return static_cast<u16>(Move_from(move) | (Move_to(move) << 6) | (kind << 12));
}

namespace {

template <bool white>
bool Quiet_generated(const T_Bitboard& b, i32 move) {
  return white ? Quiet_generated_white<true>(b, move) : Quiet_generated_black<true>(b, move);
}

// Whether the piece of that kind on from reaches to (a capture's geometry).
template <bool white>
bool Reaches(const T_Bitboard& b, int kind, int from, int to) {
  const u64 target = square_bit[to];
  switch (kind) {
    case kind_pawn: return (white ? pawn_attack_white[from] : pawn_attack_black[from]) & target;
    case kind_knight: return knight_attack[from] & target;
    case kind_bishop: return Bishop_attacks(from, b.all_piece) & target;
    case kind_rook: return Rook_attacks(from, b.all_piece) & target;
    case kind_queen: return (Bishop_attacks(from, b.all_piece) | Rook_attacks(from, b.all_piece)) & target;
    default: return king_attack[from] & target;
  }
}

}  // namespace

template <bool white>
i32 Move_from_code(const T_Bitboard& b, u16 code) {
  const int from = code & 63, to = (code >> 6) & 63, kind = code >> 12;
  const u8* own = white ? b.white_name_from_coord : b.black_name_from_coord;
  const u8* enemy = white ? b.black_name_from_coord : b.white_name_from_coord;
  const int piece = own[from];
  if (piece == kind_none || own[to] != kind_none) return 0;
  if (kind == 0) {
    const i32 move = Move_word(piece, to, from, quiet, 0);
    return Quiet_generated<white>(b, move) ? move : 0;
  }
  if (kind == 2 || kind == 3) {
    const int type = kind == 2 ? castling_queen_side : castling_king_side;
    const u8 flag = white ? (kind == 2 ? b.castling_Q : b.castling_K) : (kind == 2 ? b.castling_q : b.castling_k);
    if (flag == 0 || piece != kind_king) return 0;
    const i32 move = Castling_word(from, type, flag);
    return Move_to(move) == to && Quiet_generated<white>(b, move) ? move : 0;
  }
  if (kind == 1) {
    const int captured = enemy[to];
    const int last_rank = white ? 7 : 0;
    if (captured == kind_none || (piece == kind_pawn && to / 8 == last_rank)) return 0;
    return Reaches<white>(b, piece, from, to) ? Move_word(piece, to, from, capture, captured) : 0;
  }
  // En passant and promotions: rare enough to look them up in the generated list.
  if (piece != kind_pawn) return 0;
  T_List list;
  if constexpr (white)
    Generator_captures_white<true>(list, b);
  else
    Generator_captures_black<true>(list, b);
  for (int i = 0; i < list.end_captures; ++i)
    if (Move_code(list.move[i]) == code) return list.move[i];
  return 0;
}

template i32 Move_from_code<true>(const T_Bitboard& b, u16 code);
template i32 Move_from_code<false>(const T_Bitboard& b, u16 code);

// ---- Static exchange evaluation ----

namespace {

constexpr u64 file_a = 0x0101010101010101ULL;
constexpr u64 file_h = 0x8080808080808080ULL;

// Every piece of either colour that attacks the square with the given occupancy.
inline u64 Attackers_to(const T_Bitboard& b, int square, u64 occupied) {
  const u64 bit = square_bit[square];
  const u64 white_pawns = (((bit >> 7) & ~file_a) | ((bit >> 9) & ~file_h)) & b.white_piece[kind_pawn];
  const u64 black_pawns = (((bit << 7) & ~file_h) | ((bit << 9) & ~file_a)) & b.black_piece[kind_pawn];
  const u64 knights = b.white_piece[kind_knight] | b.black_piece[kind_knight];
  const u64 kings = b.white_piece[kind_king] | b.black_piece[kind_king];
  const u64 queens = b.white_piece[kind_queen] | b.black_piece[kind_queen];
  const u64 diagonal = b.white_piece[kind_bishop] | b.black_piece[kind_bishop] | queens;
  const u64 straight = b.white_piece[kind_rook] | b.black_piece[kind_rook] | queens;
  return white_pawns | black_pawns | (knight_attack[square] & knights) | (king_attack[square] & kings) |
         (Bishop_attacks(square, occupied) & diagonal) | (Rook_attacks(square, occupied) & straight);
}

}  // namespace

// The swap list walked as one running balance: `balance` is what the side that made
// the last capture stands to win if the exchange stops there, less the threshold;
// each recapture by the least valuable attacker turns the view over. A king may take
// last only: against a defender left it would be an illegal move.
bool See_at_least(const T_Bitboard& b, i32 move, i32 threshold) {
  const int type = Move_type(move);
  if (type != quiet && type != capture) return threshold <= 0;  // castling, en passant, promotions: even
  const int from = Move_from(move), to = Move_to(move);
  i32 balance = see_value[Move_captured(move)] - threshold;
  if (balance < 0) return false;  // even the victim alone does not reach it
  balance = see_value[Move_piece(move)] - balance;
  if (balance <= 0) return true;  // losing the mover for nothing still reaches it
  u64 occupied = b.all_piece ^ square_bit[from] ^ square_bit[to];
  u64 attackers = Attackers_to(b, to, occupied);
  const u64 queens = b.white_piece[kind_queen] | b.black_piece[kind_queen];
  const u64 diagonal = b.white_piece[kind_bishop] | b.black_piece[kind_bishop] | queens;
  const u64 straight = b.white_piece[kind_rook] | b.black_piece[kind_rook] | queens;
  bool white = b.colour_move != 1;  // the side to recapture
  bool mover_wins = true;
  for (;;) {
    attackers &= occupied;
    const u64 own = attackers & (white ? b.all_white_piece : b.all_black_piece);
    if (!own) break;
    mover_wins = !mover_wins;
    const u64* sets = white ? b.white_piece : b.black_piece;
    int kind = kind_pawn;
    while (!(own & sets[kind])) ++kind;
    if (kind == kind_king) {
      // The king takes only when nothing of the other side still attacks the square.
      if (attackers & ~own) mover_wins = !mover_wins;
      break;
    }
    balance = see_value[kind] - balance;
    if (balance < (mover_wins ? 1 : 0)) break;
    const u64 piece = own & sets[kind];
    occupied ^= piece & (~piece + 1);
    if (kind == kind_pawn || kind == kind_bishop || kind == kind_queen) attackers |= Bishop_attacks(to, occupied) & diagonal;
    if (kind == kind_rook || kind == kind_queen) attackers |= Rook_attacks(to, occupied) & straight;
    white = !white;
  }
  return mover_wins;
}
