/*
 * Each call sets the flag before forwarding, and nothing here clears it, so whoever reads it must
 * reset it.
 */
#include "machine/HookWatch.h"

namespace tw {

void HookWatch::OutputChar(std::uint8_t c) {
  called = true;
  hooks_.OutputChar(c);
}

void HookWatch::FlushOutput() {
  called = true;
  hooks_.FlushOutput();
}

void HookWatch::ShowInputPanel(bool show) {
  called = true;
  hooks_.ShowInputPanel(show);
}

void HookWatch::FatalError(const std::string& reason) {
  called = true;
  hooks_.FatalError(reason);
}

}  // namespace tw
