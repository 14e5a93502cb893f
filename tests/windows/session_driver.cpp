// The Windows-side session driver: starts zarnik.exe the way a Windows GUI does, through
// CreatePipe and CreateProcess, and plays recorded sessions and live cases against it.
// Under Wine only such a parent gives the engine real pipes that PeekNamedPipe can
// examine; a Unix pipe handed in from outside cannot be, so the tests go through here.
//
//   session_driver ENGINE session tests/sessions/NAME   a recorded session, as run_session.py
//   session_driver ENGINE live CASE                     a search interrupted by lines sent
//                                                       while it runs, as run_live.py
//
// A session is fed line by line as a GUI feeds it: after "uci", "isready" and a "go" line
// the driver waits for "uciok ", "readyok " and the bestmove line before the next line
// (for a "go ponder" or "go infinite", after the "ponderhit" or "stop" that ends it; for
// "go perft", the "Nodes searched: " line).
// Then the input is closed, and the whole output (nps and time figures masked) and the exit code
// must equal NAME.out and NAME.code. Exit code 0 when every check passed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr DWORD patience_ms = 60000;  // for an expected line, and for the end of the process

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

std::string Read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// " nps " and the figure after it depend on the machine's speed: the figure becomes N.
std::string Mask_nps(const std::string& text) {
  std::string masked;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = text.find(" nps ", at);
    if (found == std::string::npos) break;
    std::size_t end = found + 5;
    if (end < text.size() && text[end] == '-') ++end;
    const std::size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    masked.append(text, at, found + 5 - at);
    if (end > digits) {
      masked += 'N';
      at = end;
    } else {
      at = found + 5;
    }
  }
  masked.append(text, at, std::string::npos);
  return masked;
}

// "info time " at a line's start and the figure after it, the milliseconds since the go,
// depend on the machine's speed as nps does: the figure becomes N.
std::string Mask_time(const std::string& text) {
  std::string masked;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find("info time ", at)) != std::string::npos;) {
    const std::size_t digits = found + 10;
    masked.append(text, at, digits - at);
    at = digits;
    if (found > 0 && text[found - 1] != '\n') continue;
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > digits) {
      masked += 'N';
      at = end;
    }
  }
  masked.append(text, at, std::string::npos);
  return masked;
}

// Both timing figures of the transcripts masked.
std::string Mask_timing(const std::string& text) { return Mask_time(Mask_nps(text)); }

std::vector<std::string> Split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + "   (no line feed at the end)");
  return lines;
}

// The first line where two outputs part, with a "$" at each line end so that trailing
// spaces and carriage returns show.
std::string First_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Split_lines(expected), got = Split_lines(actual);
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  auto shown = [](const std::vector<std::string>& lines, std::size_t i) {
    if (i >= lines.size()) return std::string("(nothing)");
    std::string line;
    for (const char c : lines[i]) line += c == '\r' ? std::string("\\r") : std::string(1, c);
    return (line.size() > 200 ? line.substr(0, 200) + "..." : line) + "$";
  };
  return "line " + std::to_string(i + 1) + " of " + std::to_string(want.size()) + " expected " + shown(want, i) +
         ", engine wrote " + shown(got, i) + " (" + std::to_string(got.size()) + " lines)";
}

// The engine as a child process on three pipes; its output is collected as it comes.
class Engine {
 public:
  explicit Engine(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_input = nullptr, child_output = nullptr, child_error = nullptr;
    if (!CreatePipe(&child_input, &input_, &inherit, 1 << 16) ||
        !CreatePipe(&output_, &child_output, &inherit, 1 << 16) ||
        !CreatePipe(&error_, &child_error, &inherit, 1 << 16))
      Fail("CreatePipe failed");
    // Our ends stay in this process: the engine sees the end of its input when we close ours.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(error_, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_error;
    std::string command = "\"" + path + "\"";
    PROCESS_INFORMATION started{};
    // Without a console window of its own, as a GUI starts an engine.
    const BOOL ok = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &startup, &started);
    CloseHandle(child_input);
    CloseHandle(child_output);
    CloseHandle(child_error);
    if (!ok) Fail("cannot start " + path + " (error " + std::to_string(GetLastError()) + ")");
    CloseHandle(started.hThread);
    process_ = started.hProcess;
  }

  ~Engine() {
    if (process_) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 5000);
      }
      CloseHandle(process_);
    }
    if (input_) CloseHandle(input_);
    CloseHandle(output_);
    CloseHandle(error_);
  }

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Writes the bytes in pieces, taking the engine's output between them, so that neither
  // side can wait on a full pipe. False once the engine's input is gone (it has ended).
  bool Send(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 4096));
      DWORD written = 0;
      if (!input_ || !WriteFile(input_, bytes.data() + at, piece, &written, nullptr)) return false;
      at += written;
      Take_output();
    }
    return true;
  }

  bool Send_line(const std::string& line) { return Send(line + "\n"); }

  void Close_input() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
  }

  // Waits for the next whole line after the cursor that satisfies wanted; returns the
  // lines up to it, that one included, and moves the cursor past it. Fails when the
  // output ends or the time runs out first.
  std::vector<std::string> Read_until(const std::function<bool(const std::string&)>& wanted,
                                      DWORD timeout_ms = patience_ms) {
    std::vector<std::string> taken;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      while (cursor_ < lines_.size()) {
        taken.push_back(lines_[cursor_++]);
        if (wanted(taken.back())) return taken;
      }
      if (output_ended_) Fail("the output ended before the line waited for; last: " + Last_lines(taken));
      if (GetTickCount64() > deadline)
        Fail("the line waited for did not come within " + std::to_string(timeout_ms) + " ms; last: " +
             Last_lines(taken));
      if (!Take_output()) Sleep(1);
    }
  }

  std::string Next_line(DWORD timeout_ms = patience_ms) {
    return Read_until([](const std::string&) { return true; }, timeout_ms).back();
  }

  // Closes the input, waits for the end of the process and of its output, and returns
  // the exit code; the lines after the cursor are left to Rest().
  DWORD Finish(DWORD timeout_ms = patience_ms) {
    Close_input();
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!output_ended_) {
      if (GetTickCount64() > deadline) Fail("the engine did not end within " + std::to_string(timeout_ms) + " ms");
      if (!Take_output()) Sleep(1);
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    if (!errors_.empty()) Fail("standard error is not empty: " + errors_);
    return code;
  }

  std::vector<std::string> Rest() {
    std::vector<std::string> rest(lines_.begin() + static_cast<std::ptrdiff_t>(cursor_), lines_.end());
    cursor_ = lines_.size();
    return rest;
  }

  const std::string& Output() const { return text_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Ended() const { return output_ended_; }

  // Takes whatever the engine has written so far; true if anything came. The output has
  // ended once the process has ended and its pipes are empty: the end is taken from the
  // process itself rather than from a broken pipe, which waits for every copy of the
  // pipe's write end to close, wherever one may have been inherited.
  bool Take_output() {
    if (output_ended_) return false;
    const bool exited = WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;  // before reading: its
                                                                           // last bytes are in the pipe
    bool any = false;
    while (Drain(error_, errors_) | Drain(output_, text_)) any = true;
    for (std::size_t end; (end = text_.find('\n', line_start_)) != std::string::npos; line_start_ = end + 1)
      lines_.push_back(text_.substr(line_start_, end - line_start_));
    if (exited) output_ended_ = true;
    return any;
  }

 private:
  // Reads what the pipe holds, PeekNamedPipe first so that the read never blocks.
  static bool Drain(HANDLE pipe, std::string& into) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return false;
    char buffer[1 << 16];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr)) return false;
    into.append(buffer, got);
    return got > 0;
  }

  static std::string Last_lines(const std::vector<std::string>& lines) {
    std::string shown;
    for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i)
      shown += "\"" + lines[i] + "\" ";
    return shown.empty() ? "(none)" : shown;
  }

  HANDLE process_ = nullptr, input_ = nullptr, output_ = nullptr, error_ = nullptr;
  std::string text_, errors_;
  std::vector<std::string> lines_;
  std::size_t line_start_ = 0, cursor_ = 0;
  bool output_ended_ = false;
};

