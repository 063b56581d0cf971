'use strict';
// One abort listener per signal, however many calls wait on it. A host that
// quits by one shared signal may have hundreds of calls waiting; a listener
// of each would pass EventTarget's limit and print a warning. Each call's
// callback is kept here only while the call needs it.
const callbacks = new WeakMap();

function fire(signal) {
  const waiting = callbacks.get(signal);
  callbacks.delete(signal);
  signal.removeEventListener('abort', waiting.listener);
  for (const callback of waiting.set) callback();
}

// Calls `callback` once `signal` fires; answers a function that forgets it.
// Adds no listener for an absent signal.
function onAbort(signal, callback) {
  if (signal === undefined) return () => {};
  let waiting = callbacks.get(signal);
  if (waiting === undefined) {
    waiting = { set: new Set(), listener: () => fire(signal) };
    callbacks.set(signal, waiting);
    signal.addEventListener('abort', waiting.listener, { once: true });
  }
  // A wrapper of its own, so that one callback given twice is two entries.
  const entry = () => callback();
  waiting.set.add(entry);
  return () => {
    waiting.set.delete(entry);
    if (waiting.set.size === 0 && callbacks.get(signal) === waiting) {
      callbacks.delete(signal);
      signal.removeEventListener('abort', waiting.listener);
    }
  };
}

module.exports = { onAbort };
