'use strict';
// How many runs of a program may be alive at once. A host that syncs many
// notes starts many calls together; each running child holds three pipes
// in the host, so an unbounded burst runs the host out of descriptors.
// Calls beyond the limit wait their turn in order of arrival.
const { onAbort } = require('./abort-hub');

const DEFAULT_LIMIT = 8;

function checkLimit(limit) {
  if (!Number.isSafeInteger(limit) || limit < 1) {
    throw new RangeError('the concurrency must be a whole number of runs, at least 1');
  }
  return limit;
}

class Slots {
  #limit;
  #running = 0;
  // Waiters in order of arrival: each called once, with true when it takes
  // a slot, false when it gives up its turn.
  #waiting = [];

  constructor(limit) {
    this.#limit = checkLimit(limit);
  }

  get limit() {
    return this.#limit;
  }

  set limit(value) {
    this.#limit = checkLimit(value);
    this.#admit();
  }

  get running() {
    return this.#running;
  }

  get waiting() {
    return this.#waiting.length;
  }

  // Resolves true once a slot is held (release() gives it back), or false
  // when `signal` fires first, in which case no slot is held.
  acquire(signal) {
    if (signal?.aborted) return Promise.resolve(false);
    return new Promise((resolve) => {
      // A waiter is taken (true) or left (false) exactly once.
      const waiter = (took) => {
        forget();
        if (took) this.#running += 1;
        resolve(took);
      };
      const forget = onAbort(signal, () => {
        const at = this.#waiting.indexOf(waiter);
        if (at >= 0) this.#waiting.splice(at, 1);
        waiter(false);
      });
      this.#waiting.push(waiter);
      this.#admit();
    });
  }

  // Every waiting call gives up its turn, as if its signal had fired.
  abandonWaiting() {
    for (const waiter of this.#waiting.splice(0)) waiter(false);
  }

  release() {
    this.#running -= 1;
    this.#admit();
  }

  #admit() {
    while (this.#running < this.#limit && this.#waiting.length > 0) this.#waiting.shift()(true);
  }
}

// One set of slots per program, all with the same limit. A key of its own
// (`linkstamp:access`) gives calls that must not wait behind another's
// queue a queue of their own.
const pools = new Map();
let currentLimit = DEFAULT_LIMIT;

function slotsFor(program) {
  let slots = pools.get(program);
  if (slots === undefined) {
    slots = new Slots(currentLimit);
    pools.set(program, slots);
  }
  return slots;
}

// The limit of runs alive at once per program; with an argument, sets it
// first (waiting calls start at once when it grows).
function concurrency(limit) {
  if (limit !== undefined) {
    currentLimit = checkLimit(limit);
    for (const slots of pools.values()) slots.limit = currentLimit;
  }
  return currentLimit;
}

// Every call waiting in any queue gives up its turn.
function abandonAllWaiting() {
  for (const slots of pools.values()) slots.abandonWaiting();
}

module.exports = { Slots, slotsFor, concurrency, abandonAllWaiting, DEFAULT_LIMIT };
