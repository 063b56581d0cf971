'use strict';
// readLinks against the built linkstamp on temporary Linux reminders
// stores, and against a stand-in for lines the real one never writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { readLinks, HelperError } = require('..');
const read = require('../lib/read-links');
const { requiredPath, fakeBin, store } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));

const shape = (result) => (result.error ? { error: result.error.code } : result);

// A completed item with a due day, a titled list and a last change; one
// with a zoned due time whose link the user changed; nothing else set.
function detailedStore() {
  const data = store([
    ['Home', 'R1', 'uid-1', 'note-1', 'URL:https://e.com/n/1\r\nSTATUS:COMPLETED\r\nCOMPLETED:20270104T132656Z\r\n'
      + 'DUE;VALUE=DATE:20270105\r\nLAST-MODIFIED:20270104T132700Z\r\n'],
    ['Work', 'W1', 'uid-3', 'note-3', 'URL:https://e.com/other\r\nDUE;TZID=Europe/Paris:20270105T090000\r\n'],
    ['Work', 'W2', 'uid-4', 'note-4'],
  ]);
  fs.writeFileSync(path.join(data, 'reminders', 'Home', 'displayname'), 'Home list\n');
  return data;
}

// Every file of the store with its bytes and its last change.
function snapshot(data) {
  const root = path.join(data, 'reminders');
  return fs.readdirSync(root, { recursive: true }).sort().map((name) => {
    const file = path.join(root, name);
    const stat = fs.statSync(file);
    return [name, stat.isFile() ? fs.readFileSync(file, 'utf8') : 'dir', stat.mtimeMs];
  });
}

const REQUESTS = [
  { id: 'x-apple-reminder://R1', marker: 'note-1', url: 'https://e.com/n/1' },
  { id: 'unknown', listId: 'Work', marker: 'note-3', url: 'https://e.com/n/3', previousUrl: 'https://e.com/other' },
  { id: 'W2', marker: 'note-4', url: 'https://e.com/n/4' },
  { id: 'nope', marker: 'nope', url: 'https://e.com/n/9' },
  ['R1'],
  { id: 'R1', marker: 'note-1', url: 'ftp://e.com/' },
];

test('each reminder\'s details, in order, and nothing on disk changes', async () => {
  const data = detailedStore();
  const before = snapshot(data);
  const seen = [];
  const results = await readLinks(REQUESTS, {
    binDir, env: { XDG_DATA_HOME: data }, onReply: (index, result) => seen.push([index, result]),
  });
  assert.deepEqual(results.map(shape), [
    { reply: {
      id: 'x-apple-reminder://R1', nativeId: 'R1', linked: true, url: 'https://e.com/n/1', title: 'item R1',
      completed: true, completedAt: '2027-01-04T13:26:56Z', due: { year: 2027, month: 1, day: 5 },
      list: { id: 'Home', title: 'Home list' }, modifiedAt: '2027-01-04T13:27:00Z',
    } },
    // previousUrl plays no part in `linked`.
    { reply: {
      id: 'unknown', nativeId: 'W1', linked: false, url: 'https://e.com/other', title: 'item W1',
      completed: false, completedAt: null,
      due: { year: 2027, month: 1, day: 5, hour: 9, minute: 0, second: 0, timeZone: 'Europe/Paris' },
      list: { id: 'Work', title: 'Work' }, modifiedAt: null,
    } },
    { reply: {
      id: 'W2', nativeId: 'W2', linked: false, url: '', title: 'item W2', completed: false, completedAt: null,
      due: null, list: { id: 'Work', title: 'Work' }, modifiedAt: null,
    } },
    { error: 'reminders_receipt_missing' },
    { error: 'invalid_linkstamp_input' },
    { error: 'invalid_linkstamp' },
  ]);
  for (const { error } of results.filter((result) => result.error)) assert.ok(error instanceof HelperError);
  assert.deepEqual(seen.map(([index]) => index), [0, 1, 2, 3, 4, 5]);
  seen.forEach(([index, result]) => assert.equal(result, results[index]));
  assert.deepEqual(snapshot(data), before);
});

