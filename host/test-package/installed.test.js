'use strict';
// The package as a host installs it: from the tarball into a fresh project,
// driven with no binDir, so every helper is found in the installed copy's
// own prebuilds/ (it lies outside the source tree, where no build/bin is
// looked at).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const app = process.env.PACKAGE_APP;
if (!app) throw new Error('PACKAGE_APP must name the project the tarball was installed into');
const installed = path.join(app, 'node_modules', 'tidewell-host');
const repo = path.join(__dirname, '..', '..');
const host = require(installed);
// Test support from the source tree; the package under test is the installed copy.
const { startXvfb } = require('../test/helpers');

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'host-package-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the installed copy is a package of its own, outside the source tree', () => {
  assert.equal(require.resolve('tidewell-host', { paths: [app] }), path.join(installed, 'index.js'));
  assert.equal(fs.existsSync(path.join(installed, 'CMakeLists.txt')), false);
  assert.equal(path.relative(repo, installed).startsWith('..'), true, installed);
});

test('stampLink writes the link into a store like the sample one', async (t) => {
  const data = tempDir(t);
  fs.cpSync(path.join(repo, 'sample', 'reminders'), path.join(data, 'reminders'), { recursive: true });
  const reply = await host.stampLink(
    { id: 'x-apple-reminder://groceries', marker: 'tidewell-note-0001', url: 'https://notes.example/n/0001' },
    { env: { XDG_DATA_HOME: data } });
  assert.deepEqual(reply,
    { id: 'x-apple-reminder://groceries', nativeId: 'groceries', applied: true, url: 'https://notes.example/n/0001' });
  const item = fs.readFileSync(path.join(data, 'reminders', 'Inbox', 'groceries.ics'), 'utf8');
  assert.ok(item.includes('URL:https://notes.example/n/0001\r\n'), item);
  await assert.rejects(host.stampLink({ id: 'nope', marker: 'nope', url: 'https://notes.example/n/9' },
    { env: { XDG_DATA_HOME: data } }), { code: 'reminders_receipt_missing' });
});

test('accessStatus and requestAccess answer from the installed linkstamp', async (t) => {
  const data = tempDir(t);
  for (const call of [host.accessStatus, host.requestAccess]) {
    assert.equal(await call({ env: { XDG_DATA_HOME: data } }), 'fullAccess');
    // No store location at all: refused, as a stamp would be.
    assert.equal(await call({ env: {} }), 'denied');
  }
});

test('stampLinks stamps a batch into a store like the sample one, told line by line', async (t) => {
  const data = tempDir(t);
  fs.cpSync(path.join(repo, 'sample', 'reminders'), path.join(data, 'reminders'), { recursive: true });
  const seen = [];
  const results = await host.stampLinks([
    { id: 'x-apple-reminder://groceries', marker: 'tidewell-note-0001', url: 'https://notes.example/n/0001' },
    { id: 'nope', marker: 'nope', url: 'https://notes.example/n/9' },
    { id: 'groceries', marker: 'tidewell-note-0001', url: 'ftp://notes.example/' },
    { id: 'unknown', marker: 'tidewell-note-0003', url: 'https://notes.example/n/0003',
      previousUrl: 'https://notes.example/n/0003-old' },
  ], { env: { XDG_DATA_HOME: data }, onReply: (index) => seen.push(index) });
  assert.deepEqual(results[0],
    { reply: { id: 'x-apple-reminder://groceries', nativeId: 'groceries', applied: true, url: 'https://notes.example/n/0001' } });
  assert.deepEqual(results.slice(1, 3).map(({ error }) => [error instanceof host.HelperError, error.code]),
    [[true, 'reminders_receipt_missing'], [true, 'invalid_linkstamp']]);
  // Found by its marker in the one search.
  assert.deepEqual(results[3], { reply: { id: 'unknown', nativeId: 'standup', applied: true, url: 'https://notes.example/n/0003' } });
  assert.deepEqual(seen, [0, 1, 2, 3]);
  const item = fs.readFileSync(path.join(data, 'reminders', 'Inbox', 'groceries.ics'), 'utf8');
  assert.ok(item.includes('URL:https://notes.example/n/0001\r\n'), item);
  await assert.rejects(host.stampLinks([{ id: 'a', marker: 'm', url: 'https://e.com/' }], { env: {} }),
    { code: 'reminders_access_denied' });
});

