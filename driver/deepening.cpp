// Iterative deepening: one root search per depth until a stop rule ends the loop,
// an info line after each iteration, and the bestmove line at the end, with the
// self-checks of material, key and best move around them.
#include <chrono>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "driver/poll.h"
#include "movegen/movegen.h"
#include "search/search.h"

std::int64_t start_clock;
std::int64_t end_clock;
T_Search main_search;

namespace {

constexpr i32 mate_report_threshold = 900000;

void Write_move(i32 move) {
  char text[6];
  Write_bytes(text, static_cast<std::size_t>(Move_text(move, text, chess960_option)));
}

// Whether the list's move at the index leaves the mover's king unattacked.
bool Is_legal(T_Bitboard& b, const T_List& list, int i) {
  T_Undo undo;
  const u8 index = static_cast<u8>(i);
  bool legal;
  if (b.colour_move == 1) {
    Make_move_white(undo, b, index, list);
    legal = !King_white_check(b);
    Unmake_move_white(b, undo, index, list);
  } else {
    Make_move_black(undo, b, index, list);
    legal = !King_black_check(b);
    Unmake_move_black(b, undo, index, list);
  }
  return legal;
}

// The index of the first legal move of the list, or -1.
int First_legal_move(T_Bitboard& b, const T_List& list) {
  for (int i = 0; i < list.end_list; ++i)
    if (Is_legal(b, list, i)) return i;
  return -1;
}

// Once after a search that had to drop lines: how many, and why.
void Report_dropped_lines() {
  if (lines_dropped == 0) return;
  Write_text("info string ");
  Write_unsigned(lines_dropped);
  Write_text(" lines sent during the search were dropped: at most ");
  Write_unsigned(held_room / 1024);
  Write_text(" KiB of lines wait for the end of a search\n");
  lines_dropped = 0;
}

void Check_key(const T_Bitboard& b, u64 saved_key) {
  if (b.hash_key != saved_key) {
    Write_text("\n");
    Write_text("ERROR HESH Test_Deepening ");
    Write_text("\n");
  }
}

// Writes one line of the iteration: the milliseconds since the "go" (or its "ponderhit"),
// its principal variation, and " multipv i" before the score when several lines are
// reported. True when it reported a mate. A mate is counted in moves of the side to
// move: the line's plies plus one, halved, negative when the side to move is the one
// mated.
bool Report_line(const T_Bitboard& b, const T_Pv& line, i32 score, u8 depth, u64 iteration_nodes, double duration,
                 int multipv, int* mate_moves) {
  Write_text("info time ");
  Write_signed((Clock_now_us() - go_state.start_us) / 1000);
  Write_text(" nps ");
  Write_unsigned(static_cast<std::uint64_t>(static_cast<double>(iteration_nodes) / duration));
  Write_text(" depth ");
  Write_unsigned(depth);
  Write_text(" seldepth ");
  Write_unsigned(line.length);
  if (multipv > 0) {
    Write_text(" multipv ");
    Write_unsigned(static_cast<unsigned>(multipv));
  }
  score = Tablebase_root_score(line.length > 0 ? line.moves[0] : 0, score);  // tablebases: the tables' score
  const i32 s = b.colour_move == 1 ? score : -score;
  const int moves_to_mate = (line.length + 1) / 2;
  bool mate = false;
  if (s > mate_report_threshold) {
    Write_text(" score mate ");
    Write_signed(moves_to_mate);
    *mate_moves = moves_to_mate;
    mate = true;
  } else if (s < -mate_report_threshold) {
    Write_text(" score mate ");
    Write_signed(-moves_to_mate);
    *mate_moves = -moves_to_mate;
    mate = true;
  } else {
    Write_text(" score cp ");
    Write_signed(s);
  }
  Write_text(" nodes ");
  Write_unsigned(iteration_nodes);
  if (tablebase_pieces != 0) {  // tablebases: only with tables loaded
    Write_text(" tbhits ");
    Write_unsigned(tablebase_hits.load(std::memory_order_relaxed));
  }
  Write_text(" pv ");
  for (int i = 0; i < line.length; ++i) {
    Write_move(line.moves[i]);
    Write_text(" ");
  }
  Write_text("\n");
  return mate;
}

// The iteration's report: one line, or with several lines asked for, one per kept
// line (none when the root has no legal move: then the single line, as always). True
// when the first line is a mate; mate_moves then holds its signed distance in moves.
bool Report_iteration(const T_Search& s, const T_Bitboard& b, i32 score, u8 depth, u64 iteration_nodes,
                      double duration, int lines, int* mate_moves) {
  if (lines <= 1 || s.root_line_count == 0)
    return Report_line(b, s.pv, score, depth, iteration_nodes, duration, 0, mate_moves);
  bool mate = false;
  for (int i = 0; i < s.root_line_count; ++i) {
    int line_mate_moves = 0;
    const bool line_mate = Report_line(b, s.root_lines[i], s.root_lines[i].score, depth, iteration_nodes, duration,
                                       i + 1, &line_mate_moves);
    if (i == 0) {
      mate = line_mate;
      *mate_moves = line_mate_moves;
    }
  }
  return mate;
}

// ---- The modern search's report ----

// The main thread's modern record, made on first use and kept for the games to come.
T_Modern* main_modern = nullptr;
// The size the modern table was last given from the Hash option (0: its default).
int modern_megabytes = 0;

// The standard order: "info depth D seldepth S multipv K score cp X | mate N
// [lowerbound | upperbound] nodes N nps N hashfull H tbhits T time MS pv ...", the nodes
// of every thread since the "go". A mate is counted in moves of the side to move,
// negative when the side to move is mated. True when it reported a mate; mate_moves
// then holds its signed distance.
bool Report_modern_line(const T_Pv& line, i32 score, int depth, int sel_depth, int multipv, const char* bound, u64 nodes,
                        int* mate_moves) {
  const std::int64_t us = Clock_now_us() - go_state.start_us;
  Write_text("info depth ");
  Write_unsigned(static_cast<unsigned>(depth));
  // The deepest ply the line's own nodes reached, at least its depth and its length.
  int deepest = sel_depth > depth ? sel_depth : depth;
  if (line.length > deepest) deepest = line.length;
  Write_text(" seldepth ");
  Write_unsigned(static_cast<unsigned>(deepest));
  Write_text(" multipv ");
  Write_unsigned(static_cast<unsigned>(multipv));
  const bool mate = score >= modern_mate_bound || score <= -modern_mate_bound;
  if (mate) {
    const int plies = Modern_mate_plies(score);
    const int moves = score > 0 ? (plies + 1) / 2 : plies / 2;
    Write_text(" score mate ");
    Write_signed(moves);
    *mate_moves = moves;
  } else {
    Write_text(" score cp ");
    Write_signed(score);
  }
  if (bound) Write_text(bound);
  Write_text(" nodes ");
  Write_unsigned(nodes);
  Write_text(" nps ");
  Write_unsigned(static_cast<std::uint64_t>(static_cast<double>(nodes) * 1e6 / static_cast<double>(us > 1000 ? us : 1000)));
  Write_text(" hashfull ");
  Write_unsigned(static_cast<unsigned>(Modern_table_hashfull()));
  Write_text(" tbhits ");
  Write_unsigned(tablebase_hits.load(std::memory_order_relaxed));
  Write_text(" time ");
  Write_signed(us / 1000);
  Write_text(" pv");
  for (int i = 0; i < line.length; ++i) {
    Write_text(" ");
    Write_move(line.moves[i]);
  }
  Write_text("\n");
  return mate;
}

// The iteration's lines, best first: each root move the iteration gave a line to (its
// first from the iteration before when a stop cut it, an upper bound), up to `lines`.
// With no legal move, the single line of the root's score. True when the first line is
// a mate.
bool Report_modern(T_Modern& m, i32 score, int depth, u64 nodes, int lines, bool cut, int* mate_moves) {
  int count = 0;
  T_Root_move* root = Modern_root_moves(m, &count);
  const int sel_depth = Modern_sel_depth(m);
  if (count == 0) {
    T_Pv empty{};
    return Report_modern_line(empty, score, depth, 0, 1, nullptr, nodes, mate_moves);
  }
  bool mate = false;
  for (int k = 0; k < lines && k < count; ++k) {
    const bool searched = root[k].score != -modern_infinite;
    if (!searched && (k > 0 || root[k].previous_score == -modern_infinite)) break;
    int line_mate_moves = 0;
    const bool line_mate = Report_modern_line(root[k].pv, searched ? root[k].score : root[k].previous_score, depth,
                                              sel_depth, k + 1, cut && !searched ? " upperbound" : nullptr, nodes, &line_mate_moves);
    if (k == 0) {
      mate = line_mate;
      *mate_moves = line_mate_moves;
    }
  }
  return mate;
}

// A re-search cut before its first move completed, after the move now first failed high
// in the same iteration: that move is the answer, and its line is reported as what it
// is, a lower bound. True when there was such a move.
bool Report_modern_fail_high(T_Modern& m, const T_Pv& last_line, int depth, u64 nodes) {
  int count = 0;
  const T_Root_move* root = Modern_root_moves(m, &count);
  if (count == 0 || last_line.length == 0 || root[0].move == last_line.moves[0] ||
      root[0].previous_score == -modern_infinite)
    return false;
  int mate_moves = 0;
  Report_modern_line(root[0].pv, root[0].previous_score, depth, Modern_sel_depth(m), 1, " lowerbound", nodes,
                     &mate_moves);
  return true;
}

}  // namespace

