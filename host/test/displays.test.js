'use strict';
// listDisplays against the built nudger, with and without an X server, and
// against fakes for the outputs the real one gives only on a failure.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { listDisplays } = require('..');
const { requiredPath, tempDir, fakeBin, shellBin, startXvfb, until, alive } = require('./helpers');

const binDir = path.dirname(requiredPath('NUDGER'));

test('without an X display the report fails: null', async () => {
  assert.equal(await listDisplays({ binDir, env: {} }), null);
});

test('under Xvfb the report has one record for its monitor', async (t) => {
  const { display } = await startXvfb(t);
  const records = await listDisplays({ binDir, env: { DISPLAY: display } });
  assert.equal(records.length, 1);
  const [record] = records;
  assert.deepEqual(Object.keys(record).sort(), ['id', 'notchHeight', 'notchWidth']);
  assert.ok(Number.isInteger(record.id) && record.id > 0, String(record.id));
  assert.equal(record.notchWidth, 200);
  assert.equal(record.notchHeight, 0);
});

test('empty output, the failed report, resolves with null', async () => {
  assert.equal(await listDisplays({ binDir: fakeBin('nudger', '') }), null);
});

test('the program gets --displays and nothing else', async () => {
  const bin = fakeBin('nudger', `
    const ok = JSON.stringify(process.argv.slice(2)) === '["--displays"]';
    process.stdout.write(ok ? '[{"id":7,"notchWidth":190.5,"notchHeight":32.0}]\\n' : 'wrong\\n');`);
  assert.deepEqual(await listDisplays({ binDir: bin }), [{ id: 7, notchWidth: 190.5, notchHeight: 32 }]);
});

const broken = [
  ['garbage', "process.stdout.write('garbage\\n');", 'NUDGER_BAD_OUTPUT'],
  ['an object instead of a list', "process.stdout.write('{}\\n');", 'NUDGER_BAD_OUTPUT'],
  ['a record without a height', `process.stdout.write('[{"id":1,"notchWidth":200}]\\n');`, 'NUDGER_BAD_OUTPUT'],
  ['a fractional id', `process.stdout.write('[{"id":1.5,"notchWidth":200,"notchHeight":0}]\\n');`,
    'NUDGER_BAD_OUTPUT'],
  ['a valid report and status 3', "process.stdout.write('[]\\n'); process.exitCode = 3;", 'NUDGER_BAD_OUTPUT'],
  ['death by SIGTERM', "process.kill(process.pid, 'SIGTERM'); setInterval(() => {}, 1000);", 'NUDGER_SIGNAL'],
];

for (const [name, body, code] of broken) {
  test(`${name} rejects with ${code}`, async () => {
    await assert.rejects(listDisplays({ binDir: fakeBin('nudger', body) }), { code });
  });
}

// An X server sent SIGSTOP accepts the connection and never answers.
test('a window server that stops answering: the report is null after timeoutMs', { timeout: 60_000 }, async (t) => {
  const { display, server } = await startXvfb(t);
  process.kill(server.pid, 'SIGSTOP');
  try {
    assert.equal(await listDisplays({ binDir, env: { DISPLAY: display }, timeoutMs: 500 }), null);
  } finally {
    process.kill(server.pid, 'SIGCONT');
  }
});

// The processes whose environment holds `entry`, found in /proc.
function processesWith(entry) {
  return fs.readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(entry);
    } catch {
      return false; // gone meanwhile, or not ours to read
    }
  });
}

test('past timeoutMs the child is killed and the report is null', { timeout: 60_000 }, async () => {
  // Marked by its environment, so that it is found wherever it got to; a
  // shell that becomes sleep keeps one process.
  const entry = `HOST_TEST_HANG=${process.pid}-${Date.now()}`;
  const bin = tempDir();
  fs.writeFileSync(path.join(bin, 'nudger'), '#!/bin/sh\nexec sleep 600\n', { mode: 0o755 });
  const env = { PATH: process.env.PATH, HOST_TEST_HANG: entry.split('=')[1] };
  assert.equal(await listDisplays({ binDir: bin, env, timeoutMs: 1000 }), null);
  assert.deepEqual(processesWith(entry), []);
});

test('a limit out of range is refused with a RangeError', async () => {
  for (const timeoutMs of [0, -5, NaN, Infinity, '100', 2 ** 31]) {
    await assert.rejects(listDisplays({ binDir: tempDir(), timeoutMs }), RangeError, String(timeoutMs));
  }
});

