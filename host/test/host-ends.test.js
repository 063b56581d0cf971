'use strict';
// No helper outlives its host. A real host process starts a stamp that waits
// on a held list lock and a display report that waits on a stopped X
// server, and then ends in each of the four ways a host ends. Every helper
// must be gone within 2 s, and once the lock is freed nothing is saved.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { requiredPath, startXvfb, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const root = path.join(__dirname, '..');

// The host: starts both calls with far limits, tells the test it has, and
// ends as told on its input.
const HOST = `
const host = require(${JSON.stringify(root)});
const options = { binDir: ${JSON.stringify(binDir)}, timeoutMs: 60000 };
host.stampLink({ id: 'R1', marker: 'note-1', url: 'https://e.com/late' },
  { ...options, env: { XDG_DATA_HOME: process.argv[1] } }).catch(() => {});
host.listDisplays({ ...options, env: { DISPLAY: process.argv[2] } }).catch(() => {});
process.stdin.on('data', (text) => {
  if (String(text).startsWith('exit')) process.exit(0);
  setImmediate(() => { throw new Error('uncaught'); });
});
process.stdout.write('started\\n');
`;

// The processes whose parent is `pid`, by name, from /proc.
function childrenOf(pid) {
  const children = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) children[stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))] = Number(entry);
    } catch {
      // Gone meanwhile.
    }
  }
  return children;
}

// Whether `pid` still runs: a zombie that its new parent has yet to reap has ended.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

for (const way of ['process.exit', 'an uncaught exception', 'SIGTERM', 'SIGKILL']) {
  test(`a host that ends by ${way} leaves no helper, and no save once the lock is freed`, async (t) => {
    const data = store();
    const before = itemText(data, 'Home', 'R1');
    const dir = path.join(data, 'reminders', 'Home');
    // Only flock holds the lock (-o): its sleep would keep it past flock's
    // end, and the check after the host's end must really free it.
    const lock = spawn('flock', ['-x', '-o', dir, 'sleep', '600'], { stdio: 'ignore', detached: true });
    const freeLock = () => { try { process.kill(-lock.pid, 'SIGKILL'); } catch { /* gone */ } };
    t.after(freeLock);
    while (spawnSync('flock', ['-n', '-x', dir, 'true']).status === 0) await sleep(10);
    const { display, server } = await startXvfb(t);
    process.kill(server.pid, 'SIGSTOP');

    const host = spawn(process.execPath, ['-e', HOST, data, display], { stdio: ['pipe', 'pipe', 'ignore'] });
    await new Promise((resolve) => host.stdout.once('data', resolve));
    let helpers = {};
    while (helpers.linkstamp === undefined || helpers.nudger === undefined) {
      await sleep(10);
      helpers = childrenOf(host.pid);
    }
    // Long enough for the stamp to reach the lock and the report the server.
    await sleep(300);
    const ended = new Promise((resolve) => host.once('exit', resolve));
    if (way === 'process.exit') host.stdin.write('exit\n');
    else if (way === 'an uncaught exception') host.stdin.write('throw\n');
    else host.kill(way);
    await ended;

    const deadline = Date.now() + 2000;
    while (Object.values(helpers).some(running) && Date.now() < deadline) await sleep(20);
    assert.deepEqual(Object.entries(helpers).filter(([, pid]) => running(pid)), [], 'helpers left after 2 s');

    freeLock();
    while (spawnSync('flock', ['-n', '-x', dir, 'true']).status !== 0) await sleep(10);
    await sleep(300);
    assert.equal(itemText(data, 'Home', 'R1'), before, 'nothing saved once the lock was freed');
  });
}
