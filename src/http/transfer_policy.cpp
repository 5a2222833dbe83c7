/*
 * Keeps one process-wide TransferPolicy that is replaced and read whole under a mutex, so each
 * reader gets its own copy, and builds the failure texts that quote the policy's byte limits,
 * rates and windows.
 */
#include "http/transfer_policy.h"

#include <mutex>

namespace quellora {
namespace {

std::mutex& PolicyMutex() {
  static std::mutex mutex;
  return mutex;
}

TransferPolicy& Policy() {
  static TransferPolicy policy;
  return policy;
}

}  // namespace

void SetTransferPolicy(const TransferPolicy& policy) {
  std::lock_guard lock(PolicyMutex());
  Policy() = policy;
}

TransferPolicy GetTransferPolicy() {
  std::lock_guard lock(PolicyMutex());
  return Policy();
}

std::string FormatByteCount(std::int64_t bytes) {
  struct Unit {
    int shift;
    const char* name;
  };
  // Largest unit first, so the first whole fit wins: 3145728 is not a multiple of 1 << 30 but is 3
  // << 20, giving "3 MiB"; 1536 fits no unit and prints "1536 bytes".
  static constexpr Unit kUnits[] = {{40, "TiB"}, {30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
  // Zero and negative counts skip the units and print as plain bytes.
  if (bytes > 0) {
    for (const Unit& unit : kUnits) {
      const std::int64_t size = std::int64_t{1} << unit.shift;
      if (bytes % size == 0) return std::to_string(bytes / size) + " " + unit.name;
    }
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string FormatDuration(std::chrono::milliseconds duration) {
  // Only whole seconds use seconds: 2000 ms prints "2 s", 2500 ms prints "2500 ms".
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

std::string TooLargeReason(std::int64_t limit) {
  return "larger than " + FormatByteCount(limit);
}

std::string StalledReason(const TransferPolicy& policy) {
  return "stalled: less than " + FormatByteCount(policy.minimumRate) + "/s for " +
         FormatDuration(policy.rateWindow);
}

}  // namespace quellora
