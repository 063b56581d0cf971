'use strict';
// The cue channel over the built nudger, and over a fake that counts the
// lines it gets, for what the real one cannot show.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { cues } = require('..');
const { CueChannel } = require('../lib/cue-channel');
const { requiredPath, tempDir, fakeBin, shellBin, until, alive } = require('./helpers');

const binDir = path.dirname(requiredPath('NUDGER'));


// Reads nothing until the file GO exists, so the pipe fills; creates SEEN
// once it has read FIRST cues; at the end of its input appends
// "<pid> <cues>" to LOG.
const COUNTER = `
  const fs = require('node:fs');
  const { GO, SEEN, FIRST, LOG } = process.env;
  const wait = setInterval(() => {
    if (!fs.existsSync(GO)) return;
    clearInterval(wait);
    let count = 0;
    let rest = '';
    process.stdin.setEncoding('latin1');
    process.stdin.on('data', (chunk) => {
      const lines = (rest + chunk).split('\\n');
      rest = lines.pop();
      count += lines.filter((line) => line === 'selection').length;
      if (count >= Number(FIRST) && !fs.existsSync(SEEN)) fs.writeFileSync(SEEN, '');
    });
    process.stdin.on('end', () => fs.appendFileSync(LOG, process.pid + ' ' + count + '\\n'));
  }, 10);`;

function counter({ go = false, first = 0 } = {}) {
  const dir = tempDir();
  const env = { GO: path.join(dir, 'go'), SEEN: path.join(dir, 'seen'), FIRST: String(first), LOG: path.join(dir, 'log') };
  if (go) fs.writeFileSync(env.GO, '');
  return { env, binDir: fakeBin('nudger', COUNTER), log: () => fs.readFileSync(env.LOG, 'utf8') };
}

test('close() ends the real nudger and resolves once it has exited', async () => {
  const channel = cues({ binDir });
  const { pid } = channel;
  assert.ok(alive(pid));
  for (let i = 0; i < 3; i++) channel.selection();
  const closing = channel.close();
  assert.equal(channel.close(), closing);
  await closing;
  assert.equal(alive(pid), false);
  assert.equal(channel.pid, undefined);
  channel.selection();
  assert.equal(channel.pid, undefined, 'no child is started after close()');
});

test('a killed nudger is started again by the next cue', async () => {
  const channel = cues({ binDir });
  const first = channel.pid;
  process.kill(first, 'SIGKILL');
  channel.selection(); // may still go to the dying child; must not throw
  await until(() => channel.pid === undefined);
  channel.selection();
  const second = channel.pid;
  assert.ok(second !== undefined && second !== first);
  assert.ok(alive(second));
  await channel.close();
  assert.equal(alive(second), false);
});

test('cues held back by a full pipe go out when it drains, and none is lost', async () => {
  const burst = 200_000; // far more than a pipe holds
  const fake = counter({ first: burst });
  const channel = cues({ binDir: fake.binDir, env: fake.env });
  for (let i = 0; i < burst; i++) channel.selection();
  fs.writeFileSync(fake.env.GO, '');
  // All of the first burst arrives while the channel is still open.
  await until(() => fs.existsSync(fake.env.SEEN));
  for (let i = 0; i < burst; i++) channel.selection();
  const { pid } = channel;
  await channel.close();
  assert.equal(fake.log(), `${pid} ${2 * burst}\n`);
});

test('after a kill, the cues go to the new child and none is lost', async () => {
  const fake = counter({ go: true });
  const channel = cues({ binDir: fake.binDir, env: fake.env });
  process.kill(channel.pid, 'SIGKILL');
  await until(() => channel.pid === undefined);
  for (let i = 0; i < 5; i++) channel.selection();
  const { pid } = channel;
  await channel.close();
  assert.equal(fake.log(), `${pid} 5\n`);
});

test('a missing program: selection() never throws and close() resolves', async () => {
  const channel = cues({ binDir: tempDir() });
  channel.selection();
  await until(() => channel.pid === undefined);
  channel.selection();
  channel.selection();
  await channel.close();
  assert.equal(channel.pid, undefined);
});

// Collects a channel's events in order, as { kind, ...event }.
function record(channel) {
  const events = [];
  channel.onStart((event) => events.push({ kind: 'start', ...event }));
  channel.onExit((event) => events.push({ kind: 'exit', ...event }));
  channel.onStartFailed((event) => events.push({ kind: 'startFailed', ...event }));
  return events;
}

