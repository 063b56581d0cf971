'use strict';
// A batch that fails keeps what it did (each request's outcome where it is
// known, `notTried` for the rest), and an onReply whose promise rejects
// fails the call as a throw would, with no unhandled rejection and no
// further run.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { AbortError, HelperError } = require('..');
const batch = require('../lib/stamp-links');
const { requiredPath, fakeBin, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));

// A `linkstamp --batch` that replies to each request and counts its runs in
// RUNS_FILE, but exits with status 3 (output outside the contract) at once
// when a request's id is "fail".
const replying = fakeBin('linkstamp', `
const fs = require('node:fs');
fs.appendFileSync(process.env.RUNS_FILE, 'run\\n');
const lines = fs.readFileSync(0, 'utf8').split('\\n').filter(Boolean);
for (const line of lines) {
  const { id } = JSON.parse(line);
  if (id === 'fail') process.exit(3);
  process.stdout.write(JSON.stringify({ id, nativeId: id, applied: true, url: 'https://e.com/' }) + '\\n');
}`);

const requests = (ids) => ids.map((id) => ({ id, marker: 'm', url: 'https://e.com/' }));
const reply = (id) => ({ reply: { id, nativeId: id, applied: true, url: 'https://e.com/' } });
const NOT_TRIED = { notTried: true };

function runsFile(t) {
  const file = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'runs-')), 'runs');
  fs.writeFileSync(file, '');
  t.after(() => fs.rmSync(path.dirname(file), { recursive: true, force: true }));
  return { env: { RUNS_FILE: file }, runs: () => fs.readFileSync(file, 'utf8').split('\n').length - 1 };
}

const shape = (result) => (result.error ? { error: result.error.code } : result);

test('a run that fails: the rejection carries the results before it, and notTried for the rest', async (t) => {
  const { env, runs } = runsFile(t);
  // Runs of two: a, b | c, fail | e.
  const error = await batch.stampLinks(requests(['a', 'b', 'c', 'fail', 'e']), { binDir: replying, env },
    { batchSize: 2 }).then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof HelperError);
  assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
  assert.deepEqual(error.results.map(shape), [reply('a'), reply('b'), reply('c'), NOT_TRIED, NOT_TRIED]);
  assert.equal(runs(), 2, 'no run after the failed one');
});

test('an abort between runs: the AbortError carries the results so far', async (t) => {
  const { env } = runsFile(t);
  const controller = new AbortController();
  const error = await batch.stampLinks(requests(['a', 'b', 'c', 'd']), {
    binDir: replying, env, signal: controller.signal, onReply: (index) => index === 1 && controller.abort('quit'),
  }, { batchSize: 2 }).then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof AbortError);
  assert.equal(error.cause, 'quit');
  assert.deepEqual(error.results.map(shape), [reply('a'), reply('b'), NOT_TRIED, NOT_TRIED]);
});

test('a signal aborted before the call: every request is notTried', async () => {
  const error = await batch.stampLinks(requests(['a', 'b']), { binDir: replying, signal: AbortSignal.abort() })
    .then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof AbortError);
  assert.deepEqual(error.results, [NOT_TRIED, NOT_TRIED]);
});

test("an async onReply that rejects: the call rejects with its error, nothing unhandled, no further run", async (t) => {
  const { env, runs } = runsFile(t);
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  t.after(() => process.off('unhandledRejection', onUnhandled));
  for (const [late, name] of [[false, 'at once'], [true, 'after the run ended']]) {
    const before = runs();
    const mine = new Error(`the host's own, ${name}`);
    const error = await batch.stampLinks(requests(['a', 'b', 'c', 'd']), {
      binDir: replying,
      env,
      onReply: async (index) => {
        if (late) await new Promise((resolve) => setTimeout(resolve, 200));
        if (index === 0) throw mine;
      },
    }, { batchSize: 2 }).then(() => assert.fail('resolved'), (e) => e);
    assert.equal(error, mine, name);
    assert.equal(runs() - before, 1, `${name}: no run after the rejection`);
  }
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(unhandled, []);
});

test('an async onReply that resolves: the call waits for it, and resolves with every result', async () => {
  const data = store();
  const seen = [];
  const results = await batch.stampLinks([
    { id: 'R1', marker: 'note-1', url: 'https://e.com/n/1' },
    { id: 'W1', marker: 'note-3', url: 'https://e.com/n/3', previousUrl: 'https://e.com/old' },
  ], {
    binDir,
    env: { XDG_DATA_HOME: data },
    onReply: async (index) => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      seen.push(index);
    },
  }, { batchSize: 1 });
  assert.deepEqual(seen, [0, 1]);
  assert.deepEqual(results.map((result) => result.reply.applied), [true, true]);
  assert.match(itemText(data, 'Work', 'W1'), /URL:https:\/\/e\.com\/n\/3/);
});