void Modern_new_game() {
  Modern_table_clear();
  if (main_modern) Modern_clear_history(*main_modern);
  Helpers_clear_modern();
}

std::int64_t Clock_now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t Clock_now() { return Clock_now_us() / 1000; }

std::int64_t Movetime_allowance_us(double movetime) {
  const double asked = movetime * 1e6;
  const double margin = asked / 2 < movetime_margin_us ? asked / 2 : movetime_margin_us;
  const double allowance = asked - margin;
  if (allowance <= 0) return 0;
  if (allowance >= 1e15) return std::int64_t{1000000000000000};  // decades: a search without end
  return static_cast<std::int64_t>(allowance);
}

double Elapsed_time() {
  const double seconds = static_cast<double>(end_clock - start_clock) / 1000.0;
  return seconds < 0.01 ? 0.01 : seconds;
}

namespace {

// The "info currmove" line the root search asks for, for every legal root move.
void Report_currmove(T_Search&, const T_List& list, u8 number, u8 index, u8 depth) {
  // The squares alone: a currmove line carries no promotion letter.
  char text[6];
  Move_text(list.move[index], text, chess960_option);
  Write_text("info currmove ");
  Write_bytes(text, 4);
  Write_text(" currmovenumber ");
  Write_unsigned(number);
  Write_text(" depth ");
  Write_unsigned(depth);
  Write_text("\n");
}

// The modern search's "info depth D currmove M currmovenumber N" line, once the search
// has run a while: a GUI wants to see what a long search is on, not a flood of lines
// from a short one.
constexpr std::int64_t modern_currmove_delay_us = 3000000;

// The modern search's share of its clock: the soft limit (when the next iteration may
// no longer start) scaled by how settled the search is. A best move that has held for
// several iterations shortens it; a new one, or a score that fell since the last
// iteration, lengthens it. The hard limit bounds every case.
constexpr double modern_stability_scale[] = {1.8, 1.35, 1.1, 0.95, 0.8, 0.7};
constexpr int modern_stability_steps = 6;
constexpr i32 modern_fall_cap = 80;       // centipawns: a larger fall counts as this
constexpr double modern_fall_weight = 0.6;  // the scale's rise at that fall
double Modern_soft_scale(int stable_iterations, i32 fall) {
  const int step = stable_iterations < modern_stability_steps ? stable_iterations : modern_stability_steps - 1;
  const i32 counted = fall <= 0 ? 0 : fall > modern_fall_cap ? modern_fall_cap : fall;
  return modern_stability_scale[step] * (1.0 + modern_fall_weight * counted / modern_fall_cap);
}

void Report_modern_currmove(T_Search&, i32 move, int number, int depth) {
  if (Clock_now_us() - go_state.start_us < modern_currmove_delay_us) return;
  Write_text("info depth ");
  Write_unsigned(static_cast<unsigned>(depth));
  Write_text(" currmove ");
  Write_move(move);
  Write_text(" currmovenumber ");
  Write_unsigned(static_cast<unsigned>(number));
  Write_text("\n");
}

}  // namespace

