// The tuner's core: reading data lines (bad ones reported with file and line and
// skipped), the fit recovering an evaluation made from known weights over positions
// of random games, the gradient against differences of the error, the same fit with
// any number of threads and with the entries in small blocks, the fit of K, and the
// weights header read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tools/tune_core.h"

namespace {

// Positions along random legal games from the start, every fifth ply from the tenth:
// openings, middlegames with pieces off and some endgames, so that every phase and
// most terms occur.
std::vector<T_Bitboard> Random_positions(int games, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<T_Bitboard> positions;
  for (int game = 0; game < games; ++game) {
    T_Bitboard b{};
    Read_fen(b, start_position_fen, false);
    const int plies = 20 + static_cast<int>(random() % 100);
    for (int ply = 1; ply <= plies; ++ply) {
      T_List list;
      Generate_moves(list, b);
      std::vector<int> order(list.end_list);
      for (int i = 0; i < list.end_list; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      // A capture first half the time, so that games reach the endgame.
      if (list.end_captures > 0 && random() % 2)
        order.insert(order.begin(), static_cast<int>(random() % list.end_captures));
      bool moved = false;
      for (const int i : order) {
        T_Bitboard next;
        Copy_bitboard(next, b);
        T_Undo undo;
        const bool white = b.colour_move == 1;
        white ? Make_move_white(undo, next, list.move[i]) : Make_move_black(undo, next, list.move[i]);
        if (white ? King_white_attacked(next) : King_black_attacked(next)) continue;
        Copy_bitboard(b, next);
        moved = true;
        break;
      }
      if (!moved) break;
      if (ply >= 10 && ply % 5 == 0) positions.push_back(b);
    }
  }
  return positions;
}

// Weights to recover: plain material, every other weight drawn from -40 to 40.
T_Tune_weights Known_weights(unsigned seed) {
  std::mt19937 random(seed);
  T_Tune_weights w(modern_term_count);
  for (auto& x : w) {
    x.middle = static_cast<int>(random() % 81) - 40;
    x.end = static_cast<int>(random() % 81) - 40;
  }
  const T_Tune_weight material[5] = {{90, 110}, {320, 300}, {330, 320}, {480, 520}, {950, 1000}};
  std::copy(material, material + 5, w.begin() + term_material);
  return w;
}

// The positions with the known evaluation as their score: with lambda 0 the target is
// exactly the known weights' prediction, so they fit with no error at all.
T_Tune_data Data_scored_by(const std::vector<T_Bitboard>& positions, const T_Tune_weights& known) {
  T_Tune_data data;
  for (const T_Bitboard& b : positions) Add_tune_position(data, b, 0, 0.5);
  const std::vector<double> evals = Tune_evals(data, known);
  for (std::size_t i = 0; i < evals.size(); ++i) data.positions[i].score = static_cast<float>(evals[i]);
  return data;
}

double Mean_absolute_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / a.size();
}

std::string Temporary_file(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

// A file of good lines and bad ones: the good are read (comments, blank lines and a
// line ending in CR passed over or taken as they should be), each bad one is reported
// with the file, its line number and why, and skipped. A stored position's entries
// give back the evaluation's own value under the compiled weights.
TEST(Tune, ReadsDataAndReportsBadLines) {
  const struct {
    const char* line;
    const char* reason;  // nullptr for a good line, empty for one passed over
  } cases[] = {
      {"# a comment", ""},
      {"", ""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | 12 | 0.5", nullptr},
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 | -35 | 0.0", nullptr},
      {"  8/8/4k3/8/8/3QK3/8/8 b - - | 900 | 1.0\r", nullptr},
      {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1 | 900", "not three fields"},
      {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1 | 900 | 1 | 1", "not three fields"},
      {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1 | many | 1", "score is not a number"},
      {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1 | 900 | 0.7", "result is not"},
      {"8/8/4k3/8/8/3QK3/8/8 b - - 0 1 | 900 | 1-0", "result is not"},
      {"8/8/4k3/8/8/3QK3/8/8 x - - 0 1 | 900 | 1", "side to move"},
      {"8/8/4k3/8/8/3QK3/8 b - - 0 1 | 900 | 1", "eight ranks"},
      {"8/8/4k3/8/8/3QK4/8/8 b - - 0 1 | 900 | 1", "more than eight squares"},
      {"8/8/4k3/8/8/3QK2/8/8 b - - 0 1 | 900 | 1", "eight squares"},
      {"8/8/4k3/8/8/3QX3/8/8 b - - 0 1 | 900 | 1", "character"},
      {"8/8/8/8/8/3QK3/8/8 b - - 0 1 | 900 | 1", "one king of each colour"},
      {"P7/8/4k3/8/8/3QK3/8/8 b - - 0 1 | 900 | 1", "first or last rank"},
      {"8/8/4k3/8/8/3QK3/8/8 b - e4 0 1 | 900 | 1", "en passant"},
      {"| 900 | 1", "board and a side"},
  };
  std::string text;
  for (const auto& c : cases) text += std::string(c.line) + "\n";
  const std::string path = Temporary_file("tune_read.txt", text);

  T_Tune_data data;
  std::ostringstream errors;
  ASSERT_TRUE(Read_tune_file(path, data, errors));
  std::istringstream reported(errors.str());
  std::string report;
  int good = 0, bad = 0;
  for (int number = 1; const auto& c : cases) {
    if (!c.reason) ++good;
    if (c.reason && *c.reason) {
      ++bad;
      ASSERT_TRUE(std::getline(reported, report)) << "line " << number << " not reported";
      EXPECT_EQ(report.rfind(path + ":" + std::to_string(number) + ": ", 0), 0u) << report;
      EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    }
    ++number;
  }
  EXPECT_FALSE(std::getline(reported, report)) << "reported more: " << report;
  EXPECT_EQ(data.bad_lines, bad);
  ASSERT_EQ(data.positions.size(), static_cast<std::size_t>(good));
  EXPECT_EQ(data.trace_mismatches, 0);

  // Scores and results as written, white's view; the entries as the evaluation traced
  // them (the model drops only the evaluation's rounding, under one centipawn).
  const float scores[] = {12, -35, 900}, results[] = {0.5f, 0, 1};
  const char* fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "8/8/4k3/8/8/3QK3/8/8 b - -"};
  const std::vector<double> evals = Tune_evals(data, Compiled_weights());
  std::size_t entries = 0;
  T_Entry_cursor cursor;
  for (int i = 0; i < good; ++i) {
    EXPECT_EQ(data.positions[i].score, scores[i]);
    EXPECT_EQ(data.positions[i].result, results[i]);
    T_Bitboard b{};
    Read_fen(b, (std::string("fen ") + fens[i]).c_str(), false);
    T_Modern_trace trace;
    const i32 value = Modern_evaluate_traced(b, trace);
    EXPECT_NEAR(evals[i], value, 1.0) << fens[i];
    EXPECT_EQ(data.positions[i].phase, trace.phase);
    EXPECT_EQ(data.positions[i].entry_count,
              std::count_if(trace.count, trace.count + modern_term_count, [](i16 n) { return n != 0; }));
    const T_Tune_entry* e = cursor.Next(data, data.positions[i]);
    for (int j = 0; j < data.positions[i].entry_count; ++j)
      EXPECT_EQ(e[j].count, trace.count[e[j].term]) << fens[i] << " term " << e[j].term;
    entries += data.positions[i].entry_count;
  }
  EXPECT_EQ(data.entry_count, entries);

  std::ostringstream missing;
  EXPECT_FALSE(Read_tune_file(testing::TempDir() + "no_such_tune_file.txt", data, missing));
  EXPECT_NE(missing.str().find("no_such_tune_file.txt: cannot be read"), std::string::npos);
}

// Targets made from known weights (lambda 0, the score the known evaluation), fitted
// from all weights zero and from the known ones shaken by up to 40 centipawns: the
// fitted evaluation matches the known one within a few centipawns on the positions.
// From the shaken start the weights that the data pins down come back near their
// values. Not every weight is pinned down, whatever the data: a kind's material and
// its squares (or its mobility run) add up to the same count, so value can pass from
// one to the others without changing any evaluation, and a fit from zero settles
// somewhere along such a line; from a start near the known weights it stays near.
TEST(Tune, FitRecoversKnownWeights) {
  const std::vector<T_Bitboard> positions = Random_positions(60, 7);
  ASSERT_GT(positions.size(), 400u);
  const T_Tune_weights known = Known_weights(11);
  const T_Tune_data data = Data_scored_by(positions, known);
  const std::vector<double> known_evals = Tune_evals(data, known);

  // A weight's lever: for a middlegame weight the sum over the positions of |count| x
  // phase / 24, for an endgame weight the same with 24 - phase. Those whose lever
  // reaches a tenth of the positions are the strong ones.
  std::vector<double> lever(2 * modern_term_count, 0.0);  // 2 x term, + 1 for the endgame weight
  T_Entry_cursor cursor;
  for (const T_Tune_position& p : data.positions) {
    const T_Tune_entry* e = cursor.Next(data, p);
    for (int j = 0; j < p.entry_count; ++j) {
      lever[2 * e[j].term] += std::abs(e[j].count) * p.phase / 24.0;
      lever[2 * e[j].term + 1] += std::abs(e[j].count) * (24 - p.phase) / 24.0;
    }
  }
  std::vector<int> strong;
  for (int j = 0; j < 2 * modern_term_count; ++j)
    if (lever[j] * 10 >= data.positions.size()) strong.push_back(j);
  ASSERT_GT(strong.size(), 20u);
  const auto weight = [](const T_Tune_weights& w, int j) { return j % 2 ? w[j / 2].end : w[j / 2].middle; };

  std::mt19937 random(3);
  T_Tune_weights shaken = known;
  for (auto& w : shaken) {
    w.middle += static_cast<int>(random() % 81) - 40;
    w.end += static_cast<int>(random() % 81) - 40;
  }
  const struct {
    const char* name;
    T_Tune_weights start;
    int epochs;
    double rate;
    bool weights_come_back;
  } starts[] = {{"zero", T_Tune_weights(modern_term_count, T_Tune_weight{0, 0}), 2500, 20, false},
                {"shaken", shaken, 4000, 2, true}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    // K 0.3: random games leave the material very uneven, and a steeper curve would
    // flatten out over most of these positions.
    T_Fit_settings settings;
    settings.k = 0.3;
    settings.lambda = 0;
    settings.epochs = s.epochs;
    settings.rate = s.rate;
    T_Tune_weights w = s.start;
    const double before = Tune_error(data, w, settings.k, settings.lambda);
    const double after = Fit_weights(data, w, settings);
    EXPECT_LT(after, before / 1000);
    const std::vector<double> fitted = Tune_evals(data, w);
    EXPECT_LT(Mean_absolute_difference(fitted, known_evals), 3.0);

    double start_distance = 0, fitted_distance = 0, worst = 0;
    for (const int j : strong) {
      start_distance += std::abs(weight(s.start, j) - weight(known, j));
      fitted_distance += std::abs(weight(w, j) - weight(known, j));
      worst = std::max(worst, std::abs(weight(w, j) - weight(known, j)));
    }
    start_distance /= strong.size();
    fitted_distance /= strong.size();
    std::printf("start %s: error %.3g to %.3g; evaluation %.2f cp off (%.1f at the start); %zu strong weights "
                "%.2f cp off, at most %.1f (%.2f at the start)\n",
                s.name, before, after, Mean_absolute_difference(fitted, known_evals),
                Mean_absolute_difference(Tune_evals(data, s.start), known_evals), strong.size(), fitted_distance,
                worst, start_distance);
    if (s.weights_come_back) {
      EXPECT_LT(fitted_distance, start_distance / 4);
    }
  }
}

// The gradient against central differences of the error, for every weight whose term
// occurs, with results of all three kinds and a blend of results and scores.
TEST(Tune, GradientIsExact) {
  T_Tune_data data = Data_scored_by(Random_positions(8, 21), Known_weights(6));
  std::mt19937 random(8);
  for (T_Tune_position& p : data.positions) {
    p.result = static_cast<float>(random() % 3) / 2;
    p.score += static_cast<float>(random() % 201) - 100;
  }
  T_Tune_weights w = Known_weights(13);
  const double k = 0.8, lambda = 0.3;
  const std::vector<double> gradient = Tune_gradient(data, w, k, lambda, 2);
  std::vector<bool> occurs(modern_term_count, false);
  T_Entry_cursor cursor;
  for (const T_Tune_position& p : data.positions) {
    const T_Tune_entry* e = cursor.Next(data, p);
    for (int j = 0; j < p.entry_count; ++j) occurs[e[j].term] = true;
  }
  int checked = 0;
  double largest = 0;
  for (const double g : gradient) largest = std::max(largest, std::abs(g));
  ASSERT_GT(largest, 0);
  for (int j = 0; j < 2 * modern_term_count; ++j) {
    double& x = j % 2 ? w[j / 2].end : w[j / 2].middle;
    const double kept = x, h = 0.01;
    x = kept + h;
    const double up = Tune_error(data, w, k, lambda);
    x = kept - h;
    const double down = Tune_error(data, w, k, lambda);
    x = kept;
    EXPECT_NEAR(gradient[j], (up - down) / (2 * h), largest * 1e-6) << "term " << j / 2 << (j % 2 ? " end" : " middle");
    if (!occurs[j / 2]) {
      EXPECT_EQ(gradient[j], 0.0);
    } else {
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

// The chunks are summed apart and added in order: one, two or three threads give the
// same weights to the last bit. So do the same positions with their entries in blocks
// of 16 (most positions then start a block, and some need more than 16): the walk
// through the blocks finds every position's own entries.
TEST(Tune, SameFitWithAnyThreadsAndBlocks) {
  const std::vector<T_Bitboard> positions = Random_positions(10, 5);
  const T_Tune_weights known = Known_weights(2);
  std::vector<T_Tune_data> data(2);
  data[1].block_entries = 16;
  for (T_Tune_data& d : data) {
    for (const T_Bitboard& b : positions) Add_tune_position(d, b, 0, 0.5);
    const std::vector<double> evals = Tune_evals(d, known);
    for (std::size_t i = 0; i < evals.size(); ++i) d.positions[i].score = static_cast<float>(evals[i]);
  }
  ASSERT_EQ(data[0].blocks.size(), 1u);
  ASSERT_GT(data[1].blocks.size(), 10u);
  const auto longest = std::max_element(data[1].positions.begin(), data[1].positions.end(),
                                        [](const auto& a, const auto& b) { return a.entry_count < b.entry_count; });
  ASSERT_GT(longest->entry_count, 16) << "no position longer than a block";
  EXPECT_EQ(Tune_evals(data[1], known), Tune_evals(data[0], known));

  std::vector<T_Tune_weights> fits;
  for (const auto& [d, threads] : {std::pair{&data[0], 1}, {&data[0], 2}, {&data[0], 3}, {&data[1], 2}}) {
    T_Fit_settings settings;
    settings.lambda = 0.3;
    settings.epochs = 30;
    settings.threads = threads;
    T_Tune_weights w(modern_term_count, T_Tune_weight{0, 0});
    Fit_weights(*d, w, settings);
    fits.push_back(w);
  }
  for (std::size_t i = 1; i < fits.size(); ++i)
    for (int t = 0; t < modern_term_count; ++t) {
      ASSERT_EQ(fits[i][t].middle, fits[0][t].middle) << "fit " << i << " term " << t;
      ASSERT_EQ(fits[i][t].end, fits[0][t].end) << "fit " << i << " term " << t;
    }
}

// Results that are exactly the curve at some K of the evaluation under the given
// weights: the fit of K finds it, over most of its range.
TEST(Tune, FitsK) {
  const T_Tune_weights known = Known_weights(4);
  T_Tune_data data = Data_scored_by(Random_positions(20, 9), known);
  const std::vector<double> evals = Tune_evals(data, known);
  for (const double k : {0.2, 1.0, 1.7, 6.0}) {
    for (std::size_t i = 0; i < evals.size(); ++i)
      data.positions[i].result = static_cast<float>(1 / (1 + std::pow(10.0, -k * evals[i] / 400)));
    EXPECT_NEAR(Fit_k(data, known, 2), k, k * 1e-3);
  }
}

// The header as eval/modern_weights.h must read: the standard comment and the note,
// the declaration, each group's name in table order before its run, at most eight
// pairs a line; its pairs read back are the weights written. Rounding is to the
// nearest, halves away from zero.
TEST(Tune, HeaderReadsBack) {
  std::mt19937 random(17);
  std::vector<T_Weight> weights(modern_term_count);
  for (auto& w : weights) {
    w.middle = static_cast<i32>(random() % 4001) - 2000;
    w.end = static_cast<i32>(random() % 4001) - 2000;
  }
  std::ostringstream out;
  Write_weights_header(out, weights, "Fitted on 3 positions.\nsecond line");
  const std::string text = out.str();

  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "// The modern evaluation's weights, {middlegame, endgame} in centipawns, one run per");
  EXPECT_EQ(lines[1], "// group of terms in the order of Modern_term (eval/eval.h). Written by tools/tune.");
  EXPECT_EQ(lines[2], "// Fitted on 3 positions. second line");
  EXPECT_EQ(lines[3], "#pragma once");
  EXPECT_EQ(lines[4], "#include \"eval/eval.h\"");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "const T_Weight modern_weights[] = {");
  EXPECT_EQ(lines.back(), "};");

  const std::regex pair_pattern(R"(\{(-?\d+), (-?\d+)\},)");
  std::vector<T_Weight> read;
  int group = 0;
  for (std::size_t i = 7; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("    // ", 0) == 0) {
      ASSERT_LT(group, modern_term_group_count);
      EXPECT_EQ(line.substr(7), modern_term_groups[group].name);
      EXPECT_EQ(static_cast<int>(read.size()), modern_term_groups[group].first) << line;
      ++group;
      continue;
    }
    ASSERT_EQ(line.rfind("    {", 0), 0u) << line;
    int on_line = 0;
    for (std::sregex_iterator m(line.begin(), line.end(), pair_pattern), none; m != none; ++m, ++on_line)
      read.push_back({std::stoi((*m)[1]), std::stoi((*m)[2])});
    EXPECT_GE(on_line, 1);
    EXPECT_LE(on_line, 8);
  }
  EXPECT_EQ(group, modern_term_group_count);
  ASSERT_EQ(read.size(), weights.size());
  for (std::size_t t = 0; t < read.size(); ++t) {
    EXPECT_EQ(read[t].middle, weights[t].middle) << t;
    EXPECT_EQ(read[t].end, weights[t].end) << t;
  }

  // The file holds the same text.
  const std::string path = testing::TempDir() + "tune_weights.h";
  std::ostringstream errors;
  ASSERT_TRUE(Write_weights_header(path, weights, "Fitted on 3 positions.\nsecond line", errors)) << errors.str();
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);

  T_Tune_weights fractional(modern_term_count, T_Tune_weight{0, 0});
  fractional[0] = {2.5, -2.5};
  fractional[1] = {2.49, -0.6};
  const std::vector<T_Weight> rounded = Rounded_weights(fractional);
  EXPECT_EQ(rounded[0].middle, 3);
  EXPECT_EQ(rounded[0].end, -3);
  EXPECT_EQ(rounded[1].middle, 2);
  EXPECT_EQ(rounded[1].end, -1);
}
