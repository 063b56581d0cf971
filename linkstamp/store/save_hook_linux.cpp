/*
 * A per-thread pointer selects the hook; scopes save and restore it, so they must end in reverse
 * order.
 */
#include "save_hook_linux.h"

#include <utility>

namespace linkstamp {
namespace {

thread_local SaveHook* current = nullptr;

}  // namespace

ScopedSaveHook::ScopedSaveHook(SaveHook hook) : hook_(std::move(hook)), previous_(current) { current = &hook_; }

ScopedSaveHook::~ScopedSaveHook() { current = previous_; }

void runSaveHook(SaveStep step) {
  // Calling an empty std::function would throw, so it counts as no hook.
  if (current != nullptr && *current) (*current)(step);
}

}  // namespace linkstamp
