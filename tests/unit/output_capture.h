// Sends the console's output to a temporary file for the life of the object, so that a
// test can read what the engine wrote.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"

class Output_capture {
 public:
  Output_capture() : saved_(output_fd), file_(std::tmpfile()) {
    if (file_) output_fd = fileno(file_);
  }
  ~Output_capture() {
    output_fd = saved_;
    if (file_) std::fclose(file_);
  }
  Output_capture(const Output_capture&) = delete;
  Output_capture& operator=(const Output_capture&) = delete;

  bool Open() const { return file_ != nullptr; }
  off_t Written() const { return file_ ? lseek(fileno(file_), 0, SEEK_CUR) : 0; }

  std::string Text() const {
    const off_t size = Written();
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0 && pread(fileno(file_), text.data(), text.size(), 0) != size) text.clear();
    return text;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // How many times the text holds the given piece.
  int Count(const std::string& piece) const {
    const std::string text = Text();
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
  }

 private:
  int saved_;
  std::FILE* file_;
};
