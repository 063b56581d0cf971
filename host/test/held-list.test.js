'use strict';
// A list whose lock another program holds (a run stopped in its save) holds
// up the stamps to that list alone: a stamp to another list answers while
// hundreds wait there, and they go ahead once the lock is let go.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { stampLink, concurrency, isHelperError } = require('..');
const { Slots } = require('../lib/slots');
const { requiredPath, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const WAITING = 200;
const names = Array.from({ length: WAITING }, (_, i) => `L${String(i).padStart(3, '0')}`);

function heldStore() {
  return store([...names.map((name) => ['Held', name, `uid-${name}`, `note-${name}`]), ['Free', 'M1', 'uid-m', 'note-m']]);
}

// Another program holding the list's lock (an exclusive flock on its
// directory, as the store's saves take it) until the test lets it go.
async function holdList(t, dir) {
  const holder = spawn('flock', ['-x', dir, '-c', 'echo held; exec sleep 600'],
    { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  const release = () => {
    if (holder.exitCode !== null || holder.signalCode !== null) return Promise.resolve();
    const gone = new Promise((resolve) => holder.once('exit', resolve));
    process.kill(-holder.pid, 'SIGKILL');
    return gone;
  };
  t.after(release);
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.once('exit', () => reject(new Error('flock ended before it held the list')));
  });
  return release;
}

const stampTo = (list, name, data, signal) => stampLink(
  { id: name, listId: list, marker: `note-${name}`, url: `https://e.com/${name}` },
  { binDir, env: { XDG_DATA_HOME: data }, signal });

test('a stamp to a free list answers while 200 stamps wait on a held one', { timeout: 120_000 }, async (t) => {
  assert.equal(concurrency(), 8);
  const data = heldStore();
  const release = await holdList(t, path.join(data, 'reminders', 'Held'));
  const controller = new AbortController();
  t.after(() => controller.abort());
  const waiting = names.map((name) => stampTo('Held', name, data, controller.signal));
  let ended = 0;
  const firstEnd = Promise.race(waiting.map((stamp) => stamp.then(() => 'a held stamp', () => 'a held stamp')));
  for (const stamp of waiting) stamp.then(() => {}, () => {}).finally(() => { ended += 1; });

  const started = Date.now();
  const free = stampTo('Free', 'M1', data);
  // A held stamp ends after its 25 s wait at the earliest: the free one must
  // come first, and far sooner (the bound only ends a test that failed).
  let guard;
  const first = await Promise.race([
    free.then(() => 'the free stamp'), firstEnd,
    new Promise((resolve) => { guard = setTimeout(resolve, 10_000, 'nothing within 10 s'); })]);
  clearTimeout(guard);
  assert.equal(first, 'the free stamp');
  t.diagnostic(`the free stamp answered after ${Date.now() - started} ms`);
  assert.deepEqual(await free, { id: 'M1', nativeId: 'M1', applied: true, url: 'https://e.com/M1' });
  assert.equal(ended, 0, 'a stamp to the held list ended');
  assert.ok(itemText(data, 'Free', 'M1').includes('URL:https://e.com/M1\r\n'));
  for (const name of names) assert.ok(!itemText(data, 'Held', name).includes('URL:'), name);

  // They were waiting their turn, not refused: let go, the list takes them all.
  await release();
  const replies = await Promise.all(waiting);
  assert.deepEqual(replies.map((reply) => reply.applied), names.map(() => true));
  for (const name of names) assert.ok(itemText(data, 'Held', name).includes(`URL:https://e.com/${name}\r\n`), name);
});

// How a stamp queued behind a held list ends: reminders_timeout once its own
// wait ran out, nothing saved. The shim moves the program's clock on at each
// look at the lock, so that no real 25 s pass.
test('stamps queued behind a held list end with reminders_timeout', { timeout: 120_000 }, async (t) => {
  const shim = process.env.LINKSTAMP_SHIM;
  if (!shim) {
    t.skip('LINKSTAMP_SHIM names no shim');
    return;
  }
  const data = heldStore();
  await holdList(t, path.join(data, 'reminders', 'Held'));
  const asan = process.env.ASAN_OPTIONS;
  const env = {
    XDG_DATA_HOME: data, LD_PRELOAD: shim, LINKSTAMP_LOCK_TIME_FLIES: '1',
    // A build with a shared ASan runtime refuses a library loaded ahead of it unless told.
    ASAN_OPTIONS: `${asan ? `${asan}:` : ''}verify_asan_link_order=0`,
  };
  const queued = names.slice(0, concurrency() * 3).map((name) => stampLink(
    { id: name, listId: 'Held', marker: `note-${name}`, url: `https://e.com/${name}` }, { binDir, env }));
  const ends = await Promise.allSettled(queued);
  for (const end of ends) {
    assert.ok(isHelperError(end.reason) && end.reason.code === 'reminders_timeout', String(end.reason));
  }
  for (const name of names) assert.ok(!itemText(data, 'Held', name).includes('URL:'), name);
});

// Which waiting calls the slots take, by group: in order of arrival, past
// the calls of a group that has the limit running, while the program has
// fewer than twice the limit in all.
test('slots take waiting calls in order, passing over a full group', async () => {
  const cases = [
    // limit, groups in order of arrival, how many of the first run then end, the ones running after
    [2, ['L', 'L', 'L', 'M'], 0, [0, 1, 3]],
    [2, ['L', 'L', 'L', 'M', 'M', 'N'], 0, [0, 1, 3, 4]],
    [2, ['L', 'L', 'L', 'M', 'N'], 1, [1, 2, 3, 4]],
    [1, ['L', 'L', undefined, undefined], 0, [0, 2]],
    [3, [undefined, undefined, undefined, undefined, 'M'], 0, [0, 1, 2, 4]],
  ];
  for (const [limit, groups, ending, expected] of cases) {
    const slots = new Slots(limit);
    const running = new Set();
    const calls = groups.map((group, i) => slots.acquire(undefined, group).then(() => running.add(i)));
    await new Promise(setImmediate);
    for (let i = 0; i < ending; i += 1) {
      running.delete(i);
      slots.release(groups[i]);
    }
    await new Promise(setImmediate);
    assert.deepEqual([...running].sort((a, b) => a - b), expected, `limit ${limit}, ${groups}, ${ending} ended`);
    slots.abandonWaiting();
    await Promise.race([Promise.all(calls), new Promise(setImmediate)]);
  }
});