test('the host hears of starts, restarts and exits, expected or not', async () => {
  const channel = cues({ binDir });
  const events = record(channel);
  const first = channel.pid;
  await until(() => events.length === 1);
  process.kill(first, 'SIGKILL');
  await until(() => events.length === 2);
  channel.selection();
  const second = channel.pid;
  await until(() => events.length === 3);
  await channel.close();
  await until(() => events.length === 4);
  assert.deepEqual(events, [
    { kind: 'start', pid: first, restart: false },
    { kind: 'exit', pid: first, exitCode: null, signal: 'SIGKILL', expected: false, detail: undefined, retryInMs: 0 },
    { kind: 'start', pid: second, restart: true },
    { kind: 'exit', pid: second, exitCode: 0, signal: null, expected: true, detail: undefined, retryInMs: undefined },
  ]);
});

test('a disposed listener hears nothing more', async () => {
  const channel = cues({ binDir });
  let heard = 0;
  const registration = channel.onExit(() => {
    heard += 1;
  });
  registration.dispose();
  const events = record(channel);
  await channel.close();
  await until(() => events.some((event) => event.kind === 'exit'));
  assert.equal(heard, 0);
  assert.throws(() => channel.onExit('not a function'), TypeError);
});

test('a listener that throws: the others still hear, and the host gets a warning, not a crash', async (t) => {
  const warnings = [];
  const onWarning = (warning) => warnings.push(warning);
  process.on('warning', onWarning);
  t.after(() => process.off('warning', onWarning));
  const channel = cues({ binDir: shellBin('nudger', 'exec cat >/dev/null') });
  t.after(() => channel.kill());
  const mine = new Error("the host's own");
  const heard = [];
  const listeners = [
    () => {
      heard.push('first');
      throw mine;
    },
    () => heard.push('second'),
    () => {
      heard.push('third');
      throw 'a string';
    },
    () => heard.push('fourth'),
  ];
  for (const listener of listeners) channel.onStart(listener);
  await until(() => warnings.length >= 2);
  assert.deepEqual(heard, ['first', 'second', 'third', 'fourth']);
  assert.deepEqual(warnings.map(({ name, code }) => [name, code]),
    Array(2).fill(['CueListenerWarning', 'CUE_LISTENER_THREW']));
  assert.deepEqual(warnings.map(({ message, cause }) => [message, cause]), [
    ["a cue channel's onStart listener threw: the host's own", mine],
    ["a cue channel's onStart listener threw: a string", 'a string'],
  ]);
  // The channel goes on: its exit is told as ever.
  const exit = new Promise((resolve) => channel.onExit(resolve));
  channel.kill();
  assert.equal((await exit).expected, true);
});

test('a child that cannot run: the exit tells why, from its standard error', async () => {
  const loader = 'nudger: error while loading shared libraries: libxcb-randr.so.0: cannot open shared object file';
  const channel = cues({ binDir: shellBin('nudger', `echo '${loader}' >&2\nexit 127`) });
  const events = record(channel);
  await until(() => events.some((event) => event.kind === 'exit'));
  const exit = events.find((event) => event.kind === 'exit');
  assert.equal(exit.exitCode, 127);
  assert.equal(exit.detail, loader);
  assert.equal(exit.expected, false);
  await channel.close();
});

