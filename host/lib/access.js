'use strict';
// accessStatus and requestAccess: one run of `linkstamp --access-status` or
// `linkstamp --request-access`, each answering one status line.
const { runOnce } = require('./run-once');
const { runOptions } = require('./options');
const { runFailure, badOutput, parseJson } = require('./outcome');
const { linkstampError } = require('./stamp-link');

const ACCESS_STATUSES = Object.freeze(['notDetermined', 'restricted', 'denied', 'fullAccess', 'writeOnly']);

// The status is read without asking anyone: it answers at once.
const STATUS_TIMEOUT_MS = 5_000;
// The request waits at most 25 s for the user's answer; the margin covers
// process start and exit on a busy machine.
const REQUEST_TIMEOUT_MS = 30_000;

// A status line is a few dozen bytes, a code too.
const CAPS = Object.freeze({ stdout: 64 * 1024, stderr: 64 * 1024 });

// The modes, and the codes with which each may fail: the status never
// fails; the request only when the system did not answer in time. A
// linkstamp without these modes takes the argument for a stamp's and
// refuses the empty input with `invalid_linkstamp_input`, which is
// therefore output outside the contract here.
const MODES = {
  status: { args: ['--access-status'], timeoutMs: STATUS_TIMEOUT_MS, codes: [] },
  request: { args: ['--request-access'], timeoutMs: REQUEST_TIMEOUT_MS, codes: ['reminders_timeout'] },
};

function statusOf(run, context, codes) {
  const out = run.stdout.toString('utf8');
  const err = run.stderr.toString('utf8');
  if (run.code === 0 && err === '') {
    const value = parseJson(out);
    if (value !== null && typeof value === 'object' && ACCESS_STATUSES.includes(value.status)) return value.status;
  }
  if (run.code === 1 && out === '' && codes.includes(err)) throw linkstampError(err);
  throw badOutput(run, context);
}

async function askLinkstamp(mode, options) {
  const { args, timeoutMs: defaultTimeoutMs, codes } = MODES[mode];
  const { file, env, timeoutMs, signal } = runOptions(options, 'linkstamp', defaultTimeoutMs);
  // Neither mode reads input: standard input stays unconnected. Both answer
  // without the store's lock, so they never wait behind the stamps' queue.
  const run = await runOnce('linkstamp:access', file, args, { env, timeoutMs, signal, caps: CAPS });
  const context = { name: `linkstamp ${args[0]}`, prefix: 'LINKSTAMP', file, timeoutMs, caps: CAPS, signal };
  const failure = runFailure(run, context);
  if (failure) throw failure;
  return statusOf(run, context, codes);
}

const accessStatus = (options) => askLinkstamp('status', options);
const requestAccess = (options) => askLinkstamp('request', options);

module.exports = { accessStatus, requestAccess, ACCESS_STATUSES, STATUS_TIMEOUT_MS, REQUEST_TIMEOUT_MS };
