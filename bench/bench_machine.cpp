// Times the machine's free run on the public benchmark programs and checks each output: the
// headless run behind `tw run` with the native engine and with the interpreter engine, and the
// window's Run command (run control with its yield checks) against a view that draws nothing,
// and the profile's counting run (`tw run --profile`) against the plain ones.
// Then the time to compile a program of 64 KB for the free run.
// Usage: bench_machine CORPUS_DIR [--only PATH]... [NAME...]
// With --only (native, interpreter, profile, window), only those runs, and no compile timings.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "machine/BatchRun.h"
#include "machine/NativeRun.h"
#include "machine/Preparation.h"
#include "machine/Profile.h"
#include "machine/ProgramIO.h"
#include "runcontrol/RunControl.h"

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

// A window that shows nothing: the pane collects the output, and the clock is real.
class HeadlessView final : public tw::RunView {
 public:
  explicit HeadlessView(std::string program) : program_(std::move(program)) {}
  std::string output;
  std::string movesPanel;

  std::string EditorText() const override { return program_; }
  bool EditorIsEmpty() const override { return program_.empty(); }
  std::int64_t EditorSelectionStart() const override { return 0; }
  void SetEditorReadOnly(bool) override {}
  void SelectInEditor(std::int64_t, std::int64_t) override {}
  void CollapseEditorSelection() override {}
  void SetCaption(const std::string&) override {}
  void SetStatusText(int panel, const std::string& text) override {
    if (panel == 2) movesPanel = text;
  }
  void ClearOutputPane() override { output.clear(); }
  bool AppendToOutputPane(const std::string& text) override {
    output += text;
    return true;
  }
  void ShowInputPanel(bool) override {}
  std::int64_t MemoryRowCount() const override { return 0; }
  void SetMemoryRowCount(std::int64_t) override {}
  void ShowCurrentCell(std::int64_t) override {}
  void ShowMessage(const std::string&) override {}
  void ShowPauseReason(const std::string&) override {}
  void ProcessPendingEvents() override {
    ++yields;
    if (onEvents) onEvents();
  }
  std::uint32_t TickCount() const override {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  int SecondsOfDay() const override { return 0; }
  long yields = 0;
  std::function<void()> onEvents;

 private:
  std::string program_;
};

// The best of a few compiles of `program` for the free run, in milliseconds.
double CompileMilliseconds(const std::string& program) {
  const tw::MachineSettings settings;
  tw::MachineState m;
  if (tw::PrepareRun(m, program, settings)) return -1;
  const tw::StepContext ctx(settings);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    tw::FreeRunEngine engine;
    const auto start = std::chrono::steady_clock::now();
    engine.Compile(m, ctx, {}, tw::NativeWhen::AtOnce);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (engine.Active() != tw::Engine::Native) return -1;
    best = std::min(best, ms);
  }
  return best;
}