bool Starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// ---- Recorded sessions ----

void Play_session(const std::string& engine_path, const std::string& case_path) {
  const std::string script = Read_file(case_path + ".in");
  const std::string expected = Mask_timing(Read_file(case_path + ".out"));
  const int expected_code = std::atoi(Read_file(case_path + ".code").c_str());

  Engine engine(engine_path);
  bool awaiting_bestmove = false;  // a "go ponder" or "go infinite" is running
  for (std::size_t start = 0; start < script.size();) {
    std::size_t end = script.find('\n', start);
    end = end == std::string::npos ? script.size() : end + 1;
    std::string line = script.substr(start, end - start);
    start = end;
    if (!engine.Send(line)) break;  // the engine has ended; its output says the rest
    if (line.back() != '\n') continue;  // an unfinished last line is answered only at the end of input
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A pondering or endless search answers only after a later line ("ponderhit",
    // "stop"): its bestmove is waited for after that line instead.
    const bool open_search = Starts_with(line, "go") && (line.find(" ponder") != std::string::npos ||
                                                         line.find(" infinite") != std::string::npos);
    if (open_search) {
      awaiting_bestmove = true;
      continue;
    }
    const bool ends_open_search = awaiting_bestmove && (line == "ponderhit" || line == "stop");
    if (ends_open_search) awaiting_bestmove = false;
    // "go perft" counts instead of searching: its last line is the total.
    const std::size_t second = line.find_first_not_of(' ', 2);
    const bool perft = Starts_with(line, "go ") && second != std::string::npos &&
                       line.compare(second, 5, "perft") == 0 && (second + 5 == line.size() || line[second + 5] == ' ');
    const char* reply = line == "uci"                              ? "uciok "
                        : line == "isready"                        ? "readyok "
                        : perft                                    ? "Nodes searched: "
                        : Starts_with(line, "go") || ends_open_search ? "bestmove"
                                                                   : nullptr;
    if (!reply) continue;
    try {
      engine.Read_until([reply](const std::string& l) { return Starts_with(l, reply); });
    } catch (const Failure&) {
      if (!engine.Ended()) throw;  // a reply that never came from a live engine
    }
  }
  const DWORD code = engine.Finish();
  std::vector<std::string> problems;
  if (static_cast<int>(code) != expected_code)
    problems.push_back("exit code " + std::to_string(code) + ", expected " + std::to_string(expected_code));
  const std::string actual = Mask_timing(engine.Output());
  if (actual != expected) problems.push_back("output differs at " + First_difference(expected, actual));
  if (!problems.empty()) {
    std::string all;
    for (const std::string& p : problems) all += (all.empty() ? "" : "; ") + p;
    Fail(all);
  }
}

// ---- Live cases ----

constexpr int start_root_moves = 20;  // legal moves of the start position

// "info currmove e2e4 currmovenumber 3 depth 5": number and depth, or false.
bool Parse_currmove(const std::string& line, int& number, int& depth) {
  char move[8];
  char tail;
  return std::sscanf(line.c_str(), "info currmove %7s currmovenumber %d depth %d%c", move, &number, &depth, &tail) ==
             3 &&
         std::strlen(move) >= 4 && std::strlen(move) <= 5;
}

// "info time T nps N depth D seldepth S score ... pv M1 M2 ... ": depth, or false.
bool Parse_info(const std::string& line, int& depth) {
  int seldepth = 0;
  if (std::sscanf(line.c_str(), "info time %*d nps %*d depth %d seldepth %d", &depth, &seldepth) != 2) return false;
  const std::size_t pv = line.find(" pv ");
  if (pv == std::string::npos || line.find(" nodes ") == std::string::npos) return false;
  int moves = 0;
  for (std::size_t i = pv + 4; i < line.size(); ++i) moves += line[i] == ' ';
  return moves == seldepth;  // the pv holds seldepth moves, each followed by a space
}

bool Is_bestmove(const std::string& line) {
  const std::size_t length = line.size();
  return Starts_with(line, "bestmove ") && (length == 13 || length == 14);
}

bool Is_deeper_currmove(const std::string& line, int than) {
  int number = 0, depth = 0;
  return Parse_currmove(line, number, depth) && depth > than;
}

// The reports of one search, its bestmove line excluded: iterations at depth 1, 2, 3, ...,
// each reporting every root move once with currmovenumber 1, 2, 3, ... and ending with its
// info line. The iteration a stop cut short still reports its remaining moves, but their
// number no longer advances, and it has no info line when no move was searched to the
// end. Any other line fails. Returns the depth of the last info line.
int Check_reports(const std::vector<std::string>& lines, bool last_may_be_cut, int root_moves = start_root_moves) {
  int depth = 1;
  std::vector<int> numbers;
  auto cut_short = [&numbers, root_moves] {
    if (static_cast<int>(numbers.size()) != root_moves || numbers[0] != 1) return false;
    std::size_t stuck = 1;
    while (stuck < numbers.size() && numbers[stuck] == numbers[stuck - 1] + 1) ++stuck;
    if (stuck == numbers.size()) return false;
    for (std::size_t i = stuck; i < numbers.size(); ++i)
      if (numbers[i] != numbers[stuck - 1]) return false;
    return true;
  };
  for (const std::string& line : lines) {
    int number = 0, line_depth = 0;
    if (Parse_currmove(line, number, line_depth)) {
      if (line_depth != depth) Fail("\"" + line + "\" inside the iteration of depth " + std::to_string(depth));
      numbers.push_back(number);
    } else if (Parse_info(line, line_depth)) {
      if (line_depth != depth) Fail("\"" + line + "\" ends the iteration of depth " + std::to_string(depth));
      bool whole = static_cast<int>(numbers.size()) == root_moves;
      for (int i = 0; whole && i < root_moves; ++i) whole = numbers[i] == i + 1;
      if (!whole) {
        if (!last_may_be_cut || !cut_short()) Fail("depth " + std::to_string(depth) + " numbered its moves wrongly");
        last_may_be_cut = false;  // only one iteration can be the interrupted one
      }
      ++depth;
      numbers.clear();
    } else {
      Fail("unexpected line during the search: \"" + line + "\"");
    }
  }
  if (!numbers.empty() && !(last_may_be_cut && cut_short()))
    Fail("currmove lines of depth " + std::to_string(depth) + " without their info line");
  return depth - 1;
}

// The index of the first line after the uci reply's "uciok ".
std::size_t After_uci(const std::vector<std::string>& lines) {
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "uciok ") ++at;
  return at + 1;
}

