'use strict';
// stampLink: one run of linkstamp for one request.
const { runOnce } = require('./run-once');
const { runOptions } = require('./options');
const { LINKSTAMP_CODES, HelperError } = require('./errors');
const { runFailure, badOutput, parseJson } = require('./outcome');

// linkstamp ends a run within about 50 s of its input closing; the margin
// covers process start and exit on a busy machine.
const DEFAULT_TIMEOUT_MS = 55_000;

// A reply is a few hundred bytes, but it echoes the request's id and link
// (each character escaped into at most six bytes), and a link the user kept
// comes from the store, unbounded by the request: a long data: link of an
// image, say. The margin bounds a runaway program, not the user's data; a
// code is a few dozen bytes.
const REPLY_MARGIN_BYTES = 16 * 1024 * 1024;
const STDERR_CAP_BYTES = 64 * 1024;

function replyCaps(input) {
  return { stdout: REPLY_MARGIN_BYTES + 6 * Buffer.byteLength(input), stderr: STDERR_CAP_BYTES };
}

// The reply's four members from a parsed JSON value, or null when it is no reply.
function replyFrom(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { id, nativeId, applied, url } = value;
  if (typeof id !== 'string' || typeof nativeId !== 'string' || typeof url !== 'string'
      || typeof applied !== 'boolean') {
    return null;
  }
  return { id, nativeId, applied, url };
}

function parseReply(text) {
  return replyFrom(parseJson(text));
}

// A failure that linkstamp reported with one of its own codes.
function linkstampError(code) {
  return new HelperError(code, `linkstamp failed: ${code}`);
}

// The reply of a run that exited, or the error it ends with.
function replyOf(run, context) {
  const out = run.stdout.toString('utf8');
  const err = run.stderr.toString('utf8');
  if (run.code === 0 && err === '') {
    const reply = parseReply(out);
    if (reply) return reply;
  }
  if (run.code === 1 && out === '' && LINKSTAMP_CODES.includes(err)) {
    throw linkstampError(err);
  }
  throw badOutput(run, context);
}

// The queue a stamp waits in: the list it names, so that stamps waiting on
// a list whose lock another program holds (each for up to 25 s) hold up
// that list alone. A stamp that names none (or the empty one, which is
// every list) may save in any list, which only its lookup tells: those
// share one queue of their own (undefined).
function stampGroup(input) {
  const listId = parseJson(input)?.listId;
  return typeof listId === 'string' && listId !== '' ? `list:${listId}` : undefined;
}

async function stampLink(request, options) {
  const { file, env, timeoutMs, signal } = runOptions(options, 'linkstamp', DEFAULT_TIMEOUT_MS);
  // A request JSON cannot represent (undefined) goes out as empty input,
  // which linkstamp itself refuses.
  const input = JSON.stringify(request) ?? '';
  const caps = replyCaps(input);
  const group = stampGroup(input);
  const run = await runOnce('linkstamp', file, [], { env, input, timeoutMs, signal, caps, group });
  const context = { name: 'linkstamp', prefix: 'LINKSTAMP', file, timeoutMs, caps, signal };
  const failure = runFailure(run, context);
  if (failure) throw failure;
  return replyOf(run, context);
}

module.exports = {
  stampLink, replyCaps, replyOf, replyFrom, linkstampError, DEFAULT_TIMEOUT_MS, REPLY_MARGIN_BYTES, STDERR_CAP_BYTES,
};
