// Tune: fits the modern evaluation's weights to scored positions and writes them as
// eval/modern_weights.h.
//     tune [--lambda L] [--epochs N] [--rate R] [--threads T] [--output PATH] DATA_FILE...
// Each data line is "FEN | score | result", white's view: the search's score in
// centipawns and the game's result, 1, 0.5 or 0. The fit starts from the weights
// compiled into this build, fits the scale K to the results under them, then runs
// full-batch Adam on the mean squared error against lambda x result + (1 - lambda) x
// sigmoid(K x score / 400) (tools/tune_core.h has the model). Prints the positions
// read, K, the error before and after and the time taken.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tune_core.h"

namespace {

#ifndef ZARNIK_WEIGHTS_HEADER
#define ZARNIK_WEIGHTS_HEADER "eval/modern_weights.h"
#endif

int Usage() {
  std::fprintf(stderr,
               "usage: tune [--lambda L (0-1, default 0.5)] [--epochs N (default 1000)] [--rate R (default 1)]\n"
               "            [--threads T (1-64, default 2)] [--output PATH (default %s)] DATA_FILE...\n",
               ZARNIK_WEIGHTS_HEADER);
  return 2;
}

bool Number(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return *text != '\0' && *end == '\0';
}

double Seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  T_Fit_settings settings;
  settings.threads = 2;
  std::string output = ZARNIK_WEIGHTS_HEADER;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    double x;
    if (arg == "--output") {
      output = value;
    } else if (!Number(value, x)) {
      return Usage();
    } else if (arg == "--lambda" && x >= 0 && x <= 1) {
      settings.lambda = x;
    } else if (arg == "--epochs" && x >= 0 && x <= 1e7 && x == static_cast<int>(x)) {
      settings.epochs = static_cast<int>(x);
    } else if (arg == "--rate" && x > 0) {
      settings.rate = x;
    } else if (arg == "--threads" && x >= 1 && x <= 64 && x == static_cast<int>(x)) {
      settings.threads = static_cast<int>(x);
    } else {
      return Usage();
    }
  }
  if (files.empty()) return Usage();

  const auto start = std::chrono::steady_clock::now();
  T_Tune_data data;
  for (const std::string& file : files)
    if (!Read_tune_file(file, data, std::cerr)) return 1;
  Release_spare(data);
  const double read_seconds = Seconds_since(start);
  const std::size_t n = data.positions.size();
  std::printf("positions %zu from %zu file(s), %lld bad line(s) skipped; %zu entries, %.1f bytes a position\n", n,
              files.size(), data.bad_lines, data.entry_count, n ? static_cast<double>(data.Bytes()) / n : 0.0);
  if (data.trace_mismatches)
    std::printf("warning: %lld position(s) whose trace does not add up to the evaluation\n", data.trace_mismatches);
  if (n == 0) {
    std::fprintf(stderr, "tune: no position to fit\n");
    return 1;
  }

  T_Tune_weights weights = Compiled_weights();
  const auto k_start = std::chrono::steady_clock::now();
  settings.k = Fit_k(data, weights, settings.threads);
  const double k_seconds = Seconds_since(k_start);
  const double result_error = Tune_error(data, weights, settings.k, 1.0, settings.threads);
  const double before = Tune_error(data, weights, settings.k, settings.lambda, settings.threads);
  std::printf("K %.4f (error against the results %.6f)\n", settings.k, result_error);
  if (settings.k < k_low * 1.01 || settings.k > k_high * 0.99)
    std::printf("warning: K at the end of its range %.2f to %.2f: the evaluations hardly predict the results\n", k_low,
                k_high);
  std::printf("error before %.6f (lambda %.2f)\n", before, settings.lambda);
  std::fflush(stdout);

  const auto fit_start = std::chrono::steady_clock::now();
  const int report_every = std::max(1, settings.epochs / 20);
  settings.progress = [&](int epoch, double error) {
    if (epoch % report_every == 0 || epoch == 1) {
      std::printf("epoch %d error %.6f (%.1f s)\n", epoch, error, Seconds_since(fit_start));
      std::fflush(stdout);
    }
  };
  const double fitted = Fit_weights(data, weights, settings);
  const double fit_seconds = Seconds_since(fit_start);
  const std::vector<T_Weight> rounded = Rounded_weights(weights);
  const double after = Tune_error(data, Weights_from(rounded), settings.k, settings.lambda, settings.threads);
  std::printf("error after %.6f (%.6f before rounding to whole centipawns)\n", after, fitted);
  std::printf("time: reading %.1f s, K %.1f s, fit %.1f s (%d epochs, %.3f s an epoch, %.3f s an epoch per million "
              "positions, %d thread(s))\n",
              read_seconds, k_seconds, fit_seconds, settings.epochs,
              settings.epochs ? fit_seconds / settings.epochs : 0.0,
              settings.epochs ? fit_seconds / settings.epochs / (n / 1e6) : 0.0, settings.threads);

  std::ostringstream note;
  // The data by file name, the first three of them.
  note << "Fitted on " << n << " positions (";
  for (std::size_t i = 0; i < files.size() && i < 3; ++i)
    note << (i ? ", " : "") << files[i].substr(files[i].find_last_of('/') + 1);
  if (files.size() > 3) note << " and " << files.size() - 3 << " more";
  note << "): K " << settings.k << ", lambda " << settings.lambda << ", "
       << settings.epochs << " epochs at rate " << settings.rate << "; mean squared error " << before << " before, "
       << after << " after.";
  if (!Write_weights_header(output, rounded, note.str(), std::cerr)) return 1;
  std::printf("wrote %s\n", output.c_str());
  return 0;
}
