'use strict';
// One run of a helper program to its end: started by an absolute path from
// an argument array (never through a shell) once its program has a free
// slot, given its whole input at once, and killed when it outlives its time
// limit, writes more than its caps, or its caller aborts.
const { spawn } = require('node:child_process');
const { childEnv } = require('./child-env');
const { slotsFor } = require('./slots');
const { onAbort } = require('./abort-hub');
const { isShutDown, shutDownReason, trackChild } = require('./lifecycle');
const { refusalOf, notAProgram } = require('./program-format');

// How long a killed run's output is read after its exit when something else
// still holds the pipe open.
const DRAIN_GRACE_MS = 50;

// Keeps the bytes of one stream up to `cap`; add() answers false once the
// stream has gone past it.
function collector(cap) {
  const chunks = [];
  let size = 0;
  return {
    add(chunk) {
      if (size > cap) return false;
      size += chunk.length;
      chunks.push(size > cap ? chunk.subarray(0, chunk.length - (size - cap)) : chunk);
      return size <= cap;
    },
    bytes: () => Buffer.concat(chunks),
  };
}

// Cuts a stream into lines as it arrives: `deliver` gets each line's bytes
// without its line feed. Only the line still open is kept, so `cap` bounds
// one line, not the stream; add() answers false once that line has gone
// past it. bytes() answers the text after the last line feed.
function lineSplitter(cap, deliver) {
  let open = [];
  let size = 0;
  return {
    add(chunk) {
      let start = 0;
      for (let end = chunk.indexOf(0x0a); end !== -1; end = chunk.indexOf(0x0a, start)) {
        size += end - start;
        if (size > cap) return false;
        open.push(chunk.subarray(start, end));
        const line = Buffer.concat(open);
        open = [];
        size = 0;
        deliver(line);
        start = end + 1;
      }
      size += chunk.length - start;
      if (size > cap) return false;
      open.push(chunk.subarray(start));
      return true;
    },
    bytes: () => Buffer.concat(open),
  };
}

// Runs the child and resolves with how it ended (see runOnce).
function runChild(file, args, { env, input, timeoutMs, signal, caps, onLine }) {
  return new Promise((resolve) => {
    if (signal?.aborted) {
      resolve({ kind: 'aborted' });
      return;
    }
    if (isShutDown()) {
      resolve({ kind: 'aborted', reason: shutDownReason() });
      return;
    }
    const refusal = refusalOf(file);
    if (refusal !== null) {
      resolve({ kind: 'spawnFailed', cause: notAProgram(refusal) });
      return;
    }
    let child;
    try {
      // Without env the child gets the host's own; either way it is told
      // the host's pid.
      child = spawn(file, args, {
        shell: false, stdio: [input === null ? 'ignore' : 'pipe', 'pipe', 'pipe'], env: childEnv(env), windowsHide: true,
      });
    } catch (cause) {
      resolve({ kind: 'spawnFailed', cause });
      return;
    }
    // First of all: a spawn that fails (EMFILE, ENOENT, EACCES) reports it
    // as an 'error' event, which would otherwise be thrown, and may leave
    // the child without any of its pipes.
    child.on('error', (cause) => {
      if (child.pid === undefined) resolve({ kind: 'spawnFailed', cause });
    });
    if (child.pid === undefined) return;

    let settled = false;
    let stopping = null;
    let overflowed;
    let lineError;
    let abortReason;
    const stderr = collector(caps.stderr);
    const settle = (outcome) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      forgetAbort();
      resolve(outcome);
    };
    // Once the child is gone, a grandchild might still hold the pipes open;
    // an answer that came from stopping it does not wait for them.
    const finishStop = () => {
      clearTimeout(drainTimer);
      for (const stream of [child.stdin, child.stdout, child.stderr]) stream?.destroy();
      settle({
        kind: stopping, stream: overflowed, error: lineError, reason: abortReason, signal: child.signalCode ?? undefined,
        stderr: stderr.bytes(),
      });
    };
    // What the child wrote before it was killed is still in the pipe, and
    // may have been done (a save made): it is read to its end, so that every
    // whole line reaches the caller. Past a short grace after the exit, and
    // one more turn to read what is there, a grandchild that holds the pipe
    // open is not waited for.
    let drainTimer;
    const drainThenFinish = () => {
      if (drainTimer === undefined) drainTimer = setTimeout(() => setImmediate(finishStop), DRAIN_GRACE_MS);
    };
    const stop = (why) => {
      if (settled || stopping !== null) return;
      stopping = why;
      if (child.exitCode !== null || child.signalCode !== null) drainThenFinish();
      else child.kill('SIGKILL');
    };
    // Lines still reach the caller while the run is being stopped; after a
    // line it throws for, which stops the run, none does (the error stays
    // `error` of a run stopped for another reason).
    let refused = false;
    const deliver = (line) => {
      if (refused) return;
      try {
        onLine(line);
      } catch (error) {
        refused = true;
        lineError = error;
        stop('lineRefused');
      }
    };
    const stdout = onLine === undefined ? collector(caps.stdout) : lineSplitter(caps.line, deliver);
    const stdoutName = onLine === undefined ? 'stdout' : 'line';
    const timer = setTimeout(() => stop('timedOut'), timeoutMs);
    const forgetAbort = onAbort(signal, () => stop('aborted'));
    // A shutdown past its limit kills the run as an abort would.
    trackChild(child, () => {
      abortReason ??= shutDownReason();
      stop('aborted');
    });

    child.stdout.on('data', (chunk) => {
      if (!stdout.add(chunk)) {
        overflowed ??= stdoutName;
        stop('overflow');
      }
    });
    child.stderr.on('data', (chunk) => {
      if (!stderr.add(chunk)) {
        overflowed ??= 'stderr';
        stop('overflow');
      }
    });
    child.on('exit', () => {
      if (stopping !== null) drainThenFinish();
    });
    child.on('close', (code, endSignal) => {
      if (stopping !== null) finishStop();
      else if (endSignal) settle({ kind: 'signal', signal: endSignal, stderr: stderr.bytes() });
      else settle({ kind: 'exited', code, stdout: stdout.bytes(), stderr: stderr.bytes() });
    });

    if (input !== null) {
      // A child that exits before reading its input breaks the pipe; its exit
      // status and output say what happened, so the write error adds nothing.
      child.stdin.on('error', () => {});
      child.stdin.end(input);
    }
  });
}

