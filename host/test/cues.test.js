'use strict';
// The cue channel over the built nudger, and over a fake that counts the
// lines it gets, for what the real one cannot show.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { cues } = require('..');
const { requiredPath, tempDir, fakeBin, until } = require('./helpers');

const binDir = path.dirname(requiredPath('NUDGER'));

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    if (error.code === 'ESRCH') return false;
    throw error;
  }
};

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
