'use strict';
// watchReminders over the built linkstamp on temporary Linux reminders
// stores, and with the backoff's clock and timer injected, so that no
// test waits a backoff out.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { watchReminders, shutdown, HelperError } = require('..');
const { ReminderWatch } = require('../lib/reminder-watch');
const { requiredPath, shellBin, store, until, alive } = require('./helpers');

const program = requiredPath('LINKSTAMP');
const binDir = path.dirname(program);

// Adds items to list Home until `heard()` holds: the watch gives no sign
// of being ready, so a change made before it watches is made again.
async function changeUntil(data, heard) {
  for (let n = 0; !heard(); n += 1) {
    fs.writeFileSync(path.join(data, 'reminders', 'Home', `new-${n}.ics`), 'BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

function recorder() {
  const changes = [];
  const errors = [];
  return {
    changes,
    errors,
    listeners: {
      onChange: (event) => changes.push(event),
      onError: (error, info) => errors.push({ error, ...info }),
    },
  };
}

test('a change made to the store is heard, once per line, with its time', { timeout: 60_000 }, async () => {
  const data = store();
  const heard = recorder();
  const watch = watchReminders({ binDir, env: { XDG_DATA_HOME: data }, ...heard.listeners });
  const { pid } = watch;
  assert.ok(alive(pid));
  const before = Date.now();
  await changeUntil(data, () => heard.changes.length > 0);
  assert.ok(heard.changes[0].at >= before && heard.changes[0].at <= Date.now());
  assert.deepEqual(Object.keys(heard.changes[0]), ['at']);
  await watch.close();
  assert.equal(alive(pid), false);
  assert.equal(watch.pid, undefined);
  assert.deepEqual(heard.errors, [], 'a close is no failure');
});

test('a killed child is started again, after a backoff that grows while children keep failing', { timeout: 60_000 }, async () => {
  const data = store();
  const heard = recorder();
  let now = 0;
  const waits = [];
  // The timer runs its start on the next turn, whatever the wait.
  const setTimer = (run, ms) => {
    waits.push(ms);
    return setImmediate(run);
  };
  const watch = new ReminderWatch(program, { XDG_DATA_HOME: data }, heard.listeners,
    { now: () => now, setTimer, clearTimer: clearImmediate });
  const pids = [watch.pid];
  for (const expected of [0, 250, 500]) {
    process.kill(pids.at(-1), 'SIGKILL');
    await until(() => watch.pid !== undefined && !pids.includes(watch.pid));
    pids.push(watch.pid);
    assert.equal(waits.at(-1), expected);
  }
  // A child that lived 5 s was healthy: its loss starts the count anew.
  now += 5_000;
  process.kill(pids.at(-1), 'SIGKILL');
  await until(() => watch.pid !== undefined && !pids.includes(watch.pid));
  assert.deepEqual(waits, [0, 250, 500, 0]);
  await until(() => heard.errors.length === 4);
  for (const [index, { error, retryInMs }] of heard.errors.entries()) {
    assert.ok(error instanceof HelperError);
    assert.deepEqual([error.code, error.signal, retryInMs], ['LINKSTAMP_SIGNAL', 'SIGKILL', waits[index]]);
  }
  // The new child watches as the first did.
  await changeUntil(data, () => heard.changes.length > 0);
  await watch.close();
  assert.ok(pids.every((pid) => !alive(pid)));
});

test('no access: onError hears reminders_access_denied, and no child is started again', { timeout: 30_000 }, async () => {
  const heard = recorder();
  const waits = [];
  const watch = new ReminderWatch(program, { XDG_DATA_HOME: 'relative', HOME: 'relative' }, heard.listeners,
    { setTimer: (run, ms) => waits.push(ms) });
  const { pid } = watch;
  await until(() => heard.errors.length > 0);
  assert.equal(heard.errors.length, 1);
  const [{ error, retryInMs }] = heard.errors;
  assert.ok(error instanceof HelperError);
  assert.equal(error.code, 'reminders_access_denied');
  assert.equal(retryInMs, undefined, 'stopped for good');
  assert.deepEqual(waits, [], 'no restart was scheduled');
  assert.equal(watch.pid, undefined);
  assert.equal(alive(pid), false);
  await watch.close();
});

test('close() ends it, and a child that no longer reads its input is killed at the limit; 0 kills at once', { timeout: 30_000 }, async () => {
  const deaf = shellBin('linkstamp', 'exec sleep 600');
  for (const [timeoutMs, signal] of [[200, 'SIGKILL'], [0, 'SIGKILL']]) {
    const heard = recorder();
    const watch = watchReminders({ binDir: deaf, ...heard.listeners });
    const { pid } = watch;
    await watch.close({ timeoutMs });
    assert.equal(alive(pid), false, `timeoutMs ${timeoutMs}: ${signal}`);
    assert.deepEqual(heard.errors, []);
  }
  // The real one ends when its input does, within the default limit.
  const watch = watchReminders({ binDir, env: { XDG_DATA_HOME: store() }, onChange: () => {} });
  const { pid } = watch;
  const closing = watch.close();
  assert.equal(watch.close(), closing);
  await closing;
  assert.equal(alive(pid), false);
});

test('a line outside the contract kills the child and counts as a failure', { timeout: 30_000 }, async () => {
  const bin = shellBin('linkstamp', 'echo \'{"changed":"maybe"}\'; exec sleep 600');
  const heard = recorder();
  const watch = new ReminderWatch(path.join(bin, 'linkstamp'), undefined, heard.listeners, { setTimer: () => {} });
  const { pid } = watch;
  await until(() => heard.errors.length > 0);
  assert.equal(heard.errors[0].error.code, 'LINKSTAMP_BAD_OUTPUT');
  assert.match(heard.errors[0].error.message, /maybe/);
  assert.equal(alive(pid), false);
  assert.deepEqual(heard.changes, []);
  await watch.close();
});

test('an onChange that throws or rejects warns, and the watch goes on hearing', { timeout: 30_000 }, async (t) => {
  const bin = shellBin('linkstamp', 'echo \'{"changed":true}\'; echo \'{"changed":true}\'; exec cat >/dev/null');
  const warnings = [];
  const onWarning = (warning) => warnings.push(warning);
  process.on('warning', onWarning);
  t.after(() => process.off('warning', onWarning));
  let calls = 0;
  const watch = watchReminders({
    binDir: bin,
    onChange: () => {
      calls += 1;
      if (calls === 1) throw new Error('listener broke');
      return Promise.reject(new Error('listener rejected'));
    },
  });
  await until(() => warnings.length === 2);
  assert.equal(calls, 2);
  assert.deepEqual(warnings.map((w) => [w.name, w.code, w.cause.message]), [
    ['WatchListenerWarning', 'WATCH_LISTENER_THREW', 'listener broke'],
    ['WatchListenerWarning', 'WATCH_LISTENER_THREW', 'listener rejected'],
  ]);
  assert.ok(alive(watch.pid));
  await watch.close();
});

test('a missing program is told with LINKSTAMP_SPAWN_FAILED and tried again', async () => {
  const heard = recorder();
  const waits = [];
  const watch = new ReminderWatch(path.join(binDir, 'no-such-linkstamp'), undefined, heard.listeners,
    { setTimer: (run, ms) => waits.push(ms) });
  await until(() => heard.errors.length > 0);
  assert.equal(heard.errors[0].error.code, 'LINKSTAMP_SPAWN_FAILED');
  assert.equal(heard.errors[0].error.systemCode, 'ENOENT');
  assert.deepEqual(waits, [0]);
  await watch.close();
});

test('bad options are refused before anything starts', async () => {
  for (const options of [undefined, {}, { onChange: 'x' }, { onChange: () => {}, onError: 1 },
    { onChange: () => {}, bindir: binDir }, { onChange: () => {}, env: 'X=1' }]) {
    assert.throws(() => watchReminders(options), TypeError, JSON.stringify(options));
  }
  const watch = watchReminders({ binDir, env: { XDG_DATA_HOME: store() }, onChange: () => {} });
  await assert.rejects(watch.close({ timeoutMs: -1 }), RangeError);
  await assert.rejects(watch.close({ limit: 1 }), TypeError);
  await watch.close();
});

// Last: a shutdown is for good.
test('shutdown() ends a watch, which starts nothing after it', { timeout: 30_000 }, async () => {
  const heard = recorder();
  const watch = watchReminders({ binDir, env: { XDG_DATA_HOME: store() }, ...heard.listeners });
  const { pid } = watch;
  await shutdown();
  assert.equal(alive(pid), false);
  assert.equal(watch.pid, undefined);
  assert.deepEqual(heard.errors, []);
  assert.throws(() => watchReminders({ binDir, onChange: () => {} }), { name: 'AbortError' });
});
