'use strict';
// check(): each helper started once, harmlessly, and reported with where it
// was found, whether it started and why not; and the prebuilds compared
// with the manifest that scripts/pack writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const host = require('..');
const { check: checkIn } = require('../lib/check');
const { requiredPath, tempDir, shellBin } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const byName = (entries) => Object.fromEntries(entries.map((entry) => [entry.name, entry]));

test('the built helpers all start; perch is the one the source tree built', async () => {
  // No X server: nudger --displays still starts and reports that it failed.
  const entries = await host.check({ binDir, env: {} });
  assert.deepEqual(entries.map((entry) => entry.name), ['linkstamp', 'nudger', 'perch']);
  const { linkstamp, nudger, perch } = byName(entries);
  assert.deepEqual(linkstamp, {
    name: 'linkstamp', file: path.join(binDir, 'linkstamp'), found: true, started: true, manifest: 'none', ok: true,
  });
  assert.deepEqual(nudger, {
    name: 'nudger', file: path.join(binDir, 'nudger'), found: true, started: true, manifest: 'none', ok: true,
  });
  // A source checkout finds the perch that its build made, as setBounds does.
  assert.equal(perch.started, true, perch.detail);
  assert.equal(perch.file, path.join(__dirname, '..', '..', 'build', 'bin', 'perch.node'));
});

test('linkstamp is started with a request that fails its first check, so it never prompts', async () => {
  const seen = tempDir();
  const bin = shellBin('linkstamp', `cat >"${seen}/input"\necho "$#" >"${seen}/args"\n`
    + "printf '%s' invalid_linkstamp_input >&2\nexit 1");
  const { linkstamp } = byName(await host.check({ binDir: bin }));
  assert.equal(linkstamp.started, true);
  assert.equal(fs.readFileSync(path.join(seen, 'input'), 'utf8'), '');
  assert.equal(fs.readFileSync(path.join(seen, 'args'), 'utf8'), '0\n');
});

test('a helper that is missing, cannot be started or cannot run: found, started and why not', async () => {
  const loader = 'error while loading shared libraries: libicuuc.so.72: cannot open shared object file';
  const broken = shellBin('linkstamp', `echo '${loader}' >&2\nexit 127`);
  fs.writeFileSync(path.join(broken, 'nudger'), '#!/bin/sh\n', { mode: 0o644 });
  const { linkstamp, nudger } = byName(await host.check({ binDir: broken }));
  assert.equal(linkstamp.found, true);
  assert.equal(linkstamp.started, false);
  assert.equal(linkstamp.ok, false);
  assert.equal(linkstamp.code, 'LINKSTAMP_BAD_OUTPUT');
  assert.ok(linkstamp.detail.includes(loader), linkstamp.detail);
  assert.equal(nudger.found, true);
  assert.equal(nudger.started, false);
  assert.equal(nudger.systemCode, 'EACCES');

  const empty = tempDir();
  const missing = byName(await host.check({ binDir: empty }));
  for (const name of ['linkstamp', 'nudger']) {
    assert.equal(missing[name].found, false);
    assert.equal(missing[name].started, false);
    assert.equal(missing[name].detail, `there is no ${path.join(empty, name)}`);
  }
});

test('a window server that does not answer: nudger is reported as not started, after timeoutMs', async () => {
  const { nudger } = byName(await host.check({ binDir: shellBin('nudger', 'exec sleep 600'), timeoutMs: 300 }));
  assert.equal(nudger.started, false);
  assert.match(nudger.detail, /still running after 300 ms/);
});

test('bad options are refused', async () => {
  for (const options of [{ binDir, signal: 'abort' }, { binDir, onReply: () => {} }, { env: 'DISPLAY=:0' }, 'x']) {
    await assert.rejects(host.check(options), TypeError, JSON.stringify(options));
  }
  await assert.rejects(host.check({ timeoutMs: -1 }), RangeError);
});

// A package root whose prebuilds/linux-x64/ holds two fake programs that
// start as the real ones do, and optionally a manifest of them.
function packageRoot(manifest) {
  const root = tempDir();
  const dir = path.join(root, 'prebuilds', 'linux-x64');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'linkstamp'), "#!/bin/sh\nprintf '%s' invalid_linkstamp_input >&2\nexit 1\n",
    { mode: 0o755 });
  fs.writeFileSync(path.join(dir, 'nudger'), '#!/bin/sh\n', { mode: 0o755 });
  const sha = (name) => crypto.createHash('sha256').update(fs.readFileSync(path.join(dir, name))).digest('hex');
  if (manifest !== undefined) {
    const files = { 'linux-x64/linkstamp': { sha256: sha('linkstamp') }, 'linux-x64/nudger': { sha256: sha('nudger') } };
    fs.writeFileSync(path.join(root, 'prebuilds', 'manifest.json'),
      typeof manifest === 'string' ? manifest : JSON.stringify(manifest(files)));
  }
  return { root, dir };
}