std::vector<std::string> Until_bestmove(Engine& engine) {
  return engine.Read_until([](const std::string& l) { return Starts_with(l, "bestmove"); });
}

void Start(Engine& engine) {
  engine.Send_line("uci");
  engine.Read_until([](const std::string& l) { return l == "uciok "; });
  engine.Send_line("position startpos");
}

// go infinite, stop once depth 5 is under way: the running iteration's reports end, the
// bestmove line follows at once and no later iteration starts; afterwards the command
// loop answers again, and quit ends the program with exit code 1.
void Stop_ends_infinite_search(const std::string& path, const std::string& stop) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 4); });
  Sleep(200);
  engine.Send_line(stop);
  const ULONGLONG sent = GetTickCount64();
  for (const std::string& line : engine.Read_until([](const std::string& l) { return Starts_with(l, "bestmove"); }))
    search.push_back(line);
  const ULONGLONG delay = GetTickCount64() - sent;
  if (!Is_bestmove(search.back())) Fail("bad bestmove line \"" + search.back() + "\"");
  search.pop_back();
  const int last = Check_reports(search, true);
  if (last < 4) Fail("the stopped search reported depth " + std::to_string(last) + " last");
  if (delay > 5000) Fail("bestmove came " + std::to_string(delay) + " ms after stop");
  engine.Send_line("isready");
  if (engine.Next_line() != "readyok " || engine.Next_line() != "") Fail("isready after the search: no readyok");
  engine.Send_line("quit");
  const DWORD code = engine.Finish();
  if (code != 1 || !engine.Rest().empty()) Fail("quit gave exit code " + std::to_string(code) + " or more output");
}

void Case_stop_ends_infinite_search(const std::string& path) { Stop_ends_infinite_search(path, "stop"); }

// The same with "stop" sent as a CR LF line, as some controllers end their lines.
void Case_crlf_stop_ends_infinite_search(const std::string& path) { Stop_ends_infinite_search(path, "stop\r"); }

// isready during a search is answered at once with "readyok " and an empty line, before
// any stop is sent, and the search goes on until the stop.
void Case_isready_during_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 5); });
  engine.Send_line("isready");
  for (const std::string& line : engine.Read_until([](const std::string& l) { return l == "readyok "; }, 5000))
    search.push_back(line);
  if (engine.Next_line(5000) != "") Fail("readyok is not followed by an empty line");
  search.pop_back();  // the readyok line
  for (const std::string& line : search)
    if (Starts_with(line, "bestmove")) Fail("the search ended before readyok");
  // The search goes on: more reports come before the stop is sent.
  for (int i = 0; i < 3; ++i) {
    const std::string line = engine.Next_line();
    if (Starts_with(line, "bestmove")) Fail("the search ended by itself after readyok");
    search.push_back(line);
  }
  engine.Send_line("stop");
  for (const std::string& line : engine.Read_until([](const std::string& l) { return Starts_with(l, "bestmove"); }))
    search.push_back(line);
  if (!Is_bestmove(search.back())) Fail("bad bestmove line \"" + search.back() + "\"");
  search.pop_back();
  Check_reports(search, true);
  engine.Send_line("isready");
  const DWORD code = engine.Finish();
  if (code != 0 || engine.Rest() != std::vector<std::string>{"readyok ", ""})
    Fail("after the search: exit code " + std::to_string(code) + " or output other than readyok");
}

// quit during a search ends the process at once with exit code 1 and no bestmove line.
void Case_quit_during_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 5); });
  engine.Send_line("quit");
  const DWORD code = engine.Finish(5000);
  if (code != 1) Fail("exit code " + std::to_string(code) + " after quit");
  // Only reports follow the uci reply: the iteration under way is abandoned mid-list.
  std::size_t after_uci = 0;
  while (after_uci < engine.Lines().size() && engine.Lines()[after_uci] != "uciok ") ++after_uci;
  for (std::size_t i = after_uci + 1; i < engine.Lines().size(); ++i) {
    const std::string& line = engine.Lines()[i];
    int number = 0, depth = 0;
    if (!Parse_currmove(line, number, depth) && !Parse_info(line, depth))
      Fail("\"" + line + "\" in the output of a search ended by quit");
  }
}

