'use strict';
// Turns how a run ended into the error a host gets, the same way for every
// program: the package's own codes are `<PROGRAM>_<WHAT>`, and every one of
// them carries the end of the program's standard error as `detail`.
const { HelperError, AbortError, tailText } = require('./errors');

// What a run wrote past its cap, by the stream that went past it.
const OVERFLOWS = {
  stdout: (cap) => `more than ${cap} bytes on standard output`,
  stderr: (cap) => `more than ${cap} bytes on standard error`,
  line: (cap) => `a line of more than ${cap} bytes on standard output`,
};

// The error for a run that did not end by itself with an exit status, or
// null for one that did. `prefix` is the program's code prefix ('LINKSTAMP');
// `signal` the call's AbortSignal, whose reason an abort carries as cause.
function runFailure(run, { name, prefix, file, timeoutMs, caps, signal }) {
  const detail = tailText(run.stderr);
  switch (run.kind) {
    case 'aborted':
      return new AbortError(run.reason ?? signal?.reason);
    case 'spawnFailed': {
      const systemCode = typeof run.cause?.code === 'string' ? run.cause.code : undefined;
      return new HelperError(`${prefix}_SPAWN_FAILED`, `cannot start ${file}`,
        { cause: run.cause, systemCode, detail: run.cause?.message });
    }
    case 'timedOut':
      return new HelperError(`${prefix}_HOST_TIMEOUT`, `${name} was still running after ${timeoutMs} ms and was killed`,
        { signal: run.signal, detail });
    case 'overflow':
      return new HelperError(`${prefix}_BAD_OUTPUT`, `${name} wrote ${OVERFLOWS[run.stream](caps[run.stream])} `
        + 'and was killed', { signal: run.signal, detail });
    case 'signal':
      return new HelperError(`${prefix}_SIGNAL`, `${name} was ended by ${run.signal}`, { signal: run.signal, detail });
    default:
      return null;
  }
}

// How much of standard output a bad-output error quotes: enough to tell a
// version's other reply from garbage.
const EXCERPT_CHARS = 200;

// The start of what the run wrote on standard output, escaped as a JSON
// string (so a log shows control bytes as they are); undefined for none.
function outputExcerpt(bytes) {
  if (!bytes || bytes.length === 0) return undefined;
  const text = bytes.toString('utf8');
  const cut = text.length > EXCERPT_CHARS;
  return `standard output: ${JSON.stringify(cut ? text.slice(0, EXCERPT_CHARS) : text)}${cut ? ' (cut)' : ''}`;
}

// The error for output the contract does not know: by default an exit
// whose status and output it does not know; `what` says otherwise what the
// run did (after the program's name). `detail` holds the end of standard
// error and the start of standard output.
function badOutput(run, { name, prefix }, what = `exited with status ${run.code} and output outside its contract`) {
  const parts = [tailText(run.stderr), outputExcerpt(run.stdout)].filter((part) => part !== undefined);
  return new HelperError(`${prefix}_BAD_OUTPUT`, `${name} ${what}`,
    { exitCode: run.code, signal: run.signal, detail: parts.length > 0 ? parts.join('; ') : undefined });
}

// The JSON value of a program's output, or undefined when it is none.
function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

module.exports = { runFailure, badOutput, parseJson, EXCERPT_CHARS };
