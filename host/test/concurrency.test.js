'use strict';
// How many runs of a program are alive at once, and the queue of the calls
// beyond that.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { stampLink, listDisplays, concurrency } = require('..');
const { tempDir, shellBin, until } = require('./helpers');

const request = { id: 'a', marker: 'm', url: 'https://e.com/' };

// A program that logs "+" when it starts, then waits until the test opens
// the gate, logs "-" and answers; so the runs the package lets start stay
// alive together for as long as the test looks.
function gated(name, answer) {
  const dir = tempDir();
  const log = path.join(dir, 'log');
  const gate = path.join(dir, 'gate');
  const bin = shellBin(name,
    `echo + >>"${log}"\nwhile [ ! -e "${gate}" ]; do sleep 0.01; done\necho - >>"${log}"\n${answer}`);
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  return {
    bin,
    started: () => lines().filter((line) => line === '+').length,
    open: () => fs.writeFileSync(gate, ''),
  };
}

// Some time for runs the package should not have started to show up.
const settle = () => new Promise((resolve) => setTimeout(resolve, 500));

const REPLY = `printf '%s' '{"id":"a","nativeId":"n","applied":true,"url":""}'`;

test('8 runs of a program at most by default; the rest wait their turn', { timeout: 60_000 }, async () => {
  assert.equal(concurrency(), 8);
  const fake = gated('linkstamp', REPLY);
  const calls = Array.from({ length: 24 }, () => stampLink(request, { binDir: fake.bin }));
  await until(() => fake.started() >= 8);
  await settle();
  assert.equal(fake.started(), 8);
  fake.open();
  assert.equal((await Promise.all(calls)).length, 24);
  assert.equal(fake.started(), 24);
});

test('concurrency(n) sets the limit, and each program has its own', { timeout: 60_000 }, async (t) => {
  t.after(() => concurrency(8));
  assert.equal(concurrency(2), 2);
  const stamps = gated('linkstamp', REPLY);
  const displays = gated('nudger', 'echo []');
  const calls = [
    ...Array.from({ length: 6 }, () => stampLink(request, { binDir: stamps.bin })),
    ...Array.from({ length: 6 }, () => listDisplays({ binDir: displays.bin })),
  ];
  await until(() => stamps.started() >= 2 && displays.started() >= 2);
  await settle();
  assert.deepEqual([stamps.started(), displays.started()], [2, 2]);
  stamps.open();
  displays.open();
  await Promise.all(calls);
});

test('a call aborted while it waits for its turn never starts', { timeout: 60_000 }, async (t) => {
  t.after(() => concurrency(8));
  concurrency(1);
  const fake = gated('linkstamp', REPLY);
  const controller = new AbortController();
  const first = stampLink(request, { binDir: fake.bin });
  const waiting = stampLink(request, { binDir: fake.bin, signal: controller.signal });
  const last = stampLink(request, { binDir: fake.bin });
  controller.abort();
  await assert.rejects(waiting, { name: 'AbortError' });
  fake.open();
  await Promise.all([first, last]);
  assert.equal(fake.started(), 2);
});

test('raising the limit starts waiting calls at once', { timeout: 60_000 }, async (t) => {
  t.after(() => concurrency(8));
  concurrency(1);
  const fake = gated('linkstamp', REPLY);
  const calls = Array.from({ length: 3 }, () => stampLink(request, { binDir: fake.bin }));
  await until(() => fake.started() === 1);
  concurrency(3);
  await until(() => fake.started() === 3);
  fake.open();
  await Promise.all(calls);
});

test('a limit that is no whole number of at least 1 is refused', () => {
  for (const limit of [0, -1, 1.5, NaN, Infinity, '4', null]) {
    assert.throws(() => concurrency(limit), RangeError, String(limit));
  }
  assert.equal(concurrency(), 8);
});