void Connect_search() {
  search_poll = Poll_input_now;
  search_currmove = Report_currmove;
  modern_currmove = Report_modern_currmove;
}

void Deepening(T_Bitboard& b, u8 depth, u8 infinite, double wtime, double btime, double movetime) {
  T_Go_parameters go;
  go.depth = depth;
  go.infinite = infinite;
  go.wtime = wtime;
  go.btime = btime;
  go.movetime = movetime;
  Deepening(b, go);
}

namespace {

// The legal root moves that "searchmoves" names, in the list's order; the whole list
// when it names none. Each text is read as "position ... moves" reads it.
void Keep_search_moves(T_Bitboard& b, T_List& root, const T_Go_parameters& go) {
  bool named[256] = {};
  for (int k = 0; k < go.search_move_count; ++k) {
    const int index = Move_index_from_text(root, go.search_moves[k], static_cast<int>(std::strlen(go.search_moves[k])),
                                           chess960_option);
    if (index >= 0) named[index] = true;
  }
  T_List kept;
  kept.end_captures = 0;
  kept.end_list = 0;
  for (int part = 0; part < 2; ++part) {
    const int begin = part == 0 ? 0 : root.end_captures, end = part == 0 ? root.end_captures : root.end_list;
    for (int i = begin; i < end; ++i) {
      if (!named[i] || !Is_legal(b, root, i)) continue;
      kept.move[kept.end_list] = root.move[i];
      kept.sort[kept.end_list] = root.sort[i];
      ++kept.end_list;
    }
    if (part == 0) kept.end_captures = kept.end_list;
  }
  if (kept.end_list > 0) root = kept;
}

}  // namespace

