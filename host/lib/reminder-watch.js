'use strict';
// The reminders watch: one long-lived `linkstamp --watch` child whose
// lines say that the store changed. A child lost to a failure is started
// again after the cue channel's backoff (see restarts.js); one that found
// no access stops the watch for good, since a new child would find none
// either and the user is never asked from here.
const { spawn } = require('node:child_process');
const { childEnv } = require('./child-env');
const { HelperError } = require('./errors');
const { optionsOf, closeLimit } = require('./options');
const { Restarts } = require('./restarts');
const { callListener } = require('./listener-warning');
const { rollingTail } = require('./rolling-tail');
const { trackChannel } = require('./lifecycle');
const { refusalOf, notAProgram } = require('./program-format');
const { linkstampError } = require('./stamp-link');
const { parseJson } = require('./outcome');

const NAME = 'linkstamp --watch';
// close() waits this long for the child to end after its input closed.
const DEFAULT_CLOSE_TIMEOUT_MS = 5_000;
// Its lines are a few dozen bytes; anything longer is no line of its.
const LINE_CAP_BYTES = 4096;

const WARNING = { owner: "a reminders watch's", name: 'WatchListenerWarning', code: 'WATCH_LISTENER_THREW' };

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// What one line says: 'changed', 'denied', or null for a line outside the
// contract.
function lineKind(text) {
  const value = parseJson(text);
  if (!isObject(value)) return null;
  if (value.changed === true && !('error' in value)) return 'changed';
  if (value.error === 'reminders_access_denied') return 'denied';
  return null;
}

class ReminderWatch {
  #file;
  #env;
  #onChange;
  #onError;
  #restarts;
  #setTimer;
  #clearTimer;
  #child = null;
  #startedAt = 0;
  // Why the current child is being ended by the package (a bad line), or
  // that it found no access: the error its end is told with.
  #childError = null;
  #denied = false;
  // Set once the watch ended: close(), kill(), shutdown() or no access.
  #ended = false;
  #closing = null;
  #closeTimer = null;
  #retryTimer = null;
  #referenced = true;
  #untrack;

