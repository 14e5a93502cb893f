// The bench: a list of positions searched through the engine's own command path with
// the output captured and read back, for the node total (the engine's signature) and
// the speed. tools/bench and "zarnik bench" both run it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"

namespace {

void Run(const std::string& line) {
  std::strncpy(command_line, line.c_str(), line_size - 1);
  command_line[line_size - 1] = '\0';
  Dispatch(bitboard);
}

// What the engine writes, kept here instead of going to the output.
std::string captured;

void Capture(const char* text, std::size_t length) { captured.append(text, length); }

// Reads back what the engine wrote since the last call and empties the capture: the
// nodes of the "info time" lines, the last "info depth" line's (the modern search's,
// counted from the "go") and the self-check lines.
T_Bench_figures Collect() {
  T_Bench_figures result;
  std::uint64_t since_go = 0;
  const std::string& text = captured;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(start, end - start);
    if (row.rfind("ERROR ", 0) == 0 || row.rfind("white test_", 0) == 0) ++result.faults;
    if (row.rfind("info time ", 0) == 0) {
      const std::size_t at = row.find(" nodes ");
      if (at != std::string::npos) result.nodes += std::strtoull(row.c_str() + at + 7, nullptr, 10);
    }
    if (row.rfind("info depth ", 0) == 0) {
      const std::size_t at = row.find(" nodes ");
      if (at != std::string::npos) since_go = std::strtoull(row.c_str() + at + 7, nullptr, 10);
    }
    start = end + 1;
  }
  result.nodes += since_go;
  captured.clear();
  return result;
}

}  // namespace

std::vector<std::string> Bench_positions() {
  std::vector<std::string> fens;
  for (const char* const* fen = bench_fens; *fen; ++fen) fens.emplace_back(*fen);
  return fens;
}

T_Bench_figures Bench(const std::vector<std::string>& fens, int depth,
                      const std::function<void(std::size_t index, const T_Bench_figures& position)>& report,
                      T_Search_choice choice) {
  Input_close();
  const auto output = output_hook;
  captured.reserve(1 << 20);
  output_hook = Capture;
  Run("uci");
  const T_Search_choice saved_choice = search_choice;
  search_choice = choice;
  Collect();

  T_Bench_figures total;
  for (std::size_t i = 0; i < fens.size(); ++i) {
    const auto start = std::chrono::steady_clock::now();
    Run("ucinewgame");
    Run("position fen " + fens[i]);
    Run("go depth " + std::to_string(depth));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    T_Bench_figures got = Collect();
    got.ms = ms;
    total.nodes += got.nodes;
    total.faults += got.faults;
    total.ms += ms;
    if (report) {
      output_hook = output;
      report(i, got);
      output_hook = Capture;
    }
  }
  output_hook = output;
  search_choice = saved_choice;
  return total;
}

int Bench_command(int depth, T_Search_choice choice) {
  const std::vector<std::string> fens = Bench_positions();
  char line[160];
  if (choice == T_Search_choice::modern)
    std::snprintf(line, sizeof line, "bench depth %d, %zu positions, modern search\n", depth, fens.size());
  else
    std::snprintf(line, sizeof line, "bench depth %d, %zu positions\n", depth, fens.size());
  Write_text(line);
  // The position lines name no "nodes" or "nps" beside a number: a reader that takes the
  // last such figure of the output takes the totals line, and only it.
  const T_Bench_figures total = Bench(fens, depth, [&](std::size_t index, const T_Bench_figures& position) {
    std::snprintf(line, sizeof line, "position %2zu/%zu: node count %llu, %.1f ms%s\n", index + 1, fens.size(),
                  static_cast<unsigned long long>(position.nodes), position.ms,
                  position.faults ? "  SELF-CHECK FAULTS" : "");
    Write_text(line);
  }, choice);
  std::snprintf(line, sizeof line, "%llu nodes %.0f nps\n", static_cast<unsigned long long>(total.nodes),
                total.ms > 0 ? total.nodes / (total.ms / 1000.0) : 0.0);
  Write_text(line);
  return total.faults ? 1 : 0;
}
