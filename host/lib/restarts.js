'use strict';
// When a long-lived helper lost to a failure may be started again: at once
// after the first failure in a row, then after a wait that doubles from
// 250 ms up to 30 s. A child that lived 5 s was healthy, so its loss is the
// first of a new run of failures. The cue channel and the reminders watch
// both restart by it.

// A child that lived this long was healthy: its loss is the first of a run.
const HEALTHY_MS = 5_000;
const FIRST_BACKOFF_MS = 250;
const MAX_BACKOFF_MS = 30_000;

// The wait before the n-th start after consecutive failures.
function backoff(failures) {
  return failures <= 1 ? 0 : Math.min(FIRST_BACKOFF_MS * 2 ** (failures - 2), MAX_BACKOFF_MS);
}

class Restarts {
  #now;
  #failures = 0;
  #notBefore = 0;

  // `now` stands in for the clock in tests.
  constructor(now = Date.now) {
    this.#now = now;
  }

  now() {
    return this.#now();
  }

  // Whether the backoff allows a start now.
  ready() {
    return this.#now() >= this.#notBefore;
  }

  // Counts one more failure in a row (a start that failed) and answers the
  // wait before the next start may be tried.
  failed() {
    this.#failures += 1;
    const wait = backoff(this.#failures);
    this.#notBefore = this.#now() + wait;
    return wait;
  }

  // A child started at `startedAt` was lost: answers the wait as failed()
  // does, counting anew after a healthy one.
  lost(startedAt) {
    if (this.#now() - startedAt >= HEALTHY_MS) this.#failures = 0;
    return this.failed();
  }
}

module.exports = { Restarts, backoff, HEALTHY_MS, FIRST_BACKOFF_MS, MAX_BACKOFF_MS };
