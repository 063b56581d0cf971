'use strict';
// The installed package inside a Mac Electron app, configured as the
// package's packaging guide tells a host to (its electron-builder and Forge blocks,
// read from the installed docs/packaging.md):
// - app.asar made with @electron/asar from the files each tool's rules keep:
//   no Linux program in the archive or beside it, the Mac prebuilds in
//   app.asar.unpacked, the JavaScript in the archive;
// - an x64 and an arm64 app bundle around that archive merged into one
//   universal app by the real @electron/universal (tools/): the current
//   version with no x64ArchFiles, and 2.0.2, the last that refuses the
//   already universal prebuilds without it and takes them with the README's
//   glob. The merged app holds the three prebuilds byte for byte, universal,
//   with their modes.
// @electron/universal runs only on macOS: here it runs with process.platform
// reading darwin and llvm-lipo in place of lipo.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { CPU_X86_64, CPU_ARM64, MH_EXECUTE, slices } = require('./binaries');

const app = process.env.PACKAGE_APP;
if (!app) throw new Error('PACKAGE_APP must name the project the tarball was installed into');
const withMac = process.env.PACKAGE_MAC === '1';
const installed = path.join(app, 'node_modules', 'tidewell-host');
const tools = path.join(__dirname, '..', '..', 'tools', 'node_modules');
const asar = require(path.join(tools, '@electron', 'asar'));
const { Minimatch } = require(path.join(tools, 'minimatch'));
const universal = {
  current: require(path.join(tools, '@electron', 'universal')),
  '2.0.2': require(path.join(tools, 'electron-universal-2.0.2')),
};

const PACKAGE = 'node_modules/tidewell-host';
const MAC = `${PACKAGE}/prebuilds/darwin-x64+arm64`;
const MAC_FILES = ['linkstamp', 'nudger', 'perch.node'];
// The prebuilds' manifest is unpacked with them, so check() finds it beside them.
const MANIFEST = `${PACKAGE}/prebuilds/manifest.json`;
const UNPACKED_PREBUILDS = [...MAC_FILES.map((name) => `${MAC}/${name}`), MANIFEST].sort();
const UNPACKED = 'Contents/Resources/app.asar.unpacked';

// ---- the README's settings (its packaging guide) -------------------------------
const readme = fs.readFileSync(path.join(installed, 'docs', 'packaging.md'), 'utf8');

// The one fenced block of LANGUAGE that holds MARKER.
function readmeBlock(language, marker) {
  const blocks = [...readme.matchAll(/^```(\w*)\n([\s\S]*?)^```$/gm)]
    .filter(([, lang, body]) => lang === language && body.includes(marker));
  assert.equal(blocks.length, 1, `one ${language} block holding ${marker} in the README`);
  return blocks[0][2];
}

// electron-builder's configuration, and Forge's forge.config.js run as
// Forge runs it on a Mac.
const builderConfig = JSON.parse(readmeBlock('json', '"x64ArchFiles"'));
const forgeConfig = (() => {
  const module = { exports: {} };
  new Function('module', 'process', readmeBlock('js', 'osxUniversal'))(module, { platform: 'darwin' });
  return module.exports;
})();

// electron-builder's rule for files and asarUnpack: minimatch patterns
// ({ dot: true }) over the path from the app's folder, taken in order, "!"
// excluding, with a directory kept while a later file in it could match.
function builderMatcher(patterns) {
  const matchers = patterns.map((pattern) => new Minimatch(pattern, { dot: true }));
  return (relative, isDirectory) => {
    let match = false;
    for (const matcher of matchers) {
      if (match === matcher.negate) match = matcher.match(relative, isDirectory && !matcher.negate);
    }
    return match;
  };
}

// How each tool decides what goes into the app and what is unpacked:
// keep(relative, isDirectory) and the @electron/asar unpack option for the
// kept files under STAGE.
const flavours = {
  'electron-builder': {
    keep: builderMatcher(['**/*', ...builderConfig.mac.files]),
    unpack(stage, files) {
      const unpacked = builderMatcher(builderConfig.asarUnpack);
      const list = files.filter((file) => unpacked(file, false)).map((file) => path.join(stage, file));
      return list.length > 1 ? `{${list.join(',')}}` : list[0];
    },
    // electron-builder merges the two archives unless told otherwise.
    universal: { mergeASARs: true, x64ArchFiles: builderConfig.mac.x64ArchFiles },
  },
  'Electron Forge': {
    // @electron/packager tests each path from the app's folder on, with a
    // leading slash; a directory it drops is not entered.
    keep: (relative) => !forgeConfig.packagerConfig.ignore.some((pattern) => pattern.test(`/${relative}`)),
    unpack: () => forgeConfig.packagerConfig.asar.unpack,
    universal: forgeConfig.packagerConfig.osxUniversal,
  },
};

