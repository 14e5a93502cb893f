// Syzygy tablebases through the Fathom library (Debian's libfathom): loading the
// tables a SyzygyPath names, the nodes' win/draw/loss probe and the root's probe of
// every move's result and distance to zeroing. The probes may come from any thread;
// the root probe comes once per search, before the search.
// Built without the library, the same functions answer "no tables".
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console.h"
#include "search/nodes.h"
#include "search/search.h"

#ifdef ZARNIK_FATHOM
#include <tbprobe.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "movegen/movegen.h"
#endif

int tablebase_pieces = 0;
int tablebase_probe_depth = tablebase_default_probe_depth;
std::atomic<u64> tablebase_hits{0};
int root_halfmove_clock = 0;

namespace {

// What the root probe left for the report: the kept moves and the score of each,
// from white's side.
struct T_Root_result {
  bool probed = false;
  int count = 0;
  i32 move[list_capacity];
  i32 score[list_capacity];
};
T_Root_result root_result;

constexpr i32 mate_report_threshold = mate_score - mate_ply_step * max_ply;

#ifdef _WIN32
constexpr char path_separator = ';';
#else
constexpr char path_separator = ':';
#endif

void Info_string(const std::string& text) {
  Write_text("info string ");
  Write_text(text.c_str());
  Write_text("\n");
}

// The value without the spaces around it.
std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

#ifdef ZARNIK_FATHOM

// Debian's build of the library maps a table on its first probe without any lock
// (libfathom.so has no atomic instruction and calls no mutex), so one probe at a time:
// probes are rare next to nodes, and the lock is free when one thread searches.
std::mutex fathom_lock;

// ---- Table files the library must not see ----
// The library takes a table file on its name and its size alone, and on the first
// probe that needs it reads wherever the file's header points: a file cut short, or
// one whose header is noise, crashes the process there. So before the library looks,
// every table file of the path is read as far as its header goes and held against
// what the format and its name require; a file that fails is reported and left out:
// no probe that could reach its material is made.

// A table's material by its name ("KRvKP"): the count of each kind, kings included,
// for the side named first and for the other.
struct T_Material {
  int count[2][7] = {};
};

// The material of a table name; false for a name that names none.
bool Material_of(const std::string& name, T_Material& m) {
  static constexpr char letters[] = " PNBRQK";  // index = kind
  int side = 0, pieces = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == 'v' && side == 0 && i > 0) {
      side = 1;
      continue;
    }
    const char* letter = name[i] ? std::strchr(letters + 1, name[i]) : nullptr;
    if (!letter) return false;
    ++m.count[side][letter - letters];
    ++pieces;
  }
  return side == 1 && m.count[0][kind_king] == 1 && m.count[1][kind_king] == 1 && name[0] == 'K' &&
         pieces <= 7;
}

// The file read from its start as far as a test needs, a few kilobytes at a time.
struct T_File_head {
  std::FILE* file;
  u64 size;
  std::vector<unsigned char> bytes;
  // Bytes [0, end) at hand; false when the file ends before.
  bool Have(u64 end) {
    if (end > size) return false;
    if (end <= bytes.size()) return true;
    const std::size_t old = bytes.size();
    const u64 want = std::min<u64>(size, std::max<u64>(end, 2 * old + 4096));
    bytes.resize(static_cast<std::size_t>(want));
    return std::fread(bytes.data() + old, 1, bytes.size() - old, file) == bytes.size() - old;
  }
  unsigned Byte(u64 at) const { return bytes[static_cast<std::size_t>(at)]; }
  u64 Little(u64 at, int length) const {
    u64 value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | Byte(at + static_cast<u64>(i));
    return value;
  }
};

constexpr u64 Align(u64 at, u64 step) { return (at + step - 1) / step * step; }

