'use strict';
// What a host needs to drive the three helpers: linkstamp and nudger run as
// children (always by an absolute path and from an argument array, never
// through a shell), and perch's setBounds is passed through.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const locate = require('./lib/locate');
const { runOnce } = require('./lib/run-once');

// linkstamp ends a run within about 50 s of its input closing; the margin
// covers process start and exit on a busy machine.
const DEFAULT_LINKSTAMP_TIMEOUT_MS = 55_000;
// nudger --displays answers at once unless its window server does not.
const DEFAULT_DISPLAYS_TIMEOUT_MS = 5_000;
// Node's timers hold a signed 32-bit count of milliseconds; a larger delay
// fires after 1 ms.
const MAX_TIMEOUT_MS = 2 ** 31 - 1;

const LINKSTAMP_CODES = new Set([
  'invalid_linkstamp_input',
  'invalid_linkstamp',
  'reminders_timeout',
  'reminders_access_denied',
  'reminders_receipt_missing',
  'reminders_url_save_failed',
]);

function hostError(code, message, extra) {
  const error = new Error(message, extra && 'cause' in extra ? { cause: extra.cause } : undefined);
  error.code = code;
  if (extra) {
    for (const key of ['exitCode', 'signal']) {
      if (key in extra) error[key] = extra[key];
    }
  }
  return error;
}

function programPath(options, name) {
  return locate.programFile(name, options.binDir);
}

function timeLimit(options, fallback) {
  const limit = options.timeoutMs === undefined ? fallback : options.timeoutMs;
  if (typeof limit !== 'number' || !(limit > 0) || !(limit <= MAX_TIMEOUT_MS)) {
    throw new RangeError(`timeoutMs must be a positive number of milliseconds, at most ${MAX_TIMEOUT_MS}`);
  }
  return limit;
}

function spawnOptions(options, stdio) {
  // Without an env option the child gets Node's default, the host's own.
  return { shell: false, stdio, env: options.env, windowsHide: true };
}

function parseReply(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { id, nativeId, applied, url } = value;
  if (typeof id !== 'string' || typeof nativeId !== 'string' || typeof url !== 'string'
      || typeof applied !== 'boolean') {
    return null;
  }
  return { id, nativeId, applied, url };
}

async function stampLink(request, options = {}) {
  const file = programPath(options, 'linkstamp');
  const limit = timeLimit(options, DEFAULT_LINKSTAMP_TIMEOUT_MS);
  // A request JSON cannot represent (undefined) goes out as empty input,
  // which linkstamp itself refuses.
  const input = JSON.stringify(request) ?? '';

  const run = await runOnce(file, [], { env: options.env, input, limit });
  switch (run.kind) {
    case 'spawnFailed':
      throw hostError('LINKSTAMP_SPAWN_FAILED', `cannot start ${file}`, { cause: run.cause });
    case 'timedOut':
      throw hostError('LINKSTAMP_HOST_TIMEOUT', `linkstamp was still running after ${limit} ms and was killed`,
        { signal: run.signal });
    case 'signal':
      throw hostError('LINKSTAMP_SIGNAL', `linkstamp was ended by ${run.signal}`, { signal: run.signal });
    default:
      break;
  }
  const { code, stdout: out, stderr: err } = run;
  if (code === 0 && err === '') {
    const reply = parseReply(out);
    if (reply) return reply;
  }
  if (code === 1 && out === '' && LINKSTAMP_CODES.has(err)) {
    throw hostError(err, `linkstamp failed: ${err}`);
  }
  throw hostError('LINKSTAMP_BAD_OUTPUT',
    `linkstamp exited with status ${code} and output outside its contract`, { exitCode: code });
}

