'use strict';
// Where the package looks for its helpers when the host names no place, and
// how a path inside an Electron archive maps to its unpacked twin.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { unpackedPath, defaultDirs, programFile, perchFile } = require('../lib/locate');
const { tempDir } = require('./helpers');

// Paths judged against a set of archive files, as on a machine where they
// exist (a Windows path can be judged only so here).
test('a path inside an app.asar archive maps to app.asar.unpacked', () => {
  const archives = new Set([
    '/Applications/Notes.app/Contents/Resources/app.asar', '/r/app.asar', 'C:\\Notes\\resources\\app.asar',
    '/r/other.asar', '/r/app.asar/data.asar',
  ]);
  const isFile = (file) => archives.has(file);
  for (const [from, to] of [
    ['/Applications/Notes.app/Contents/Resources/app.asar/node_modules/tidewell-host',
      '/Applications/Notes.app/Contents/Resources/app.asar.unpacked/node_modules/tidewell-host'],
    ['/r/app.asar', '/r/app.asar.unpacked'],
    ['C:\\Notes\\resources\\app.asar\\node_modules\\tidewell-host',
      'C:\\Notes\\resources\\app.asar.unpacked\\node_modules\\tidewell-host'],
    ['/r/other.asar/x', '/r/other.asar.unpacked/x'],
    // Already unpacked, or only a name that looks like an archive: unchanged.
    ['/r/app.asar.unpacked/node_modules/x', '/r/app.asar.unpacked/node_modules/x'],
    ['/r/app.asarx/x', '/r/app.asarx/x'],
    ['/r/my-app.asar.d/x', '/r/my-app.asar.d/x'],
    ['/home/me/project/node_modules/tidewell-host', '/home/me/project/node_modules/tidewell-host'],
    // Only the archive itself maps, not a name further down inside it.
    ['/r/app.asar/data.asar/x', '/r/app.asar.unpacked/data.asar/x'],
    // A name ending in .asar that is no archive file is a folder like any other.
    ['/r/notes.asar/x', '/r/notes.asar/x'],
    ['/r/notes.asar/app.asar/x', '/r/notes.asar/app.asar/x'],
  ]) {
    assert.equal(unpackedPath(from, isFile), to, from);
  }
});

test('on disk, a folder named like an archive is no archive; a file is', () => {
  const root = tempDir();
  fs.mkdirSync(path.join(root, 'notes.asar', 'node_modules', 'tidewell-host'), { recursive: true });
  fs.writeFileSync(path.join(root, 'notes.asar', 'app.asar'), 'an archive');
  const inFolder = path.join(root, 'notes.asar', 'node_modules', 'tidewell-host');
  assert.equal(unpackedPath(inFolder), inFolder);
  assert.equal(unpackedPath(path.join(root, 'notes.asar', 'app.asar', 'node_modules', 'x')),
    path.join(root, 'notes.asar', 'app.asar.unpacked', 'node_modules', 'x'));
});

test('a package in a project folder named like an archive finds its programs there', async () => {
  // A copy of the package's JavaScript under notes.asar/, with its programs
  // in its own prebuilds/: stampLink must start that one, not one in a
  // notes.asar.unpacked/ that does not exist.
  const project = path.join(tempDir(), 'notes.asar');
  const copy = path.join(project, 'node_modules', 'tidewell-host');
  fs.mkdirSync(copy, { recursive: true });
  for (const name of ['index.js', 'package.json', 'lib']) {
    fs.cpSync(path.join(__dirname, '..', name), path.join(copy, name), { recursive: true });
  }
  const bin = path.join(copy, 'prebuilds', `${process.platform}-${process.arch}`);
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, 'linkstamp'), `#!${process.execPath}
    process.stdout.write('{"id":"a","nativeId":"n","applied":true,"url":""}');`, { mode: 0o755 });
  const { stampLink } = require(copy);
  assert.deepEqual(await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }),
    { id: 'a', nativeId: 'n', applied: true, url: '' });
});