// Why a file named as table m (win/draw/loss or distance to zeroing) cannot be one;
// nullptr when nothing found. The file is: 4 magic bytes; a flags byte (1: both sides
// to move stored, which the material decides; 2: pawns); for each pawn file a to d (one
// group without pawns) one order byte (two with pawns on both sides) and a byte per
// piece naming it (low half: the first side to move's table, high half: the second);
// then, at an even offset, a compression header for each table; in a distance file
// the value maps; then the sparse index (6 bytes an entry: its size needs the index
// range, the one part not taken from the header), 2 bytes a block's length, each
// table's blocks at a 64-byte boundary, and 16 bytes at the end.
const char* Table_fault(T_File_head& f, const T_Material& m, bool wdl) {
  static constexpr unsigned char wdl_magic[4] = {0x71, 0xe8, 0x23, 0x5d};
  static constexpr unsigned char dtz_magic[4] = {0xd7, 0x66, 0x0c, 0xa5};
  if (!f.Have(5) || std::memcmp(f.bytes.data(), wdl ? wdl_magic : dtz_magic, 4) != 0) return "is not a Syzygy table";
  if (f.size % 64 != 16) return "has a size no table has (16 bytes more than a multiple of 64)";
  int pieces = 0;
  bool symmetric = true;
  for (int kind = kind_pawn; kind <= kind_king; ++kind) {
    pieces += m.count[0][kind] + m.count[1][kind];
    symmetric = symmetric && m.count[0][kind] == m.count[1][kind];
  }
  const bool pawns = m.count[0][kind_pawn] + m.count[1][kind_pawn] > 0;
  const bool both_pawns = m.count[0][kind_pawn] > 0 && m.count[1][kind_pawn] > 0;
  const unsigned flags = f.Byte(4);
  if ((flags & 1) != (symmetric ? 0u : 1u) || ((flags & 2) != 0) != pawns)
    return "has a header that does not fit its name";
  const int groups = pawns ? 4 : 1;
  const int sides = wdl && !symmetric ? 2 : 1;
  u64 at = 5;
  for (int g = 0; g < groups; ++g) {
    at += both_pawns ? 2 : 1;
    if (!f.Have(at + static_cast<u64>(pieces))) return "is cut short";
    // Each side's pieces, the material of the name in either colour.
    for (int side = 0; side < sides; ++side) {
      int seen[16] = {};
      for (int p = 0; p < pieces; ++p) {
        const unsigned piece = f.Byte(at + static_cast<u64>(p));
        ++seen[side ? piece >> 4 : piece & 15];
      }
      bool as_named = seen[0] == 0 && seen[7] == 0 && seen[8] == 0 && seen[15] == 0, swapped = as_named;
      for (int kind = kind_pawn; kind <= kind_king; ++kind) {
        as_named = as_named && seen[kind] == m.count[0][kind] && seen[8 + kind] == m.count[1][kind];
        swapped = swapped && seen[kind] == m.count[1][kind] && seen[8 + kind] == m.count[0][kind];
      }
      if (!as_named && !swapped) return "has a header that does not fit its name";
    }
    at += static_cast<u64>(pieces);
  }
  at += at & 1;
  const int tables = groups * sides;
  u64 blocks[8], block_size_log[8];
  unsigned table_flags[8];
  u64 lengths = 0;  // the block-length entries
  for (int t = 0; t < tables; ++t) {
    if (!f.Have(at + 2)) return "is cut short";
    table_flags[t] = f.Byte(at);
    blocks[t] = 0;
    block_size_log[t] = 0;
    if (table_flags[t] & 0x80) {  // one value for every position: no blocks
      at += 2;
      continue;
    }
    if (!f.Have(at + 12)) return "is cut short";
    block_size_log[t] = f.Byte(at + 1);
    const unsigned span_log = f.Byte(at + 2);
    blocks[t] = f.Little(at + 4, 4);
    lengths += blocks[t] + f.Byte(at + 3);
    const unsigned longest = f.Byte(at + 8), shortest = f.Byte(at + 9);
    // Codes of 1 to 64 bits; a 64-bit index range; blocks under 4 GiB; symbols named
    // by 12 bits, of which the library takes at most 4095.
    if (shortest == 0 || longest < shortest || longest > 64 || span_log >= 64 || block_size_log[t] >= 32)
      return "has a compression header the format rules out";
    at += 10 + 2 * static_cast<u64>(longest - shortest + 1);
    if (!f.Have(at + 2)) return "is cut short";
    const u64 symbols = f.Little(at, 2);
    if (symbols == 0 || symbols >= 4096) return "has a compression header the format rules out";
    at += 2 + 3 * symbols + (symbols & 1);
  }
  if (!wdl) {
    for (int t = 0; t < tables; ++t) {
      if ((table_flags[t] & 0x80) || !(table_flags[t] & 2)) continue;
      const bool wide = table_flags[t] & 16;
      for (int map = 0; map < 4; ++map) {
        if (!f.Have(at + (wide ? 2 : 1))) return "is cut short";
        at += wide ? 2 + 2 * f.Little(at, 2) : 1 + f.Byte(at);
      }
    }
    at += at & 1;
  }
  at += 2 * lengths;
  for (int t = 0; t < tables; ++t)
    if (blocks[t]) at = Align(at, 64) + (blocks[t] << block_size_log[t]);
  if (at + 16 > f.size) return "is cut short";
  return nullptr;
}