void Deepening(T_Bitboard& b, const T_Go_parameters& go) {
  T_Go_state& state = go_state;
  state = T_Go_state{};
  state.budget = Compute_budget(go, b.colour_move, game_ply, move_overhead);
  const double time_limit = state.budget.time_limit;
  const double soft_limit = state.budget.soft_limit;
  const u8 depth_limit = state.budget.depth_limit;
  // While pondering, the limits the "go" names end the search (a depth here, nodes and
  // mate below) but not the wait for the "ponderhit"; without a depth it goes on until
  // then, and the budget's own depth applies after it.
  const u8 pondering_depth_limit = go.depth > 0 ? depth_limit : max_depth;
  const int lines = multi_pv;

  // Times count from the "go", or for a pondering search from its "ponderhit"; the poll
  // holds every iteration to the hard limit, the first included: a first iteration cut
  // before any root move completed answers with the first legal move it would search.
  state.pondering = go.ponder;
  state.start_us = Clock_now_us();
  if (!state.pondering) Start_budget(state, state.start_us);
  // Nothing but a line ends an endless or pondering search, or a search for a mate
  // that may not be there: once the input has ended, none can come.
  const bool unlimited = time_limit == -1 && state.budget.hard_limit == -1 && go.nodes == 0;
  state.stop_at_input_end = go.ponder || (unlimited && (go.infinite == 1 || (go.mate > 0 && go.depth == 0)));
  state.node_limit = go.nodes;

  T_Search& s = main_search;
  const i32 saved_material = test_eval(b);
  b.eval = saved_material;
  Placement_from_scratch(b);
  Hash_key_from_scratch(b);
  const u64 saved_key = b.hash_key;
  Search_reset(s, b);

  // The root list is generated once; each iteration starts from the order and the
  // scores the previous one left in it.
  T_List root;
  Generate_moves(root, b);
  if (go.search_move_count > 0) Keep_search_moves(b, root, go);
  tablebase_hits = 0;
  Tablebase_root(b, root, root_halfmove_clock);  // tablebases: the moves that keep the tables' result
  const bool any_legal = First_legal_move(b, root) >= 0;
  // The modern search takes the filtered list as its root moves; its table is sized
  // (from the Hash option) before any helper starts.
  const T_Search_choice choice = search_choice;
  T_Modern* m = nullptr;
  if (choice == T_Search_choice::modern) {
    if (!main_modern) main_modern = Modern_create(s);
    m = main_modern;
    if (hash_megabytes != modern_megabytes) {
      Modern_table_resize(static_cast<u32>(hash_megabytes));
      modern_megabytes = hash_megabytes;
    }
    Modern_start(*m, b, root, root_halfmove_clock);
    Modern_table_new_search();
  }
  // The helpers search the same root (a single line each, whatever MultiPV asks);
  // the main thread alone reports, polls and decides when the search ends.
  if (any_legal) Helpers_start(b, root, choice);

  // The principal variation of the last iteration that searched a root move to the end.
  T_Pv searched{};
  bool any_searched = false;
  bool mate_found = false;
  // The modern search's settledness: iterations its best move has held, and its score.
  i32 last_best = 0, last_score = 0;
  int stable_iterations = 0;
  for (u8 d = 1; d <= max_depth;) {
    if (mate_found || Stopped(s) || d > (state.pondering ? pondering_depth_limit : depth_limit)) break;
    s.nodes = 0;
    // The nodes of every thread: the helpers' as they last counted them.
    const u64 helpers_before = Helpers_nodes();
    start_clock = Clock_now();
    i32 score;
    u8 completed;
    if (m) {
      // A line at a time: the k-th searches the root moves the lines before it left.
      score = Modern_aspiration(*m, b, d);
      completed = s.root_moves_completed;
      for (int k = 1; k < lines && !Stopped(s); ++k) Modern_aspiration(*m, b, d, k);
      if (lines > 1 && !Stopped(s)) Modern_sort_lines(*m, lines);
      int count = 0;
      const T_Root_move* first_move = Modern_root_moves(*m, &count);
      if (count > 0 && completed > 0) s.pv = first_move->pv;
    } else {
      if (lines > 1)
        score = b.colour_move == 1 ? Search_root_lines_white(s, b, root, d, lines) : Search_root_lines_black(s, b, root, d, lines);
      else
        score = b.colour_move == 1 ? Search_root_white(s, b, root, d) : Search_root_black(s, b, root, d);
      completed = s.root_moves_completed;
    }
    end_clock = Clock_now();
    const double duration = Elapsed_time();
    const u64 helpers_after = Helpers_nodes();
    const u64 iteration_nodes = s.nodes + (helpers_after > helpers_before ? helpers_after - helpers_before : 0);
    state.nodes_before += s.nodes;
    if (b.eval != saved_material) {
      Write_text("ERROR test_eval != bitboard->eval");
      Write_text("\n");
    }
    Check_key(b, saved_key);
    // A stop before any root move completed leaves nothing to report: the last
    // completed iteration's line stands, unless a move failed high before the stop.
    if (Stopped(s) && completed == 0 && any_legal) {
      if (m && any_searched && Report_modern_fail_high(*m, searched, d, state.nodes_before + helpers_after)) {
        int count = 0;
        searched = Modern_root_moves(*m, &count)->pv;
      }
      break;
    }
    searched = s.pv;
    any_searched = true;
    int mate_moves = 0;
    if (m)
      mate_found = Report_modern(*m, score, d, state.nodes_before + helpers_after, lines, Stopped(s), &mate_moves);
    else
      mate_found = Report_iteration(s, b, score, d, iteration_nodes, duration, lines, &mate_moves);
    // "go mate N" looks on past a longer mate of its own, for one in N moves or fewer.
    if (mate_found && go.mate > 0 && mate_moves > go.mate) mate_found = false;
    if (state.node_limit != 0 && state.nodes_before + helpers_after >= state.node_limit) break;
    double soft = soft_limit;
    if (m) {
      const i32 best = searched.length > 0 ? searched.moves[0] : 0;
      stable_iterations = best == last_best ? stable_iterations + 1 : 0;
      if (soft != -1) {
        soft *= Modern_soft_scale(stable_iterations, d > 1 ? last_score - score : 0);
        if (soft > state.budget.hard_limit) soft = state.budget.hard_limit;
      }
      last_best = best;
      last_score = score;
    }
    if (!state.pondering) {
      if (time_limit != -1 && time_limit < duration && d >= 2) break;
      const std::int64_t now_us = Clock_now_us();
      if (soft != -1 && static_cast<double>(now_us - state.start_us) / 1e6 >= soft) break;
      if (now_us >= state.deadline_us) break;
    }
    ++d;
  }
  Helpers_stop();
  // A pondering search that ended by itself answers only after "ponderhit" or "stop".
  if (state.pondering) Wait_while_pondering();
  state = T_Go_state{};
  Tablebase_report_fault();
  Check_key(b, saved_key);

  // Without a legal move there is no move to name: the protocol's null move.
  if (!any_legal) {
    Write_text("bestmove 0000\n");
    Report_dropped_lines();
    return;
  }
  if (any_searched) {
    s.pv = searched;
  } else {
    // Stopped before the first iteration completed any move: the first legal move in
    // the order that iteration searched its list (the root reorders the list in place,
    // so it is looked up now, not before the search).
    const i32 move = root.move[First_legal_move(b, root)];
    s.best_from = static_cast<u8>(Move_from(move));
    s.best_to = static_cast<u8>(Move_to(move));
    s.pv.moves[0] = move;
    s.pv.length = 1;
  }
  const i32 first = s.pv.moves[0];
  // The squares come from the root's best move, the promotion letter (or castling's
  // rook) from pv's first.
  Write_text("bestmove ");
  Write_move(Move_word(0, s.best_to, s.best_from, Move_type(first), 0) | (first & castling_code_bits));
  // The expected reply, for a controller that ponders.
  if ((ponder_option || go.ponder) && s.pv.length >= 2 && s.best_from == Move_from(first) && s.best_to == Move_to(first)) {
    Write_text(" ponder ");
    Write_move(s.pv.moves[1]);
  }
  Write_text("\n");
  if (s.best_from != Move_from(first)) Write_text("ERROR from(Deepening)\n");
  if (s.best_to != Move_to(first)) Write_text("ERROR to(Deepening)\n");
  Report_dropped_lines();
}