function parseReport(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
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

async function listDisplays(options = {}) {
  const file = programPath(options, 'nudger');
  const limit = timeLimit(options, DEFAULT_DISPLAYS_TIMEOUT_MS);
  // A window server that stops answering holds the report forever; past the
  // limit the child is killed and the report counts as failed.
  const run = await runOnce(file, ['--displays'], { env: options.env, limit, readStderr: false });
  switch (run.kind) {
    case 'spawnFailed':
      throw hostError('NUDGER_SPAWN_FAILED', `cannot start ${file}`, { cause: run.cause });
    case 'timedOut':
      return null;
    case 'signal':
      throw hostError('NUDGER_SIGNAL', `nudger was ended by ${run.signal}`, { signal: run.signal });
    default:
      break;
  }
  const { code, stdout: out } = run;
  // nudger reports a failed report only by writing nothing at all.
  if (code === 0 && out === '') return null;
  const records = code === 0 ? parseReport(out) : null;
  if (records) return records;
  throw hostError('NUDGER_BAD_OUTPUT',
    `nudger --displays exited with status ${code} and output outside its contract`, { exitCode: code });
}

const CUE_LINE = 'selection\n';

class CueChannel {
  #file;
  #options;
  #child = null;
  // Cues held back while the pipe is full; all lines are the same, so a
  // count is the whole queue.
  #pending = 0;
  #blocked = false;
  #closing = null;

  constructor(file, options) {
    this.#file = file;
    this.#options = options;
    this.#start();
  }

  get pid() {
    return this.#child === null ? undefined : this.#child.pid;
  }

  selection() {
    if (this.#closing !== null) return;
    if (this.#child === null) this.#start();
    const child = this.#child;
    if (child === null) return;
    if (this.#blocked) {
      this.#pending += 1;
      return;
    }
    this.#write(child, CUE_LINE);
  }

  close() {
    if (this.#closing === null) this.#closing = this.#end();
    return this.#closing;
  }

  #start() {
    let child;
    try {
      child = spawn(this.#file, [], spawnOptions(this.#options, ['pipe', 'ignore', 'ignore']));
    } catch {
      return;
    }
    this.#child = child;
    this.#pending = 0;
    this.#blocked = false;
    // Cues still queued for a child that died are dropped: a late haptic cue
    // is worse than none.
    const gone = () => {
      if (this.#child !== child) return;
      this.#child = null;
      this.#pending = 0;
      this.#blocked = false;
    };
    child.once('exit', gone);
    child.once('close', gone);
    child.on('error', () => {});
    child.stdin.on('error', () => {});
  }

  #write(child, text) {
    if (!child.stdin.write(text)) {
      this.#blocked = true;
      child.stdin.once('drain', () => this.#drained(child));
    }
  }

  #drained(child) {
    if (this.#child !== child) return;
    this.#blocked = false;
    if (this.#pending > 0) {
      const text = CUE_LINE.repeat(this.#pending);
      this.#pending = 0;
      this.#write(child, text);
    }
  }

  #end() {
    const child = this.#child;
    if (child === null) return Promise.resolve();
    return new Promise((resolve) => {
      child.once('exit', () => resolve());
      child.once('close', () => resolve());
      // Queued cues go out ahead of the end of input, so none is lost.
      if (this.#pending > 0) {
        child.stdin.write(CUE_LINE.repeat(this.#pending));
        this.#pending = 0;
      }
      child.stdin.end();
    });
  }
}

function cues(options = {}) {
  return new CueChannel(programPath(options, 'nudger'), options);
}

// Each perch file is loaded once, however often it is asked for.
const perchModules = new Map();

function notAvailable(message) {
  const error = new Error(message);
  error.code = 'PERCH_NOT_AVAILABLE';
  return error;
}

// Loads the perch module at `file` (resolved against the working directory),
// or where the package finds it, and answers its exports.
function loadPerch(file) {
  let target;
  if (file === undefined) {
    target = locate.perchFile();
    if (target === null) throw notAvailable('setBounds is not available on this platform');
  } else {
    target = locate.hostPath(file, 'perch file');
    if (!fs.existsSync(target)) throw notAvailable(`setBounds is not available: there is no ${target}`);
  }
  let perch = perchModules.get(target);
  if (perch === undefined) {
    const module = { exports: {} };
    process.dlopen(module, target);
    perch = { setBounds: module.exports.setBounds };
    perchModules.set(target, perch);
  }
  return perch;
}

// perch.node is loaded on first use, so hosts that never place windows
// never load it.
function setBounds(...args) {
  return loadPerch().setBounds(...args);
}

module.exports = { stampLink, listDisplays, cues, setBounds, loadPerch };
