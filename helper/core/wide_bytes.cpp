/*
 * Keeps the flag that wideBytes() returns, first set from a processor check at program start.
 * setWideBytes repeats that check, so asking for true without the instructions leaves it false.
 */
#include "helper/core/wide_bytes.h"

namespace tfh {

#if TFH_WIDE_BYTES
namespace {
bool processorHasWideBytes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}
}  // namespace

bool gWideBytes = processorHasWideBytes();

bool setWideBytes(bool on) {
  const bool before = gWideBytes;
  gWideBytes = on && processorHasWideBytes();
  return before;
}
#endif

}  // namespace tfh