test('a program that cannot start: the host hears the system error, and the channel backs off', async () => {
  const channel = cues({ binDir: tempDir() });
  const events = record(channel);
  // 200 cues 5 ms apart, as a list scrolled by hand.
  for (let i = 0; i < 200; i++) {
    channel.selection();
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  await channel.close();
  await new Promise((resolve) => setImmediate(resolve));
  const failures = events.filter((event) => event.kind === 'startFailed');
  // 0, 250, 500, 1000 ms apart: a few tries in a second, however many cues.
  assert.ok(failures.length >= 3 && failures.length <= 6, String(failures.length));
  assert.equal(failures[0].error.code, 'NUDGER_SPAWN_FAILED');
  assert.equal(failures[0].error.systemCode, 'ENOENT');
  assert.deepEqual(failures.slice(0, 3).map((event) => event.retryInMs), [0, 250, 500]);
});

test('a file that is no program is never started: the host hears why, and the channel backs off', async () => {
  const dir = tempDir();
  const marker = path.join(dir, 'ran');
  fs.writeFileSync(path.join(dir, 'nudger'), `touch '${marker}'\ncat >/dev/null\n`, { mode: 0o755 });
  const channel = cues({ binDir: dir });
  const events = record(channel);
  channel.selection();
  channel.selection();
  await until(() => events.length >= 1);
  await channel.close();
  assert.equal(channel.pid, undefined);
  assert.equal(events[0].kind, 'startFailed');
  assert.equal(events[0].error.code, 'NUDGER_SPAWN_FAILED');
  assert.equal(events[0].error.systemCode, 'ENOEXEC');
  assert.match(events[0].error.detail, /^nudger is not an ELF program .*: it begins with the bytes 74 6f 75 63$/);
  assert.equal(fs.existsSync(marker), false, 'the text was never run');
});

test('the backoff doubles from 250 ms to 30 s, and a child that lived 5 s starts the count anew', async () => {
  // A clock of the test's own: the channel asks it for the time.
  let now = 0;
  const missing = new CueChannel(path.join(tempDir(), 'nudger'), undefined, { now: () => now });
  const tries = [];
  missing.onStartFailed(() => tries.push(now));
  for (; now <= 70_000; now += 5) {
    missing.selection();
    // The failure is told on a later turn, before the clock moves on.
    await new Promise((resolve) => setImmediate(resolve));
  }
  // cues() tried first, the first cue again at once, then after 250 ms, 500 ms, 1 s, …
  assert.deepEqual(tries, [0, 0, 250, 750, 1750, 3750, 7750, 15750, 31750, 61750]);
  await missing.close();

  now = 0;
  const channel = new CueChannel(path.join(binDir, 'nudger'), undefined, { now: () => now });
  const exits = [];
  channel.onExit((event) => exits.push(event.retryInMs));
  const killAndWait = async () => {
    process.kill(channel.pid, 'SIGKILL');
    const count = exits.length;
    await until(() => exits.length > count);
  };
  await killAndWait(); // lived 0 s: the first failure, no wait
  channel.selection();
  await killAndWait(); // again at once: the second, 250 ms
  channel.selection();
  assert.equal(channel.pid, undefined, 'no start within the backoff');
  now = 250;
  channel.selection();
  assert.ok(channel.pid !== undefined);
  now = 5_250;
  await killAndWait(); // lived 5 s: healthy, so its loss is a first failure again
  assert.deepEqual(exits, [0, 250, 0]);
  channel.selection();
  assert.ok(channel.pid !== undefined);
  await channel.close();
});

// Never reads its input and never exits by itself.
const DEAF = 'exec sleep 600';

// Should the channel fail to end it, the test does, so that the run ends.
function killAfter(t, pid) {
  t.after(() => {
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  });
}

test('close({ timeoutMs }) kills a child that no longer reads, once the limit passed', { timeout: 30_000 }, async (t) => {
  const channel = cues({ binDir: shellBin('nudger', DEAF) });
  const { pid } = channel;
  killAfter(t, pid);
  const events = record(channel);
  channel.selection();
  const started = Date.now();
  await channel.close({ timeoutMs: 300 });
  assert.ok(Date.now() - started >= 250);
  assert.equal(alive(pid), false);
  await until(() => events.some((event) => event.kind === 'exit'));
  assert.equal(events.find((event) => event.kind === 'exit').signal, 'SIGKILL');
});

test('kill() ends the child at once, and the channel with it', { timeout: 30_000 }, async (t) => {
  const channel = cues({ binDir: shellBin('nudger', DEAF) });
  const { pid } = channel;
  killAfter(t, pid);
  channel.kill();
  await channel.close();
  assert.equal(alive(pid), false);
  channel.selection();
  assert.equal(channel.pid, undefined);
});

test('close({ timeoutMs: 0 }) ends the child now, as kill() does, without waiting for it to read', { timeout: 30_000 }, async (t) => {
  const channel = cues({ binDir: shellBin('nudger', DEAF) });
  const { pid } = channel;
  killAfter(t, pid);
  const events = record(channel);
  await channel.close({ timeoutMs: 0 });
  assert.equal(alive(pid), false);
  await until(() => events.some((event) => event.kind === 'exit'));
  const { expected, signal } = events.find((event) => event.kind === 'exit');
  assert.deepEqual({ expected, signal }, { expected: true, signal: 'SIGKILL' });
  channel.selection();
  assert.equal(channel.pid, undefined, 'no child is started after close()');
});

test('bad options of cues() and close() are refused with a TypeError or RangeError', async () => {
  for (const options of [{ bindir: binDir }, { binDir, env: 'DISPLAY=:0' }, { binDir, timeoutMs: 5 }, 'x']) {
    assert.throws(() => cues(options), TypeError, JSON.stringify(options));
  }
  const channel = cues({ binDir });
  await assert.rejects(channel.close({ timeout: 5 }), TypeError);
  await assert.rejects(channel.close({ timeoutMs: -1 }), RangeError);
  await channel.close({ timeoutMs: 5000 });
});

test('unref() lets the host exit without closing the channel; the child ends with it', { timeout: 60_000 }, () => {
  const script = path.join(tempDir(), 'host.js');
  fs.writeFileSync(script, `
    const channel = require(${JSON.stringify(path.join(__dirname, '..'))}).cues({ binDir: ${JSON.stringify(binDir)} });
    channel.selection();
    channel.unref();
    console.log(channel.pid);`);
  const result = spawnSync(process.execPath, [script], { encoding: 'utf8', timeout: 20_000 });
  assert.equal(result.status, 0, `the host did not exit by itself: ${result.error}`);
  const pid = Number(result.stdout.trim());
  return until(() => !alive(pid));
});
