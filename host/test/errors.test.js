'use strict';
// Errors a host can branch on, from any copy of the package: the brand that
// every copy recognises, the guards for the code lists, and a bad output's
// excerpt of what was printed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const host = require('..');
const { fakeBin, tempDir } = require('./helpers');
const { EXCERPT_CHARS } = require('../lib/outcome');

// A second installed copy of the package, as an app with two copies has.
function otherCopy() {
  const dir = path.join(tempDir(), 'tidewell-host');
  fs.mkdirSync(dir);
  for (const name of ['index.js', 'package.json', 'lib']) {
    fs.cpSync(path.join(__dirname, '..', name), path.join(dir, name), { recursive: true });
  }
  return require(dir);
}

test("another copy's errors are HelperErrors here, and ours there", async () => {
  const other = otherCopy();
  assert.notEqual(other.HelperError, host.HelperError);
  const theirs = await other.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { binDir: tempDir() }).then(() => assert.fail('resolved'), (error) => error);
  assert.equal(theirs.code, 'LINKSTAMP_SPAWN_FAILED');
  const ours = new host.HelperError('reminders_timeout', 'linkstamp failed: reminders_timeout');
  for (const [error, copy] of [[theirs, host], [ours, other], [ours, host], [theirs, other]]) {
    assert.equal(copy.isHelperError(error), true);
    assert.ok(error instanceof copy.HelperError);
  }
  for (const value of [new Error('x'), Object.assign(new Error('x'), { code: 'LINKSTAMP_BAD_OUTPUT' }),
    { name: 'HelperError', code: 'reminders_timeout' }, null, undefined, 'HelperError']) {
    assert.equal(host.isHelperError(value), false, String(value));
    assert.equal(value instanceof host.HelperError, false);
  }
});

test('the guards take any value and tell the lists apart', () => {
  for (const code of host.LINKSTAMP_CODES) {
    assert.equal(host.isLinkstampCode(code), true);
    assert.equal(host.isHostCode(code), false);
  }
  for (const code of host.HOST_CODES) {
    assert.equal(host.isHostCode(code), true);
    assert.equal(host.isLinkstampCode(code), false);
  }
  for (const value of ['', 'ABORT_ERR', 'reminders', undefined, 3, null]) {
    assert.equal(host.isLinkstampCode(value) || host.isHostCode(value), false, String(value));
  }
  assert.ok(host.HOST_CODES.includes('PERCH_NOT_AVAILABLE') && host.HOST_CODES.includes('PERCH_LOAD_FAILED'));
});

test('a bad output quotes the start of what was printed, escaped, after the end of standard error', async () => {
  const long = 'y'.repeat(EXCERPT_CHARS + 50);
  const cases = [
    ['a reply of another version', 'process.stdout.write(\'{"version":2,"ok":true}\')',
      'standard output: "{\\"version\\":2,\\"ok\\":true}"'],
    ['control bytes', 'process.stdout.write("a\\u0001b\\n")', 'standard output: "a\\u0001b\\n"'],
    ['a long output', `process.stdout.write('${long}')`, `standard output: "${long.slice(0, EXCERPT_CHARS)}" (cut)`],
    ['both streams', 'process.stderr.write("oops"); process.stdout.write("x")', 'oops; standard output: "x"'],
  ];
  for (const [name, body, detail] of cases) {
    await assert.rejects(host.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: fakeBin('linkstamp', body) }),
      (error) => {
        assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT', name);
        assert.equal(error.detail, detail, name);
        return true;
      });
  }
});

test("another copy's AbortErrors are AbortErrors here, and ours there", async () => {
  const other = otherCopy();
  assert.notEqual(other.AbortError, host.AbortError);
  const theirs = await other.stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { signal: AbortSignal.abort('gone') }).then(() => assert.fail('resolved'), (error) => error);
  assert.equal(theirs.cause, 'gone');
  const ours = new host.AbortError('gone');
  for (const [error, copy] of [[theirs, host], [ours, other], [ours, host], [theirs, other]]) {
    assert.ok(error instanceof copy.AbortError);
  }
  // Neither a HelperError's brand, nor the name and code alone, nor the
  // platform's own abort make one.
  const lookalike = Object.assign(new Error('x'), { name: 'AbortError', code: 'ABORT_ERR' });
  for (const value of [lookalike, AbortSignal.abort().reason, new host.HelperError('reminders_timeout', 'x'),
    null, undefined, 'AbortError']) {
    assert.equal(value instanceof host.AbortError, false, String(value));
    assert.equal(value instanceof other.AbortError, false, String(value));
  }
  assert.equal(ours instanceof host.HelperError, false);
});
