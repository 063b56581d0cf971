'use strict';
// listDisplays: one run of `nudger --displays`.
const { runOnce } = require('./run-once');
const { runOptions } = require('./options');
const { runFailure, badOutput, parseJson } = require('./outcome');

// nudger --displays answers at once unless its window server does not.
const DEFAULT_TIMEOUT_MS = 5_000;

// A record is some fifty bytes: a megabyte holds a report of twenty
// thousand displays, far beyond any machine's.
const CAPS = Object.freeze({ stdout: 1024 * 1024, stderr: 64 * 1024 });

function parseReport(text) {
  const value = parseJson(text);
  if (!Array.isArray(value)) return null;
  const records = [];
  for (const record of value) {
    if (record === null || typeof record !== 'object') return null;
    const { id, notchWidth, notchHeight } = record;
    if (!Number.isSafeInteger(id) || typeof notchWidth !== 'number' || typeof notchHeight !== 'number') {
      return null;
    }
    records.push({ id, notchWidth, notchHeight });
  }
  return records;
}

// The records of a run that exited, null for the failed report (nudger says
// so only by writing nothing at all), or the error it ends with.
function reportOf(run, context) {
  const out = run.stdout.toString('utf8');
  if (run.code === 0 && out === '') return null;
  const records = run.code === 0 ? parseReport(out) : null;
  if (records) return records;
  throw badOutput(run, context);
}

async function listDisplays(options) {
  const { file, env, timeoutMs, signal } = runOptions(options, 'nudger', DEFAULT_TIMEOUT_MS);
  // A window server that stops answering holds the report forever; past the
  // limit the child is killed and the report counts as failed.
  const run = await runOnce('nudger', file, ['--displays'], { env, timeoutMs, signal, caps: CAPS });
  if (run.kind === 'timedOut') return null;
  const context = { name: 'nudger --displays', prefix: 'NUDGER', file, timeoutMs, caps: CAPS, signal };
  const failure = runFailure(run, context);
  if (failure) throw failure;
  return reportOf(run, context);
}

module.exports = { listDisplays, reportOf, DEFAULT_TIMEOUT_MS, CAPS };