const where = (root) => ({ root, platform: 'linux', arch: 'x64' });

test('prebuilds that match the manifest of this version', async () => {
  const { root } = packageRoot((files) => ({ version: host.version, files }));
  const { linkstamp, nudger, perch } = byName(await checkIn({}, where(root)));
  assert.equal(linkstamp.manifest, 'match');
  assert.equal(nudger.manifest, 'match');
  assert.ok(linkstamp.ok && nudger.ok);
  // A part this platform has none of is no fault: `ok` stays for faults.
  assert.deepEqual(perch, {
    name: 'perch', file: null, found: false, started: false, manifest: 'none', ok: true, unsupported: true,
    detail: 'setBounds is not available on this platform',
  });
});

test('on macOS a perch missing from the prebuilds is a fault', async () => {
  const { root } = packageRoot((files) => ({ version: host.version, files }));
  const { perch } = byName(await checkIn({}, { root, platform: 'darwin', arch: 'x64' }));
  assert.equal(perch.ok, false);
  assert.equal(perch.unsupported, undefined);
  assert.equal(perch.detail, 'perch.node is missing from the prebuilds');
});

test('a prebuild changed since it was packed, or not in the manifest, is reported', async () => {
  const { root, dir } = packageRoot((files) => ({
    version: host.version, files: { 'linux-x64/linkstamp': files['linux-x64/linkstamp'] },
  }));
  fs.appendFileSync(path.join(dir, 'linkstamp'), '# changed\n');
  const { linkstamp, nudger } = byName(await checkIn({}, where(root)));
  assert.equal(linkstamp.started, true);
  assert.equal(linkstamp.manifest, 'mismatch');
  assert.equal(linkstamp.ok, false);
  assert.match(linkstamp.detail, /linux-x64\/linkstamp is not the file packed with version/);
  assert.equal(nudger.manifest, 'unlisted');
  assert.equal(nudger.ok, false);
});

test('prebuilds of another version, or a manifest that cannot be read, are reported', async () => {
  const other = packageRoot((files) => ({ version: '0.9.0', files })).root;
  const { linkstamp } = byName(await checkIn({}, where(other)));
  assert.equal(linkstamp.manifest, 'mismatch');
  assert.match(linkstamp.detail, new RegExp(`the prebuilds are of version 0\\.9\\.0, the package of ${host.version}`));
  const garbled = packageRoot('{ not json').root;
  assert.equal(byName(await checkIn({}, where(garbled))).nudger.manifest, 'mismatch');
});

test('prebuilds without their manifest are a fault; programs from a binDir have nothing to compare', async () => {
  const { root } = packageRoot(undefined);
  const { linkstamp, nudger } = byName(await checkIn({}, where(root)));
  for (const entry of [linkstamp, nudger]) {
    assert.equal(entry.manifest, 'missing');
    assert.equal(entry.ok, false);
    assert.equal(entry.detail, 'there is no prebuilds/manifest.json');
  }
  const packed = packageRoot((files) => ({ version: host.version, files })).root;
  assert.equal(byName(await checkIn({ binDir }, where(packed))).linkstamp.manifest, 'none');
});

test("a binDir that names the package's own prebuilds is compared with the manifest", async () => {
  const { root, dir } = packageRoot((files) => ({ version: host.version, files }));
  const entries = byName(await checkIn({ binDir: dir }, where(root)));
  assert.equal(entries.linkstamp.manifest, 'match');
  assert.equal(entries.nudger.manifest, 'match');
  fs.appendFileSync(path.join(dir, 'nudger'), '# changed\n');
  const changed = byName(await checkIn({ binDir: dir }, where(root)));
  assert.equal(changed.nudger.manifest, 'mismatch');
  assert.equal(changed.nudger.ok, false);
  // The same files copied out of the package have nothing to compare with.
  const copy = tempDir();
  for (const name of ['linkstamp', 'nudger']) fs.copyFileSync(path.join(dir, name), path.join(copy, name));
  assert.equal(byName(await checkIn({ binDir: copy }, where(root))).linkstamp.manifest, 'none');
});

test('the package tells its version, that of its package.json', () => {
  const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  assert.equal(host.version, version);
});
