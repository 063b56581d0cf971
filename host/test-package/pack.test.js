'use strict';
// scripts/pack with and without Mac files. With no Mac files built (no
// build-macos/bin: no macOS SDK here) its defaults pack the Linux programs
// alone and say so on standard error; Mac files asked for and missing are
// an error, as are missing Linux programs, and neither hint names a script
// that would only skip. The packing with Mac files is the tarball the
// other tests take. A run without some build directory happens in a copy
// of the tree made of links to everything else.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { readTarball } = require('./binaries');

const repo = path.join(__dirname, '..', '..');

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'host-pack-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A tree that links to every top-level entry of this one but those named.
function treeWithout(t, ...left) {
  const tree = path.join(tempDir(t), 'tree');
  fs.mkdirSync(tree);
  for (const name of fs.readdirSync(repo)) {
    if (!left.includes(name)) fs.symlinkSync(path.join(repo, name), path.join(tree, name));
  }
  return tree;
}

// Runs TREE's scripts/pack with ARGS, packing into a fresh directory.
function pack(t, tree, ...args) {
  const out = path.join(tempDir(t), 'out');
  const run = spawnSync(path.join(tree, 'scripts', 'pack'), [...args, '--out', out], { encoding: 'utf8' });
  const written = fs.existsSync(out) ? fs.readdirSync(out) : [];
  return { ...run, out, written, last: run.stdout.trimEnd().split('\n').pop() };
}

const prebuilds = (tarball) =>
  Object.keys(readTarball(tarball)).filter((name) => name.startsWith('package/prebuilds/') && !name.endsWith('/')).sort();
const LINUX_ONLY = [
  'package/prebuilds/linux-x64/linkstamp',
  'package/prebuilds/linux-x64/nudger',
  'package/prebuilds/manifest.json',
];

test('with no Mac files built, the defaults pack the Linux programs alone and say so', (t) => {
  const run = pack(t, treeWithout(t, 'build-macos'));
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stderr, /no build-macos\/bin .*packing the Linux programs alone/);
  assert.deepEqual(run.written, [path.basename(run.last)]);
  assert.deepEqual(prebuilds(run.last), LINUX_ONLY);
});

test('an empty --mac-bin leaves the Mac files out', (t) => {
  const run = pack(t, repo, '--mac-bin', '');
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(prebuilds(run.last), LINUX_ONLY);
});

for (const [what, args, tree, missing] of [
  ['Mac files asked for from a directory that does not exist', ['--mac-bin', 'no-such-dir'], [], 'no-such-dir/linkstamp'],
  ['Mac files asked for from a directory without them', ['--mac-bin', 'host'], [], 'host/linkstamp'],
  ['the default Linux programs, not built', [], ['build-release'], 'build-release/bin/linkstamp'],
]) {
  test(`${what}: an error that names the file and how to build it, and no tarball`, (t) => {
    const run = pack(t, treeWithout(t, ...tree), ...args);
    assert.equal(run.status, 1, run.stdout);
    assert.match(run.stderr, new RegExp(`^pack: no ${missing.replace(/[.+]/g, '\\$&')}[ :]`, 'm'));
    // The hint leads to files, not to a script that would say SKIPPED.
    assert.match(run.stderr, /scripts\/build release|--require-sdk|cmake --preset macos/);
    assert.doesNotMatch(run.stderr, /\(scripts\/build-macos builds it\)/);
    assert.deepEqual(run.written, []);
  });
}