// The tables left out: their material, and whether the win/draw/loss table is among
// them (a distance table alone matters only to the root). Changed only between searches.
struct T_Refused {
  T_Material material;
  bool wdl;
};
std::vector<T_Refused> refused;

// Set when a probe faulted inside the library (a table damaged past what the load checks
// see, its reads sent astray): from then on nothing reaches the library until the tables
// are loaded again. Reported once, by the main thread.
std::atomic<bool> tables_faulted{false};
bool fault_reported = false;

// One probe of the library, run guarded (Guarded_call): the position in, the answer out.
struct T_Fathom_position;
struct T_Probe_call {
  const T_Fathom_position* position;
  unsigned halfmove_clock;
  unsigned* results;  // nullptr: the win/draw/loss probe; else the root probe's moves
  unsigned answer;
};
void Probe_work(void* context);
// The answer, or TB_RESULT_FAILED when the library faulted (the tables are then off).
unsigned Guarded_probe(T_Probe_call& call) {
  if (Guarded_call(Probe_work, &call)) return call.answer;
  tables_faulted.store(true, std::memory_order_relaxed);
  return TB_RESULT_FAILED;
}

// Reports the folders of a path value that are no folder, and refuses each file named
// as a table that cannot be one, one line each.
void Refuse_unusable(const std::string& path) {
  refused.clear();
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find(path_separator, begin);
    if (end == std::string::npos) end = path.size();
    const std::string folder = path.substr(begin, end - begin);
    begin = end + 1;
    std::error_code error;
    if (folder.empty()) continue;
    if (!std::filesystem::is_directory(folder, error)) {
      Info_string("SyzygyPath: " + folder + (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist"));
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".rtbw" && extension != ".rtbz") continue;
      T_Material m;
      if (!Material_of(entry.path().stem().string(), m)) continue;  // a name the library never asks for
      const bool wdl = extension == ".rtbw";
      const char* fault = "cannot be read";
      if (std::FILE* file = std::fopen(entry.path().string().c_str(), "rb")) {
        std::error_code size_error;
        const std::uintmax_t size = std::filesystem::file_size(entry.path(), size_error);
        T_File_head head{file, size_error ? 0 : static_cast<u64>(size), {}};
        fault = Table_fault(head, m, wdl);
        std::fclose(file);
      }
      if (!fault) continue;
      Info_string("SyzygyPath: " + entry.path().string() + " " + fault + ": left out");
      refused.push_back({m, wdl});
    }
  }
}

