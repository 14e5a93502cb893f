// The command loop: one line at a time, recognised by a fixed sequence of tests
// (whole line, begins with, contains), answered at once or handed to a handler.
#include <cctype>
#include <cstring>

#include "console/console.h"
#include "driver/driver.h"
#include "search/search.h"

T_Bitboard bitboard;
char command_line[line_size];
int move_overhead = default_move_overhead;
int multi_pv = 1;
bool ponder_option = false;
bool chess960_option = false;
T_Search_choice search_choice = T_Search_choice::classic;
int hash_megabytes = 0;

namespace {

bool keys_filled = false;

bool Whole_line(const char* line, const char* word) { return std::strcmp(line, word) == 0; }

void Write_options();
bool Begins_with(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

void Command_uci() {
  Write_text("id name Zarnik_j3_1_Beta_3_5_2010");
  Write_text("\n");
  Write_text("id author Tolvaric");
  Write_text("\n");
  Write_options();
  Init_zobrist();  // never reseeded: a second "uci" draws fresh keys
  keys_filled = true;
  Connect_search();
  Hash_table_create();
  Hash_table_clear();
  hash_age = 0;
  Write_text("uciok \n");
}

// The name of a "setoption name <name> [value <value>]" line, its words joined by
// single spaces, and where its value starts (nullptr without " value "). False when
// the line has no name.
bool Option_name(const char* line, char* name, std::size_t size, const char** value) {
  const char* at = line + std::strlen("setoption ");
  while (*at == ' ') ++at;
  if (std::strncmp(at, "name ", 5) != 0) return false;
  at += 5;
  *value = nullptr;
  std::size_t n = 0;
  while (*at) {
    while (*at == ' ') ++at;
    if (!*at) break;
    const char* end = at;
    while (*end && *end != ' ') ++end;
    const std::size_t length = static_cast<std::size_t>(end - at);
    if (length == 5 && std::strncmp(at, "value", 5) == 0 && n > 0) {
      *value = end;
      break;
    }
    if (n + length + 2 > size) return false;
    if (n > 0) name[n++] = ' ';
    std::memcpy(name + n, at, length);
    n += length;
    at = end;
  }
  name[n] = '\0';
  return n > 0;
}

bool Same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// A spin value: digits with an optional sign, clamped to the option's range; false
// (the option unchanged) when the value is missing or not a number.
bool Spin_value(const char* value, int min, int max, int* result) {
  if (!value) return false;
  while (*value == ' ') ++value;
  const char* digits = value + (*value == '-' || *value == '+');
  if (*digits < '0' || *digits > '9') return false;
  const i32 v = Text_to_int(value);
  *result = v < min ? min : v > max ? max : v;
  return true;
}

// The value's first word, cut to the array's size (empty without a value).
template <std::size_t size>
void First_word(const char* value, char (&word)[size]) {
  if (!value) return;
  while (*value == ' ') ++value;
  std::size_t n = 0;
  while (value[n] && value[n] != ' ' && n < size - 1) {
    word[n] = value[n];
    ++n;
  }
}

// A check value: "true" or "false" in any case; anything else leaves the option as it was.
void Check_value(const char* value, bool* option) {
  char word[8] = {};
  First_word(value, word);
  if (Same_name(word, "true")) *option = true;
  if (Same_name(word, "false")) *option = false;
}

// A combo value: one of the option's words, in any case; anything else leaves the option
// as it was.
void Search_value(const char* value) {
  char word[16] = {};
  First_word(value, word);
  if (Same_name(word, "classic")) search_choice = T_Search_choice::classic;
  if (Same_name(word, "modern")) search_choice = T_Search_choice::modern;
}

// The options, in the order "uci" lists them: what "uci" writes of each and what
// "setoption" does with a value. A spin value is clamped to [min, max]; Hash is set by
// its own rule (Command_setoption), so its row only describes it.
enum class T_Option_type { spin, check, button, string, combo };
struct T_Option {
  const char* name;
  T_Option_type type;
  const char* default_text;  // as "uci" writes it
  int min, max;              // spin only
  const char* vars;          // combo only: " var ..." for each value, as "uci" writes them
  void (*set)(const char* value, int number);  // number: the clamped spin value
};

const T_Option options[] = {
    {"Hash", T_Option_type::spin, "1", 1, 1024, nullptr, nullptr},
    {"Move Overhead", T_Option_type::spin, "10", 0, 5000, nullptr, [](const char*, int n) { move_overhead = n; }},
    {"MultiPV", T_Option_type::spin, "1", 1, max_root_lines, nullptr, [](const char*, int n) { multi_pv = n; }},
    {"Ponder", T_Option_type::check, "false", 0, 0, nullptr, [](const char* v, int) { Check_value(v, &ponder_option); }},
    {"Clear Hash", T_Option_type::button, nullptr, 0, 0, nullptr,
     [](const char*, int) {
       if (Hash_table_exists()) Hash_table_clear();
       Modern_new_game();
     }},
    {"Threads", T_Option_type::spin, "1", 1, max_threads, nullptr, [](const char*, int n) { Threads_set(n); }},
    {"SyzygyPath", T_Option_type::string, "<empty>", 0, 0, nullptr,
     [](const char* v, int) { Tablebase_load(v); }},  // the rest of the line, spaces and all
    {"SyzygyProbeDepth", T_Option_type::spin, "1", 1, 100, nullptr, [](const char*, int n) { tablebase_probe_depth = n; }},
    {"UCI_Chess960", T_Option_type::check, "false", 0, 0, nullptr,
     [](const char* v, int) { Check_value(v, &chess960_option); }},
    {"Search", T_Option_type::combo, "classic", 0, 0, " var classic var modern",
     [](const char* v, int) { Search_value(v); }},
};

void Write_options() {
  static constexpr const char* type_names[] = {"spin", "check", "button", "string", "combo"};
  for (const T_Option& option : options) {
    Write_text("option name ");
    Write_text(option.name);
    Write_text(" type ");
    Write_text(type_names[static_cast<int>(option.type)]);
    if (option.default_text) {
      Write_text(" default ");
      Write_text(option.default_text);
    }
    if (option.type == T_Option_type::spin) {
      Write_text(" min ");
      Write_signed(option.min);
      Write_text(" max ");
      Write_signed(option.max);
    }
    if (option.vars) Write_text(option.vars);
    Write_text("\n");
  }
}

// The options besides Hash, matched by name without regard to case; true when the
// line named one of them (whether or not its value was usable).
bool Other_option(const char* line) {
  char name[64];
  const char* value = nullptr;
  if (!Option_name(line, name, sizeof name, &value)) return false;
  for (const T_Option& option : options) {
    if (!option.set || !Same_name(name, option.name)) continue;
    int number = 0;
    if (option.type != T_Option_type::spin || Spin_value(value, option.min, option.max, &number))
      option.set(value, number);
    return true;
  }
  return false;
}

// Hash: only the text "Hash value " matters; the number after it is taken modulo 65536.
void Command_setoption(const char* line) {
  if (Other_option(line)) return;
  const char* value = std::strstr(line, "Hash value ");
  if (!value) return;
  const u16 megabytes = static_cast<u16>(static_cast<u32>(Text_to_int(value + 11)) & 0xFFFF);
  if (megabytes == 0) return;
  hash_megabytes = megabytes;
  Hash_table_resize(megabytes);
  Hash_table_clear();
}

}  // namespace

void Ensure_keys() {
  if (keys_filled) return;
  Init_zobrist();
  keys_filled = true;
}

void Ensure_search_ready() {
  if (Hash_table_exists()) return;
  Ensure_keys();
  Connect_search();
  Hash_table_create();
  Hash_table_clear();
}

void Dispatch(T_Bitboard& b) {
  const char* line = command_line;
  if (Whole_line(line, "uci")) {
    Command_uci();
  } else if (Begins_with(line, "setoption ")) {
    Command_setoption(line);
  } else if (Whole_line(line, "isready")) {
    Write_text("readyok \n");
    Write_text("\n");
  } else if (Begins_with(line, "position ")) {
    Command_position(b);
  } else if (Is_go_perft(line)) {
    Command_perft(b, line);
  } else if (Begins_with(line, "go")) {
    Command_go(b);
  } else if (Whole_line(line, "quit")) {
    Threads_end();
    Hash_table_release();
    Modern_table_release();
    End_process(1);
  } else if (Whole_line(line, "ucinewgame")) {
    hash_age = 0;
    Hash_table_clear();
    Modern_new_game();
  } else if (Whole_line(line, "d")) {
    Command_display(b);
  } else if (Whole_line(line, "eval")) {
    Command_eval(b);
  } else if (Begins_with(line, "debug ") || Whole_line(line, "ponderhit") || Whole_line(line, "stop")) {
    // nothing to do between searches
  } else {
    Write_text("WARNING ! Unknown command\n");
  }
}

int Command_loop() {
  while (Next_line(command_line)) {
    Strip_carriage_return(command_line);
    Dispatch(bitboard);
  }
  Threads_end();
  return 0;
}
