'use strict';
// unstampLinks against the built linkstamp on temporary Linux reminders
// stores: the files it clears, byte for byte, and the results a stopped
// call keeps beside what is on disk.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { unstampLinks, HelperError, AbortError } = require('..');
const unlink = require('../lib/unstamp-links');
const { requiredPath, fakeBin, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));

const shape = (result) => (result.error ? { error: result.error.code } : result);

// Each item as the helper writes it, with a link or without: what a
// cleared item must read as, byte for byte, and what a kept one still is.
const ITEMS = {
  R1: ['Home', 'R1', 'uid-1', 'groceries\\nnote-1'],
  R2: ['Home', 'R2', 'uid-2', 'note-2'],
  W1: ['Work', 'W1', 'uid-3', 'first\\nnote-3'],
};
const LINKS = { R1: 'https://e.com/n/1', R2: 'https://user.example/mine', W1: 'https://e.com/old' };
const linked = (name) => [...ITEMS[name], `URL:${LINKS[name]}\r\n`];
const linkedStore = () => store(Object.keys(ITEMS).map(linked));
// The file text of an item in a store of its own, made by the helper alone.
const textOf = (item) => itemText(store([item]), item[0], item[1]);

test('links still the notes\' are cleared and nothing else changes; others stay, each told in order', async () => {
  const data = linkedStore();
  const seen = [];
  const results = await unstampLinks([
    { id: 'x-apple-reminder://R1', marker: 'note-1', url: 'https://e.com/n/1' },
    { id: 'R2', marker: 'note-2', url: 'https://e.com/n/2' },
    { id: 'unknown', listId: 'Work', marker: 'note-3', url: 'https://e.com/new', previousUrl: 'https://e.com/old' },
    { id: 'nope', marker: 'nope', url: 'https://e.com/n/9' },
    ['R1'],
    { id: 'R2', marker: 'note-2', url: 'ftp://e.com/' },
    { id: 'R1', marker: 'note-1', url: 'https://e.com/n/1' },
    // A string id beside a member of the wrong type: the line names no request.
    { id: 'W1', marker: 3, url: 'https://e.com/old' },
  ], { binDir, env: { XDG_DATA_HOME: data }, onReply: (index, result) => seen.push([index, result]) });
  assert.deepEqual(results.map(shape), [
    { reply: { id: 'x-apple-reminder://R1', nativeId: 'R1', cleared: true, url: '' } },
    { reply: { id: 'R2', nativeId: 'R2', cleared: false, url: 'https://user.example/mine' } },
    { reply: { id: 'unknown', nativeId: 'W1', cleared: true, url: '' } },
    { error: 'reminders_receipt_missing' },
    { error: 'invalid_linkstamp_input' },
    { error: 'invalid_linkstamp' },
    // Already cleared by the first: nothing left to clear.
    { reply: { id: 'R1', nativeId: 'R1', cleared: false, url: '' } },
    { error: 'invalid_linkstamp_input' },
  ]);
  for (const { error } of results.filter((result) => result.error)) assert.ok(error instanceof HelperError);
  assert.deepEqual(seen.map(([index]) => index), [0, 1, 2, 3, 4, 5, 6, 7]);
  seen.forEach(([index, result]) => assert.equal(result, results[index]));
  assert.equal(itemText(data, 'Home', 'R1'), textOf(ITEMS.R1));
  assert.equal(itemText(data, 'Work', 'W1'), textOf(ITEMS.W1));
  assert.equal(itemText(data, 'Home', 'R2'), textOf(linked('R2')), 'the user\'s link stays');
});

test('an abort between runs: the results match the disk, cleared where told and untouched where notTried', async () => {
  const data = linkedStore();
  const controller = new AbortController();
  const error = await unlink.unstampLinks([
    { id: 'R1', marker: 'note-1', url: 'https://e.com/n/1' },
    { id: 'W1', marker: 'note-3', url: 'https://e.com/old' },
  ], {
    binDir, env: { XDG_DATA_HOME: data }, signal: controller.signal, onReply: () => controller.abort('quit'),
  }, { batchSize: 1 }).then(() => assert.fail('resolved'), (e) => e);
  assert.ok(error instanceof AbortError);
  assert.equal(error.cause, 'quit');
  assert.deepEqual(error.results.map(shape), [
    { reply: { id: 'R1', nativeId: 'R1', cleared: true, url: '' } },
    { notTried: true },
  ]);
  assert.equal(itemText(data, 'Home', 'R1'), textOf(ITEMS.R1));
  assert.equal(itemText(data, 'Work', 'W1'), textOf(linked('W1')));
});

test('no access fails the whole call with its code, and changes nothing', async () => {
  const data = linkedStore();
  const error = await unstampLinks([{ id: 'R1', marker: 'note-1', url: 'https://e.com/n/1' }],
    { binDir, env: { XDG_DATA_HOME: 'relative', HOME: 'relative' } }).then(() => assert.fail('resolved'), (e) => e);
  assert.equal(error.code, 'reminders_access_denied');
  assert.deepEqual(error.results, [{ notTried: true }]);
  assert.equal(itemText(data, 'Home', 'R1'), textOf(linked('R1')));
});

// A stand-in that answers each request with the line LINE_<index> of its
// environment, for lines the real program never writes.
const answering = fakeBin('linkstamp', `
const lines = require('node:fs').readFileSync(0, 'utf8').split('\\n').filter(Boolean);
if (process.argv[2] !== '--unlink') process.exit(9);
lines.forEach((_, index) => process.stdout.write(process.env['LINE_' + index] + '\\n'));`);

test('a line is taken only as the contract says: an error names its own request, a reply has every member', async () => {
  const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };
  const bad = { id: null, marker: 'm', url: 'https://e.com/' };
  const cases = [
    [request, '{"id":"R1","error":"reminders_timeout"}', { error: 'reminders_timeout' }],
    [bad, '{"id":null,"error":"invalid_linkstamp_input"}', { error: 'invalid_linkstamp_input' }],
    [request, '{"id":"R1","nativeId":"N","cleared":false,"url":"x"}',
      { reply: { id: 'R1', nativeId: 'N', cleared: false, url: 'x' } }],
    [request, '{"id":"R9","error":"reminders_timeout"}', 'LINKSTAMP_BAD_OUTPUT'],
    [request, '{"id":null,"error":"invalid_linkstamp_input"}', { error: 'invalid_linkstamp_input' }],
    [request, '{"error":"reminders_timeout"}', 'LINKSTAMP_BAD_OUTPUT'],
    [request, '{"id":"R1","error":"no_such_code"}', 'LINKSTAMP_BAD_OUTPUT'],
    [request, '{"id":"R1","nativeId":"N","applied":true,"url":"x"}', 'LINKSTAMP_BAD_OUTPUT'],
    [request, '{"id":"R1","nativeId":"N","cleared":"yes","url":"x"}', 'LINKSTAMP_BAD_OUTPUT'],
  ];
  for (const [given, line, expected] of cases) {
    const outcome = await unstampLinks([given], { binDir: answering, env: { LINE_0: line } })
      .then((results) => shape(results[0]), (error) => error.code);
    assert.deepEqual(outcome, expected, line);
  }
});