test('unstampLinks takes back a stamped link, and watchReminders hears it', async (t) => {
  const data = tempDir(t);
  fs.cpSync(path.join(repo, 'sample', 'reminders'), path.join(data, 'reminders'), { recursive: true });
  const request = { id: 'groceries', marker: 'tidewell-note-0001', url: 'https://notes.example/n/0001' };
  const file = path.join(data, 'reminders', 'Inbox', 'groceries.ics');
  const before = fs.readFileSync(file, 'utf8');
  let changes = 0;
  const watch = host.watchReminders({ env: { XDG_DATA_HOME: data }, onChange: () => { changes += 1; } });
  assert.equal(fs.readlinkSync(`/proc/${watch.pid}/exe`),
    fs.realpathSync(path.join(installed, 'prebuilds', `linux-${process.arch}`, 'linkstamp')));
  // The watch gives no sign that it is ready: stamp and take back until it heard one.
  while (changes === 0) {
    await host.stampLink(request, { env: { XDG_DATA_HOME: data } });
    const [result] = await host.unstampLinks([request], { env: { XDG_DATA_HOME: data } });
    assert.deepEqual(result, { reply: { id: 'groceries', nativeId: 'groceries', cleared: true, url: '' } });
    assert.equal(fs.readFileSync(file, 'utf8'), before);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await watch.close();
  assert.equal(watch.pid, undefined);
});

test('listDisplays reports the one monitor of an Xvfb', async (t) => {
  const { display } = await startXvfb(t);
  const records = await host.listDisplays({ env: { DISPLAY: display } });
  assert.equal(records.length, 1);
  assert.equal(records[0].notchWidth, 200);
  assert.equal(records[0].notchHeight, 0);
  // No X server to ask: the report failed, which is not the same as no displays.
  assert.equal(await host.listDisplays({ env: {} }), null);
});

test('cues() starts the installed nudger and close() ends it', async () => {
  const channel = host.cues();
  const { pid } = channel;
  assert.ok(pid !== undefined);
  assert.equal(fs.readlinkSync(`/proc/${pid}/exe`),
    fs.realpathSync(path.join(installed, 'prebuilds', `linux-${process.arch}`, 'nudger')));
  channel.selection();
  channel.selection();
  await channel.close();
  assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' });
  assert.equal(channel.pid, undefined);
});

test('setBounds is not available on Linux, whose perch is a test double that never ships', () => {
  for (const call of [() => host.setBounds(Buffer.alloc(8), 0, 0, 10, 10), () => host.loadPerch()]) {
    assert.throws(call, (error) => {
      assert.equal(error.constructor, host.HelperError);
      assert.equal(error.message, 'setBounds is not available on this platform');
      assert.equal(error.code, 'PERCH_NOT_AVAILABLE');
      return true;
    });
  }
});

test('check() finds both programs in the installed prebuilds, started and as packed', async () => {
  const entries = await host.check({ env: {} });
  const [linkstamp, nudger, perch] = entries;
  for (const [entry, name] of [[linkstamp, 'linkstamp'], [nudger, 'nudger']]) {
    assert.deepEqual(entry, {
      name, file: path.join(installed, 'prebuilds', `linux-${process.arch}`, name),
      found: true, started: true, manifest: 'match', ok: true,
    });
  }
  assert.equal(perch.found, false);
  // The README's start-up filter is quiet on a healthy install.
  assert.deepEqual(entries.filter((entry) => !entry.ok), []);
  assert.equal(perch.unsupported, true);
  assert.equal(host.version, JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8')).version);
});

test('the installed types compile in a strict host project', () => {
  // Inside the project, so that the compiler finds the package as a host's would.
  const dir = path.join(app, 'typed-host');
  fs.mkdirSync(dir, { recursive: true });
  const tsc = path.join(repo, 'host', 'node_modules', 'typescript', 'bin', 'tsc');
  fs.writeFileSync(path.join(dir, 'main.ts'), `
    import { stampLink, listDisplays, cues, setBounds, loadPerch, type StampLinkError } from 'tidewell-host';
    export async function run(handle: Buffer): Promise<string> {
      const displays = await listDisplays({ timeoutMs: 2000 });
      cues().selection();
      const placed = setBounds(handle, 0, 0, 300, 40) + loadPerch('perch.node').setBounds(handle, 0, 0, 1, 1, false);
      try {
        const reply = await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/', listId: undefined });
        return reply.url + String(displays?.length) + String(placed);
      } catch (error) {
        return (error as StampLinkError).code;
      }
    }
  `);
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
    compilerOptions: {
      strict: true, noEmit: true, module: 'node16', moduleResolution: 'node16', target: 'es2022',
      exactOptionalPropertyTypes: true, types: ['node'], typeRoots: [path.join(repo, 'host', 'node_modules', '@types')],
    },
    files: ['main.ts'],
  }));
  const result = spawnSync(process.execPath, [tsc, '-p', dir], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});
