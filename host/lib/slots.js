'use strict';
// How many runs of a program may be alive at once. A host that syncs many
// notes starts many calls together; each running child holds three pipes
// in the host, so an unbounded burst runs the host out of descriptors.
// Calls beyond the limit wait their turn in order of arrival.
//
// A call may name a group (linkstamp's stamps: the list they save in). Runs
// of one group take at most the limit, and the program's runs in all at
// most twice the limit: a group whose runs all wait (a list whose lock
// another program holds) leaves as many slots again to the other groups,
// whose calls are taken in order of arrival past the ones of a full group.
const { onAbort } = require('./abort-hub');

const DEFAULT_LIMIT = 8;

function checkLimit(limit) {
  if (!Number.isSafeInteger(limit) || limit < 1) {
    throw new RangeError('the concurrency must be a whole number of runs, at least 1');
  }
  return limit;
}

// Every group's runs together may take this many times the limit.
const ALL_GROUPS_FACTOR = 2;

class Slots {
  #limit;
  #running = 0;
  // Runs alive by group; a group with none is not kept.
  #runningIn = new Map();
  // Waiters in order of arrival, each with its group: take is called once,
  // with true when it takes a slot, false when it gives up its turn.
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

  // Resolves true once a slot is held (release(group) gives it back), or
  // false when `signal` fires first, in which case no slot is held. Calls
  // that name no group (undefined) are one group of their own.
  acquire(signal, group) {
    if (signal?.aborted) return Promise.resolve(false);
    return new Promise((resolve) => {
      // A waiter is taken (true) or left (false) exactly once.
      const waiter = {
        group,
        take: (took) => {
          forget();
          if (took) {
            this.#running += 1;
            this.#runningIn.set(group, this.#runsIn(group) + 1);
          }
          resolve(took);
        },
      };
      const forget = onAbort(signal, () => {
        const at = this.#waiting.indexOf(waiter);
        if (at >= 0) this.#waiting.splice(at, 1);
        waiter.take(false);
      });
      this.#waiting.push(waiter);
      this.#admit();
    });
  }

  // Every waiting call gives up its turn, as if its signal had fired.
  abandonWaiting() {
    for (const waiter of this.#waiting.splice(0)) waiter.take(false);
  }

  release(group) {
    this.#running -= 1;
    const left = this.#runsIn(group) - 1;
    if (left > 0) this.#runningIn.set(group, left);
    else this.#runningIn.delete(group);
    this.#admit();
  }

  #runsIn(group) {
    return this.#runningIn.get(group) ?? 0;
  }

  // The first waiter, in order of arrival, whose group has room, as long as
  // the program has room at all.
  #admit() {
    let at = 0;
    while (this.#running < this.#limit * ALL_GROUPS_FACTOR && at < this.#waiting.length) {
      const waiter = this.#waiting[at];
      if (this.#runsIn(waiter.group) < this.#limit) {
        this.#waiting.splice(at, 1);
        waiter.take(true);
      } else {
        at += 1;
      }
    }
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

// The limit of runs alive at once per program, or per group of a program's
// calls; with an argument, sets it first (waiting calls start at once when
// it grows).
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

module.exports = { Slots, slotsFor, concurrency, abandonAllWaiting, DEFAULT_LIMIT, ALL_GROUPS_FACTOR };
