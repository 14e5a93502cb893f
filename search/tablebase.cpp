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

#include <mutex>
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

// The folders of a path value that are no folder, and the files named as tables that
// do not begin as tables do (Fathom would take them and fail on the first probe), one
// line each.
void Report_unusable(const std::string& path) {
  static constexpr unsigned char wdl_magic[4] = {0x71, 0xe8, 0x23, 0x5d};
  static constexpr unsigned char dtz_magic[4] = {0xd7, 0x66, 0x0c, 0xa5};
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
      unsigned char head[4] = {};
      std::FILE* file = std::fopen(entry.path().string().c_str(), "rb");
      const bool read = file && std::fread(head, 1, sizeof head, file) == sizeof head;
      if (file) std::fclose(file);
      const unsigned char* magic = extension == ".rtbw" ? wdl_magic : dtz_magic;
      if (!read || std::memcmp(head, magic, sizeof head) != 0)
        Info_string("SyzygyPath: " + entry.path().string() + " is not a Syzygy table");
    }
  }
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
    Info_string("SyzygyPath is empty: no tablebases");
    return;
  }
  Report_unusable(path);
  // Drops the tables loaded before, then looks for every table by name in each folder.
  const std::lock_guard<std::mutex> one_at_a_time(fathom_lock);
  tb_init(path.c_str());
  tablebase_pieces = static_cast<int>(TB_LARGEST);
  if (tablebase_pieces == 0)
    Info_string("SyzygyPath: no tablebase files found in " + path + ": no tablebases");
  else
    Info_string("SyzygyPath: tablebases of up to " + std::to_string(tablebase_pieces) + " pieces found in " + path);
}

i32 Tablebase_node(const T_Bitboard& b, u8 ply) {
  const T_Fathom_position p = Fathom_position(b);
  std::unique_lock<std::mutex> one_at_a_time(fathom_lock);
  const unsigned wdl = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                    0, 0, p.ep, p.turn);
  one_at_a_time.unlock();
  if (wdl == TB_RESULT_FAILED) return hash_no_entry;
  tablebase_hits.fetch_add(1, std::memory_order_relaxed);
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
  if (!p.turn) score = -score;
  // The tables' answer holds at every depth.
  Hash_store_score(Hash_index(b.hash_key), Hash_check(b.hash_key), score, bound, max_ply);
  return score;
}

void Tablebase_root(T_Bitboard& b, T_List& list, int halfmove_clock) {
  root_result.probed = false;
  root_result.count = 0;
  if (tablebase_pieces == 0 || std::popcount(b.all_piece) > tablebase_pieces) return;
  if (b.castling_K | b.castling_Q | b.castling_k | b.castling_q) return;
  const T_Fathom_position p = Fathom_position(b);
  unsigned results[TB_MAX_MOVES];
  std::unique_lock<std::mutex> one_at_a_time(fathom_lock);
  const unsigned answer = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                                        static_cast<unsigned>(halfmove_clock), 0, p.ep, p.turn, results);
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
