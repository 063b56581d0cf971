'use strict';
// One run of a helper program to its end: started by an absolute path from
// an argument array (never through a shell), given its whole input at once,
// and killed when it outlives its time limit.
const { spawn } = require('node:child_process');

// How a run ended, as one of:
//   { kind: 'spawnFailed', cause }        the program could not be started
//   { kind: 'timedOut', signal }          still running at the limit; killed
//   { kind: 'signal', signal }            ended by a signal the caller did not send
//   { kind: 'exited', code, stdout, stderr }  its status and both streams as text
// input is written to its standard input and closed; null leaves standard
// input unconnected, as does a caller that reads no standard error from it.
function runOnce(file, args, { env, input = null, limit, readStderr = true }) {
  return new Promise((resolve) => {
    const stdio = [input === null ? 'ignore' : 'pipe', 'pipe', readStderr ? 'pipe' : 'ignore'];
    let child;
    try {
      // Without env the child gets Node's default, the host's own.
      child = spawn(file, args, { shell: false, stdio, env, windowsHide: true });
    } catch (cause) {
      resolve({ kind: 'spawnFailed', cause });
      return;
    }

    let settled = false;
    let killedForTime = false;
    let spawnError = null;
    const stdout = [];
    const stderr = [];
    const settle = (outcome) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(outcome);
    };

    const timer = setTimeout(() => {
      killedForTime = child.kill('SIGKILL');
    }, limit);

    child.stdout.on('data', (chunk) => stdout.push(chunk));
    if (readStderr) child.stderr.on('data', (chunk) => stderr.push(chunk));
    child.on('error', (error) => {
      spawnError = error;
    });
    child.on('exit', (code, signal) => {
      // Once killed for time, a grandchild might still hold the pipes open;
      // the answer does not wait for them.
      if (killedForTime && signal === 'SIGKILL') {
        child.stdout.destroy();
        if (readStderr) child.stderr.destroy();
        settle({ kind: 'timedOut', signal });
      }
    });
    child.on('close', (code, signal) => {
      if (child.pid === undefined) {
        settle({ kind: 'spawnFailed', cause: spawnError });
      } else if (signal) {
        settle({ kind: 'signal', signal });
      } else {
        settle({
          kind: 'exited',
          code,
          stdout: Buffer.concat(stdout).toString('utf8'),
          stderr: Buffer.concat(stderr).toString('utf8'),
        });
      }
    });

    if (input !== null) {
      // A child that exits before reading its input breaks the pipe; its exit
      // status and output say what happened, so the write error adds nothing.
      child.stdin.on('error', () => {});
      child.stdin.end(input);
    }
  });
}

module.exports = { runOnce };
