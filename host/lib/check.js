'use strict';
// check(): starts each helper once, harmlessly, and says for each where it
// was found, whether it started, and if not why; for a diagnostics screen or
// a start-up check, where a packaging fault shows before a user meets it.
const fs = require('node:fs');
const locate = require('./locate');
const { runOnce } = require('./run-once');
const { optionsOf, environment, timeLimit, abortSignal } = require('./options');
const { readManifest, compare } = require('./manifest');
const { runFailure, badOutput } = require('./outcome');
const { reportOf, CAPS: DISPLAY_CAPS } = require('./displays');
const { loadPerch } = require('./perch');
const { version } = require('../package.json');

// Each start answers at once; only a window server that does not answer
// takes longer.
const DEFAULT_TIMEOUT_MS = 5_000;

// linkstamp's answer to the probe is one code.
const PROBE_CAPS = Object.freeze({ stdout: 64 * 1024, stderr: 64 * 1024 });

function linkstampStarted(run, context) {
  const failure = runFailure(run, context);
  if (failure) return failure;
  if (run.code === 1 && run.stdout.length === 0 && run.stderr.toString('utf8') === 'invalid_linkstamp_input') return null;
  return badOutput(run, context);
}

function nudgerStarted(run, context) {
  const failure = run.kind === 'timedOut'
    ? new Error(`nudger --displays was still running after ${context.timeoutMs} ms and was killed`)
    : runFailure(run, context);
  if (failure) return failure;
  try {
    reportOf(run, context);
    return null;
  } catch (error) {
    return error;
  }
}

// linkstamp gets empty input, a request that fails its first check before
// any store exists, so it never prompts for access.
const PROGRAMS = [
  { name: 'linkstamp', args: [], input: '', prefix: 'LINKSTAMP', caps: PROBE_CAPS, started: linkstampStarted },
  { name: 'nudger', args: ['--displays'], input: null, prefix: 'NUDGER', caps: DISPLAY_CAPS, started: nudgerStarted },
];

// The entry of one helper: where it is, whether it started, how it compares
// with the manifest, and, when anything is wrong, why.
function entry(name, file, found, startError, manifest) {
  const problems = [];
  if (!found && file !== null) problems.push(`there is no ${file}`);
  if (startError) problems.push(startError.message);
  if (manifest.problem) problems.push(manifest.problem);
  const result = {
    name, file, found, started: found && !startError, manifest: manifest.status, ok: problems.length === 0,
  };
  if (startError?.code !== undefined) result.code = startError.code;
  if (startError?.systemCode !== undefined) result.systemCode = startError.systemCode;
  if (problems.length > 0) result.detail = problems.join('; ');
  return result;
}

async function compareSafely(file, manifest, root) {
  try {
    return await compare(file, manifest, root, version);
  } catch (error) {
    return { status: 'mismatch', problem: `cannot read ${file}: ${error.message}` };
  }
}

async function checkProgram(program, { binDir, env, timeoutMs, signal }, manifest, where) {
  const { name, args, input, prefix, caps } = program;
  const file = locate.programFile(name, binDir, where);
  if (!fs.existsSync(file)) return entry(name, file, false, null, { status: 'none' });
  // A queue of its own: a start-up check never waits behind a sync's runs.
  const run = await runOnce(`${name}:check`, file, args, { env, input, timeoutMs, signal, caps });
  const context = { name: args.length ? `${name} ${args.join(' ')}` : name, prefix, file, timeoutMs, caps, signal };
  if (run.kind === 'aborted') throw runFailure(run, context);
  const startError = program.started(run, context);
  return entry(name, file, true, startError, await compareSafely(file, manifest, where.root));
}

async function checkPerch(manifest, where) {
  const file = locate.perchFile(where);
  if (file === null) {
    // Only macOS has perch: elsewhere its absence is no fault of the
    // install, and says so in a field of its own.
    if ((where.platform ?? process.platform) !== 'darwin') {
      return {
        name: 'perch', file: null, found: false, started: false, manifest: 'none', ok: true, unsupported: true,
        detail: 'setBounds is not available on this platform',
      };
    }
    return entry('perch', null, false, new Error('perch.node is missing from the prebuilds'), { status: 'none' });
  }
  let startError = null;
  try {
    loadPerch(file);
  } catch (error) {
    startError = error;
  }
  return entry('perch', file, true, startError, await compareSafely(file, manifest, where.root));
}

// `where` stands in for this package and process in tests (see locate).
async function check(options, where = {}) {
  const given = optionsOf(options, ['binDir', 'env', 'timeoutMs', 'signal']);
  const settings = {
    binDir: given.binDir === undefined ? undefined : locate.hostPath(given.binDir, 'binDir'),
    env: environment(given.env),
    timeoutMs: timeLimit(given.timeoutMs, DEFAULT_TIMEOUT_MS),
    signal: abortSignal(given.signal),
  };
  const place = { root: locate.PACKAGE_ROOT, ...where };
  const manifest = readManifest(place.root);
  return Promise.all([
    ...PROGRAMS.map((program) => checkProgram(program, settings, manifest, place)),
    checkPerch(manifest, place),
  ]);
}

module.exports = { check };