  // `now`, `setTimer` and `clearTimer` stand in for the clock and its
  // timers in tests.
  constructor(file, env, { onChange, onError }, { now = Date.now, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
    this.#file = file;
    this.#env = env;
    this.#onChange = onChange;
    this.#onError = onError;
    this.#restarts = new Restarts(now);
    this.#setTimer = setTimer;
    this.#clearTimer = clearTimer;
    this.#untrack = trackChannel(this);
    this.#start();
  }

  // A child that has exited has no pid, even while its output is read.
  get pid() {
    const child = this.#child;
    return child === null || child.exitCode !== null || child.signalCode !== null ? undefined : child.pid;
  }

  close(options) {
    if (this.#closing === null) {
      let limit;
      try {
        limit = closeLimit(optionsOf(options, ['timeoutMs']).timeoutMs, DEFAULT_CLOSE_TIMEOUT_MS);
      } catch (error) {
        return Promise.reject(error);
      }
      this.#end(limit === 0 ? null : limit);
    }
    return this.#closing;
  }

  kill() {
    if (this.#closing === null) this.#end(null);
    else this.#child?.kill('SIGKILL');
  }

  unref() {
    this.#referenced = false;
    this.#reference();
  }

  ref() {
    this.#referenced = true;
    this.#reference();
  }

  #reference() {
    const method = this.#referenced ? 'ref' : 'unref';
    for (const handle of [this.#retryTimer, this.#closeTimer]) handle?.[method]?.();
    const child = this.#child;
    if (child === null) return;
    child[method]();
    for (const stream of [child.stdin, child.stdout, child.stderr]) stream?.[method]?.();
  }

  // Tells onError, on a later turn; `retryInMs` is the wait before the next
  // start, undefined once the watch has stopped for good.
  #tell(error, retryInMs) {
    if (this.#onError === undefined) return;
    process.nextTick(() => callListener(WARNING, 'onError', this.#onError, error, { retryInMs }));
  }

  #start() {
    this.#retryTimer = null;
    if (this.#ended) return;
    const refusal = refusalOf(this.#file);
    if (refusal !== null) {
      // Never handed to the system, which would run it through /bin/sh.
      this.#startFailed(notAProgram(refusal));
      return;
    }
    let child;
    try {
      child = spawn(this.#file, ['--watch'], {
        shell: false, stdio: ['pipe', 'pipe', 'pipe'], env: childEnv(this.#env), windowsHide: true,
      });
    } catch (cause) {
      this.#startFailed(cause);
      return;
    }
    // A spawn that fails (EMFILE, ENOENT, EACCES) says so in an 'error'
    // event, which would otherwise be thrown, and may leave no pipes.
    child.on('error', () => {});
    if (child.pid === undefined) {
      child.once('error', (cause) => this.#startFailed(cause));
      return;
    }
    this.#child = child;
    this.#childError = null;
    this.#startedAt = this.#restarts.now();
    const tail = rollingTail();
    child.stderr.on('data', (chunk) => tail.add(chunk));
    // Its input stays open, unwritten: its end is what ends the child.
    child.stdin.on('error', () => {});
    this.#readLines(child);
    child.once('exit', (exitCode, signal) => {
      // What it wrote before its end is read first.
      child.once('close', () => this.#exited(child, exitCode, signal, tail));
    });
    this.#reference();
  }

  #readLines(child) {
    let open = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      const lines = (open + text).split('\n');
      open = lines.pop();
      for (const line of lines) this.#line(child, line);
      if (Buffer.byteLength(open) > LINE_CAP_BYTES) this.#refuse(child, `wrote a line of more than ${LINE_CAP_BYTES} bytes`);
    });
  }

  #line(child, text) {
    if (this.#child !== child || this.#childError !== null) return;
    const kind = lineKind(text);
    if (kind === 'changed') {
      if (!this.#ended) callListener(WARNING, 'onChange', this.#onChange, { at: Date.now() });
    } else if (kind === 'denied') {
      // The child ends by itself after this line.
      this.#denied = true;
      this.#childError = linkstampError('reminders_access_denied');
    } else {
      this.#refuse(child, `wrote a line outside its contract: ${JSON.stringify(text.slice(0, 200))}`);
    }
  }

  // Ends a child whose output the package cannot trust; its end is told
  // with this error, and it is started again as after any failure.
  #refuse(child, what) {
    if (this.#childError !== null) return;
    this.#childError = new HelperError('LINKSTAMP_BAD_OUTPUT', `${NAME} ${what}, and was killed`);
    child.kill('SIGKILL');
  }

  #startFailed(cause) {
    const error = new HelperError('LINKSTAMP_SPAWN_FAILED', `cannot start ${this.#file}`,
      { cause, systemCode: typeof cause?.code === 'string' ? cause.code : undefined, detail: cause?.message });
    this.#retry(error, this.#restarts.failed());
  }

  #exited(child, exitCode, signal, tail) {
    if (this.#child !== child) return;
    this.#child = null;
    if (this.#ended) return;
    if (this.#denied) {
      this.#end(null);
      this.#tell(this.#childError, undefined);
      return;
    }
    const detail = tail.text();
    let error = this.#childError;
    if (error === null && signal !== null) {
      error = new HelperError('LINKSTAMP_SIGNAL', `${NAME} was ended by ${signal}`, { signal, detail });
    } else if (error === null) {
      // Open, it ends only when its input ends or its host does: any other
      // end (no watch the system could give, say) is a failure.
      error = new HelperError('LINKSTAMP_BAD_OUTPUT', `${NAME} exited with status ${exitCode} while it was open`,
        { exitCode, detail });
    }
    this.#retry(error, this.#restarts.lost(this.#startedAt));
  }

  // Tells of a failure and starts again once the backoff allows.
  #retry(error, retryInMs) {
    if (this.#ended) return;
    this.#tell(error, retryInMs);
    this.#retryTimer = this.#setTimer(() => this.#start(), retryInMs);
    if (!this.#referenced) this.#retryTimer?.unref?.();
  }

  // Ends the watch: with a time limit, its input is closed and the child
  // killed only once the limit passed; without one, it is killed at once.
  #end(timeoutMs) {
    this.#ended = true;
    this.#untrack();
    if (this.#retryTimer !== null) this.#clearTimer(this.#retryTimer);
    this.#retryTimer = null;
    const child = this.#child;
    // A child that has exited but whose output is still being read is gone.
    if (child === null || child.exitCode !== null || child.signalCode !== null) {
      this.#closing = Promise.resolve();
      return;
    }
    this.#closing = new Promise((resolve) => {
      child.once('exit', () => {
        clearTimeout(this.#closeTimer);
        resolve();
      });
    });
    if (timeoutMs === null) {
      child.kill('SIGKILL');
      return;
    }
    child.stdin.end();
    this.#closeTimer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    if (!this.#referenced) this.#closeTimer.unref();
  }
}

module.exports = { ReminderWatch, lineKind, DEFAULT_CLOSE_TIMEOUT_MS };
