'use strict';
// How many runs of a program may be alive at once. A host that syncs many
// notes starts many calls together; each running child holds three pipes
// in the host, so an unbounded burst runs the host out of descriptors.
// Calls beyond the limit wait their turn in order of arrival.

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
  // Waiters in order of arrival, each a function that takes the slot.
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
      const take = () => {
        signal?.removeEventListener('abort', leave);
        this.#running += 1;
        resolve(true);
      };
      const leave = () => {
        const at = this.#waiting.indexOf(take);
        if (at >= 0) this.#waiting.splice(at, 1);
        resolve(false);
      };
      signal?.addEventListener('abort', leave, { once: true });
      this.#waiting.push(take);
      this.#admit();
    });
  }

  release() {
    this.#running -= 1;
    this.#admit();
  }

  #admit() {
    while (this.#running < this.#limit && this.#waiting.length > 0) this.#waiting.shift()();
  }
}

// One set of slots per program, all with the same limit.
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

module.exports = { Slots, slotsFor, concurrency, DEFAULT_LIMIT };
