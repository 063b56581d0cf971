'use strict';
// shutdown(): nothing new starts, queued calls reject with an AbortError,
// running ones end within the limit or are killed, cue channels close, and
// it resolves once no child of the package is left. Each test takes a fresh
// copy of the package, since a shutdown is for good.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { shellBin, tempDir, alive } = require('./helpers');

const root = path.join(__dirname, '..');

function freshHost() {
  for (const key of Object.keys(require.cache)) {
    if (key.startsWith(path.join(root, 'lib')) || key === path.join(root, 'index.js')) delete require.cache[key];
  }
  return require('..');
}

// A linkstamp that notes its pid in PIDS, then answers after DELAY seconds
// (or never, for "never").
function program(pids) {
  return shellBin('linkstamp', `
echo $$ > "${pids}/$$"
cat >/dev/null
if [ "$DELAY" = never ]; then exec sleep 600; fi
sleep "$DELAY"
printf '{"id":"R1","nativeId":"R1","applied":true,"url":"https://e.com/"}'`);
}

const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };
const pidsIn = (dir) => fs.readdirSync(dir).map(Number);

test('running calls end, queued ones and later ones reject with an AbortError', async () => {
  const host = freshHost();
  host.concurrency(2);
  const pids = tempDir();
  const options = { binDir: program(pids), env: { DELAY: '0.3' } };
  const ended = Promise.allSettled(Array.from({ length: 5 }, () => host.stampLink(request, options)));
  while (pidsIn(pids).length < 2) await new Promise((resolve) => setTimeout(resolve, 5));
  await host.shutdown({ timeoutMs: 10_000 });
  const ends = await ended;
  assert.deepEqual(ends.slice(0, 2).map((end) => end.status), ['fulfilled', 'fulfilled']);
  for (const end of ends.slice(2)) assert.ok(end.reason instanceof host.AbortError, String(end.reason));
  assert.equal(pidsIn(pids).length, 2, 'the queued calls never started');
  assert.ok(pidsIn(pids).every((pid) => !alive(pid)));
  for (const later of [() => host.stampLink(request, options), () => host.accessStatus(options),
    () => host.check(options), () => host.listDisplays(options), () => host.stampLinks([request], options)]) {
    await assert.rejects(later(), host.AbortError);
  }
  assert.throws(() => host.cues(options), host.AbortError);
  assert.equal(pidsIn(pids).length, 2, 'nothing started after shutdown');
});

test('past its limit, shutdown kills the running children and resolves once they are gone', async () => {
  const host = freshHost();
  const pids = tempDir();
  const ended = Promise.allSettled([1, 2, 3].map(() => host.stampLink(request,
    { binDir: program(pids), env: { DELAY: 'never' } })));
  while (pidsIn(pids).length < 3) await new Promise((resolve) => setTimeout(resolve, 5));
  await host.shutdown({ timeoutMs: 100 });
  assert.ok(pidsIn(pids).every((pid) => !alive(pid)), 'no child left');
  for (const end of await ended) assert.ok(end.reason instanceof host.AbortError);
});

test('shutdown closes every cue channel', async () => {
  const host = freshHost();
  const nudgers = shellBin('nudger', 'exec cat >/dev/null');
  const channels = [host.cues({ binDir: nudgers }), host.cues({ binDir: nudgers })];
  const exits = channels.map((channel) => new Promise((resolve) => channel.onExit(resolve)));
  const pids = channels.map((channel) => channel.pid);
  await host.shutdown();
  assert.ok(pids.every((pid) => !alive(pid)));
  for (const exit of await Promise.all(exits)) assert.equal(exit.expected, true);
  channels[0].selection();
  assert.equal(channels[0].pid, undefined, 'a closed channel starts nothing');
});

test('options are checked', async () => {
  const host = freshHost();
  await assert.rejects(host.shutdown({ timeoutMs: -1 }), RangeError);
  await assert.rejects(host.shutdown({ limit: 1 }), TypeError);
});

test('a limit of 0 kills the running children and cue channels at once', async () => {
  const host = freshHost();
  const pids = tempDir();
  const ended = Promise.allSettled([1, 2].map(() => host.stampLink(request,
    { binDir: program(pids), env: { DELAY: 'never' } })));
  const channel = host.cues({ binDir: shellBin('nudger', 'exec cat >/dev/null') });
  const exit = new Promise((resolve) => channel.onExit(resolve));
  while (pidsIn(pids).length < 2) await new Promise((resolve) => setTimeout(resolve, 5));
  const done = host.shutdown({ timeoutMs: 0 });
  await done;
  assert.ok(pidsIn(pids).every((pid) => !alive(pid)), 'no child left');
  for (const end of await ended) assert.ok(end.reason instanceof host.AbortError);
  const { expected, signal } = await exit;
  assert.deepEqual({ expected, signal }, { expected: true, signal: 'SIGKILL' }, 'the channel was killed, not closed');
  // The same as shutdown() called twice: it resolves again.
  await host.shutdown({ timeoutMs: 0 });
});

test('after shutdown, even an empty batch rejects', async () => {
  const host = freshHost();
  await host.shutdown();
  const error = await host.stampLinks([]).then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof host.AbortError);
  assert.match(error.cause.message, /shut down/);
  assert.deepEqual(error.results, []);
  // Its arguments are still checked first.
  await assert.rejects(host.stampLinks('no array'), TypeError);
});
