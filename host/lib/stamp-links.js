'use strict';
// stampLinks: many requests through `linkstamp --batch`, one JSON line each
// way, each result handed to the host as its line arrives. A very large
// batch goes out as several runs, one after the other, so the results and
// the saves keep the order of the requests.
const { runOnce } = require('./run-once');
const { isShutDown, shutDownReason } = require('./lifecycle');
const { onAbort } = require('./abort-hub');
const { guardCallback } = require('./callback-guard');
const { runOptions } = require('./options');
const { LINKSTAMP_CODES, AbortError, isHelperError } = require('./errors');
const { runFailure, badOutput, parseJson } = require('./outcome');
const {
  replyFrom, linkstampError, DEFAULT_TIMEOUT_MS: STAMP_TIMEOUT_MS, REPLY_MARGIN_BYTES, STDERR_CAP_BYTES,
} = require('./stamp-link');

// The most requests one run is given. linkstamp holds a run's requests and
// reminders in memory and writes no line before every lookup is done, so a
// bounded run keeps both its memory and the wait for its first line
// bounded; a thousand requests still share one search.
const BATCH_SIZE = 1000;

// linkstamp bounds a batch as it bounds a stamp (two waits of at most 25 s)
// and then makes its saves, one per request. A save takes milliseconds;
// this allowance is far above it.
const SAVE_ALLOWANCE_MS = 100;

function batchTimeout(count) {
  return STAMP_TIMEOUT_MS + SAVE_ALLOWANCE_MS * count;
}

// How a whole batch fails (exit 1, the code on standard error): access
// refused or not answered, before any line. A line it cannot write ends it
// with status 0 and fewer lines than requests, which the count catches. A
// linkstamp without --batch takes the input for one request and refuses it
// with `invalid_linkstamp_input`, which is therefore no batch's code.
const BATCH_CODES = Object.freeze(['reminders_access_denied', 'reminders_timeout']);

// A line the package cannot take as the answer to its request: after it,
// the lines cannot be matched to the requests any more.
class LineOutsideContract extends Error {}

// Each request as the line linkstamp reads. JSON text never holds a raw
// line feed, so a request is always one line. A value JSON leaves out
// (undefined, a function) goes out as an empty line, which linkstamp
// refuses for that request as a stamp refuses empty input.
function requestLines(requests) {
  if (!Array.isArray(requests)) throw new TypeError('requests must be an array of link requests');
  return Array.from(requests, (request, index) => {
    let text;
    try {
      text = JSON.stringify(request) ?? '';
    } catch (error) {
      if (!(error instanceof TypeError)) throw error;
      throw new TypeError(`requests[${index}] cannot be written as JSON: ${error.message}`, { cause: error });
    }
    // The id a reply to it must echo, as linkstamp reads it.
    const id = parseJson(text)?.id;
    return { text, id: typeof id === 'string' ? id : undefined };
  });
}

// The result that one line gives its request, or null for a line outside
// the contract: an object with `error`, one of linkstamp's codes, or a
// reply to this very request.
function resultOf(text, id) {
  const value = parseJson(text);
  if (value !== null && typeof value === 'object' && !Array.isArray(value) && 'error' in value) {
    return LINKSTAMP_CODES.includes(value.error) ? { error: linkstampError(value.error) } : null;
  }
  const reply = replyFrom(value);
  return reply !== null && reply.id === id ? { reply } : null;
}

// One run of `linkstamp --batch` for `requests`, the ones from index
// `first` on: each line's result goes into `results` and to onReply as it
// arrives. Resolves once the run ended as the contract says, else rejects.
async function runBatch(requests, first, { file, env, timeoutMs, signal, onReply }, results) {
  const input = requests.map(({ text }) => `${text}\n`).join('');
  // A line is a stamp's reply or shorter.
  const longest = Math.max(...requests.map(({ text }) => Buffer.byteLength(text)));
  const caps = { line: REPLY_MARGIN_BYTES + 6 * longest, stderr: STDERR_CAP_BYTES };
  const limit = timeoutMs ?? batchTimeout(requests.length);
  const context = { name: 'linkstamp --batch', prefix: 'LINKSTAMP', file, timeoutMs: limit, caps, signal };
  let received = 0;
  const onLine = (bytes) => {
    if (received === requests.length) {
      throw new LineOutsideContract(`wrote more lines than the ${requests.length} requests it was given`);
    }
    const result = resultOf(bytes.toString('utf8'), requests[received].id);
    if (result === null) {
      throw new LineOutsideContract(`wrote a line for request ${first + received} that is neither its reply `
        + 'nor one of its codes');
    }
    const index = first + received;
    received += 1;
    results[index] = result;
    onReply(index, result);
  };
  const run = await runOnce('linkstamp', file, ['--batch'], { env, input, timeoutMs: limit, signal, caps, onLine });
  if (run.kind === 'lineRefused') {
    // Anything but the package's own refusal was thrown by onReply.
    if (!(run.error instanceof LineOutsideContract)) throw run.error;
    throw badOutput(run, context, `${run.error.message}, and was killed`);
  }
  // onReply threw for a line read after the run was killed: its own
  // exception is the call's, as before the kill.
  if (run.error !== undefined && !(run.error instanceof LineOutsideContract)) throw run.error;
  const failure = runFailure(run, context);
  if (failure) throw failure;
  const rest = run.stdout.toString('utf8');
  const err = run.stderr.toString('utf8');
  if (run.code === 0 && err === '' && rest === '') {
    if (received === requests.length) return;
    throw badOutput(run, context, `exited with status 0 after ${received} lines for ${requests.length} requests`);
  }
  if (run.code === 1 && rest === '' && BATCH_CODES.includes(err)) throw linkstampError(err);
  throw badOutput(run, context);
}

// The package's own rejection of a batch keeps what the batch did: each
// request's result where its line came, `{ notTried: true }` for the rest
// (sending those again is safe: a stamp already made is not made twice).
function withResults(error, results) {
  if (error instanceof AbortError || isHelperError(error)) {
    error.results = Array.from(results, (result) => result ?? { notTried: true });
  }
  return error;
}

async function stampLinks(requests, options, { batchSize = BATCH_SIZE } = {}) {
  const settings = runOptions(options, 'linkstamp', null, ['onReply']);
  if (settings.onReply !== undefined && typeof settings.onReply !== 'function') {
    throw new TypeError('onReply must be a function');
  }
  const lines = requestLines(requests);
  const results = new Array(lines.length);
  if (settings.signal?.aborted) throw withResults(new AbortError(settings.signal.reason), results);
  // Even a call that would start nothing is refused after shutdown().
  if (isShutDown()) throw withResults(new AbortError(shutDownReason()), results);
  // The runs stop for the host's signal, or for a rejection of onReply's.
  const stopper = new AbortController();
  const forget = onAbort(settings.signal, () => stopper.abort(settings.signal.reason));
  const onReply = guardCallback(settings.onReply, (error) => stopper.abort(error));
  try {
    for (let first = 0; first < lines.length; first += batchSize) {
      await runBatch(lines.slice(first, first + batchSize), first,
        { ...settings, signal: stopper.signal, onReply: onReply.call }, results);
      await onReply.settled();
    }
    return results;
  } catch (error) {
    if (onReply.failed) throw onReply.failure;
    throw withResults(error, results);
  } finally {
    forget();
  }
}

module.exports = { stampLinks, batchTimeout, BATCH_SIZE, SAVE_ALLOWANCE_MS, BATCH_CODES };