// ---- building apps -------------------------------------------------------------
function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'host-electron-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The files under DIR, relative with '/', that keep() keeps; a directory it
// drops is not entered.
function files(dir, keep = () => true, prefix = '') {
  const result = [];
  for (const entry of fs.readdirSync(path.join(dir, prefix), { withFileTypes: true })) {
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (!keep(relative, entry.isDirectory())) continue;
    if (entry.isDirectory()) result.push(...files(dir, keep, relative));
    else result.push(relative);
  }
  return result.sort();
}

// A host app's folder: its own script and the installed package.
function hostApp(work) {
  const source = path.join(work, 'source');
  fs.mkdirSync(source);
  fs.writeFileSync(path.join(source, 'package.json'),
    JSON.stringify({ name: 'host-app', version: '1.0.0', main: 'main.js', dependencies: { 'tidewell-host': '*' } }));
  fs.writeFileSync(path.join(source, 'main.js'), "require('tidewell-host');\n");
  fs.cpSync(installed, path.join(source, PACKAGE), { recursive: true });
  return source;
}

// app.asar (and app.asar.unpacked) at DEST from what FLAVOUR keeps of SOURCE.
async function archive(flavour, source, stage, dest) {
  const kept = files(source, flavour.keep);
  for (const file of kept) {
    fs.mkdirSync(path.dirname(path.join(stage, file)), { recursive: true });
    fs.copyFileSync(path.join(source, file), path.join(stage, file));
    fs.chmodSync(path.join(stage, file), fs.statSync(path.join(source, file)).mode);
  }
  await asar.createPackageWithOptions(stage, dest, { unpack: flavour.unpack(stage, kept) });
}

const which = (names) => {
  for (const name of names) {
    for (const dir of process.env.PATH.split(path.delimiter)) {
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
    }
  }
  throw new Error(`none of ${names} on PATH (scripts/install-deps installs llvm-14)`);
};
const lipo = () => which(['llvm-lipo-14', 'llvm-lipo']);

const INFO_PLIST = `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleExecutable</key><string>HostApp</string>
<key>CFBundleIdentifier</key><string>com.example.host-app</string>
</dict></plist>
`;

// Host-<arch>.app around the archive in RESOURCES, its executable one
// slice of the package's own nudger (any Mach-O program of that
// architecture would do).
function bundle(work, arch, resources) {
  const contents = path.join(work, `Host-${arch}.app`, 'Contents');
  fs.mkdirSync(path.join(contents, 'MacOS'), { recursive: true });
  fs.writeFileSync(path.join(contents, 'Info.plist'), INFO_PLIST);
  fs.cpSync(resources, path.join(contents, 'Resources'), { recursive: true });
  const executable = path.join(contents, 'MacOS', 'HostApp');
  execFileSync(lipo(), [path.join(installed, 'prebuilds', 'darwin-x64+arm64', 'nudger'), '-thin', arch, '-output', executable]);
  fs.chmodSync(executable, 0o755);
  return path.dirname(contents);
}

// Runs FN with @electron/universal believing it is on a Mac: process.platform
// reads darwin, and `lipo` is llvm-lipo.
async function asOnMac(work, fn) {
  const shims = path.join(work, 'shims');
  fs.mkdirSync(shims, { recursive: true });
  if (!fs.existsSync(path.join(shims, 'lipo'))) fs.symlinkSync(lipo(), path.join(shims, 'lipo'));
  const platform = Object.getOwnPropertyDescriptor(process, 'platform');
  const PATH = process.env.PATH;
  Object.defineProperty(process, 'platform', { ...platform, value: 'darwin' });
  process.env.PATH = `${shims}${path.delimiter}${PATH}`;
  try {
    return await fn();
  } finally {
    Object.defineProperty(process, 'platform', platform);
    process.env.PATH = PATH;
  }
}

// ---- what the app must hold ----------------------------------------------------
function assertNoLinuxPrograms(archivePath) {
  const linux = (name) => /\/prebuilds\/linux-/.test(`/${name}`);
  assert.deepEqual(asar.listPackage(archivePath, { isPack: false }).filter(linux), [], 'Linux prebuilds in app.asar');
  const unpacked = `${archivePath}.unpacked`;
  assert.deepEqual(fs.existsSync(unpacked) ? files(unpacked).filter(linux) : [], [], 'Linux prebuilds in app.asar.unpacked');
}

