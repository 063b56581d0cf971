'use strict';
// A host callback whose returned promise rejects fails the call as a throw
// would: an `async` callback is the common way to write one, and its
// rejection would otherwise be unhandled and bring the host down.

// Wraps `callback` (or nothing). `stop(error)` is told of the first
// rejection at once, so that the work in hand ends; settled() waits for
// every promise returned so far and throws that first rejection.
function guardCallback(callback, stop) {
  const pending = [];
  let failure;
  let failed = false;
  const fail = (error) => {
    if (failed) return;
    failed = true;
    failure = error;
    stop(error);
  };
  return {
    call(...args) {
      // Once its promise rejected, the call is ending: it is told nothing more.
      if (callback === undefined || failed) return;
      const value = callback(...args);
      if (value !== null && (typeof value === 'object' || typeof value === 'function')
          && typeof value.then === 'function') {
        pending.push(Promise.resolve(value).then(() => {}, fail));
      }
    },
    get failed() {
      return failed;
    },
    get failure() {
      return failure;
    },
    async settled() {
      while (pending.length > 0) await Promise.all(pending.splice(0));
      if (failed) throw failure;
    },
  };
}

module.exports = { guardCallback };