// The window's Run of `program` until Reset, pressed at once, is answered at the first yield:
// milliseconds from Run to that yield.
double FirstYieldMilliseconds(const std::string& program) {
  tw::MachineSettings settings;
  tw::MachineState state;
  HeadlessView view(program);
  tw::RunControl run(state, settings, view);
  double ms = -1;
  const auto start = std::chrono::steady_clock::now();
  view.onEvents = [&] {
    if (ms >= 0) return;
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.Reset();
  };
  run.Run();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [--only PATH]... [NAME...]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> names;
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--only" && i + 1 < argc)
      paths.emplace_back(argv[++i]);
    else
      names.emplace_back(argv[i]);
  }
  const bool all = paths.empty();
  if (all) paths = {"native", "interpreter", "profile", "window"};
  if (names.empty()) names = {"bench", "bench2", "long", "mandelbrot", "hanoi", "factor", "dbfi"};
  int failures = 0;
  std::printf("%-12s %-12s %16s %10s %12s  %s\n", "program", "path", "moves", "seconds", "Mmoves/s",
              "output");
  for (const auto& name : names) {
    const std::string program = Slurp(dir + "/" + name + ".b");
    const std::string input = Slurp(dir + "/" + name + ".in");
    const std::string expected = Slurp(dir + "/" + name + ".out");
    double nativeSeconds = 0;
    double interpreterSeconds = 0;
    for (const std::string& path : paths) {
      tw::BatchResult result;
      bool ok = false;
      const auto start = std::chrono::steady_clock::now();
      if (path == "window") {
        // A program that reads gets the whole input at its first wait, as if it were pasted
        // into the input panel.
        tw::MachineSettings settings;
        tw::MachineState state;
        HeadlessView view(program);
        tw::RunControl run(state, settings, view);
        run.Run();
        if (state.Executing && state.Paused && !input.empty()) run.SubmitInput(input, "", false);
        if (state.Executing) run.Reset();
        result.moves = std::stoll(view.movesPanel);
        ok = view.output == tw::NormalizeLineBreaks(expected);
      } else if (path == "profile") {
        MemoryIO io(input);
        tw::ExecutionCounts counts;
        result = tw::RunBatch(program, tw::MachineSettings{}, io, tw::EofMode::Keep, {},
                              tw::Engine::Native, &counts);
        ok = result.end == tw::BatchResult::End::Finished && io.output == expected &&
             counts.Total() == result.moves;
      } else {
        MemoryIO io(input);
        const auto engine = path == "native" ? tw::Engine::Native : tw::Engine::Interpreter;
        result = tw::RunBatch(program, tw::MachineSettings{}, io, tw::EofMode::Keep, {}, engine);
        ok = result.end == tw::BatchResult::End::Finished && io.output == expected;
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      failures += ok ? 0 : 1;
      std::printf("%-12s %-12s %16lld %10.3f %12.1f  %s\n", name.c_str(), path.c_str(),
                  static_cast<long long>(result.moves), seconds, result.moves / seconds / 1e6,
                  ok ? "ok" : "WRONG");
      if (path == "native") nativeSeconds = seconds;
      if (path == "interpreter") interpreterSeconds = seconds;
      if (path == "profile" && all)
        std::printf("%-12s profile cost: %.2fx the interpreter, %.2fx the native engine\n",
                    name.c_str(), seconds / interpreterSeconds, seconds / nativeSeconds);
      std::fflush(stdout);
    }
  }
  if (!all) return failures == 0 ? 0 : 1;
  // 64 KB of real code: mandelbrot five times, then factor.
  std::string big;
  for (int i = 0; i < 5; ++i) big += Slurp(dir + "/mandelbrot.b");
  big += Slurp(dir + "/factor.b");
  const std::string hanoi = Slurp(dir + "/hanoi.b");
  std::printf("compile for the native engine: hanoi (%zu bytes) %.1f ms, %zu bytes %.1f ms\n",
              hanoi.size(), CompileMilliseconds(hanoi), big.size(), CompileMilliseconds(big));
  // Wrapped by a step, the pointer can leave the cells the native code takes as checked off
  // the tape: the run goes on in the code that checks every block, not step by step.
  const std::string fromTop = std::string(30, '<') + Slurp(dir + "/bench.b");
  MemoryIO topIO("");
  const auto topStart = std::chrono::steady_clock::now();
  tw::RunBatch(fromTop, tw::MachineSettings{}, topIO, tw::EofMode::Keep, {}, tw::Engine::Native);
  const bool topOk = topIO.output == Slurp(dir + "/bench.out");
  failures += topOk ? 0 : 1;
  std::printf("native, bench.b from the tape's top (the pointer wrapped first): %.3f s %s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - topStart).count(),
              topOk ? "ok" : "WRONG");
  const std::string outputLoop = "+[" + std::string(500000, '.') + "]";
  std::printf("window, Run to the first yield (Reset answered): '+[' 500000 '.' ']' %.1f ms\n",
              FirstYieldMilliseconds(outputLoop));
  return failures == 0 ? 0 : 1;
}
