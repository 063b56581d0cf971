'use strict';
// The cue channel: one long-lived nudger child that gets a `selection` line
// per cue. It starts a lost child again on the next cue, after a backoff
// when children keep failing, and tells the host what happens to them.
const { spawn } = require('node:child_process');
const { childEnv } = require('./child-env');
const { HelperError } = require('./errors');
const { rollingTail } = require('./rolling-tail');
const { optionsOf, closeLimit } = require('./options');
const { Restarts, backoff, HEALTHY_MS } = require('./restarts');
const { listenerWarning: warningOf } = require('./listener-warning');
const { trackChannel } = require('./lifecycle');
const { refusalOf, notAProgram } = require('./program-format');

const CUE_LINE = 'selection\n';
// close() waits this long for the child to end after its input closed.
const DEFAULT_CLOSE_TIMEOUT_MS = 5_000;

const LISTENER_NAMES = { start: 'onStart', exit: 'onExit', startFailed: 'onStartFailed' };

const CUE_WARNING = { owner: "a cue channel's", name: 'CueListenerWarning', code: 'CUE_LISTENER_THREW' };

// The warning for an `error` that a listener of `kind` threw, which it
// carries as cause.
function listenerWarning(kind, error) {
  return warningOf(CUE_WARNING, LISTENER_NAMES[kind], error);
}

class CueChannel {
  #file;
  #env;
  #now;
  #restarts;
  #child = null;
  #startedAt = 0;
  #started = false;
  #tail = null;
  // Cues held back while the pipe is full; all lines are the same, so a
  // count is the whole queue.
  #pending = 0;
  #blocked = false;
  // Set once close() or kill() was called: no cue and no start after it.
  #ended = false;
  #closing = null;
  #closeTimer = null;
  #referenced = true;
  #listeners = { start: new Set(), exit: new Set(), startFailed: new Set() };
  #untrack;

  // `now` stands in for the clock in tests.
  constructor(file, env, { now = Date.now } = {}) {
    this.#file = file;
    this.#env = env;
    this.#now = now;
    this.#restarts = new Restarts(now);
    // shutdown() closes it with the others.
    this.#untrack = trackChannel(this);
    this.#start();
  }

  get pid() {
    return this.#child === null ? undefined : this.#child.pid;
  }

