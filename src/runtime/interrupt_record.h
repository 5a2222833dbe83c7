// What the platform sides of runtime/interrupt.h share with its common part.
#pragma once

namespace quellora {

/// Records signal as the run's interrupt unless one was recorded before; true when this one is
/// the first. Lock-free, so a signal handler may call it.
bool RecordInterrupt(int signal) noexcept;
/// Requests stop on the interrupt token. Not from a signal handler.
void RequestInterruptStop();

}  // namespace quellora