// True when the library, probing a position of this material (kind counts of white
// and black), could reach a refused table: captures take pieces off and pawns
// promote, so a table is within reach when each of its sides keeps no more pawns than
// the position's side has and its other surplus is no more than the pawns it gives up.
bool Reaches_refused(const T_Bitboard& b, bool distance_too) {
  int counts[2][7] = {};
  for (int kind = kind_pawn; kind <= kind_king; ++kind) {
    counts[0][kind] = std::popcount(b.white_piece[kind]);
    counts[1][kind] = std::popcount(b.black_piece[kind]);
  }
  const auto within = [](const int* target, const int* from) {
    int promoted = 0;
    for (int kind = kind_knight; kind <= kind_queen; ++kind)
      if (target[kind] > from[kind]) promoted += target[kind] - from[kind];
    return target[kind_pawn] <= from[kind_pawn] && promoted <= from[kind_pawn] - target[kind_pawn];
  };
  for (const T_Refused& r : refused) {
    if (!r.wdl && !distance_too) continue;
    const auto& t = r.material.count;
    if ((within(t[0], counts[0]) && within(t[1], counts[1])) || (within(t[0], counts[1]) && within(t[1], counts[0])))
      return true;
  }
  return false;
}

// A position the library can take: one king a side, the side not to move not in check
// (the library's move generation assumes both), no pawn on the first or last rank (its
// pawn indexing has no place for one), and no refused table in reach.
constexpr u64 back_ranks = 0xFF000000000000FFULL;
bool Probe_allowed(const T_Bitboard& b, bool distance_too) {
  if (tables_faulted.load(std::memory_order_relaxed)) return false;
  if (std::popcount(b.white_piece[kind_king]) != 1 || std::popcount(b.black_piece[kind_king]) != 1) return false;
  if (b.colour_move == 1 ? King_black_attacked(b) : King_white_attacked(b)) return false;
  if ((b.white_piece[kind_pawn] | b.black_piece[kind_pawn]) & back_ranks) return false;
  return refused.empty() || !Reaches_refused(b, distance_too);
}

// The position as Fathom takes it: squares a1 = 0 to h8 = 63, as ours.
struct T_Fathom_position {
  u64 white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool turn;
};

inline T_Fathom_position Fathom_position(const T_Bitboard& b) {
  T_Fathom_position p;
  p.white = b.all_white_piece;
  p.black = b.all_black_piece;
  p.kings = b.white_piece[kind_king] | b.black_piece[kind_king];
  p.queens = b.white_piece[kind_queen] | b.black_piece[kind_queen];
  p.rooks = b.white_piece[kind_rook] | b.black_piece[kind_rook];
  p.bishops = b.white_piece[kind_bishop] | b.black_piece[kind_bishop];
  p.knights = b.white_piece[kind_knight] | b.black_piece[kind_knight];
  p.pawns = b.white_piece[kind_pawn] | b.black_piece[kind_pawn];
  p.ep = b.taking_passage_yes ? static_cast<unsigned>(b.taking_passage_y * 8 + b.taking_passage_x) : 0;
  p.turn = b.colour_move == 1;
  return p;
}

void Probe_work(void* context) {
  T_Probe_call& call = *static_cast<T_Probe_call*>(context);
  const T_Fathom_position& p = *call.position;
  call.answer = call.results ? tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights,
                                             p.pawns, call.halfmove_clock, 0, p.ep, p.turn, call.results)
                             : tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights,
                                            p.pawns, 0, 0, p.ep, p.turn);
}

// The library writes a few of its complaints to the C library's standard output:
// unbuffered, they reach the output in their place among the engine's own lines
// instead of whenever a buffer fills.
void Fathom_output_in_order() {
  static bool done = false;
  if (!done) std::setvbuf(stdout, nullptr, _IONBF, 0);
  done = true;
}

// The score of a result for the side to move: a win is worth more the nearer its
// zeroing move (distance in plies).
i32 Mover_score(unsigned wdl, int distance) {
  switch (wdl) {
    case TB_WIN: return tablebase_win - distance;
    case TB_CURSED_WIN: return tablebase_cursed;
    case TB_BLESSED_LOSS: return -tablebase_cursed;
    case TB_LOSS: return -(tablebase_win - distance);
    default: return 0;
  }
}