// A package root with the given prebuilds/ directories, each holding the
// given files, and optionally the mark of a source checkout.
function packageRoot(dirs, { checkout = false } = {}) {
  const root = path.join(tempDir(), 'package');
  for (const [dir, files] of Object.entries(dirs)) {
    fs.mkdirSync(path.join(root, 'prebuilds', dir), { recursive: true });
    for (const file of files) fs.writeFileSync(path.join(root, 'prebuilds', dir, file), '');
  }
  fs.mkdirSync(root, { recursive: true });
  if (checkout) fs.writeFileSync(path.join(root, 'CMakeLists.txt'), '');
  return root;
}

test('the prebuilds for the platform and architecture come first, a thin one before a universal one', () => {
  const root = packageRoot({
    'darwin-x64+arm64': ['linkstamp'], 'darwin-x64': [], 'linux-x64': [], 'linux-arm64': [], 'win32-x64': [],
  });
  const prebuilt = (name) => path.join(root, 'prebuilds', name);
  for (const [platform, arch, expected] of [
    ['darwin', 'x64', [prebuilt('darwin-x64'), prebuilt('darwin-x64+arm64')]],
    ['darwin', 'arm64', [prebuilt('darwin-x64+arm64')]],
    ['linux', 'x64', [prebuilt('linux-x64')]],
    ['linux', 'arm64', [prebuilt('linux-arm64')]],
    // Nothing serves it: the place it would be is named, and holds nothing.
    ['freebsd', 'x64', [prebuilt('freebsd-x64')]],
    ['linux', 'ia32', [prebuilt('linux-ia32')]],
  ]) {
    assert.deepEqual(defaultDirs({ root, platform, arch }), expected, `${platform}-${arch}`);
  }
});

test('only a source checkout falls back to the build tree', () => {
  const packed = packageRoot({ 'linux-x64': ['nudger'] });
  assert.deepEqual(defaultDirs({ root: packed, platform: 'linux', arch: 'x64' }),
    [path.join(packed, 'prebuilds', 'linux-x64')]);
  const checkout = packageRoot({}, { checkout: true });
  assert.deepEqual(defaultDirs({ root: checkout, platform: 'linux', arch: 'x64' }),
    [path.join(checkout, '..', 'build', 'bin')]);
});

test('a program is taken from the first place that holds it, by an absolute path', () => {
  const root = packageRoot({ 'darwin-x64': ['nudger'], 'darwin-x64+arm64': ['linkstamp', 'nudger', 'perch.node'] });
  const where = { root, platform: 'darwin', arch: 'x64' };
  assert.equal(programFile('nudger', undefined, where), path.join(root, 'prebuilds', 'darwin-x64', 'nudger'));
  assert.equal(programFile('linkstamp', undefined, where),
    path.join(root, 'prebuilds', 'darwin-x64+arm64', 'linkstamp'));
  assert.equal(perchFile(where), path.join(root, 'prebuilds', 'darwin-x64+arm64', 'perch.node'));
  // Missing everywhere: the first place, where starting it fails as missing.
  assert.equal(programFile('other', undefined, where), path.join(root, 'prebuilds', 'darwin-x64', 'other'));
  assert.equal(perchFile({ root, platform: 'linux', arch: 'x64' }), null);
});

test("a host's binDir is resolved against the working directory; an empty one is refused", () => {
  for (const [binDir, expected] of [
    ['.', path.join(process.cwd(), 'nudger')],
    ['./', path.join(process.cwd(), 'nudger')],
    ['bin', path.join(process.cwd(), 'bin', 'nudger')],
    ['/opt/helpers/', '/opt/helpers/nudger'],
  ]) {
    assert.equal(programFile('nudger', binDir), expected, binDir);
  }
  assert.throws(() => programFile('nudger', ''), RangeError);
  assert.throws(() => programFile('nudger', 5), TypeError);
});