function assertMacPrebuildsUnpacked(archivePath) {
  const unpacked = `${archivePath}.unpacked`;
  assert.deepEqual(files(unpacked).filter((file) => file.includes('/prebuilds/')).sort(), UNPACKED_PREBUILDS);
  for (const name of MAC_FILES) {
    assert.equal(asar.statFile(archivePath, `${MAC}/${name}`).unpacked, true, name);
    const original = path.join(installed, 'prebuilds', 'darwin-x64+arm64', name);
    const copy = path.join(unpacked, MAC, name);
    assert.ok(fs.readFileSync(copy).equals(fs.readFileSync(original)), `${name} changed`);
    assert.equal(fs.statSync(copy).mode & 0o777, fs.statSync(original).mode & 0o777, `${name}: mode`);
    assert.deepEqual(slices(fs.readFileSync(copy)).map((slice) => slice.cputype), [CPU_X86_64, CPU_ARM64], name);
  }
}

// ---- the tests -----------------------------------------------------------------
test('the pinned tools are the versions the README names', () => {
  const version = (name) => JSON.parse(fs.readFileSync(path.join(tools, name, 'package.json'), 'utf8')).version;
  assert.equal(version('@electron/universal'), '2.0.3');
  assert.equal(version('electron-universal-2.0.2'), '2.0.2');
});

for (const [name, flavour] of Object.entries(flavours)) {
  test(`${name}, as the README sets it up: no Linux program in the app, the Mac prebuilds unpacked`, async (t) => {
    const work = tempDir(t);
    const source = hostApp(work);
    // The package does carry the Linux programs: the rules must drop them.
    assert.deepEqual(fs.readdirSync(path.join(source, PACKAGE, 'prebuilds')).filter((dir) => dir.startsWith('linux-')),
      ['linux-x64']);
    const archivePath = path.join(work, 'resources', 'app.asar');
    await archive(flavour, source, path.join(work, 'stage'), archivePath);
    assertNoLinuxPrograms(archivePath);
    for (const file of ['main.js', `${PACKAGE}/index.js`, `${PACKAGE}/package.json`]) {
      assert.ok(!asar.statFile(archivePath, file).unpacked, `${file} is in the archive`);
    }
    if (withMac) assertMacPrebuildsUnpacked(archivePath);
    else assert.deepEqual(files(path.join(work, 'resources', 'app.asar.unpacked')), [MANIFEST]);
  });

  test(`${name}: an x64 and an arm64 app merged into a universal one`, { skip: !withMac && 'no Mac files packed' },
    async (t) => {
      const work = tempDir(t);
      const resources = path.join(work, 'resources');
      await archive(flavour, hostApp(work), path.join(work, 'stage'), path.join(resources, 'app.asar'));
      const x64AppPath = bundle(work, 'x86_64', resources);
      const arm64AppPath = bundle(work, 'arm64', resources);
      const merge = (tool, options, out) => asOnMac(work, () => universal[tool].makeUniversalApp(
        { x64AppPath, arm64AppPath, outAppPath: path.join(work, out), ...options }));

      const merged = [];
      // The current version leaves files that are universal already alone.
      const { x64ArchFiles, ...withoutGlob } = flavour.universal;
      await merge('current', withoutGlob, 'Current.app');
      merged.push('Current.app');
      // 2.0.2 refuses them unless x64ArchFiles covers them, and with the
      // README's glob takes them.
      assert.ok(x64ArchFiles, 'the README gives x64ArchFiles');
      await assert.rejects(merge('2.0.2', withoutGlob, 'Refused.app'),
        new RegExp(`Detected file ".*${MAC.replace(/[.+]/g, '\\$&')}/\\S+" that's the same in both x64 and arm64 builds`));
      await merge('2.0.2', flavour.universal, 'Older.app');
      merged.push('Older.app');

      for (const out of merged) {
        const contents = path.join(work, out, 'Contents');
        assert.deepEqual(slices(fs.readFileSync(path.join(contents, 'MacOS', 'HostApp'))),
          [{ cputype: CPU_X86_64, filetype: MH_EXECUTE }, { cputype: CPU_ARM64, filetype: MH_EXECUTE }],
          `${out}: the executable joined by lipo`);
        const archivePath = path.join(contents, 'Resources', 'app.asar');
        assertNoLinuxPrograms(archivePath);
        assertMacPrebuildsUnpacked(archivePath);
        assert.deepEqual(files(path.join(work, out)).filter((file) => file.startsWith(UNPACKED)).sort(),
          UNPACKED_PREBUILDS.map((file) => `${UNPACKED}/${file}`), `${out}: app.asar.unpacked`);
      }
    });
}
