'use strict';
// A helper started from a Worker thread outlives that Worker, as the host
// does: on Linux the kernel's parent-death signal follows the thread that
// started the child, and comes when that thread ends. The helper still ends
// with the host process, and a stamp it was waiting to save is saved.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { requiredPath, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const root = path.join(__dirname, '..');

// The host: a Worker starts the stamp with a far limit; the host ends the
// Worker when told, says so, and lives on.
const WORKER = `
const { parentPort, workerData } = require('node:worker_threads');
const host = require(workerData.root);
host.stampLink({ id: 'R1', marker: 'note-1', url: 'https://e.com/late' },
  { binDir: workerData.binDir, timeoutMs: 60000, env: { XDG_DATA_HOME: workerData.data } }).catch(() => {});
parentPort.postMessage('started');
`;
const HOST = `
const { Worker } = require('node:worker_threads');
const worker = new Worker(${JSON.stringify(WORKER)}, { eval: true,
  workerData: { root: ${JSON.stringify(root)}, binDir: ${JSON.stringify(binDir)}, data: process.argv[1] } });
worker.once('message', () => process.stdout.write('started\\n'));
process.stdin.on('data', () => worker.terminate().then(() => process.stdout.write('ended\\n')));
setInterval(() => {}, 60000);
`;

// A process's parent and state from /proc, or null once it has gone.
function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')), state: fields[0], ppid: Number(fields[1]) };
  } catch {
    return null;
  }
}

function childNamed(parent, name) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const s = stat(entry);
    if (s !== null && s.ppid === parent && s.name === name) return Number(entry);
  }
  return undefined;
}

// Running: there, and no zombie (a helper whose thread has gone is reaped by no one until the host ends).
const running = (pid) => { const s = stat(pid); return s !== null && s.state !== 'Z'; };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with each line the host writes, in order, as asked for.
function linesOf(stream) {
  let text = '';
  let waiting = null;
  stream.setEncoding('utf8').on('data', (chunk) => {
    text += chunk;
    waiting?.();
  });
  return async (wanted) => {
    while (!text.includes(`${wanted}\n`)) {
      await new Promise((resolve) => { waiting = resolve; });
    }
  };
}

for (const then of ['the host is killed', 'the lock is freed']) {
  test(`a helper outlives the Worker that started it, until ${then}`, async (t) => {
    const data = store();
    const before = itemText(data, 'Home', 'R1');
    const dir = path.join(data, 'reminders', 'Home');
    // Only flock holds the lock (-o), so that ending its group frees it.
    const lock = spawn('flock', ['-x', '-o', dir, 'sleep', '600'],
      { stdio: 'ignore', detached: true });
    const freeLock = () => { try { process.kill(-lock.pid, 'SIGKILL'); } catch { /* gone */ } };
    t.after(freeLock);
    while (spawnSync('flock', ['-n', '-x', dir, 'true']).status === 0) await sleep(10);
    const host = spawn(process.execPath, ['-e', HOST, data], { stdio: ['pipe', 'pipe', 'inherit'] });
    t.after(() => host.kill('SIGKILL'));
    const told = linesOf(host.stdout);
    await told('started');
    let helper;
    while ((helper = childNamed(host.pid, 'linkstamp')) === undefined) await sleep(10);
    t.after(() => { try { process.kill(helper, 'SIGKILL'); } catch { /* gone */ } });

    // The package names the host to its helper. The kernel gives an exec'd
    // process its new name before it sets up the environment block, which
    // reads empty until then.
    let environ = [];
    for (const deadline = Date.now() + 5000; environ.length === 0 && Date.now() < deadline;) {
      environ = fs.readFileSync(`/proc/${helper}/environ`, 'utf8').split('\0').filter((entry) => entry !== '');
      if (environ.length === 0) await sleep(5);
    }
    assert.ok(environ.includes(`TIDEWELL_HOST_PID=${host.pid}`), 'the helper was not told its host');

    // Long enough for the stamp to reach the lock.
    await sleep(300);
    host.stdin.write('end\n');
    await told('ended');
    // The signal comes as the Worker's thread goes; a helper that took it
    // for its host's end would be gone within moments.
    await sleep(500);
    assert.ok(running(helper), 'the Worker\'s end ended the helper');
    assert.equal(stat(helper).ppid, host.pid);

    if (then === 'the host is killed') {
      host.kill('SIGKILL');
      const deadline = Date.now() + 2000;
      while (running(helper) && Date.now() < deadline) await sleep(20);
      assert.ok(!running(helper), 'the helper outlived its host');
      assert.equal(itemText(data, 'Home', 'R1'), before);
    } else {
      freeLock();
      const deadline = Date.now() + 10000;
      while (!itemText(data, 'Home', 'R1').includes('URL:https://e.com/late\r\n') && Date.now() < deadline) {
        await sleep(20);
      }
      assert.ok(itemText(data, 'Home', 'R1').includes('URL:https://e.com/late\r\n'), 'the stamp was lost');
    }
  });
}
