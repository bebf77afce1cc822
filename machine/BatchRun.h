#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Debugging.h"
#include "machine/MachineState.h"
#include "machine/NativeRun.h"
#include "machine/Profile.h"

namespace tw {

// What an input instruction does once the input has ended.
enum class EofMode { Keep, Zero, Max };

// Where a run without a window gets its input and puts its output.
class BatchIO {
 public:
  virtual ~BatchIO() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Makes written output visible (an input instruction is about to wait).
  virtual void Flush() = 0;
  // The next piece of input, or nothing at the end of input.
  virtual std::optional<std::string> ReadMore() = 0;
  // True once output could not be written: the run then ends, as nobody sees what follows.
  virtual bool WriteFailed() const { return false; }
};

struct BatchResult {
  enum class End { Finished, Fatal, Refused, OutputFailed };
  End end = End::Finished;
  std::string message;  // the fatal error's or the refusal's text, as the window shows it
  std::int64_t moves = 0;
};

// Where a run without a window reports the points at which the window would pause, and goes on.
struct BatchPauses {
  std::vector<std::int32_t> breakpoints;  // InstrPos values
  std::vector<Watch> watches;
  // The reason ("breakpoint", or the watch's text) and the machine at the pause.
  std::function<void(const std::string& reason, const MachineState& m)> onPause;
};

// Runs a whole program with the window's machine (preparation and ExecuteStep), serving input
// instructions from `io` instead of the input panel. The program is taken by value so that a
// caller done with its text can move it in: a big source is then held once. Memory that runs
// out while the program is prepared refuses it with a message, like a tape too large.
// With `counts`, every instruction's executions are counted into it.
BatchResult RunBatch(std::string program, const MachineSettings& settings, BatchIO& io,
                     EofMode eof = EofMode::Keep, const BatchPauses& pauses = {},
                     Engine engine = Engine::Native, ExecutionCounts* counts = nullptr);

}  // namespace tw