// The move word's promotion kind (2 knight to 5 queen), 0 for other moves; Fathom's
// code is 6 less that kind.
int Promotion_kind(i32 move) {
  const int type = Move_type(move);
  if (type >= promotion_knight && type <= promotion_queen) return type - 10;
  if (type >= capture_promotion_knight && type <= capture_promotion_queen) return type - 20;
  return 0;
}

#endif  // ZARNIK_FATHOM

}  // namespace

#ifdef ZARNIK_FATHOM

bool Tablebase_supported() { return true; }

void Tablebase_load(const char* value) {
  const std::string path = Trimmed(value);
  Fathom_output_in_order();
  if (path.empty() || path == "<empty>") {
    // tb_init with an empty path drops the tables; tb_free would leave the library
    // unable to load any again (the next tb_init crashes in this version).
    const std::lock_guard<std::mutex> one_at_a_time(fathom_lock);
    tb_init("");
    tablebase_pieces = 0;
    refused.clear();
    Info_string("SyzygyPath is empty: no tablebases");
    return;
  }
  Refuse_unusable(path);
  // Drops the tables loaded before, then looks for every table by name in each folder.
  const std::lock_guard<std::mutex> one_at_a_time(fathom_lock);
  tb_init(path.c_str());
  tables_faulted.store(false, std::memory_order_relaxed);
  fault_reported = false;
  tablebase_pieces = static_cast<int>(TB_LARGEST);
  if (tablebase_pieces == 0)
    Info_string("SyzygyPath: no tablebase files found in " + path + ": no tablebases");
  else
    Info_string("SyzygyPath: tablebases of up to " + std::to_string(tablebase_pieces) + " pieces found in " + path);
}

namespace {

// The library's win/draw/loss for the side to move, counted as a hit when it answers;
// TB_RESULT_FAILED when it cannot.
unsigned Probe_wdl(const T_Bitboard& b) {
  if (!Probe_allowed(b, false)) return TB_RESULT_FAILED;
  const T_Fathom_position p = Fathom_position(b);
  T_Probe_call call{&p, 0, nullptr, 0};
  std::unique_lock<std::mutex> one_at_a_time(fathom_lock);
  const unsigned wdl = Guarded_probe(call);
  one_at_a_time.unlock();
  if (wdl != TB_RESULT_FAILED) tablebase_hits.fetch_add(1, std::memory_order_relaxed);
  return wdl;
}

}  // namespace

int Tablebase_wdl(const T_Bitboard& b) {
  const unsigned wdl = Probe_wdl(b);
  return wdl == TB_RESULT_FAILED ? tablebase_no_result : static_cast<int>(wdl) - static_cast<int>(TB_DRAW);
}

i32 Tablebase_node(const T_Bitboard& b, u8 ply) {
  const unsigned wdl = Probe_wdl(b);
  if (wdl == TB_RESULT_FAILED) return hash_no_entry;
  // From the side to move: a win is at least this (a mate would be more), a loss at
  // most. The score slot's bound is the side to move's: a cut-off bound for its win.
  i32 score = 0;
  u8 bound = bound_exact;
  if (wdl == TB_WIN) {
    score = tablebase_win - mate_ply_step * ply;
    bound = bound_fail_high;
  } else if (wdl == TB_LOSS) {
    score = -(tablebase_win - mate_ply_step * ply);
    bound = bound_fail_low;
  } else {
    score = Mover_score(wdl, 0);
  }
  if (b.colour_move != 1) score = -score;
  // The tables' answer holds at every depth.
  Hash_store_score(Hash_index(b.hash_key), Hash_check(b.hash_key), score, bound, max_ply);
  return score;
}

