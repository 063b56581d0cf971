'use strict';
// accessStatus and requestAccess against the built linkstamp, and against
// stand-ins for the statuses and faults that Linux never gives.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { accessStatus, requestAccess, ACCESS_STATUSES, HelperError, AbortError } = require('..');
const { requiredPath, tempDir, fakeBin, shellBin, until, alive, store } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const CALLS = [['accessStatus', accessStatus, '--access-status'], ['requestAccess', requestAccess, '--request-access']];

for (const [name, call, mode] of CALLS) {
  test(`${name}: fullAccess over a store, denied where a stamp is refused`, async () => {
    const data = store();
    assert.equal(await call({ binDir, env: { XDG_DATA_HOME: data } }), 'fullAccess');
    // A missing root is an empty store, still granted.
    assert.equal(await call({ binDir, env: { XDG_DATA_HOME: tempDir() } }), 'fullAccess');
    const file = tempDir();
    fs.writeFileSync(path.join(file, 'reminders'), '');
    assert.equal(await call({ binDir, env: { XDG_DATA_HOME: file } }), 'denied');
    // Neither XDG_DATA_HOME nor HOME: no store location.
    assert.equal(await call({ binDir, env: {} }), 'denied');
  });

  test(`${name}: runs linkstamp ${mode} with no input, and passes each status on`,
    async () => {
      for (const status of ACCESS_STATUSES) {
        // Answers only for exactly its mode, and only once its input ends at once.
        const bin = fakeBin('linkstamp', `
          const input = require('node:fs').readFileSync(0);
          if (input.length === 0 && process.argv.slice(2).join(' ') === ${JSON.stringify(mode)}) {
            process.stdout.write(JSON.stringify({ status: ${JSON.stringify(status)} }) + '\\n');
          }`);
        assert.equal(await call({ binDir: bin }), status);
      }
    });
}

test('the five statuses, in the order of the documentation', () => {
  assert.deepEqual(ACCESS_STATUSES, ['notDetermined', 'restricted', 'denied', 'fullAccess', 'writeOnly']);
});

test('a request that gets no answer rejects with reminders_timeout', async () => {
  const bin = fakeBin('linkstamp', "process.stderr.write('reminders_timeout'); process.exitCode = 1;");
  await assert.rejects(requestAccess({ binDir: bin }), (error) => {
    assert.ok(error instanceof HelperError);
    assert.equal(error.code, 'reminders_timeout');
    assert.equal(error.detail, undefined);
    return true;
  });
});

// Outside the contract for both calls. A linkstamp without these modes
// runs a stamp on the empty input and refuses it.
const broken = [
  ['a program without the modes', "process.stderr.write('invalid_linkstamp_input'); process.exitCode = 1;"],
  ['a status the contract does not know', `process.stdout.write('{"status":"authorized"}\\n');`],
  ['no status at all', `process.stdout.write('{}\\n');`],
  ['nothing', ''],
  ['garbage', "process.stdout.write('fullAccess\\n');"],
  ['a status and a word on stderr', `process.stdout.write('{"status":"denied"}\\n'); process.stderr.write('x');`],
  ['a status with status 1', `process.stdout.write('{"status":"denied"}\\n'); process.exitCode = 1;`],
  ['a code with a newline', "process.stderr.write('reminders_timeout\\n'); process.exitCode = 1;"],
  ['a code with status 2', "process.stderr.write('reminders_timeout'); process.exitCode = 2;"],
];

for (const [name, call] of CALLS) {
  for (const [what, body] of broken) {
    test(`${name}: ${what} rejects with LINKSTAMP_BAD_OUTPUT`, async () => {
      await assert.rejects(call({ binDir: fakeBin('linkstamp', body) }), { code: 'LINKSTAMP_BAD_OUTPUT' });
    });
  }
}

test('accessStatus never fails with a code: reminders_timeout there is outside the contract', async () => {
  const bin = fakeBin('linkstamp', "process.stderr.write('reminders_timeout'); process.exitCode = 1;");
  await assert.rejects(accessStatus({ binDir: bin }), { code: 'LINKSTAMP_BAD_OUTPUT', exitCode: 1, detail: 'reminders_timeout' });
});

test('a request that hangs is killed after timeoutMs; an abort kills it too', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  const bin = shellBin('linkstamp', `echo $$ >"${pidFile}"\nexec sleep 600`);
  await assert.rejects(requestAccess({ binDir: bin, timeoutMs: 1000 }),
    { code: 'LINKSTAMP_HOST_TIMEOUT', signal: 'SIGKILL' });
  assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
  fs.rmSync(pidFile);
  const controller = new AbortController();
  const call = requestAccess({ binDir: bin, signal: controller.signal, timeoutMs: 60_000 });
  await until(() => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8').endsWith('\n'));
  controller.abort();
  await assert.rejects(call, AbortError);
  assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
});

test('options are checked as for every call', async () => {
  for (const [, call] of CALLS) {
    await assert.rejects(call({ timeout: 5 }), TypeError);
    await assert.rejects(call({ binDir: '' }), RangeError);
    await assert.rejects(call({ timeoutMs: -1 }), RangeError);
    await assert.rejects(call({ binDir: tempDir() }), { code: 'LINKSTAMP_SPAWN_FAILED', systemCode: 'ENOENT' });
  }
});
