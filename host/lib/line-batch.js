'use strict';
// The shared part of the calls that send many requests to one linkstamp
// mode as JSON Lines and get one line back per request, in order: the
// requests as lines, the runs (a very large call goes out as several, one
// after the other, so results and saves keep the requests' order), each
// result handed to the host as its line arrives, and the results a failed
// call keeps. A mode says only what its lines mean.
const { runOnce } = require('./run-once');
const { isShutDown, shutDownReason } = require('./lifecycle');
const { onAbort } = require('./abort-hub');
const { guardCallback } = require('./callback-guard');
const { runOptions } = require('./options');
const { LINKSTAMP_CODES, AbortError, isHelperError } = require('./errors');
const { runFailure, badOutput, parseJson } = require('./outcome');
const { linkstampError, STDERR_CAP_BYTES } = require('./stamp-link');

// The most requests one run is given. linkstamp holds a run's requests and
// reminders in memory and writes no line before every lookup is done, so a
// bounded run keeps both its memory and the wait for its first line
// bounded; a thousand requests still share one search.
const BATCH_SIZE = 1000;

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

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The result that an error line gives its request, or null for a line
// outside the contract. A mode whose error lines name their request
// (`echoesId`) must name this one, or null for a line linkstamp could not
// decode as a request (an id of the right type beside a bad member too).
function errorResult(value, id, echoesId) {
  if (!LINKSTAMP_CODES.includes(value.error)) return null;
  if (echoesId && value.id !== null && value.id !== id) return null;
  return { error: linkstampError(value.error) };
}

// The result that one line gives its request, or null for a line outside
// the contract: an error line, or the mode's reply to this very request.
function resultOf(mode, text, id) {
  const value = parseJson(text);
  if (isObject(value) && 'error' in value) return errorResult(value, id, mode.errorEchoesId);
  const reply = mode.replyFrom(value);
  return reply !== null && reply.id === id ? { reply } : null;
}

// One run of the mode for `requests`, the ones from index `first` on: each
// line's result goes into `results` and to onReply as it arrives. Resolves
// once the run ended as the contract says, else rejects.
async function runBatch(mode, requests, first, { file, env, timeoutMs, signal, onReply }, results) {
  const input = requests.map(({ text }) => `${text}\n`).join('');
  const longest = Math.max(...requests.map(({ text }) => Buffer.byteLength(text)));
  const caps = { line: mode.lineCap(longest), stderr: STDERR_CAP_BYTES };
  const limit = timeoutMs ?? mode.timeout(requests.length);
  const context = { name: mode.name, prefix: 'LINKSTAMP', file, timeoutMs: limit, caps, signal };
  let received = 0;
  const onLine = (bytes) => {
    if (received === requests.length) {
      throw new LineOutsideContract(`wrote more lines than the ${requests.length} requests it was given`);
    }
    const result = resultOf(mode, bytes.toString('utf8'), requests[received].id);
    if (result === null) {
      throw new LineOutsideContract(`wrote a line for request ${first + received} that is neither its reply `
        + 'nor one of its codes');
    }
    const index = first + received;
    received += 1;
    results[index] = result;
    onReply(index, result);
  };
  const run = await runOnce('linkstamp', file, mode.args, { env, input, timeoutMs: limit, signal, caps, onLine });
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
  if (run.code === 1 && rest === '' && mode.runCodes.includes(err)) throw linkstampError(err);
  throw badOutput(run, context);
}

// The package's own rejection of a call keeps what its runs did: each
// request's result where its line came, `{ notTried: true }` for the rest
// (for a stamp, sending those again is safe: a stamp already made is not
// made twice).
function withResults(error, results) {
  if (error instanceof AbortError || isHelperError(error)) {
    error.results = Array.from(results, (result) => result ?? { notTried: true });
  }
  return error;
}

// Sends `requests` through `mode`:
//   name        the run as errors name it ('linkstamp --batch')
//   args        its command line
//   replyFrom   a parsed line's reply (with its `id`), or null for none
//   errorEchoesId  whether an error line names its request's id
//   runCodes    the codes that fail a whole run (exit 1, on standard error)
//   lineCap     the longest line it may write, given the longest request
//   timeout     a run's default limit, given its count of requests
async function lineBatch(mode, requests, options, { batchSize = BATCH_SIZE } = {}) {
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
      await runBatch(mode, lines.slice(first, first + batchSize), first,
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

module.exports = { lineBatch, BATCH_SIZE };