// go movetime 1000: the bestmove line comes about a second after the go, no sooner than
// the deadline less its margin, and well within a generous bound.
void Case_movetime_deadline(const std::string& path) {
  Engine engine(path);
  Start(engine);
  const ULONGLONG sent = GetTickCount64();
  engine.Send_line("go movetime 1000");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Starts_with(l, "bestmove"); });
  const ULONGLONG took = GetTickCount64() - sent;
  if (!Is_bestmove(search.back())) Fail("bad bestmove line \"" + search.back() + "\"");
  search.pop_back();
  const int last = Check_reports(search, true);
  if (took < 950 || took > 3000) Fail("bestmove came " + std::to_string(took) + " ms after go movetime 1000");
  if (last < 2) Fail("only depth " + std::to_string(last) + " in a second");
  const DWORD code = engine.Finish();
  if (code != 0 || !engine.Rest().empty()) Fail("exit code " + std::to_string(code) + " or more output at the end");
}

// Input closed while "go depth 12" runs: the search goes to its end, writes its bestmove
// line, and the program then ends with exit code 0.
void Case_closed_input_during_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go depth 12");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 8); });
  engine.Close_input();
  const DWORD code = engine.Finish(120000);
  for (const std::string& line : engine.Rest()) search.push_back(line);
  if (code != 0) Fail("exit code " + std::to_string(code) + " after the input ended");
  if (search.empty() || !Is_bestmove(search.back())) Fail("the output does not end with a bestmove line");
  search.pop_back();
  const int last = Check_reports(search, false);
  if (last != 12) Fail("the search ended at depth " + std::to_string(last) + ", not 12");
}

// Input closed during "go infinite": no stop can come any more, so the search stops as
// on one, writes its bestmove line, and the program ends with exit code 0 within a second.
void Case_closed_input_ends_infinite_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 3); });
  const ULONGLONG closed = GetTickCount64();
  const DWORD code = engine.Finish(10000);  // closes the input first
  const ULONGLONG took = GetTickCount64() - closed;
  for (const std::string& line : engine.Rest()) search.push_back(line);
  if (code != 0) Fail("exit code " + std::to_string(code) + " after the input ended");
  if (search.empty() || !Is_bestmove(search.back())) Fail("the output does not end with a bestmove line");
  search.pop_back();
  Check_reports(search, true);
  if (took > 1000) Fail("the program ended " + std::to_string(took) + " ms after its input");
  std::printf("  ended %llu ms after its input\n", static_cast<unsigned long long>(took));
}

// The lines after a "go" that arrive while it searches are served after its bestmove
// line: the whole session written at once gives the transcript of the same session fed
// line by line, each line after the previous search ended (nps figures masked).
void Case_piped_session_matches_fed_session(const std::string& path) {
  const char* const session[] = {
      "uci",
      "position startpos",
      "go depth 9",
      "position startpos moves e2e4",
      "go depth 9",
      "ucinewgame",
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "go depth 7",
      "setoption name Hash value 2",
      "position startpos moves d2d4 d7d5 c2c4",
      "go depth 9",
  };
  std::string fed, all_lines;
  {
    Engine engine(path);
    for (const std::string line : session) {
      all_lines += line + "\n";
      if (!engine.Send_line(line)) Fail("the fed engine ended early");
      if (line == "uci") engine.Read_until([](const std::string& l) { return l == "uciok "; });
      if (Starts_with(line, "go")) Until_bestmove(engine);
    }
    const DWORD code = engine.Finish();
    if (code != 0) Fail("the fed session ended with exit code " + std::to_string(code));
    fed = Mask_timing(engine.Output());
  }
  for (int run = 1; run <= 3; ++run) {
    Engine engine(path);
    engine.Send(all_lines);
    const DWORD code = engine.Finish(120000);
    const std::string piped = Mask_timing(engine.Output());
    if (code != 0 || piped != fed)
      Fail("piped run " + std::to_string(run) + " (exit code " + std::to_string(code) + ") differs at " +
           First_difference(fed, piped));
  }
}

// The first move of an info line's pv, or "".
std::string Pv_first(const std::string& info) {
  const std::size_t pv = info.find(" pv ");
  if (pv == std::string::npos) return "";
  const std::size_t end = info.find(' ', pv + 4);
  return info.substr(pv + 4, end == std::string::npos ? std::string::npos : end - pv - 4);
}

// A side a queen behind, "stop" written right after "go infinite": the search is cut at
// its first look at the input. No self-check line; the bestmove is the first move of the
// last info line's pv, and no move searched only after the stop (reported once the
// currmovenumber no longer advanced) unless it was that line's move. White and black.
void Case_stopped_search_answers_what_it_searched(const std::string& path) {
  const char* const fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1",
                              "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"};
  constexpr int root_moves = 21;
  for (const std::string fen : fens) {
    Engine engine(path);
    engine.Send("uci\nposition fen " + fen + "\ngo infinite\nstop\n");
    const DWORD code = engine.Finish();
    const std::vector<std::string>& all = engine.Lines();
    const std::size_t first = After_uci(all);
    if (code != 0 || all.size() <= first || !Is_bestmove(all.back()))
      Fail(fen + ": exit code " + std::to_string(code) + " or no bestmove line at the end");
    const std::vector<std::string> reports(all.begin() + static_cast<std::ptrdiff_t>(first), all.end() - 1);
    Check_reports(reports, true, root_moves);
    const std::string bestmove = all.back().substr(9);
    std::string last_info;
    int info_depth = 0, last_depth = 0;
    std::vector<int> numbers;
    std::vector<std::string> moves;
    for (const std::string& line : reports) {
      int number = 0, depth = 0;
      if (Parse_info(line, depth)) {
        last_info = line;
        info_depth = depth;
      } else if (Parse_currmove(line, number, depth)) {
        if (depth != last_depth) {
          numbers.clear();
          moves.clear();
        }
        last_depth = depth;
        numbers.push_back(number);
        moves.push_back(line.substr(14, line.find(' ', 14) - 14));
      }
    }
    if (last_info.empty() || Pv_first(last_info) != bestmove)
      Fail(fen + ": \"" + all.back() + "\" is not the first move of the last info line");
    for (std::size_t i = 1; i < numbers.size(); ++i)
      if (numbers[i] == numbers[i - 1] && moves[i] == bestmove && info_depth == last_depth)
        Fail(fen + ": bestmove " + bestmove + " was searched only after the stop");
  }
}