  selection() {
    if (this.#ended) return;
    if (this.#child === null && !this.#start()) return;
    if (this.#blocked) {
      this.#pending += 1;
      return;
    }
    this.#write(this.#child, CUE_LINE);
  }

  close(options) {
    if (this.#closing === null) {
      let limit;
      try {
        limit = closeLimit(optionsOf(options, ['timeoutMs']).timeoutMs, DEFAULT_CLOSE_TIMEOUT_MS);
      } catch (error) {
        return Promise.reject(error);
      }
      // A limit of 0 ends it now, as kill() does.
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
    this.#reference(this.#child);
    this.#closeTimer?.unref();
  }

  ref() {
    this.#referenced = true;
    this.#reference(this.#child);
    this.#closeTimer?.ref();
  }

  onStart(listener) {
    return this.#on('start', listener);
  }

  onExit(listener) {
    return this.#on('exit', listener);
  }

  onStartFailed(listener) {
    return this.#on('startFailed', listener);
  }

  #on(kind, listener) {
    if (typeof listener !== 'function') throw new TypeError('the listener must be a function');
    // Each call adds its own registration, as an EventEmitter would.
    const entry = (event) => listener(event);
    this.#listeners[kind].add(entry);
    return { dispose: () => this.#listeners[kind].delete(entry) };
  }

  // Always on a later turn, so that a host that adds its listeners right
  // after cues() hears of the first start too. A listener that throws
  // keeps neither the others from hearing nor the host running: each of
  // its errors becomes a process warning once all were told.
  #emit(kind, event) {
    process.nextTick(() => {
      const errors = [];
      for (const listener of [...this.#listeners[kind]]) {
        try {
          listener(event);
        } catch (error) {
          errors.push(error);
        }
      }
      for (const error of errors) process.emitWarning(listenerWarning(kind, error));
    });
  }

  #reference(child) {
    if (child === null) return;
    const method = this.#referenced ? 'ref' : 'unref';
    child[method]();
    for (const stream of [child.stdin, child.stderr]) stream?.[method]?.();
  }

  // Answers whether a child now runs; cues meanwhile are dropped, since a
  // late haptic cue is worse than none.
  #start() {
    if (!this.#restarts.ready()) return false;
    const refusal = refusalOf(this.#file);
    if (refusal !== null) {
      // Never handed to the system, which would run it through /bin/sh;
      // told on the next turn, as the system's own refusals are.
      const retryInMs = this.#failed();
      process.nextTick(() => this.#startFailed(notAProgram(refusal), retryInMs));
      return false;
    }
    let child;
    try {
      child = spawn(this.#file, [], { shell: false, stdio: ['pipe', 'ignore', 'pipe'], env: childEnv(this.#env), windowsHide: true });
    } catch (cause) {
      this.#startFailed(cause, this.#failed());
      return false;
    }
    // A spawn that fails (EMFILE, ENOENT, EACCES) says so in an 'error'
    // event, which would otherwise be thrown, and may leave no pipes.
    child.on('error', () => {});
    if (child.pid === undefined) {
      // Counted at once, so that the cues that follow meet the backoff; the
      // system's error arrives on the next turn.
      const retryInMs = this.#failed();
      child.once('error', (cause) => this.#startFailed(cause, retryInMs));
      return false;
    }
    const restart = this.#started;
    this.#started = true;
    this.#child = child;
    this.#startedAt = this.#now();
    this.#pending = 0;
    this.#blocked = false;
    const tail = rollingTail();
    child.stderr.on('data', (chunk) => tail.add(chunk));
    child.stdin.on('error', () => {});
    child.once('exit', (exitCode, signal) => this.#exited(child, exitCode, signal, tail));
    this.#reference(child);
    this.#emit('start', { pid: child.pid, restart });
    return true;
  }

  #startFailed(cause, retryInMs) {
    const error = new HelperError('NUDGER_SPAWN_FAILED', `cannot start ${this.#file}`,
      { cause, systemCode: typeof cause?.code === 'string' ? cause.code : undefined, detail: cause?.message });
    this.#emit('startFailed', { error, retryInMs });
  }

  // Counts one more failure in a row and answers the wait before the next
  // start may be tried.
  #failed() {
    return this.#restarts.failed();
  }

  #exited(child, exitCode, signal, tail) {
    if (this.#child !== child) return;
    // Cues still queued for a child that died are dropped.
    this.#child = null;
    this.#pending = 0;
    this.#blocked = false;
    const expected = this.#ended;
    let retryInMs;
    if (!expected) retryInMs = this.#restarts.lost(this.#startedAt);
    // Told once its standard error has been read to the end, which holds
    // the reason why a child that could not run exited.
    child.once('close', () => {
      this.#emit('exit', { pid: child.pid, exitCode, signal, expected, detail: tail.text(), retryInMs });
    });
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

  // Ends the channel: with a time limit, the queued cues go out ahead of
  // the end of input and the child is killed only once the limit passed;
  // without one (kill()), it is killed at once.
  #end(timeoutMs) {
    this.#ended = true;
    this.#untrack();
    const child = this.#child;
    if (child === null) {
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
      this.#pending = 0;
      child.kill('SIGKILL');
      return;
    }
    if (this.#pending > 0) {
      child.stdin.write(CUE_LINE.repeat(this.#pending));
      this.#pending = 0;
    }
    child.stdin.end();
    this.#closeTimer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    if (!this.#referenced) this.#closeTimer.unref();
  }
}

module.exports = { CueChannel, backoff, HEALTHY_MS, DEFAULT_CLOSE_TIMEOUT_MS };