test('without access every checked request answers reminders_access_denied, and the call resolves', async () => {
  const results = await readLinks(REQUESTS, { binDir, env: { XDG_DATA_HOME: 'relative', HOME: 'relative' } });
  assert.deepEqual(results.map(shape), [
    ...Array(4).fill({ error: 'reminders_access_denied' }),
    { error: 'invalid_linkstamp_input' },
    { error: 'invalid_linkstamp' },
  ]);
});

// A stand-in that answers its one request with LINE, only as --read.
const answering = fakeBin('linkstamp', `
require('node:fs').readFileSync(0);
if (process.argv[2] !== '--read') process.exit(9);
process.stdout.write(process.env.LINE + '\\n');`);

const REPLY = {
  id: 'R1', nativeId: 'N', linked: true, url: 'u', title: 't', completed: false, completedAt: null,
  due: null, list: { id: 'L', title: 'T' }, modifiedAt: null,
};

test('a reply is taken only with every member of its type; anything else is bad output', async () => {
  const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };
  const timed = { year: 2027, month: 1, day: 5, hour: 9, minute: 30, second: 0 };
  const cases = [
    [REPLY, { reply: REPLY }],
    [{ ...REPLY, due: timed, extra: 1 }, { reply: { ...REPLY, due: timed } }],
    [{ ...REPLY, completed: true, completedAt: '2027-01-04T13:26:56Z' },
      { reply: { ...REPLY, completed: true, completedAt: '2027-01-04T13:26:56Z' } }],
    [{ id: 'R1', error: 'reminders_access_denied' }, { error: 'reminders_access_denied' }],
    [{ id: 'R2', error: 'reminders_access_denied' }, 'LINKSTAMP_BAD_OUTPUT'],
    ...['nativeId', 'linked', 'url', 'title', 'completed', 'completedAt', 'due', 'list', 'modifiedAt']
      .map((member) => [{ ...REPLY, [member]: undefined }, 'LINKSTAMP_BAD_OUTPUT']),
    [{ ...REPLY, linked: 'true' }, 'LINKSTAMP_BAD_OUTPUT'],
    [{ ...REPLY, completedAt: 0 }, 'LINKSTAMP_BAD_OUTPUT'],
    [{ ...REPLY, list: { id: 'L' } }, 'LINKSTAMP_BAD_OUTPUT'],
    [{ ...REPLY, due: { year: 2027, month: 1 } }, 'LINKSTAMP_BAD_OUTPUT'],
    [{ ...REPLY, due: { year: 2027, month: 1, day: 5, hour: '9' } }, 'LINKSTAMP_BAD_OUTPUT'],
    [{ ...REPLY, due: { year: 2027, month: 1, day: 5, timeZone: 1 } }, 'LINKSTAMP_BAD_OUTPUT'],
  ];
  for (const [line, expected] of cases) {
    const outcome = await readLinks([request], { binDir: answering, env: { LINE: JSON.stringify(line) } })
      .then((results) => shape(results[0]), (error) => error.code);
    assert.deepEqual(outcome, expected, JSON.stringify(line));
  }
});

test('only unreadable input fails a whole run with a code; runs of the given size keep the order', async () => {
  const refusing = fakeBin('linkstamp', `require('node:fs').readFileSync(0);
    process.stderr.write(process.env.CODE); process.exit(1);`);
  for (const [code, expected] of [['invalid_linkstamp_input', 'invalid_linkstamp_input'],
    ['reminders_access_denied', 'LINKSTAMP_BAD_OUTPUT']]) {
    const error = await readLinks([{ id: 'R1', marker: 'm', url: 'https://e.com/' }],
      { binDir: refusing, env: { CODE: code } }).then(() => assert.fail('resolved'), (e) => e);
    assert.equal(error.code, expected);
    assert.deepEqual(error.results, [{ notTried: true }]);
  }
  const echoing = fakeBin('linkstamp', `
const lines = require('node:fs').readFileSync(0, 'utf8').split('\\n').filter(Boolean);
for (const line of lines) {
  const { id } = JSON.parse(line);
  process.stdout.write(JSON.stringify({ ...${JSON.stringify(REPLY)}, id }) + '\\n');
}`);
  const ids = ['a', 'b', 'c', 'd', 'e'];
  const results = await read.readLinks(ids.map((id) => ({ id, marker: 'm', url: 'https://e.com/' })),
    { binDir: echoing }, { batchSize: 2 });
  assert.deepEqual(results.map((result) => result.reply.id), ids);
});
