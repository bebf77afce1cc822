#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tw {

// The public programs live beside the project (TW_SHARED_DIR, else ../shared). A clone without
// them still runs every case written here; the cases that need them say they were skipped.
inline std::string CorpusDir() {
  const char* dir = std::getenv("TW_SHARED_DIR");
  return std::string(dir ? dir : "../shared") + "/bench/programs";
}

inline bool HaveCorpus() {
  return std::filesystem::is_regular_file(CorpusDir() + "/bench.b");
}

// The file's bytes; empty when it is missing.
inline std::string Corpus(const std::string& name) {
  std::ifstream in(CorpusDir() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tw

// Skips the rest of a test when the public programs are missing, saying where they were sought.
#define TW_SKIP_WITHOUT_CORPUS()                                         \
  if (!::tw::HaveCorpus())                                               \
  GTEST_SKIP() << "the public programs are not in " << ::tw::CorpusDir() \
               << ": set TW_SHARED_DIR to the folder that holds bench/programs"
