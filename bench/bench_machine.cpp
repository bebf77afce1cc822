// Times the machine's free run (the code behind the Run command and `tw run`) on the public
// benchmark programs and checks each output. Usage: bench_machine CORPUS_DIR [NAME...]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "machine/BatchRun.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MemoryIO final : public tw::BatchIO {
 public:
  explicit MemoryIO(std::string input) : input_(std::move(input)) {}
  void Write(std::string_view bytes) override { output.append(bytes); }
  void Flush() override {}
  std::optional<std::string> ReadMore() override {
    if (input_.empty()) return std::nullopt;
    return std::exchange(input_, {});
  }
  std::string output;

 private:
  std::string input_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [NAME...]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> names(argv + 2, argv + argc);
  if (names.empty()) names = {"bench", "bench2", "long", "mandelbrot", "hanoi", "factor", "dbfi"};
  int failures = 0;
  std::printf("%-12s %16s %10s %12s  %s\n", "program", "moves", "seconds", "Mmoves/s", "output");
  for (const auto& name : names) {
    const std::string program = Slurp(dir + "/" + name + ".b");
    MemoryIO io(Slurp(dir + "/" + name + ".in"));
    const auto start = std::chrono::steady_clock::now();
    const tw::BatchResult result = tw::RunBatch(program, tw::MachineSettings{}, io);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool ok = result.end == tw::BatchResult::End::Finished &&
                    io.output == Slurp(dir + "/" + name + ".out");
    failures += ok ? 0 : 1;
    std::printf("%-12s %16lld %10.2f %12.1f  %s\n", name.c_str(),
                static_cast<long long>(result.moves), seconds, result.moves / seconds / 1e6,
                ok ? "ok" : "WRONG");
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
