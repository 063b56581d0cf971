'use strict';
// The options a call takes, checked before anything starts: a fault of the
// host's code is a TypeError or RangeError at once, never a run that fails
// in a way that reads like the user's or the system's.
const locate = require('./locate');

// Node's timers hold a signed 32-bit count of milliseconds; a larger delay
// fires after 1 ms.
const MAX_TIMEOUT_MS = 2 ** 31 - 1;

function timeLimit(value, fallback, name = 'timeoutMs') {
  const limit = value === undefined ? fallback : value;
  if (typeof limit !== 'number' || !(limit > 0) || !(limit <= MAX_TIMEOUT_MS)) {
    throw new RangeError(`${name} must be a positive number of milliseconds, at most ${MAX_TIMEOUT_MS}`);
  }
  return limit;
}

// The limit of a call that ends something (close(), shutdown()): 0 asks
// for the end now, any other value is a time limit.
function closeLimit(value, fallback) {
  return value === 0 ? 0 : timeLimit(value, fallback);
}

// The child's environment: a plain object of strings (undefined leaves a
// variable out). A string, a value that is no string, or a NUL anywhere
// (which no environment can hold) is refused, where a child would otherwise
// start with an environment the host never meant.
function environment(env) {
  if (env === undefined) return undefined;
  if (env === null || typeof env !== 'object' || Array.isArray(env)) {
    throw new TypeError('env must be an object of environment variables, such as { XDG_DATA_HOME: "/data" }');
  }
  for (const [key, value] of Object.entries(env)) {
    if (value !== undefined && typeof value !== 'string') {
      throw new TypeError(`env.${key} must be a string, not ${value === null ? 'null' : typeof value}`);
    }
    if (key.includes('\0') || (value !== undefined && value.includes('\0'))) {
      throw new TypeError(`env.${key.replace(/\0/g, '\\0')} holds a NUL character, which no environment can hold`);
    }
  }
  return env;
}

// An AbortSignal, by the properties Node's own APIs look at.
function abortSignal(signal) {
  if (signal === undefined) return undefined;
  if (signal === null || typeof signal !== 'object' || typeof signal.aborted !== 'boolean'
      || typeof signal.addEventListener !== 'function' || typeof signal.removeEventListener !== 'function') {
    throw new TypeError('signal must be an AbortSignal');
  }
  return signal;
}

// The options object of a call, refused when it is no object or names an
// option the call does not take (a misspelt one would be silently ignored).
function optionsOf(options, known) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError('options must be an object');
  }
  for (const key of Object.keys(options)) {
    if (!known.includes(key)) {
      throw new TypeError(`unknown option ${JSON.stringify(key)}; the options are ${known.join(', ')}`);
    }
  }
  return options;
}

// The options of a call that runs `program`: the program's path, its
// environment, its time limit and the abort signal, and the given values
// of the call's own options `more`. A default limit of null leaves the
// limit null when none is given, for the call to work out per run.
function runOptions(options, program, defaultTimeoutMs, more = []) {
  const given = optionsOf(options, ['binDir', 'env', 'timeoutMs', 'signal', ...more]);
  return {
    file: locate.programFile(program, given.binDir),
    env: environment(given.env),
    timeoutMs: given.timeoutMs === undefined && defaultTimeoutMs === null ? null : timeLimit(given.timeoutMs, defaultTimeoutMs),
    signal: abortSignal(given.signal),
    ...Object.fromEntries(more.map((key) => [key, given[key]])),
  };
}

module.exports = { MAX_TIMEOUT_MS, timeLimit, closeLimit, environment, abortSignal, optionsOf, runOptions };