test('a relative binDir is the directory under the working directory, never a PATH lookup', async (t) => {
  const impostor = fakeBin('nudger', `process.stdout.write('[{"id":666,"notchWidth":1,"notchHeight":1}]\\n');`);
  const work = fakeBin('nudger', `process.stdout.write('[{"id":1,"notchWidth":200,"notchHeight":0}]\\n');`);
  const cwd = process.cwd();
  process.chdir(work);
  t.after(() => process.chdir(cwd));
  const env = { PATH: `${impostor}${path.delimiter}${process.env.PATH}` };
  for (const binDir of ['.', './']) {
    assert.deepEqual(await listDisplays({ binDir, env }), [{ id: 1, notchWidth: 200, notchHeight: 0 }], binDir);
  }
  await assert.rejects(listDisplays({ binDir: '', env }), RangeError);
});

test('a missing program rejects with NUDGER_SPAWN_FAILED', async () => {
  await assert.rejects(listDisplays({ binDir: tempDir() }), { code: 'NUDGER_SPAWN_FAILED' });
});

test('a missing program says which system error stopped it', async () => {
  await assert.rejects(listDisplays({ binDir: tempDir() }), { code: 'NUDGER_SPAWN_FAILED', systemCode: 'ENOENT' });
});

test('a report without end is cut off at the cap: the child is killed, NUDGER_BAD_OUTPUT', async () => {
  const bin = fakeBin('nudger', `
    const record = Buffer.from('{"id":1,"notchWidth":200,"notchHeight":0},'.repeat(1000));
    process.stdout.write('[');
    const write = () => { while (process.stdout.write(record)); process.stdout.once('drain', write); };
    process.stdout.on('error', () => {});
    write();`);
  await assert.rejects(listDisplays({ binDir: bin, timeoutMs: 60_000 }), (error) => {
    assert.equal(error.code, 'NUDGER_BAD_OUTPUT');
    assert.equal(error.signal, 'SIGKILL');
    return true;
  });
});

test('a report of a thousand displays is within the cap', async () => {
  const records = Array.from({ length: 1000 }, (_, i) => ({ id: i + 1, notchWidth: 200, notchHeight: 0 }));
  const report = path.join(tempDir(), 'report');
  fs.writeFileSync(report, `${JSON.stringify(records)}\n`);
  const bin = shellBin('nudger', `cat "${report}"`);
  assert.deepEqual(await listDisplays({ binDir: bin }), records);
});

test("a program that cannot load its libraries: NUDGER_BAD_OUTPUT with the loader's message", async () => {
  const loader = 'nudger: error while loading shared libraries: libxcb-randr.so.0: cannot open shared object file';
  const bin = shellBin('nudger', `echo '${loader}' >&2\nexit 127`);
  await assert.rejects(listDisplays({ binDir: bin }), (error) => {
    assert.equal(error.code, 'NUDGER_BAD_OUTPUT');
    assert.equal(error.exitCode, 127);
    assert.equal(error.detail, loader);
    assert.ok(error.message.includes(loader));
    return true;
  });
});

test('an abort kills the child and rejects with an AbortError', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  const bin = shellBin('nudger', `echo $$ >"${pidFile}"\nexec sleep 600`);
  const controller = new AbortController();
  const call = listDisplays({ binDir: bin, signal: controller.signal, timeoutMs: 60_000 });
  await until(() => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8').endsWith('\n'));
  controller.abort();
  await assert.rejects(call, { name: 'AbortError', code: 'ABORT_ERR' });
  assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
});

test('bad options are refused before anything starts', async () => {
  const marker = path.join(tempDir(), 'started');
  const bin = shellBin('nudger', `touch "${marker}"`);
  for (const options of [{ binDir: bin, env: 'DISPLAY=:0' }, { binDir: bin, env: { DISPLAY: ':0\0' } },
    { binDir: bin, displays: true }, { binDir: bin, signal: 5 }]) {
    await assert.rejects(listDisplays(options), TypeError, JSON.stringify(options));
  }
  await assert.rejects(listDisplays({ binDir: bin, signal: AbortSignal.abort() }), { name: 'AbortError' });
  assert.equal(fs.existsSync(marker), false);
});
