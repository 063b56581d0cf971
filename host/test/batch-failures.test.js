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

// Lines written before a kill. A killed run is read to the end of its
// output, so a failed batch's results say what the store holds: each
// request reported saved has its link on disk, each notTried has not.

const { spawn } = require('node:child_process');
const { shellBin, tempDir, alive } = require('./helpers');

// Waits without giving the event loop a turn: the host is busy meanwhile,
// and what the child writes stays in the pipe.
function busyUntil(done, what) {
  const deadline = Date.now() + 20_000;
  const pause = new Int32Array(new SharedArrayBuffer(4));
  while (!done()) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    Atomics.wait(pause, 0, 0, 1);
  }
}

// The linkstamp children of this process, from /proc.
function linkstampChildren() {
  return fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      return Number(fields[1]) === process.pid && name === 'linkstamp';
    } catch {
      return false;
    }
  });
}

// Whether a linkstamp child holds `dir` open: a save opens its list's
// directory to take the list's lock, and only then.
function holdsOpen(dir) {
  return linkstampChildren().some((pid) => {
    try {
      return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
        try {
          return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === dir;
        } catch {
          return false;
        }
      });
    } catch {
      return false;
    }
  });
}

// Holds the save lock of the list directory `dir` (an exclusive flock, as
// linkstamp takes it) until the test ends.
async function holdLock(t, dir) {
  const holder = spawn('flock', ['-x', dir, '-c', 'echo held; exec sleep 600'],
    { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  t.after(() => process.kill(-holder.pid, 'SIGKILL'));
  await new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.stdout.once('data', resolve);
  });
}

// A store of list A with `a` reminders and list B with `b`, a request with a
// link of its own for each, A's first; B's lock held, so that the run stops
// before B's first save, with every line of A's written.
async function lockedBatch(t, a, b) {
  const items = [
    ...Array.from({ length: a }, (_, i) => ['A', `A${i}`, `uid-a${i}`, `note-a${i}`]),
    ...Array.from({ length: b }, (_, i) => ['B', `B${i}`, `uid-b${i}`, `note-b${i}`]),
  ];
  const data = store(items);
  const listB = fs.realpathSync(path.join(data, 'reminders', 'B'));
  await holdLock(t, listB);
  const requests = items.map(([list, name, , marker]) => ({
    list, name, id: name, marker, url: `https://e.com/${name}`,
  }));
  return {
    env: { XDG_DATA_HOME: data },
    requests: requests.map(({ id, marker, url }) => ({ id, marker, url })),
    waitForB: () => busyUntil(() => holdsOpen(listB), "the run's wait for B's lock"),
    // Whether each request's link is on disk.
    onDisk: () => requests.map(({ list, name, url }) => itemText(data, list, name).includes(`\r\nURL:${url}\r\n`)),
  };
}

function freshHost() {
  const root = path.join(__dirname, '..');
  for (const key of Object.keys(require.cache)) {
    if (key.startsWith(path.join(root, 'lib')) || key === path.join(root, 'index.js')) delete require.cache[key];
  }
  return require('..');
}

for (const [name, stopAt] of [
  ['an abort from onReply', (controller) => controller.abort('quit')],
  ['shutdown({ timeoutMs: 0 })', (controller, host) => void host.shutdown({ timeoutMs: 0 })],
]) {
  test(`a batch killed by ${name} with lines in the pipe: its results match the store`, async (t) => {
    const A = 60;
    const { env, requests, waitForB, onDisk } = await lockedBatch(t, A, 5);
    const host = name.startsWith('shutdown') ? freshHost() : { stampLinks: batch.stampLinks };
    const controller = new AbortController();
    const told = [];
    const error = await host.stampLinks(requests, {
      binDir,
      env,
      signal: controller.signal,
      onReply: (index) => {
        told.push(index);
        // Busy while the run writes A's lines, then stopped at B.
        if (index !== 0) return;
        waitForB();
        stopAt(controller, host);
      },
    }).then(() => assert.fail('resolved'), (e) => e);
    assert.ok(error instanceof AbortError, String(error));
    const disk = onDisk();
    assert.deepEqual(error.results.map((result) => (result.reply ? 'saved' : Object.keys(result)[0])),
      disk.map((saved) => (saved ? 'saved' : 'notTried')));
    assert.deepEqual(disk, requests.map((_, index) => index < A), "every save of A's was made, none of B's");
    assert.deepEqual(told, disk.flatMap((saved, index) => (saved ? [index] : [])), 'onReply told of each');
  });
}

// A linkstamp --batch that replies to `count` requests r0, r1, …, creates
// `written` in `dir` and waits; with `grandchild`, a child of its own
// holds its output open meanwhile.
function writesThenWaits(dir, count, grandchild) {
  return shellBin('linkstamp', `
cat >/dev/null
${grandchild ? `sleep 600 &\necho $! >"${dir}/grandchild"` : ''}
i=0
while [ $i -lt ${count} ]; do
  printf '{"id":"r%d","nativeId":"r%d","applied":true,"url":"https://e.com/"}\\n' $i $i
  i=$((i + 1))
done
touch "${dir}/written"
exec sleep 600`);
}

test('a killed run whose pipe a grandchild holds open: its lines are kept, and the call ends', async (t) => {
  // Registered before the temporary dir, so that it runs before the dir's
  // removal and can still read the grandchild's pid there.
  let pids;
  t.after(() => {
    let grandchild;
    try {
      grandchild = Number(fs.readFileSync(path.join(pids, 'grandchild'), 'utf8'));
    } catch {
      return; // Never started.
    }
    if (alive(grandchild)) process.kill(grandchild, 'SIGKILL');
  });
  pids = tempDir();
  const count = 5;
  const program = writesThenWaits(pids, count, true);
  const ids = Array.from({ length: count }, (_, i) => `r${i}`);
  const controller = new AbortController();
  const error = await batch.stampLinks(requests(ids), {
    binDir: program,
    signal: controller.signal,
    onReply: (index) => {
      if (index !== 0) return;
      busyUntil(() => fs.existsSync(path.join(pids, 'written')), 'every line written');
      controller.abort();
    },
  }).then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof AbortError);
  assert.deepEqual(error.results.map(shape), ids.map(reply));
});

test('onReply throws for a line read after the kill: the call rejects with that, and tells nothing more', async () => {
  const dir = tempDir();
  const controller = new AbortController();
  const mine = new Error("the host's own");
  const told = [];
  const error = await batch.stampLinks(requests(['r0', 'r1', 'r2', 'r3', 'r4']), {
    binDir: writesThenWaits(dir, 5, false),
    signal: controller.signal,
    onReply: (index) => {
      told.push(index);
      if (index === 0) {
        busyUntil(() => fs.existsSync(path.join(dir, 'written')), 'every line written');
        controller.abort();
      }
      if (index === 2) throw mine;
    },
  }).then(() => assert.fail('resolved'), (e) => e);
  assert.equal(error, mine);
  assert.deepEqual(told, [0, 1, 2]);
});
