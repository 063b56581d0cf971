'use strict';
// A host's listener that throws keeps neither the other listeners from
// hearing nor the host running: its error becomes a process warning, which
// carries it as cause.

// The warning for `error` thrown by the listener `listener` of `owner`
// ("a cue channel's"), named `name` with code `code`.
function listenerWarning({ owner, name, code }, listener, error) {
  let what;
  try {
    what = error instanceof Error ? error.message : String(error);
  } catch {
    what = 'a value that cannot be shown as text';
  }
  const warning = new Error(`${owner} ${listener} listener threw: ${what}`, { cause: error });
  warning.name = name;
  warning.code = code;
  return warning;
}

// Calls `listener(...args)`; what it throws, or what its promise rejects
// with, goes out as a warning instead.
function callListener(kind, name, listener, ...args) {
  const warn = (error) => process.emitWarning(listenerWarning(kind, name, error));
  let value;
  try {
    value = listener(...args);
  } catch (error) {
    warn(error);
    return;
  }
  if (value !== null && (typeof value === 'object' || typeof value === 'function') && typeof value.then === 'function') {
    Promise.resolve(value).catch(warn);
  }
}

module.exports = { listenerWarning, callListener };