void Tablebase_root(T_Bitboard& b, T_List& list, int halfmove_clock) {
  root_result.probed = false;
  root_result.count = 0;
  if (tablebase_pieces == 0 || std::popcount(b.all_piece) > tablebase_pieces) return;
  if (b.castling_K | b.castling_Q | b.castling_k | b.castling_q) return;
  if (!Probe_allowed(b, true)) return;
  const T_Fathom_position p = Fathom_position(b);
  unsigned results[TB_MAX_MOVES];
  T_Probe_call call{&p, static_cast<unsigned>(halfmove_clock), results, 0};
  std::unique_lock<std::mutex> one_at_a_time(fathom_lock);
  const unsigned answer = Guarded_probe(call);
  one_at_a_time.unlock();
  if (answer == TB_RESULT_FAILED || answer == TB_RESULT_CHECKMATE || answer == TB_RESULT_STALEMATE) return;

  // Each move of the list with its result (Fathom lists the legal moves alone); the
  // best result among them decides which are kept.
  int wdl[list_capacity], distance[list_capacity];
  int best = -1;
  for (int i = 0; i < list.end_list; ++i) {
    wdl[i] = -1;
    const i32 move = list.move[i];
    for (int r = 0; results[r] != TB_RESULT_FAILED; ++r) {
      const unsigned result = results[r];
      const int promotes = static_cast<int>(TB_GET_PROMOTES(result));
      if (static_cast<int>(TB_GET_FROM(result)) != Move_from(move) ||
          static_cast<int>(TB_GET_TO(result)) != Move_to(move) ||
          (promotes ? 6 - promotes : 0) != Promotion_kind(move))
        continue;
      wdl[i] = static_cast<int>(TB_GET_WDL(result));
      distance[i] = static_cast<int>(TB_GET_DTZ(result));
      if (wdl[i] > best) best = wdl[i];
      break;
    }
  }
  if (best < 0) return;
  // A win takes the shortest way to zeroing, a loss holds out longest; every drawing
  // move stays, for the search to choose among.
  int chosen = -1;
  for (int i = 0; i < list.end_list; ++i) {
    if (wdl[i] != best || best == TB_DRAW) continue;
    const bool better = best >= TB_CURSED_WIN ? distance[i] < chosen : distance[i] > chosen;
    if (chosen < 0 || better) chosen = distance[i];
  }
  T_List kept;
  kept.end_captures = 0;
  kept.end_list = 0;
  for (int i = 0; i < list.end_list; ++i) {
    if (i == list.end_captures) kept.end_captures = kept.end_list;
    if (wdl[i] != best || (best != TB_DRAW && distance[i] != chosen)) continue;
    const i32 mover = Mover_score(static_cast<unsigned>(wdl[i]), distance[i]);
    root_result.move[root_result.count] = list.move[i];
    root_result.score[root_result.count] = p.turn ? mover : -mover;
    ++root_result.count;
    kept.move[kept.end_list] = list.move[i];
    kept.sort[kept.end_list] = list.sort[i];
    ++kept.end_list;
  }
  if (list.end_captures == list.end_list) kept.end_captures = kept.end_list;
  tablebase_hits.fetch_add(static_cast<u64>(root_result.count), std::memory_order_relaxed);
  root_result.probed = true;
  list = kept;
}

void Tablebase_report_fault() {
  if (fault_reported || !tables_faulted.load(std::memory_order_relaxed)) return;
  fault_reported = true;
  Info_string("SyzygyPath: a table file failed while being read (damaged?): tablebases off until SyzygyPath is set again");
}

#else  // no Fathom: no tables

bool Tablebase_supported() { return false; }

void Tablebase_load(const char* value) {
  const std::string path = Trimmed(value);
  if (path.empty() || path == "<empty>")
    Info_string("SyzygyPath is empty: no tablebases");
  else
    Info_string("SyzygyPath: this build reads no tablebases (built without the Fathom library)");
}

i32 Tablebase_node(const T_Bitboard&, u8) { return hash_no_entry; }

int Tablebase_wdl(const T_Bitboard&) { return tablebase_no_result; }

void Tablebase_report_fault() {}

void Tablebase_root(T_Bitboard&, T_List&, int) {
  root_result.probed = false;
  root_result.count = 0;
}

#endif

i32 Tablebase_root_score(i32 move, i32 searched) {
  if (!root_result.probed || searched > mate_report_threshold || searched < -mate_report_threshold) return searched;
  for (int i = 0; i < root_result.count; ++i)
    if (root_result.move[i] == move) return root_result.score[i];
  return searched;
}