// A crowded board whose first iteration alone takes seconds; a2b3 is its only legal move.
constexpr const char* heavy_fen = "1q1q1q1k/q1q1q1q1/1q1q1q1q/8/ppp1Q1Q1/pnp1Q1Q1/PPp1Q1Q1/KN1Q1Q1Q w - - 0 1";

// "go movetime 100" on the crowded board: the deadline holds for the first iteration
// too (within a generous second), and the answer is the only legal move.
void Case_movetime_holds_in_first_iteration(const std::string& path) {
  Engine engine(path);
  engine.Send_line("uci");
  engine.Read_until([](const std::string& l) { return l == "uciok "; });
  engine.Send_line(std::string("position fen ") + heavy_fen);
  const ULONGLONG sent = GetTickCount64();
  engine.Send_line("go movetime 100");
  const std::vector<std::string> search = Until_bestmove(engine);
  const ULONGLONG took = GetTickCount64() - sent;
  if (search.back() != "bestmove a2b3") Fail("\"" + search.back() + "\": the only legal move is a2b3");
  if (took > 1100) Fail("go movetime 100 answered after " + std::to_string(took) + " ms");
  std::printf("  answered after %llu ms\n", static_cast<unsigned long long>(took));
}

// "go movetime 500" from the start position searches for at least half the time and
// completes depth 2 at least.
void Case_movetime_is_not_cut_short(const std::string& path) {
  Engine engine(path);
  Start(engine);
  const ULONGLONG sent = GetTickCount64();
  engine.Send_line("go movetime 500");
  std::vector<std::string> search = Until_bestmove(engine);
  const ULONGLONG took = GetTickCount64() - sent;
  search.pop_back();
  const int last = Check_reports(search, true);
  if (took < 250 || last < 2)
    Fail("go movetime 500 answered after " + std::to_string(took) + " ms at depth " + std::to_string(last));
}

// ---- Pondering, clocks and options: what shows only in time ----

// A bestmove line, a ponder move after it or not.
bool Is_bestmove_with_ponder(const std::string& line) { return Is_bestmove(line.substr(0, line.find(" ponder "))); }

// "ponderhit" every 200 ms during "go movetime 1000" (no ponder) on the crowded board:
// the line is for a pondering search only, so the deadline stays where the go put it
// and the bestmove comes within a generous 5 s; taken as the start of the budget, each
// ponderhit would move the deadline a second on, for as long as they come (8 s here).
void Case_ponderhit_outside_pondering_is_ignored(const std::string& path) {
  Engine engine(path);
  engine.Send_line("uci");
  engine.Read_until([](const std::string& l) { return l == "uciok "; });
  engine.Send_line(std::string("position fen ") + heavy_fen);
  const ULONGLONG sent = GetTickCount64();
  engine.Send_line("go movetime 1000");
  auto answered = [&engine] {
    for (const std::string& line : engine.Lines())
      if (Starts_with(line, "bestmove")) return true;
    return false;
  };
  while (!answered() && GetTickCount64() - sent < 8000) {
    Sleep(200);
    engine.Send_line("ponderhit");
  }
  const std::vector<std::string> search = Until_bestmove(engine);
  const ULONGLONG took = GetTickCount64() - sent;
  if (search.back() != "bestmove a2b3") Fail("\"" + search.back() + "\": the only legal move is a2b3");
  if (took > 5000)
    Fail("go movetime 1000 with a ponderhit every 200 ms answered after " + std::to_string(took) + " ms");
  engine.Send_line("isready");
  if (engine.Next_line() != "readyok ") Fail("the held ponderhit lines were answered");
  std::printf("  answered after %llu ms\n", static_cast<unsigned long long>(took));
}

// Nothing but a line ends "go ponder": once the input has ended none can come, so the
// search stops as on a "stop", answers, and the program ends with exit code 0. Input
// closed during the search, and the three lines written at once with the input closed
// right behind them, before the search began.
void Case_closed_input_ends_pondering(const std::string& path) {
  {
    Engine engine(path);
    Start(engine);
    engine.Send_line("go ponder");
    std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 3); });
    const ULONGLONG closed = GetTickCount64();
    const DWORD code = engine.Finish(10000);  // closes the input first
    const ULONGLONG took = GetTickCount64() - closed;
    for (const std::string& line : engine.Rest()) search.push_back(line);
    if (code != 0) Fail("exit code " + std::to_string(code) + " after the input ended during go ponder");
    if (search.empty() || !Is_bestmove_with_ponder(search.back())) Fail("the output does not end with a bestmove line");
    search.pop_back();
    Check_reports(search, true);
    if (took > 5000) Fail("the program ended " + std::to_string(took) + " ms after its input");
    std::printf("  ended %llu ms after its input\n", static_cast<unsigned long long>(took));
  }
  Engine engine(path);
  engine.Send("uci\nposition startpos\ngo ponder\n");
  const DWORD code = engine.Finish(15000);
  const std::vector<std::string>& lines = engine.Lines();
  if (code != 0 || lines.empty() || !Is_bestmove_with_ponder(lines.back()))
    Fail("uci, position startpos, go ponder at once: exit code " + std::to_string(code) + ", no bestmove line last");
  const auto first_report = lines.begin() + static_cast<std::ptrdiff_t>(After_uci(lines));
  Check_reports(std::vector<std::string>(first_report, lines.end() - 1), true);
}

