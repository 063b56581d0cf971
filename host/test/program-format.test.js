'use strict';
// A file that is no program is never started: execvp would hand a file the
// kernel cannot run (ENOEXEC) to /bin/sh. It is refused with *_SPAWN_FAILED
// and a detail that says why, and each file is looked at once per process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const host = require('..');
const { refusalOf } = require('../lib/program-format');
const { requiredPath, tempDir } = require('./helpers');

const REPLY = '{"id":"R1","nativeId":"R1","applied":true,"url":"https://e.com/"}';
const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };

// A bin directory whose linkstamp holds `bytes`, executable.
function binWith(bytes) {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'linkstamp'), bytes, { mode: 0o755 });
  return dir;
}

test('a spoiled program and a text file that prints a reply are refused, never run by a shell', async () => {
  const spoiled = fs.readFileSync(requiredPath('LINKSTAMP'));
  spoiled.write('MZ\0\0', 0, 'latin1');
  const marker = path.join(tempDir(), 'ran');
  for (const [name, bytes, begins] of [
    ['spoiled', spoiled, '4d 5a 00 00'],
    ['text', `touch '${marker}'\nprintf '%s' '${REPLY}'\n`, '74 6f 75 63'],
  ]) {
    const binDir = binWith(bytes);
    await assert.rejects(host.stampLink(request, { binDir }), (error) => {
      assert.equal(error.code, 'LINKSTAMP_SPAWN_FAILED', name);
      assert.equal(error.systemCode, 'ENOEXEC');
      assert.equal(error.detail, `linkstamp is not an ELF program or a script naming its interpreter: it begins with the bytes ${begins}`);
      return true;
    });
    const [linkstamp] = await host.check({ binDir });
    assert.equal(linkstamp.started, false);
    assert.equal(linkstamp.code, 'LINKSTAMP_SPAWN_FAILED');
  }
  assert.equal(fs.existsSync(marker), false, 'the text was never run');
});

test('programs of each platform, and scripts that name their interpreter, pass', () => {
  const dir = tempDir();
  const cases = [
    ['linux', [0x7f, 0x45, 0x4c, 0x46], true],
    ['linux', [0xcf, 0xfa, 0xed, 0xfe], false],
    ['darwin', [0xcf, 0xfa, 0xed, 0xfe], true],
    ['darwin', [0xce, 0xfa, 0xed, 0xfe], true],
    ['darwin', [0xca, 0xfe, 0xba, 0xbe], true],
    ['darwin', [0x7f, 0x45, 0x4c, 0x46], false],
    ['linux', [0x23, 0x21, 0x2f, 0x62], true],
    ['darwin', [0x23, 0x21, 0x2f, 0x62], true],
    ['linux', [], false],
    ['linux', [0x7f, 0x45], false],
  ];
  cases.forEach(([platform, bytes, passes], index) => {
    const file = path.join(dir, `f${index}`);
    fs.writeFileSync(file, Buffer.from(bytes));
    assert.equal(refusalOf(file, platform) === null, passes, `${platform} ${bytes}`);
  });
  assert.match(refusalOf(path.join(dir, 'f8'), 'linux'), /it is empty$/);
  assert.equal(refusalOf(path.join(dir, 'missing'), 'linux'), null, 'the spawn says why a missing file fails');
});

test('each file is read once per process', async (t) => {
  const binDir = binWith(`#!/bin/sh\nprintf '%s' '${REPLY}'\n`);
  const file = path.join(binDir, 'linkstamp');
  const opened = t.mock.method(fs, 'openSync');
  for (let i = 0; i < 3; i++) await host.stampLink(request, { binDir });
  assert.equal(opened.mock.calls.filter((call) => call.arguments[0] === file).length, 1);
});
