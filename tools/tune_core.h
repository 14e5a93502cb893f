// Fitting the modern evaluation's weights to scored positions: the data, the model,
// the fit of its scale K, the gradient fit of the weights and the header they are
// written to. tools/tune drives it; its unit test recovers known weights with it.
//
// The model. A position's evaluation under weights w is the evaluation's own blend,
// in floating point and without its rounding:
//     eval(w) = (phase * sum count x middle + (24 - phase) * sum count x end) / 24
// over the position's trace (white's count minus black's per term). Its prediction of
// the result is the logistic curve on the Elo scale,
//     sigmoid(K x eval / 400) = 1 / (1 + 10^(-K x eval / 400)),
// so that at K = 1 an evaluation of 400 centipawns predicts 10 to 1 odds (0.909). The
// target blends the game's result and the search's score through the same curve,
//     target = lambda x result + (1 - lambda) x sigmoid(K x score / 400),
// and the error is the mean of (prediction - target)^2 over the positions.
#pragma once
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "eval/eval.h"

// One non-zero term of a position's trace.
struct T_Tune_entry {
  u16 term;
  i16 count;
};

// A position: its entries follow those of the position before it, in the same block
// of the data or at the start of the next, so the record keeps only how many there are.
struct T_Tune_position {
  float score;   // centipawns, white's view
  float result;  // 1 white won, 0.5 drawn, 0 black won (the test's synthetic data uses values between)
  u16 entry_count;
  u8 phase;  // 0 to modern_phase_full
};

struct T_Tune_data {
  std::vector<T_Tune_position> positions;
  // The entries in blocks of block_entries, each position's in one block: millions of
  // positions grow the data block by block, never copying what it holds.
  std::size_t block_entries = std::size_t{1} << 20;
  std::vector<std::vector<T_Tune_entry>> blocks;
  std::size_t entry_count = 0;
  long long bad_lines = 0;
  // Positions whose traced sum under the compiled weights differed from the value the
  // evaluation returned: the trace misses a term when this is not zero.
  long long trace_mismatches = 0;

  std::size_t Bytes() const {
    std::size_t bytes = positions.capacity() * sizeof(T_Tune_position);
    for (const auto& block : blocks) bytes += block.capacity() * sizeof(T_Tune_entry);
    return bytes;
  }
};

// Gives back the room reserved past the last position (once the data is read).
void Release_spare(T_Tune_data& data);

// Walks the positions' entries in data order: Next gives each position's in turn.
struct T_Entry_cursor {
  std::size_t block = 0;
  std::size_t offset = 0;
  const T_Tune_entry* Next(const T_Tune_data& data, const T_Tune_position& p) {
    if (p.entry_count == 0) return nullptr;
    if (offset + p.entry_count > data.blocks[block].size()) ++block, offset = 0;
    const T_Tune_entry* e = data.blocks[block].data() + offset;
    offset += p.entry_count;
    return e;
  }
};

// A position from the board, with its score and result (white's view): its trace is
// taken and stored.
void Add_tune_position(T_Tune_data& data, const T_Bitboard& b, double score, double result);

// One line of a data file, "FEN | score | result". Returns false with the reason in
// why, adding nothing, when the line does not hold a position (the caller skips
// comment and blank lines before). The FEN's board must have eight ranks of eight
// squares, one king of each colour and no pawn on the first or last rank; the side
// to move must be w or b; the score is a finite number and the result 1, 0.5 or 0
// (1.0, 0.50, ... as well).
bool Add_tune_line(T_Tune_data& data, const std::string& line, std::string& why);

// Every line of a data file: lines starting with '#' and blank lines are passed over, a
// bad line is reported to errors as "FILE:LINE: reason: text" and skipped. False (with
// a message) when the file cannot be read.
bool Read_tune_file(const std::string& path, T_Tune_data& data, std::ostream& errors);

// Weights in floating point, term by term.
struct T_Tune_weight {
  double middle;
  double end;
};
using T_Tune_weights = std::vector<T_Tune_weight>;  // modern_term_count of them

// The weights compiled into the engine, as the start of a fit.
T_Tune_weights Compiled_weights();

// The model above for every position, in data order.
std::vector<double> Tune_evals(const T_Tune_data& data, const T_Tune_weights& weights, int threads = 1);
// The mean squared error against the targets (lambda 1: against the results alone).
double Tune_error(const T_Tune_data& data, const T_Tune_weights& weights, double k, double lambda, int threads = 1);

// The K that minimises the error against the results under the given weights:
// golden-section search on [k_low, k_high] after a scan that brackets the least of
// the scan's points, so a curve that is not unimodal over the whole range still
// lands in the best valley. Deterministic.
inline constexpr double k_low = 0.05, k_high = 10.0;
double Fit_k(const T_Tune_data& data, const T_Tune_weights& weights, int threads = 1);

// The error's derivative by each weight, exact: entry 2 x term for the term's middle
// weight, 2 x term + 1 for its end weight.
std::vector<double> Tune_gradient(const T_Tune_data& data, const T_Tune_weights& weights, double k, double lambda,
                                  int threads = 1);

struct T_Fit_settings {
  double k = 1.0;
  double lambda = 0.5;
  int epochs = 1000;
  double rate = 1.0;  // Adam's step, centipawns
  int threads = 1;
  // Called after each epoch's step with the epoch (from 1) and the error before it.
  std::function<void(int epoch, double error)> progress;
};

// Full-batch Adam on the mean squared error, starting from and updating weights; the
// gradient is exact, the model being linear in the weights before the curve. The
// positions are cut into a fixed number of chunks, each summed into its own gradient
// and the chunks added in order, so that the result is the same, bit for bit, with
// any number of threads. Returns the error under the final weights.
double Fit_weights(const T_Tune_data& data, T_Tune_weights& weights, const T_Fit_settings& settings);

// The weights rounded to whole centipawns, half away from zero.
std::vector<T_Weight> Rounded_weights(const T_Tune_weights& weights);
T_Tune_weights Weights_from(const std::vector<T_Weight>& weights);

// eval/modern_weights.h: the standard comment, note as a third comment line when it is
// not empty, and the table, a comment line with each group's name from
// modern_term_groups before its run and eight pairs a line.
void Write_weights_header(std::ostream& out, const std::vector<T_Weight>& weights, const std::string& note);
bool Write_weights_header(const std::string& path, const std::vector<T_Weight>& weights, const std::string& note,
                          std::ostream& errors);
