'use strict';
// The packed tarball as npm hands it out: its exact file list and modes, the
// Mac files universal with both slices, the Linux programs ELF for this
// machine and stripped, the signing material, and a manifest with no
// dependencies. The tar, Mach-O and ELF headers are read here, not by the
// tools that wrote them.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { CPU_X86_64, CPU_ARM64, MH_EXECUTE, MH_BUNDLE, slices, elfSections, readTarball } = require('./binaries');

const tarball = process.env.PACKAGE_TARBALL;
const withMac = process.env.PACKAGE_MAC === '1';
if (!tarball) throw new Error('PACKAGE_TARBALL must name the packed tarball (scripts/test-package sets it)');

const entries = readTarball(tarball);
const MAC = 'package/prebuilds/darwin-x64+arm64/';
const LINUX = 'package/prebuilds/linux-x64/';
const PROGRAM = 0o755;
const FILE = 0o644;

test('the tarball holds exactly the package, with the run bits on the programs', () => {
  const expected = {
    'package/package.json': FILE,
    'package/README.md': FILE,
    'package/CHANGELOG.md': FILE,
    'package/index.js': FILE,
    'package/index.d.ts': FILE,
    // Every document of docs/ and file of lib/, whichever they are.
    ...Object.fromEntries(fs.readdirSync(path.join(__dirname, '..', 'docs')).map((name) => [`package/docs/${name}`, FILE])),
    ...Object.fromEntries(fs.readdirSync(path.join(__dirname, '..', 'lib')).map((name) => [`package/lib/${name}`, FILE])),
    'package/prebuilds/manifest.json': FILE,
    'package/signing/identifiers.json': FILE,
    'package/signing/linkstamp.entitlements': FILE,
    'package/signing/nudger.entitlements': FILE,
    [`${LINUX}linkstamp`]: PROGRAM,
    [`${LINUX}nudger`]: PROGRAM,
  };
  if (withMac) {
    Object.assign(expected, { [`${MAC}linkstamp`]: PROGRAM, [`${MAC}nudger`]: PROGRAM, [`${MAC}perch.node`]: FILE });
  }
  const actual = Object.fromEntries(Object.entries(entries)
    .filter(([, entry]) => entry.type === '0')
    .map(([name, entry]) => [name, entry.mode & 0o777]));
  assert.deepEqual(actual, expected);
  // Regular files only: no links, devices or anything else.
  assert.deepEqual(Object.values(entries).filter((entry) => !['0', '5'].includes(entry.type)), []);
});

test('the Mac files are universal, with an x86-64 and an arm64 slice each', { skip: !withMac && 'no Mac files packed' },
  () => {
    for (const [name, filetype] of [['linkstamp', MH_EXECUTE], ['nudger', MH_EXECUTE], ['perch.node', MH_BUNDLE]]) {
      assert.deepEqual(slices(entries[MAC + name].data),
        [{ cputype: CPU_X86_64, filetype }, { cputype: CPU_ARM64, filetype }], name);
    }
  });

test('the Linux programs are x86-64 ELF executables', () => {
  for (const name of ['linkstamp', 'nudger']) {
    const data = entries[LINUX + name].data;
    assert.deepEqual([...data.subarray(0, 5)], [0x7f, 0x45, 0x4c, 0x46, 2], name);
    assert.equal(data.readUInt16LE(18), 62, name);
  }
});

test('the Linux programs are stripped: no symbol table, no debug information', () => {
  for (const name of ['linkstamp', 'nudger']) {
    const sections = elfSections(entries[LINUX + name].data);
    assert.ok(sections.includes('.text'), `${name}: no .text among ${sections}`);
    assert.deepEqual(sections.filter((section) => section === '.symtab' || section.startsWith('.debug')), [], name);
  }
});

// The keys of a property list of true values.
function trueKeys(data) {
  const text = data.toString('utf8');
  const keys = [...text.matchAll(/<key>([^<]*)<\/key>\s*<true\/>/g)].map((match) => match[1]);
  assert.equal(keys.length, [...text.matchAll(/<key>/g)].length, 'an entitlement that is not true');
  return keys.sort();
}

test('signing/ holds the entitlements and identifiers a host re-signs with', () => {
  const runtime = ['com.apple.security.cs.allow-jit', 'com.apple.security.cs.disable-library-validation'];
  assert.deepEqual(trueKeys(entries['package/signing/linkstamp.entitlements'].data),
    [...runtime, 'com.apple.security.personal-information.calendars']);
  assert.deepEqual(trueKeys(entries['package/signing/nudger.entitlements'].data), runtime);
  assert.deepEqual(JSON.parse(entries['package/signing/identifiers.json'].data),
    { linkstamp: 'com.tidewell.linkstamp', nudger: 'com.tidewell.nudger' });
});

test('the manifest is published, versioned and has no dependencies', () => {
  const manifest = JSON.parse(entries['package/package.json'].data);
  const source = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  assert.equal(manifest.name, 'tidewell-host');
  assert.equal(manifest.version, source.version);
  assert.match(manifest.version, /^\d+\.\d+\.\d+$/);
  for (const key of ['private', 'dependencies', 'devDependencies', 'scripts']) {
    assert.equal(manifest[key], undefined, key);
  }
  assert.ok(entries['package/CHANGELOG.md'].data.toString('utf8').includes(`## ${manifest.version}\n`),
    'CHANGELOG.md has no entry for this version');
});

test("the prebuilds' manifest names the version and each prebuilt file's SHA-256", () => {
  const manifest = JSON.parse(entries['package/prebuilds/manifest.json'].data);
  assert.equal(manifest.version, JSON.parse(entries['package/package.json'].data).version);
  const prebuilt = Object.keys(entries)
    .filter((name) => name.startsWith('package/prebuilds/') && name !== 'package/prebuilds/manifest.json'
      && entries[name].type === '0')
    .sort();
  assert.deepEqual(Object.keys(manifest.files).map((name) => `package/prebuilds/${name}`).sort(), prebuilt);
  for (const name of prebuilt) {
    const listed = manifest.files[name.slice('package/prebuilds/'.length)];
    assert.equal(listed.sha256, crypto.createHash('sha256').update(entries[name].data).digest('hex'), name);
    // A Mac file also by its sections, which a host's re-signing leaves alone.
    assert.equal(typeof listed.sectionsSha256, name.startsWith(MAC) ? 'string' : 'undefined', name);
  }
});