// Runs `file` once, within the slots of `program` (a program's name, or a
// queue of its own such as `linkstamp:access`) and of `group` among them
// (see slots.js; undefined for none). Resolves (never rejects)
// with how the run ended, as one of:
//   { kind: 'aborted', reason }                signal fired or shutdown(): never started, or killed;
//                                              reason, when set, is the shutdown's
//   { kind: 'spawnFailed', cause }             could not be started; cause is the system's error
//   { kind: 'timedOut', signal, stderr }       still running after timeoutMs; killed
//   { kind: 'overflow', stream, stderr }       wrote more than caps[stream]; killed
//   { kind: 'lineRefused', error, stderr }     onLine threw `error` for a line; killed
//                                              (a run killed for another reason has
//                                              `error` too when a line read after the
//                                              kill was refused)
//   { kind: 'signal', signal, stderr }         ended by a signal the caller did not send
//   { kind: 'exited', code, stdout, stderr }   its status and both streams' bytes
// `input` (text or bytes) is written to its standard input, which is then
// closed; null leaves standard input unconnected. `caps` holds the most
// bytes kept of stdout and of stderr. With `onLine`, standard output is
// read as lines: each complete line goes to onLine (its bytes, without the
// line feed) as it arrives, `caps.line` bounds one line instead of
// `caps.stdout` the whole stream (overflow's stream is then 'line'), and
// an exit's stdout holds only the text after the last line feed. A run
// that is killed is read to the end of its output all the same, each whole
// line to onLine.
async function runOnce(program, file, args, { env, input = null, timeoutMs, signal, caps, onLine, group }) {
  if (isShutDown()) return { kind: 'aborted', reason: shutDownReason() };
  const slots = slotsFor(program);
  if (!(await slots.acquire(signal, group))) {
    return isShutDown() && !signal?.aborted ? { kind: 'aborted', reason: shutDownReason() } : { kind: 'aborted' };
  }
  try {
    return await runChild(file, args, { env, input, timeoutMs, signal, caps, onLine });
  } finally {
    slots.release(group);
  }
}

module.exports = { runOnce };