// Equal clocks and an increment for the side to move alone, white and black: the
// mover's 10 s increment makes a budget of about 2.5 s (a quarter of the clock caps
// it), the other side's would make one of about 0.34 s and never more than 1 s. The
// bestmove comes no sooner than 1.5 s after the go.
void Case_clock_increment_of_the_side_to_move(const std::string& path) {
  const char* const rows[][2] = {
      {"position startpos", "go wtime 10000 btime 10000 winc 10000 binc 0"},
      {"position startpos moves e2e4", "go wtime 10000 btime 10000 winc 0 binc 10000"},
  };
  for (const auto& row : rows) {
    Engine engine(path);
    engine.Send_line("uci");
    engine.Read_until([](const std::string& l) { return l == "uciok "; });
    engine.Send_line(row[0]);
    const ULONGLONG sent = GetTickCount64();
    engine.Send_line(row[1]);
    const std::vector<std::string> search = Until_bestmove(engine);
    const ULONGLONG took = GetTickCount64() - sent;
    if (!Is_bestmove(search.back())) Fail("bad bestmove line \"" + search.back() + "\"");
    if (took < 1500)
      Fail(std::string(row[0]) + ", " + row[1] + ": answered after " + std::to_string(took) + " ms");
    std::printf("  %s, %s: answered after %llu ms\n", row[0], row[1], static_cast<unsigned long long>(took));
  }
}

// "Move Overhead" 99999 is taken as its maximum, 5000: "go movetime 6000" then searches
// for about a second (not before 500 ms, and within a generous 4.5 s) and completes
// depth 3 at least; unclamped, the overhead would leave no time at all.
void Case_move_overhead_is_clamped(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("setoption name Move Overhead value 99999");
  const ULONGLONG sent = GetTickCount64();
  engine.Send_line("go movetime 6000");
  std::vector<std::string> search = Until_bestmove(engine);
  const ULONGLONG took = GetTickCount64() - sent;
  search.pop_back();
  const int last = Check_reports(search, true);
  if (took < 500 || took > 4500 || last < 3)
    Fail("go movetime 6000 less the overhead answered after " + std::to_string(took) + " ms at depth " +
         std::to_string(last));
  std::printf("  answered after %llu ms at depth %d\n", static_cast<unsigned long long>(took), last);
}

// ---- Lines sent during a search: held for after it up to a bound, the rest dropped ----

constexpr std::size_t held_room = 32 * 1024;  // bytes of held lines, each with one for its end

// How many lines of that length a search holds: those that fit in the room, and one
// more in the overflow place.
int Lines_that_fit(std::size_t length) { return static_cast<int>(held_room / (length + 1) + 1); }

// The squares of the white king in the held positions, black's king staying on h8.
std::vector<std::string> King_squares() {
  std::vector<std::string> squares;
  for (char rank = '1'; rank <= '7'; ++rank)
    for (char file = 'a'; file <= 'h'; ++file)
      if (!(rank == '7' && (file == 'g' || file == 'h'))) squares.push_back(std::string{file, rank});
  return squares;
}

// The position with the white king on the square and black's on h8, white to move.
std::string King_position(const std::string& square) {
  std::string fen;
  for (char rank = '8'; rank >= '1'; --rank) {
    int empty = 0;
    for (char file = 'a'; file <= 'h'; ++file) {
      const char piece = std::string{file, rank} == square ? 'K' : (file == 'h' && rank == '8') ? 'k' : '.';
      if (piece == '.') {
        ++empty;
        continue;
      }
      if (empty) fen += std::to_string(empty);
      empty = 0;
      fen += piece;
    }
    if (empty) fen += std::to_string(empty);
    if (rank != '1') fen += '/';
  }
  return "position fen " + fen + " w - - 0 1";
}

// count (position, go depth 1) pairs, every line padded with spaces to 1000 characters,
// as one block of text.
std::string Padded_pairs(int count) {
  const std::vector<std::string> squares = King_squares();
  std::string text;
  for (int i = 0; i < count; ++i)
    for (std::string line : {King_position(squares[static_cast<std::size_t>(i)]), std::string("go depth 1")}) {
      line.resize(1000, ' ');
      text += line + "\n";
    }
  return text;
}

// The from-squares of the bestmoves among the lines.
std::vector<std::string> Served_searches(const std::vector<std::string>& lines) {
  std::vector<std::string> served;
  for (const std::string& line : lines)
    if (Starts_with(line, "bestmove ")) served.push_back(line.substr(9, 2));
  return served;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return "[" + text + "]";
}

// Sends the text and an isready while a search runs, and waits for the readyok that
// shows the engine has read them all, the search still running.
void Queue_behind_search(Engine& engine, const std::string& text) {
  engine.Send(text + "isready\n");
  const std::vector<std::string> during =
      engine.Read_until([](const std::string& l) { return l == "readyok " || Starts_with(l, "bestmove"); });
  if (during.back() != "readyok ") Fail("the search ended before its readyok: \"" + during.back() + "\"");
  if (engine.Next_line() != "") Fail("readyok is not followed by an empty line");
}

std::vector<std::string> Until_readyok(Engine& engine) {
  return engine.Read_until([](const std::string& l) { return l == "readyok "; });
}

// Ten lines of 1000 characters behind "go infinite", well within the room: after the
// stop and the bestmove all ten are served, in order, and nothing is dropped.
void Case_held_lines_are_served_after_bestmove(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 2); });
  Queue_behind_search(engine, Padded_pairs(5));
  engine.Send_line("stop");
  Until_bestmove(engine);
  engine.Send_line("isready");
  const std::vector<std::string> after = Until_readyok(engine);
  const std::vector<std::string> squares = King_squares();
  const std::vector<std::string> expected(squares.begin(), squares.begin() + 5);
  for (const std::string& line : after)
    if (Starts_with(line, "info string")) Fail("\"" + line + "\" after ten held lines");
  if (Served_searches(after) != expected)
    Fail("the searches served after the bestmove came from " + Joined(Served_searches(after)) + ", not " +
         Joined(expected));
}

