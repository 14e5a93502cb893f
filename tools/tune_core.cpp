// The tuner's data, model, fits and header writer (see tune_core.h).
#include "tools/tune_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "driver/driver.h"

namespace {

// Lets the base-10 logistic be computed with exp: 10^(-k e / 400) equals exp(-k e ln10 / 400).
constexpr double ln10 = 2.302585092994046;

// 1 / (1 + 10^(-k x e / 400)); exp overflows to infinity for a huge score and the
// quotient is then 0, never NaN.
inline double Sigmoid(double k, double e) { return 1.0 / (1.0 + std::exp(-k * e * (ln10 / 400.0))); }

// Sums count times weight over the position's nonzero terms, separately for the middlegame and
// endgame weights, then blends the two sums by phase: at phase modern_phase_full only the middle
// sum counts, at phase 0 only the end sum, and halfway each gets half.
inline double Position_eval(const T_Tune_position& p, const T_Tune_entry* e, const T_Tune_weights& w) {
  double middle = 0, end = 0;
  for (int i = 0; i < p.entry_count; ++i) {
    const T_Tune_weight& weight = w[e[i].term];
    middle += e[i].count * weight.middle;
    end += e[i].count * weight.end;
  }
  return (middle * p.phase + end * (modern_phase_full - p.phase)) / modern_phase_full;
}

inline double Target(const T_Tune_position& p, double k, double lambda) {
  return lambda * p.result + (1 - lambda) * Sigmoid(k, p.score);
}

// The positions cut into runs that are summed apart and added in run order, so that
// no sum depends on which thread took which run. Sixty-four runs keep two threads
// evenly loaded.
constexpr int chunk_count = 64;
// A half-open range of positions together with the cursor that reads their entries, so a thread
// can start mid-data without walking the entries before it.
struct T_Chunk {
  std::size_t first_position;
  std::size_t end_position;
  T_Entry_cursor entries;  // at the first position's entries
};

// One pass over every position, advancing a single cursor; chunk c ends at n (c + 1) / 64. With n
// = 100, chunk 0 holds position 0 and chunk 1 positions 1 and 2; with fewer than 64 positions some
// chunks are empty and add nothing.
std::vector<T_Chunk> Chunks(const T_Tune_data& data) {
  const std::size_t n = data.positions.size();
  std::vector<T_Chunk> chunks(chunk_count);
  std::size_t position = 0;
  T_Entry_cursor cursor;
  for (int c = 0; c < chunk_count; ++c) {
    const std::size_t end = n * (c + 1) / chunk_count;
    chunks[c] = {position, end, cursor};
    for (; position < end; ++position) cursor.Next(data, data.positions[position]);
  }
  return chunks;
}

// work(chunk) for every chunk, the chunks dealt out round the threads; the calling
// thread takes a share.
template <typename Work>
void Run_chunks(int threads, const Work& work) {
  // More threads than chunks would leave threads with nothing to do. With two threads, thread 0
  // takes the even chunks and thread 1 the odd ones.
  threads = std::clamp(threads, 1, chunk_count);
  const auto share = [&](int first) {
    for (int c = first; c < chunk_count; c += threads) work(c);
  };
  std::vector<std::thread> helpers;
  // Helpers start at chunks 1 to threads - 1 while the caller takes chunk 0 onward; joining before
  // returning keeps work's captured references alive for as long as any thread uses them.
  for (int t = 1; t < threads; ++t) helpers.emplace_back(share, t);
  share(0);
  for (std::thread& helper : helpers) helper.join();
}

// The sum over the positions of f(position, its entries, its index), summed by chunk.
template <typename F>
double Sum_over_positions(const T_Tune_data& data, int threads, const F& f) {
  const std::vector<T_Chunk> chunks = Chunks(data);
  // One slot per chunk, so no two threads write the same element.
  std::vector<double> sums(chunk_count, 0.0);
  Run_chunks(threads, [&](int c) {
    T_Entry_cursor cursor = chunks[c].entries;
    double sum = 0;
    for (std::size_t i = chunks[c].first_position; i < chunks[c].end_position; ++i) {
      const T_Tune_position& p = data.positions[i];
      sum += f(p, cursor.Next(data, p), i);
    }
    sums[c] = sum;
  });
  double total = 0;
  // Adding in chunk order makes the total the same bit for bit, whatever the thread count.
  for (const double s : sums) total += s;
  return total;
}

// All-blank text gives the empty string.
std::string Trim(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The number must use up the whole text, so "35cp" fails; inf and nan, which strtod accepts, and
// out-of-range values, which strtod turns into infinity, fail the isfinite test.
bool Parse_number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// Why the FEN cannot be set up, or nullptr. Read_fen itself accepts anything, so the
// shape is checked here: a malformed board would be read as some other position.
const char* Fen_fault(const std::string& fen) {
  std::istringstream fields(fen);
  std::string board, side, castling, passage;
  if (!(fields >> board >> side)) return "a FEN needs a board and a side to move";
  int rank = 0, file = 0, white_kings = 0, black_kings = 0;
  // rank counts the board's ranks in the order written, from 0, so ranks 0 and 7 are the two outer
  // ranks, where no pawn may stand.
  for (const char c : board) {
    if (c == '/') {
      // The rank just finished must hold exactly eight squares before the next starts; adjacent
      // digits such as "44" add up to eight and pass.
      if (file != 8) return "a rank of the FEN's board does not hold eight squares";
      ++rank;
      file = 0;
      if (rank > 7) return "the FEN's board has more than eight ranks";
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else if (std::string("pnbrqkPNBRQK").find(c) != std::string::npos) {
      if ((c == 'p' || c == 'P') && (rank == 0 || rank == 7)) return "a pawn on the first or last rank";
      white_kings += c == 'K';
      black_kings += c == 'k';
      ++file;
    } else {
      return "a character the FEN's board does not use";
    }
    // Checked after each character, so "7pp" fails at its second pawn.
    if (file > 8) return "a rank of the FEN's board holds more than eight squares";
  }
  // Also catches a board of fewer than eight ranks, or a last rank that is short.
  if (rank != 7 || file != 8) return "the FEN's board does not hold eight ranks of eight squares";
  if (white_kings != 1 || black_kings != 1) return "the FEN's board needs one king of each colour";
  if (side != "w" && side != "b") return "the side to move is neither w nor b";
  // The castling and en passant fields are optional; a missing one passes, and the castling
  // letters also admit Chess960 rook files.
  if (fields >> castling && castling != "-" &&
      castling.find_first_not_of("KQkqABCDEFGHabcdefgh") != std::string::npos)
    return "a castling field the FEN does not use";
  if (fields >> passage && passage != "-" &&
      (passage.size() != 2 || passage[0] < 'a' || passage[0] > 'h' || (passage[1] != '3' && passage[1] != '6')))
    return "an en passant field that names no square of the third or sixth rank";
  return nullptr;
}

}  // namespace

// Keeps only the terms whose count is nonzero, as (term, count) entries. A position's entries
// never straddle two blocks: a fresh block is started when the last one cannot hold them all, and
// a position with no entries starts none.
void Add_tune_position(T_Tune_data& data, const T_Bitboard& b, double score, double result) {
  T_Modern_trace trace;
  const i32 value = Modern_evaluate_traced(b, trace);
  const u16 count =
      static_cast<u16>(std::count_if(trace.count, trace.count + modern_term_count, [](i16 n) { return n != 0; }));
  if (count > 0 && (data.blocks.empty() || data.blocks.back().size() + count > data.block_entries)) {
    data.blocks.emplace_back();
    // Reserving at least count lets a position with more entries than block_entries still fit in
    // one block of its own.
    data.blocks.back().reserve(std::max<std::size_t>(data.block_entries, count));
  }
  data.entry_count += count;
  for (int t = 0; t < modern_term_count; ++t) {
    if (trace.count[t] == 0) continue;
    data.blocks.back().push_back({static_cast<u16>(t), trace.count[t]});
  }
  const T_Term_sums sums = Modern_trace_sums(trace, 0, modern_term_count);
  const int phase = std::clamp(trace.phase, 0, modern_phase_full);
  // A trace whose tapered sums differ from the evaluation, or whose phase is out of range, is
  // counted but still kept.
  if (phase != trace.phase || Modern_taper(sums.middle, sums.end, phase) != value) ++data.trace_mismatches;
  data.positions.push_back({static_cast<float>(score), static_cast<float>(result), count, static_cast<u8>(phase)});
}

// Meant to run once all files are read; only the last block can have much spare room, since each
// earlier one was closed when a position no longer fitted.
void Release_spare(T_Tune_data& data) {
  data.positions.shrink_to_fit();
  if (!data.blocks.empty()) data.blocks.back().shrink_to_fit();
}

// The FEN is checked before either number, so a line with several faults reports the FEN's first.
// A fourth bar, as in "a | b | c | d", is rejected too.
bool Add_tune_line(T_Tune_data& data, const std::string& line, std::string& why) {
  const std::size_t bar1 = line.find('|');
  const std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
  if (bar2 == std::string::npos || line.find('|', bar2 + 1) != std::string::npos) {
    why = "not three fields 'FEN | score | result'";
    return false;
  }
  const std::string fen = Trim(line.substr(0, bar1));
  double score, result;
  if (const char* fault = Fen_fault(fen)) {
    why = fault;
    return false;
  }
  if (!Parse_number(Trim(line.substr(bar1 + 1, bar2 - bar1 - 1)), score)) {
    why = "the score is not a number";
    return false;
  }
  if (!Parse_number(Trim(line.substr(bar2 + 1)), result) || (result != 0 && result != 0.5 && result != 1)) {
    why = "the result is not 1, 0.5 or 0";
    return false;
  }
  T_Bitboard b{};
  // false: the castling field is read as a standard one.
  Read_fen(b, ("fen " + fen).c_str(), false);
  Add_tune_position(data, b, score, result);
  return true;
}

// Fails only when the file cannot be opened. A bad line is reported with its file and line number,
// counted in bad_lines and skipped, and reading goes on; blank and comment lines still count
// towards the line numbers, so the numbers match the file.
bool Read_tune_file(const std::string& path, T_Tune_data& data, std::ostream& errors) {
  std::ifstream in(path);
  if (!in) {
    errors << path << ": cannot be read\n";
    return false;
  }
  long long number = 0;
  std::string why;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (!Add_tune_line(data, text, why)) {
      errors << path << ":" << number << ": " << why << ": " << text << "\n";
      ++data.bad_lines;
    }
  }
  return true;
}

T_Tune_weights Compiled_weights() { return Weights_from({modern_weights, modern_weights + modern_term_count}); }

// Uses the chunked walk only for its threads; each call writes its own element and returns 0, so
// the sum itself is unused.
std::vector<double> Tune_evals(const T_Tune_data& data, const T_Tune_weights& weights, int threads) {
  std::vector<double> evals(data.positions.size());
  Sum_over_positions(data, threads, [&](const T_Tune_position& p, const T_Tune_entry* e, std::size_t i) {
    evals[i] = Position_eval(p, e, weights);
    return 0.0;
  });
  return evals;
}

double Tune_error(const T_Tune_data& data, const T_Tune_weights& weights, double k, double lambda, int threads) {
  // Empty data returns 0 rather than dividing by zero.
  if (data.positions.empty()) return 0;
  const double sum = Sum_over_positions(data, threads, [&](const T_Tune_position& p, const T_Tune_entry* e, std::size_t) {
    const double d = Sigmoid(k, Position_eval(p, e, weights)) - Target(p, k, lambda);
    return d * d;
  });
  return sum / data.positions.size();
}

// Fits k against the results alone under fixed weights. The evaluations are computed once, so each
// trial k costs only sigmoids.
double Fit_k(const T_Tune_data& data, const T_Tune_weights& weights, int threads) {
  if (data.positions.empty()) return 1.0;
  const std::vector<double> evals = Tune_evals(data, weights, threads);
  const auto error = [&](double k) {
    return Sum_over_positions(data, threads, [&](const T_Tune_position& p, const T_Tune_entry*, std::size_t i) {
      const double d = Sigmoid(k, evals[i]) - p.result;
      return d * d;
    });
  };
  // A geometric scan first, then golden sections between the best point's neighbours.
  constexpr int scan_steps = 40;
  // Forty-one k values spaced evenly on a log scale; scan_k(20) is the geometric mean of k_low and
  // k_high.
  const auto scan_k = [](int i) { return k_low * std::pow(k_high / k_low, static_cast<double>(i) / scan_steps); };
  int best = 0;
  double best_error = error(scan_k(0));
  for (int i = 1; i <= scan_steps; ++i) {
    const double e = error(scan_k(i));
    if (e < best_error) best = i, best_error = e;
  }
  // The bracket runs from the best scan point's left neighbour to its right one; at an end of the
  // scan it is one-sided, such as scan_k(0) to scan_k(1).
  double low = scan_k(std::max(best - 1, 0)), high = scan_k(std::min(best + 1, scan_steps));
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = high - ratio * (high - low), b = low + ratio * (high - low);
  double error_a = error(a), error_b = error(b);
  for (int step = 0; step < 60; ++step) {
    // The lower error at a puts the minimum in [low, b]; the old a then lies at the new interval's
    // upper golden point, so each step costs one error evaluation. Sixty steps shrink the bracket
    // by 0.618^60, about 3e-13.
    if (error_a <= error_b) {
      high = b;
      b = a, error_b = error_a;
      a = high - ratio * (high - low);
      error_a = error(a);
    } else {
      low = a;
      a = b, error_a = error_b;
      b = low + ratio * (high - low);
      error_b = error(b);
    }
  }
  return (low + high) / 2;
}

namespace {

// The mean error over the positions and, into gradient (middle and end weight of each
// term in turn), its derivative by every weight; chunk_gradients is the chunks' own
// room. Each chunk sums its positions apart and the chunks are added in order.
double Error_and_gradient(const T_Tune_data& data, const T_Tune_weights& weights, const std::vector<double>& targets,
                          double k, const std::vector<T_Chunk>& chunks, int threads,
                          std::vector<double>& chunk_gradients, std::vector<double>& gradient) {
  // Two slots per term: the even one for the middlegame weight, the odd one for the endgame
  // weight.
  const std::size_t width = 2 * modern_term_count;
  chunk_gradients.assign(chunk_count * width, 0.0);
  std::vector<double> errors(chunk_count);
  Run_chunks(threads, [&](int c) {
    // Each chunk accumulates into its own row only, and the rows are added in chunk order below,
    // so the gradient does not depend on the thread count.
    double* g = chunk_gradients.data() + c * width;
    T_Entry_cursor cursor = chunks[c].entries;
    double error = 0;
    for (std::size_t i = chunks[c].first_position; i < chunks[c].end_position; ++i) {
      const T_Tune_position& p = data.positions[i];
      const T_Tune_entry* e = cursor.Next(data, p);
      const double prediction = Sigmoid(k, Position_eval(p, e, weights));
      const double d = prediction - targets[i];
      error += d * d;
      // d(d^2)/d(eval), then split by the phase between the middle and end weights.
      const double slope = 2 * d * prediction * (1 - prediction) * k * (ln10 / 400.0);
      // As the evaluation is (middle phase + end (full - phase)) / full, a middlegame weight moves
      // it by count times phase / full, and an endgame weight by count times (full - phase) /
      // full.
      const double middle = slope * p.phase / modern_phase_full;
      const double end = slope * (modern_phase_full - p.phase) / modern_phase_full;
      for (int j = 0; j < p.entry_count; ++j) {
        g[2 * e[j].term] += middle * e[j].count;
        g[2 * e[j].term + 1] += end * e[j].count;
      }
    }
    errors[c] = error;
  });
  const double n = static_cast<double>(data.positions.size());
  gradient.assign(width, 0.0);
  double error = 0;
  for (int c = 0; c < chunk_count; ++c) {
    const double* g = chunk_gradients.data() + c * width;
    for (std::size_t j = 0; j < width; ++j) gradient[j] += g[j];
    error += errors[c];
  }
  for (double& g : gradient) g /= n;
  return error / n;
}

// k and lambda stay fixed during a fit, so the targets are computed once rather than every epoch.
std::vector<double> Targets(const T_Tune_data& data, double k, double lambda) {
  std::vector<double> targets(data.positions.size());
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = Target(data.positions[i], k, lambda);
  return targets;
}

}  // namespace

// All zeros on empty data; the error is discarded.
std::vector<double> Tune_gradient(const T_Tune_data& data, const T_Tune_weights& weights, double k, double lambda,
                                  int threads) {
  std::vector<double> chunk_gradients, gradient(2 * modern_term_count, 0.0);
  if (!data.positions.empty())
    Error_and_gradient(data, weights, Targets(data, k, lambda), k, Chunks(data), threads, chunk_gradients, gradient);
  return gradient;
}

double Fit_weights(const T_Tune_data& data, T_Tune_weights& weights, const T_Fit_settings& settings) {
  if (data.positions.empty()) return 0;
  const std::vector<double> targets = Targets(data, settings.k, settings.lambda);
  const std::vector<T_Chunk> chunks = Chunks(data);
  const std::size_t width = 2 * modern_term_count;
  std::vector<double> chunk_gradients, gradient, moment(width, 0.0), square_moment(width, 0.0);
  // Adam's usual constants. Its epsilon matters for a weight whose gradient stays
  // tiny, a term of a few positions among millions: such a weight moves less than
  // the rate.
  constexpr double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
  // decay1 and decay2 hold beta1^epoch and beta2^epoch, for Adam's bias correction.
  double decay1 = 1, decay2 = 1;
  for (int epoch = 1; epoch <= settings.epochs; ++epoch) {
    const double error =
        Error_and_gradient(data, weights, targets, settings.k, chunks, settings.threads, chunk_gradients, gradient);
    decay1 *= beta1;
    decay2 *= beta2;
    for (std::size_t j = 0; j < width; ++j) {
      moment[j] = beta1 * moment[j] + (1 - beta1) * gradient[j];
      square_moment[j] = beta2 * square_moment[j] + (1 - beta2) * gradient[j] * gradient[j];
      // In epoch 1 the corrected moment is the gradient g and the corrected square moment is g²,
      // so the step is about rate times the sign of g: each weight with a nonzero gradient moves
      // about rate centipawns.
      const double step =
          settings.rate * (moment[j] / (1 - decay1)) / (std::sqrt(square_moment[j] / (1 - decay2)) + epsilon);
      T_Tune_weight& w = weights[j / 2];
      (j % 2 ? w.end : w.middle) -= step;
    }
    if (settings.progress) settings.progress(epoch, error);
  }
  // Recomputed after the last update; the error passed to progress is the one before that epoch's
  // update. With zero epochs this is the starting weights' error.
  return Tune_error(data, weights, settings.k, settings.lambda, settings.threads);
}

std::vector<T_Weight> Rounded_weights(const T_Tune_weights& weights) {
  const auto round = [](double x) {
    // The clamp keeps the value inside i32's range before the cast. Rounding takes 2.5 to 3 and
    // -2.5 to -3.
    return static_cast<i32>(std::clamp(std::round(x), -1e9, 1e9));  // std::round: half away from zero
  };
  std::vector<T_Weight> rounded;
  for (const T_Tune_weight& w : weights) rounded.push_back({round(w.middle), round(w.end)});
  return rounded;
}

T_Tune_weights Weights_from(const std::vector<T_Weight>& weights) {
  T_Tune_weights w;
  for (const T_Weight& x : weights) w.push_back({static_cast<double>(x.middle), static_cast<double>(x.end)});
  return w;
}

void Write_weights_header(std::ostream& out, const std::vector<T_Weight>& weights, const std::string& note) {
  out << "// The modern evaluation's weights, {middlegame, endgame} in centipawns, one run per\n"
         "// group of terms in the order of Modern_term (eval/eval.h). Written by tools/tune.\n";
  if (!note.empty()) {
    std::string line = note;
    // A newline in the note would end the comment line and leave the rest as code in the header.
    std::replace(line.begin(), line.end(), '\n', ' ');
    out << "// " << line << "\n";
  }
  out << "#pragma once\n#include \"eval/eval.h\"\n\nconst T_Weight modern_weights[] = {\n";
  // A line ends at eight pairs and before each group's first term, whose name stands
  // above it; terms outside every group would simply follow the group before.
  int on_line = 0;
  // With one group of twenty terms, for example, the output is its name line and then lines of
  // eight, eight and four pairs.
  for (int t = 0; t < modern_term_count; ++t) {
    for (int g = 0; g < modern_term_group_count; ++g)
      if (modern_term_groups[g].first == t && modern_term_groups[g].count > 0) {
        // Closes a line that already holds pairs before a group's name, so the name stands on a
        // line of its own.
        if (on_line) out << "\n";
        out << "    // " << modern_term_groups[g].name << "\n";
        on_line = 0;
      }
    if (on_line == 8) {
      out << "\n";
      on_line = 0;
    }
    // The first pair of a line is indented four spaces; each later one is set off by a single
    // space.
    out << (on_line ? " " : "    ") << "{" << weights[t].middle << ", " << weights[t].end << "},";
    ++on_line;
  }
  out << "\n};\n";
}

bool Write_weights_header(const std::string& path, const std::vector<T_Weight>& weights, const std::string& note,
                          std::ostream& errors) {
  // Written beside and renamed over, so that a failed write leaves the old header.
  const std::string temporary = path + ".tmp";
  {
    // Closing before the stream test lets a failed open, write or final flush all show up as a
    // failed stream.
    std::ofstream out(temporary);
    Write_weights_header(out, weights, note);
    out.close();
    if (!out) {
      errors << temporary << ": cannot be written\n";
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The temporary file is removed whenever the rename fails, so no .tmp is left beside the header.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    errors << path << ": cannot be replaced\n";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
