'use strict';
// The errors a run of a helper ends with, so that a host can branch on
// `instanceof` and `code` instead of matching messages: the program's own
// codes pass through unchanged, the package's own are upper case and never
// overlap them.

// linkstamp's own codes, exactly as it writes them on standard error.
const LINKSTAMP_CODES = Object.freeze([
  'invalid_linkstamp_input',
  'invalid_linkstamp',
  'reminders_timeout',
  'reminders_access_denied',
  'reminders_receipt_missing',
  'reminders_url_save_failed',
]);

// The package's own codes, per program (perch's: no module for this
// platform, or one the system could not load).
const HOST_CODES = Object.freeze([
  'LINKSTAMP_SPAWN_FAILED',
  'LINKSTAMP_BAD_OUTPUT',
  'LINKSTAMP_SIGNAL',
  'LINKSTAMP_HOST_TIMEOUT',
  'NUDGER_SPAWN_FAILED',
  'NUDGER_BAD_OUTPUT',
  'NUDGER_SIGNAL',
  'PERCH_NOT_AVAILABLE',
  'PERCH_LOAD_FAILED',
]);

// How much of a program's standard error an error keeps: enough for a
// loader's line naming the library it could not find, never a flood.
const DETAIL_BYTES = 2048;

// The last DETAIL_BYTES of `bytes` as text, trimmed; undefined for none.
function tailText(bytes) {
  if (!bytes || bytes.length === 0) return undefined;
  const text = bytes.subarray(Math.max(0, bytes.length - DETAIL_BYTES)).toString('utf8').trim();
  return text === '' ? undefined : text;
}

const EXTRA_KEYS = ['exitCode', 'signal', 'systemCode', 'detail'];

// Marks a HelperError of any copy of this package: an app often holds two
// copies (its own and a dependency's), whose classes differ.
const BRAND = Symbol.for('tidewell-host.HelperError');

// Every failure of a helper run. `detail`, where there is one, says what
// the package saw beyond its code (the end of the program's standard error,
// or the system's own message) and ends the message too.
class HelperError extends Error {
  constructor(code, message, extra = {}) {
    const text = extra.detail === undefined ? message : `${message}: ${extra.detail}`;
    super(text, 'cause' in extra ? { cause: extra.cause } : undefined);
    this.name = 'HelperError';
    this.code = code;
    for (const key of EXTRA_KEYS) {
      if (extra[key] !== undefined) this[key] = extra[key];
    }
  }

  // `instanceof` recognises another copy's errors too.
  static [Symbol.hasInstance](value) {
    return isHelperError(value);
  }
}
Object.defineProperty(HelperError.prototype, BRAND, { value: true });

function isHelperError(value) {
  return value !== null && typeof value === 'object' && value[BRAND] === true;
}

const isLinkstampCode = (code) => LINKSTAMP_CODES.includes(code);
const isHostCode = (code) => HOST_CODES.includes(code);

// Marks an AbortError of any copy of this package, as BRAND does a
// HelperError.
const ABORT_BRAND = Symbol.for('tidewell-host.AbortError');

// What a call rejects with once its AbortSignal fired: the name and code of
// the errors Node's own APIs reject with, the signal's reason as cause.
class AbortError extends Error {
  constructor(reason) {
    super('The operation was aborted', { cause: reason });
    this.name = 'AbortError';
    this.code = 'ABORT_ERR';
  }

  // `instanceof` recognises another copy's aborts too.
  static [Symbol.hasInstance](value) {
    return value !== null && typeof value === 'object' && value[ABORT_BRAND] === true;
  }
}
Object.defineProperty(AbortError.prototype, ABORT_BRAND, { value: true });

module.exports = {
  LINKSTAMP_CODES, HOST_CODES, DETAIL_BYTES, tailText, HelperError, isHelperError, isLinkstampCode, isHostCode, AbortError,
};