// 100 lines of 1000 characters during "go movetime 1500": the first that fit are served
// after the bestmove, in order, the last of them from the overflow place; the others are
// dropped, and one info string line right after the bestmove counts them.
void Case_held_lines_beyond_the_room_are_dropped(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go movetime 1500");
  constexpr int pairs = 50;
  Queue_behind_search(engine, Padded_pairs(pairs));
  Until_bestmove(engine);
  const int kept = Lines_that_fit(1000);  // 33: 16 whole pairs and the position of the 17th
  engine.Send_line("go depth 1");         // searches the position the last line kept set
  engine.Send_line("isready");
  const std::vector<std::string> after = Until_readyok(engine);
  const std::string report = "info string " + std::to_string(2 * pairs - kept) +
                             " lines sent during the search were dropped: at most 32 KiB of lines wait for the "
                             "end of a search";
  if (after.front() != report) Fail("first line after the bestmove \"" + after.front() + "\", not \"" + report + "\"");
  for (std::size_t i = 1; i < after.size(); ++i)
    if (Starts_with(after[i], "info string")) Fail("a second report: \"" + after[i] + "\"");
  const std::vector<std::string> squares = King_squares();
  const std::vector<std::string> expected(squares.begin(), squares.begin() + kept / 2 + 1);
  if (Served_searches(after) != expected)
    Fail("searches after the bestmove from " + Joined(Served_searches(after)) + ", expected " + Joined(expected));
}

// d, eval and go perft 1 sent during "go infinite" behind a position line, then isready:
// readyok comes while the search goes on, so the lines before it were read; none of them
// is answered before the bestmove, and after it they answer in order, for the position
// the held line set.
void Case_console_commands_are_held_during_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  std::vector<std::string> search = engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 2); });
  engine.Send("position startpos moves e2e4\nd\neval\ngo perft 1\nisready\n");
  for (const std::string& line : engine.Read_until([](const std::string& l) { return l == "readyok "; }, 5000))
    search.push_back(line);
  if (engine.Next_line(5000) != "") Fail("readyok is not followed by an empty line");
  search.pop_back();  // the readyok line
  engine.Send_line("stop");
  for (const std::string& line : Until_bestmove(engine)) search.push_back(line);
  if (!Is_bestmove(search.back())) Fail("bad bestmove line \"" + search.back() + "\"");
  search.pop_back();
  Check_reports(search, true);  // nothing else before the bestmove
  engine.Send_line("isready");
  std::vector<std::string> after = Until_readyok(engine);
  after.pop_back();
  const char* const marks[] = {"Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "Total: ",
                               "Nodes searched: 20"};
  std::size_t places[3];
  for (int m = 0; m < 3; ++m) {
    places[m] = 0;
    while (places[m] < after.size() && !Starts_with(after[places[m]], marks[m])) ++places[m];
    if (places[m] == after.size() || (m > 0 && places[m] < places[m - 1]))
      Fail("after the bestmove, \"" + std::string(marks[m]) + "\" missing or out of order: " + Joined(after));
  }
  int counts = 0;
  for (std::size_t i = places[1] + 1; i < places[2]; ++i)
    counts += after[i].size() > 3 && after[i].compare(after[i].size() - 3, 3, ": 1") == 0;
  if (counts != 20 || places[2] != after.size() - 1) Fail("go perft 1 after the bestmove: " + Joined(after));
  for (const std::string& line : after)
    if (Starts_with(line, "WARNING") || Starts_with(line, "info string"))
      Fail("a held line was refused or dropped: \"" + line + "\"");
}

// 4000 "ucinewgame" lines during "go infinite", then isready and stop: readyok and the
// bestmove come within seconds, one info string line counts the lines dropped, and the
// engine answers isready after serving those it held.
void Case_flood_during_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  engine.Send_line("go infinite");
  engine.Read_until([](const std::string& l) { return Is_deeper_currmove(l, 2); });
  constexpr int flood = 4000;
  std::string text;
  for (int i = 0; i < flood; ++i) text += "ucinewgame\n";
  const ULONGLONG sent = GetTickCount64();
  engine.Send(text + "isready\nstop\n");
  const std::vector<std::string> until_ready =
      engine.Read_until([](const std::string& l) { return l == "readyok " || Starts_with(l, "bestmove"); }, 30000);
  const ULONGLONG ready = GetTickCount64() - sent;
  if (until_ready.back() != "readyok ") Fail("\"" + until_ready.back() + "\" before the readyok");
  engine.Read_until([](const std::string& l) { return Starts_with(l, "bestmove"); }, 30000);
  const ULONGLONG answered = GetTickCount64() - sent;
  engine.Send_line("isready");
  const std::vector<std::string> after = Until_readyok(engine);
  const std::vector<std::string> expected = {
      "info string " + std::to_string(flood - Lines_that_fit(std::strlen("ucinewgame"))) +
          " lines sent during the search were dropped: at most 32 KiB of lines wait for the end of a search",
      "readyok "};
  if (after != expected) Fail("after the bestmove: " + Joined(after));
  if (ready > 20000 || answered > 20000)
    Fail("readyok " + std::to_string(ready) + " ms and bestmove " + std::to_string(answered) +
         " ms after the flood began");
  std::printf("  readyok after %llu ms, bestmove after %llu ms\n", static_cast<unsigned long long>(ready),
              static_cast<unsigned long long>(answered));
}

// ---- Pondering, partial lines, what a GUI reads ----

constexpr const char* mate_in_one = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";  // d1d8

bool Is_bestmove_line(const std::string& line) { return Starts_with(line, "bestmove"); }

// A go ponder's own limit (nodes, depth, mate) ends its search but not its wait: no
// bestmove before the ponderhit or stop, and then one within a second; a depth limit
// holds while pondering.
void Case_ponder_limits_wait_for_ponderhit(const std::string& path) {
  const struct {
    const char* position;
    const char* go;
    DWORD wait_ms;
    const char* end;
    int depth;  // of the last iteration; 0: any
  } cases[] = {
      {"position startpos", "go ponder nodes 5000", 1000, "ponderhit", 0},
      {"position startpos", "go ponder depth 3", 2000, "ponderhit", 3},
      {mate_in_one, "go ponder mate 1", 1000, "stop", 1},
  };
  for (const auto& c : cases) {
    Engine engine(path);
    engine.Send_line("uci");
    engine.Read_until([](const std::string& l) { return l == "uciok "; });
    engine.Send_line(c.position);
    engine.Send_line(c.go);
    Sleep(c.wait_ms);
    engine.Take_output();
    for (const std::string& line : engine.Lines())
      if (Is_bestmove_line(line)) Fail(std::string(c.go) + ": \"" + line + "\" came before the " + c.end);
    engine.Send_line(c.end);
    const ULONGLONG sent = GetTickCount64();
    const std::vector<std::string> search = engine.Read_until(Is_bestmove_line);
    const ULONGLONG delay = GetTickCount64() - sent;
    if (delay > 1000) Fail(std::string(c.go) + ": bestmove came " + std::to_string(delay) + " ms after the " + c.end);
    int last = 0;
    for (const std::string& line : search) {
      int depth = 0;
      if (Parse_info(line, depth)) last = depth;
    }
    if (c.depth > 0 && last != c.depth) Fail(std::string(c.go) + ": the last iteration was " + std::to_string(last));
  }
}

