'use strict';
// A host that runs out of file descriptors: a spawn that fails must reject
// (or, for the cue channel, be reported) and never crash the host. Each case
// runs in a child Node process under a low descriptor limit, so that the
// test runner's own descriptors are never at stake.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, shellBin } = require('./helpers');

const PACKAGE = path.join(__dirname, '..');

// Runs `body` as a CommonJS script under `ulimit -n limit`; it prints one
// JSON line with its findings. Answers the exit status and the parsed line.
function underLimit(limit, body) {
  const script = path.join(tempDir(), 'host.js');
  fs.writeFileSync(script, `'use strict';\nconst host = require(${JSON.stringify(PACKAGE)});\n${body}\n`);
  const result = spawnSync('/bin/sh', ['-c', `ulimit -n ${limit} && exec "$0" "$1"`, process.execPath, script],
    { encoding: 'utf8', timeout: 240_000 });
  const last = result.stdout.trim().split('\n').pop();
  return { status: result.status, stderr: result.stderr, found: last ? JSON.parse(last) : null };
}

const REPLY = `printf '%s' '{"id":"a","nativeId":"n","applied":true,"url":""}'`;

test('with no descriptor left, every call reports EMFILE and the host lives on', () => {
  const linkstamp = shellBin('linkstamp', REPLY);
  const nudger = shellBin('nudger', 'echo []');
  const { status, stderr, found } = underLimit(64, `
    const fs = require('node:fs');
    // Every descriptor taken, as a host under load might find them.
    const held = [];
    try { for (;;) held.push(fs.openSync('/dev/null', 'r')); } catch {}
    const failure = (error) => ({ name: error.name, code: error.code, systemCode: error.systemCode });
    const found = {};
    const channel = host.cues({ binDir: ${JSON.stringify(nudger)} });
    const startFailed = new Promise((resolve) => channel.onStartFailed(({ error }) => resolve(failure(error))));
    channel.selection();
    found.pidWhileFull = channel.pid ?? null;
    Promise.all([
      host.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: ${JSON.stringify(linkstamp)} })
        .then(() => 'resolved', failure),
      host.listDisplays({ binDir: ${JSON.stringify(nudger)} }).then(() => 'resolved', failure),
      startFailed,
    ]).then(async ([stamp, displays, cue]) => {
      for (const fd of held) fs.closeSync(fd);
      Object.assign(found, { stamp, displays, cue });
      // With descriptors free again, the same calls succeed.
      found.after = (await host.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
        { binDir: ${JSON.stringify(linkstamp)} })).nativeId;
      await channel.close();
      console.log(JSON.stringify(found));
    });`);
  assert.equal(status, 0, stderr);
  assert.deepEqual(found, {
    pidWhileFull: null,
    stamp: { name: 'HelperError', code: 'LINKSTAMP_SPAWN_FAILED', systemCode: 'EMFILE' },
    displays: { name: 'HelperError', code: 'NUDGER_SPAWN_FAILED', systemCode: 'EMFILE' },
    cue: { name: 'HelperError', code: 'NUDGER_SPAWN_FAILED', systemCode: 'EMFILE' },
    after: 'n',
  });
});

test('200 calls at once under a limit of 64 descriptors all succeed, queued', () => {
  // Without a queue all of them are started in one turn of the event loop,
  // each with its three pipes: some 600 descriptors.
  const linkstamp = shellBin('linkstamp', REPLY);
  const { status, stderr, found } = underLimit(64, `
    const calls = [];
    for (let i = 0; i < 200; i++) {
      calls.push(host.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: ${JSON.stringify(linkstamp)} })
        .then(() => 'ok', (error) => error.code + '/' + error.systemCode));
    }
    Promise.all(calls).then((outcomes) => {
      const counts = {};
      for (const outcome of outcomes) counts[outcome] = (counts[outcome] ?? 0) + 1;
      console.log(JSON.stringify(counts));
    });`);
  assert.equal(status, 0, stderr);
  assert.deepEqual(found, { ok: 200 });
});
