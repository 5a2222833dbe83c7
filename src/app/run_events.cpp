/*
 * Keeps the process's one run event sink, falling back to a do-nothing sink while none is set.
 */
#include "run_events.h"

namespace quellora {
namespace {

RunEventSink* installed = nullptr;

}  // namespace

RunEventSink& RunEvents() {
  // Built on first use; callers reached before any SetRunEventSink get this one.
  static RunEventSink silent;
  return installed != nullptr ? *installed : silent;
}

void SetRunEventSink(RunEventSink* sink) {
  installed = sink;
}

}  // namespace quellora
