// The "go" command: its parameters, the table's age step, and the time budget that
// steers the iterations.
#include <cstring>

#include "driver/driver.h"
#include "search/search.h"

namespace {

char go_line[line_size];

constexpr double not_given = -1;
constexpr int hard_limit_factor = 50;

// The clock's spread (see Compute_budget).
constexpr double clock_slices = 30;
constexpr double movestogo_reserve = 2;
constexpr double increment_share = 0.5;
constexpr double soft_share = 0.5;
constexpr double hard_factor = 3;
constexpr double hard_share = 0.25;

}  // namespace

// Leading white space, an optional sign, then digits up to the first non-digit; no
// digits give 0, and values beyond 32 bits saturate.
i32 Text_to_int(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<i32>(value);
}

namespace {

bool Is_keyword(const char* token) {
  static constexpr const char* keywords[] = {"depth", "wtime", "btime", "winc", "binc", "movestogo", "movetime",
                                             "infinite", "nodes", "mate", "ponder", "searchmoves"};
  for (const char* keyword : keywords)
    if (std::strcmp(token, keyword) == 0) return true;
  return false;
}

// Four to five characters: two squares and perhaps a promotion letter.
bool Looks_like_move(const char* token) {
  const std::size_t length = std::strlen(token);
  if (length != 4 && length != 5) return false;
  for (int i = 0; i < 4; i += 2)
    if (token[i] < 'a' || token[i] > 'h' || token[i + 1] < '1' || token[i + 1] > '8') return false;
  return length == 4 || std::strchr("nbrq", token[4]) != nullptr;
}

// A count that must not be negative: values below zero count as not given.
u64 Count_value(i32 value) { return value > 0 ? static_cast<u64>(value) : 0; }

}  // namespace

// Tokens are separated by runs of spaces; the first ("go") is skipped, unknown tokens
// are passed over, and a keyword missing its value at the end of the line is ignored.
// "searchmoves" takes the moves that follow it, up to the next keyword.
T_Go_parameters Parse_go(const char* line) {
  std::strncpy(go_line, line, line_size - 1);
  go_line[line_size - 1] = '\0';
  T_Go_parameters go;
  char* save = nullptr;
  char* token = strtok_r(go_line, " ", &save);
  if (token) token = strtok_r(nullptr, " ", &save);
  while (token) {
    if (std::strcmp(token, "infinite") == 0) {
      go.infinite = 1;
      token = strtok_r(nullptr, " ", &save);
      continue;
    }
    if (std::strcmp(token, "ponder") == 0) {
      go.ponder = true;
      token = strtok_r(nullptr, " ", &save);
      continue;
    }
    if (std::strcmp(token, "searchmoves") == 0) {
      for (token = strtok_r(nullptr, " ", &save); token && !Is_keyword(token); token = strtok_r(nullptr, " ", &save))
        if (Looks_like_move(token) && go.search_move_count < max_search_moves)
          std::strcpy(go.search_moves[go.search_move_count++], token);
      continue;
    }
    const bool takes_value = Is_keyword(token);
    if (!takes_value) {
      token = strtok_r(nullptr, " ", &save);
      continue;
    }
    const char* value_token = strtok_r(nullptr, " ", &save);
    if (!value_token) break;
    const i32 value = Text_to_int(value_token);
    if (std::strcmp(token, "depth") == 0) go.depth = static_cast<u8>(value & 0xFF);
    if (std::strcmp(token, "wtime") == 0) go.wtime = value / 1000.0;
    if (std::strcmp(token, "btime") == 0) go.btime = value / 1000.0;
    if (std::strcmp(token, "movetime") == 0) go.movetime = value / 1000.0;
    if (std::strcmp(token, "winc") == 0) go.winc = value > 0 ? value / 1000.0 : 0;
    if (std::strcmp(token, "binc") == 0) go.binc = value > 0 ? value / 1000.0 : 0;
    if (std::strcmp(token, "movestogo") == 0) go.movestogo = value > 0 ? value : 0;
    if (std::strcmp(token, "nodes") == 0) go.nodes = Count_value(value);
    if (std::strcmp(token, "mate") == 0) go.mate = value > 0 ? value : 0;
    token = strtok_r(nullptr, " ", &save);
  }
  return go;
}

// A move time keeps the per-iteration rule (an iteration that took longer than the
// move time is the last) and its deadline. A clock is spread as a target of
//   (clock - overhead) / moves_to_plan + half the increment,
// with moves_to_plan the "movestogo" (plus a reserve) or clock_slices; no iteration
// starts once soft_share of the target has gone, and the running one is cut at
// hard_factor times the target, never later than hard_share of the clock left
// after the overhead.
T_Budget Compute_budget(const T_Go_parameters& go, u8 colour_move, u16 game_ply, int overhead) {
  (void)game_ply;
  T_Budget budget{};
  budget.time_limit = not_given;
  budget.soft_limit = not_given;
  budget.hard_limit = not_given;
  const double overhead_s = overhead > 0 ? overhead / 1000.0 : 0;
  const double clock = colour_move == 1 ? go.wtime : go.btime;
  const double increment = colour_move == 1 ? go.winc : go.binc;
  bool timed = false;
  if (go.movetime != not_given) {
    double movetime = go.movetime;
    if (movetime > 0) movetime = movetime - overhead_s > 0 ? movetime - overhead_s : 0;
    budget.time_limit = movetime;
    budget.hard_limit = movetime;
    timed = true;
  } else if (clock != not_given) {
    const double left = clock - overhead_s > 0 ? clock - overhead_s : 0;
    const double moves_to_plan = go.movestogo > 0 ? go.movestogo + movestogo_reserve : clock_slices;
    const double target = left / moves_to_plan + increment_share * increment;
    const double cap = hard_share * left;
    budget.hard_limit = hard_factor * target < cap ? hard_factor * target : cap;
    budget.soft_limit = soft_share * target < budget.hard_limit ? soft_share * target : budget.hard_limit;
    timed = true;
  }
  budget.hard_time_limit = hard_limit_factor * budget.time_limit;
  budget.depth_limit = go.depth;
  if (timed) budget.depth_limit = max_depth;
  if (go.infinite == 1)
    budget.depth_limit = max_depth;
  else if (budget.depth_limit == 0 && (go.nodes > 0 || go.mate > 0))
    budget.depth_limit = max_depth;
  else if (budget.depth_limit == 0)
    budget.depth_limit = 1;
  return budget;
}

void Command_go(T_Bitboard& b) {
  const T_Go_parameters go = Parse_go(command_line);
  Ensure_search_ready();
  if (hash_age > 250) hash_age = 0;
  ++hash_age;
  Deepening(b, go);
}