// go movetime 300, then "isre" without its line end and "ady" with it 2 s later: the
// search ends on time (the poll waits for no line), and the isready, once whole, is
// answered after the bestmove.
void Case_partial_line_does_not_block_search(const std::string& path) {
  Engine engine(path);
  Start(engine);
  const ULONGLONG sent = GetTickCount64();
  engine.Send("go movetime 300\nisre");
  std::vector<std::string> search;
  try {
    search = engine.Read_until(Is_bestmove_line, 1500);
  } catch (const Failure&) {
    Fail("go movetime 300 gave no bestmove within 1.5 s: the search waited for the line's end");
  }
  const ULONGLONG took = GetTickCount64() - sent;
  if (took < 2000) Sleep(static_cast<DWORD>(2000 - took));
  engine.Send("ady\n");
  const std::vector<std::string> after = Until_readyok(engine);
  if (after.size() != 1) Fail("after the bestmove: " + Joined(after));
  search.pop_back();
  Check_reports(search, true);
}

// Every info line with a score also carries time and nodes, as a GUI that drops the
// lines missing any of the three needs (several lines, a mate, a pondering search and
// its ponderhit).
void Case_gui_reads_time_nodes_score(const std::string& path) {
  Engine engine(path);
  engine.Send_line("uci");
  engine.Read_until([](const std::string& l) { return l == "uciok "; });
  engine.Send("setoption name MultiPV value 2\nposition startpos\ngo depth 5\n");
  Until_bestmove(engine);
  engine.Send(std::string(mate_in_one) + "\ngo depth 3\n");
  Until_bestmove(engine);
  engine.Send("setoption name MultiPV value 1\nposition startpos moves e2e4\ngo ponder movetime 300\n");
  Sleep(300);
  engine.Send_line("ponderhit");
  Until_bestmove(engine);
  int scored = 0;
  for (const std::string& line : engine.Lines()) {
    if (!Starts_with(line, "info") || line.find(" score ") == std::string::npos) continue;
    ++scored;
    unsigned long long time = 0;
    const std::size_t nodes = line.find(" nodes ");
    if (std::sscanf(line.c_str(), "info time %llu nps ", &time) != 1 || nodes == std::string::npos ||
        nodes + 7 >= line.size() || line[nodes + 7] < '0' || line[nodes + 7] > '9')
      Fail("a GUI drops \"" + line + "\"");
  }
  if (scored < 10) Fail("only " + std::to_string(scored) + " info lines with a score");
}

struct Live_case {
  const char* name;
  void (*run)(const std::string& path);
};

// By the names of tests/live_cases.txt, from which CTest makes the tests.
constexpr Live_case live_cases[] = {
    {"stop_ends_infinite_search", Case_stop_ends_infinite_search},
    {"crlf_stop_ends_infinite_search", Case_crlf_stop_ends_infinite_search},
    {"movetime_deadline", Case_movetime_deadline},
    {"quit_during_search", Case_quit_during_search},
    {"isready_during_search", Case_isready_during_search},
    {"closed_input_during_search", Case_closed_input_during_search},
    {"closed_input_ends_infinite_search", Case_closed_input_ends_infinite_search},
    {"piped_session_matches_fed_session", Case_piped_session_matches_fed_session},
    {"stopped_search_answers_what_it_searched", Case_stopped_search_answers_what_it_searched},
    {"movetime_holds_in_first_iteration", Case_movetime_holds_in_first_iteration},
    {"movetime_is_not_cut_short", Case_movetime_is_not_cut_short},
    {"held_lines_are_served_after_bestmove", Case_held_lines_are_served_after_bestmove},
    {"held_lines_beyond_the_room_are_dropped", Case_held_lines_beyond_the_room_are_dropped},
    {"console_commands_are_held_during_search", Case_console_commands_are_held_during_search},
    {"flood_during_search", Case_flood_during_search},
    {"ponderhit_outside_pondering_is_ignored", Case_ponderhit_outside_pondering_is_ignored},
    {"closed_input_ends_pondering", Case_closed_input_ends_pondering},
    {"clock_increment_of_the_side_to_move", Case_clock_increment_of_the_side_to_move},
    {"move_overhead_is_clamped", Case_move_overhead_is_clamped},
    {"ponder_limits_wait_for_ponderhit", Case_ponder_limits_wait_for_ponderhit},
    {"partial_line_does_not_block_search", Case_partial_line_does_not_block_search},
    {"gui_reads_time_nodes_score", Case_gui_reads_time_nodes_score},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "session") != 0 && std::strcmp(argv[2], "live") != 0)) {
    std::fprintf(stderr, "usage: session_driver ENGINE session PATH-WITHOUT-EXTENSION\n"
                         "       session_driver ENGINE live CASE\n");
    return 2;
  }
  const std::string engine = argv[1], mode = argv[2], name = argv[3];
  const ULONGLONG began = GetTickCount64();
  try {
    if (mode == "session") {
      Play_session(engine, name);
    } else {
      const Live_case* found = nullptr;
      for (const Live_case& c : live_cases)
        if (name == c.name) found = &c;
      if (!found) {
        std::fprintf(stderr, "unknown live case %s\n", name.c_str());
        return 2;
      }
      found->run(engine);
    }
  } catch (const Failure& failure) {
    std::printf("FAIL %s: %s\n", name.c_str(), failure.what.c_str());
    return 1;
  }
  std::printf("ok   %s (%.1f s)\n", name.c_str(), static_cast<double>(GetTickCount64() - began) / 1000.0);
  return 0;
}
