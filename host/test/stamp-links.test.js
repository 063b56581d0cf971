'use strict';
// stampLinks against the built linkstamp on temporary Linux reminders
// stores, and against small stand-in programs for what the real one never
// does.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { stampLinks, stampLink, HelperError, AbortError } = require('..');
const batch = require('../lib/stamp-links');
const { requiredPath, tempDir, fakeBin, shellBin, until, alive, store, itemText } = require('./helpers');

const realProgram = requiredPath('LINKSTAMP');
const binDir = path.dirname(realProgram);

// A result as data, so that results of separate calls compare.
const shape = (result) => (result.error ? { error: result.error.code } : { reply: result.reply });

// The mixed batch: by identifier, by a marker search, no match, a request
// that is no object, a link that is no web link, the same reminder twice
// (the second without, the third with the first's link as previousUrl), a
// link the user chose, a stored link that differs from previousUrl, and an
// item whose save is refused.
const MIXED = [
  { id: 'x-apple-reminder://R1', marker: 'note-1', url: 'https://e.com/n/1' },
  { id: 'unknown', listId: 'Work', marker: 'note-3', url: 'https://e.com/n/3', previousUrl: 'https://e.com/old' },
  { id: 'nope', marker: 'nope', url: 'https://e.com/n/9' },
  ['R1'],
  { id: 'R1', marker: 'note-1', url: 'ftp://e.com/' },
  { id: 'R1', marker: 'note-1', url: 'https://e.com/n/1-again' },
  { id: 'R1', marker: 'note-1', url: 'https://e.com/n/1-new', previousUrl: 'https://e.com/n/1' },
  { id: 'R2', marker: 'note-2', url: 'https://e.com/n/2' },
  { id: 'W1', marker: 'note-3', url: 'https://e.com/n/3b', previousUrl: 'https://e.com/other' },
  { id: 'P1', marker: 'm', url: 'https://e.com/p' },
];
const MIXED_EXPECTED = [
  { reply: { id: 'x-apple-reminder://R1', nativeId: 'R1', applied: true, url: 'https://e.com/n/1' } },
  { reply: { id: 'unknown', nativeId: 'W1', applied: true, url: 'https://e.com/n/3' } },
  { error: 'reminders_receipt_missing' },
  { error: 'invalid_linkstamp_input' },
  { error: 'invalid_linkstamp' },
  { reply: { id: 'R1', nativeId: 'R1', applied: false, url: 'https://e.com/n/1' } },
  { reply: { id: 'R1', nativeId: 'R1', applied: true, url: 'https://e.com/n/1-new' } },
  { reply: { id: 'R2', nativeId: 'R2', applied: false, url: 'https://user.example/mine' } },
  { reply: { id: 'W1', nativeId: 'W1', applied: false, url: 'https://e.com/n/3' } },
  { error: 'reminders_url_save_failed' },
];
const mixedStore = () => store([
  ['Home', 'R1', 'uid-1', 'groceries\\nnote-1'],
  ['Home', 'R2', 'uid-2', 'note-2', 'URL:https://user.example/mine\r\n'],
  ['Home', 'P1', 'uid-p', 'm', 'no colon on this line\r\n'],
  ['Work', 'W1', 'uid-3', 'first\\nnote-3', 'URL:https://e.com/old\r\n'],
]);
const ITEMS = [['Home', 'R1'], ['Home', 'R2'], ['Home', 'P1'], ['Work', 'W1']];

test('a mixed batch: each request its own result, in order, as single runs give them', async () => {
  const data = mixedStore();
  const seen = [];
  const results = await stampLinks(MIXED, {
    binDir, env: { XDG_DATA_HOME: data }, onReply: (index, result) => seen.push([index, result]),
  });
  assert.deepEqual(results.map(shape), MIXED_EXPECTED);
  for (const { error } of results.filter((result) => result.error)) {
    assert.ok(error instanceof HelperError);
    assert.equal(error.message, `linkstamp failed: ${error.code}`);
  }
  // onReply saw every result once, in order, the very objects resolved.
  assert.deepEqual(seen.map(([index]) => index), MIXED.map((_, index) => index));
  seen.forEach(([index, result]) => assert.equal(result, results[index]));
  assert.ok(itemText(data, 'Home', 'R1').includes('URL:https://e.com/n/1-new\r\n'));

  // The same requests as single runs, on a store of their own, agree
  // line for line, and leave the same files.
  const single = mixedStore();
  const one = [];
  for (const request of MIXED) {
    one.push(await stampLink(request, { binDir, env: { XDG_DATA_HOME: single } })
      .then((reply) => ({ reply }), (error) => ({ error: error.code })));
  }
  assert.deepEqual(one, MIXED_EXPECTED);
  for (const [list, name] of ITEMS) assert.equal(itemText(data, list, name), itemText(single, list, name), name);
});

test('a batch split into runs keeps the order of its results and of its saves', async () => {
  const log = path.join(tempDir(), 'log');
  // The real program, each run logged as it starts and ends.
  const bin = shellBin('linkstamp', `echo + >>"${log}"\n"${realProgram}" "$@"\nstatus=$?\necho - >>"${log}"\nexit $status`);
  const data = mixedStore();
  const seen = [];
  const results = await batch.stampLinks(MIXED, {
    binDir: bin, env: { XDG_DATA_HOME: data }, onReply: (index) => seen.push(index),
  }, { batchSize: 3 });
  assert.deepEqual(results.map(shape), MIXED_EXPECTED);
  assert.deepEqual(seen, MIXED.map((_, index) => index));
  // Four runs of at most three requests, one after the other: the first
  // stamp of R1 (run 1) is saved before the two of run 2 read it.
  assert.equal(fs.readFileSync(log, 'utf8'), '+\n-\n'.repeat(4));
  assert.ok(itemText(data, 'Home', 'R1').includes('URL:https://e.com/n/1-new\r\n'));
});

test('an empty batch resolves with no results and starts nothing', async () => {
  const marker = path.join(tempDir(), 'started');
  const bin = shellBin('linkstamp', `touch "${marker}"`);
  assert.deepEqual(await stampLinks([], { binDir: bin }), []);
  assert.equal(fs.existsSync(marker), false);
  await assert.rejects(stampLinks([], { binDir: bin, signal: AbortSignal.abort() }), AbortError);
});

test('an access failure rejects the whole call with its code, and no result is told', async () => {
  const data = tempDir();
  fs.writeFileSync(path.join(data, 'reminders'), '');
  let told = 0;
  await assert.rejects(stampLinks(MIXED, { binDir, env: { XDG_DATA_HOME: data }, onReply: () => { told += 1; } }),
    (error) => {
      assert.ok(error instanceof HelperError);
      assert.equal(error.code, 'reminders_access_denied');
      return true;
    });
  assert.equal(told, 0);
});

// A stand-in for linkstamp --batch in Node: `requests` are its input's
// lines (null for one that is no JSON), `reply(request)` a reply line to
// it, `write(text)` writes at once.
function batchBin(body) {
  return fakeBin('linkstamp', `
    const fs = require('node:fs');
    const lines = fs.readFileSync(0, 'utf8').split('\\n').slice(0, -1);
    const requests = lines.map((line) => { try { return JSON.parse(line); } catch { return null; } });
    const reply = (request, url = request.url) =>
      JSON.stringify({ id: request.id, nativeId: 'n-' + request.id, applied: true, url }) + '\\n';
    const write = (text) => fs.writeSync(1, text);
    ${body}`);
}

const three = ['a', 'b', 'c'].map((id) => ({ id, marker: 'm', url: `https://e.com/${id}` }));

test('the requests go out as JSON Lines to linkstamp --batch, one line each', async () => {
  // Answers a request with an id by a reply that carries its arguments and
  // its line; an empty line and any other line by an error.
  const bin = fakeBin('linkstamp', `
    const fs = require('node:fs');
    const lines = fs.readFileSync(0, 'utf8').split('\\n');
    if (lines.pop() !== '') process.exit(3);
    for (const line of lines) {
      let id;
      try { id = JSON.parse(line).id; } catch {}
      fs.writeSync(1, JSON.stringify(typeof id === 'string'
        ? { id, nativeId: JSON.stringify([process.argv.slice(2), line]), applied: true, url: '' }
        : { error: line === '' ? 'invalid_linkstamp_input' : 'invalid_linkstamp' }) + '\\n');
    }`);
  const first = { id: 'a\nb', marker: "'; touch /tmp/x; echo '", url: 'https://e.com/$(id)`id`' };
  // Values JSON leaves out (undefined, a function, a hole) go out as empty lines.
  const requests = [first, undefined, 'text', null, () => 1];
  requests.length = 7;
  requests[6] = { id: 'last', marker: 'm', url: 'https://e.com/' };
  const results = await stampLinks(requests, { binDir: bin });
  assert.deepEqual(JSON.parse(results[0].reply.nativeId), [['--batch'], JSON.stringify(first)]);
  assert.equal(results[0].reply.id, 'a\nb');
  assert.deepEqual(results.slice(1, 6).map(shape), [
    { error: 'invalid_linkstamp_input' }, { error: 'invalid_linkstamp' }, { error: 'invalid_linkstamp' },
    { error: 'invalid_linkstamp_input' }, { error: 'invalid_linkstamp_input' },
  ]);
  assert.equal(results[6].reply.id, 'last');
});

test('each result is told as its line arrives, before the run ends', async () => {
  const gate = path.join(tempDir(), 'gate');
  // The second line waits for a file that only the first onReply makes.
  const bin = batchBin(`
    write(reply(requests[0]));
    const wait = () => fs.existsSync(${JSON.stringify(gate)}) ? write(reply(requests[1])) : setTimeout(wait, 10);
    wait();`);
  const seen = [];
  const results = await stampLinks(three.slice(0, 2), {
    binDir: bin, timeoutMs: 20_000,
    onReply: (index, result) => {
      seen.push(index);
      if (index === 0) fs.writeFileSync(gate, '');
    },
  });
  assert.deepEqual(seen, [0, 1]);
  assert.deepEqual(results.map((result) => result.reply.id), ['a', 'b']);
});

for (const code of batch.BATCH_CODES) {
  test(`a whole batch that fails with ${code} rejects with it`, async () => {
    const bin = fakeBin('linkstamp', `process.stderr.write(${JSON.stringify(code)}); process.exitCode = 1;`);
    await assert.rejects(stampLinks(three, { binDir: bin }), (error) => {
      assert.ok(error instanceof HelperError);
      assert.equal(error.code, code);
      assert.equal(error.detail, undefined);
      return true;
    });
  });
}

test('a run that stops after a line it could not write is bad output; the lines before it were told', async () => {
  // linkstamp stops its saves there and keeps status 0, as a stamp does.
  const bin = batchBin('write(reply(requests[0]));');
  const seen = [];
  await assert.rejects(stampLinks(three, { binDir: bin, onReply: (index) => seen.push(index) }), (error) => {
    assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
    assert.match(error.message, /after 1 lines for 3 requests/);
    return true;
  });
  assert.deepEqual(seen, [0]);
});

test('a batch never fails as a whole with a save code', async () => {
  const bin = batchBin("process.stderr.write('reminders_url_save_failed'); process.exitCode = 1;");
  await assert.rejects(stampLinks(three, { binDir: bin }), { code: 'LINKSTAMP_BAD_OUTPUT' });
});

// Every one of these breaks the contract; the package cannot tell which
// line answers which request after it.
const broken = [
  ['garbage on a line', "write('hello\\n');"],
  ['an empty line', "write('\\n');"],
  ['an unknown code', `write('{"error":"disk_full"}\\n');`],
  ['an error that is no string', `write('{"error":1}\\n');`],
  ['a reply to another request', 'write(reply(requests[1]));'],
  ['a reply without applied', `write('{"id":"a","nativeId":"n","url":""}\\n');`],
  ['an array', 'write(\'[]\\n\');'],
  ['a line more than the requests', 'for (const r of [...requests, requests[0]]) write(reply(r));'],
  ['fewer lines than requests', 'write(reply(requests[0]));'],
  ['text after the last line', "for (const r of requests) write(reply(r)); write('{}');"],
  ['the lines and a word on stderr', "for (const r of requests) write(reply(r)); process.stderr.write('x');"],
  ['a stamp\'s code that is no batch\'s', "process.stderr.write('invalid_linkstamp_input'); process.exitCode = 1;"],
  ['a batch code after text', "write('{'); process.stderr.write('reminders_timeout'); process.exitCode = 1;"],
  ['a batch code and a newline', "process.stderr.write('reminders_timeout\\n'); process.exitCode = 1;"],
  ['status 2', 'for (const r of requests) write(reply(r)); process.exitCode = 2;'],
];

for (const [name, body] of broken) {
  test(`a run with ${name} rejects with LINKSTAMP_BAD_OUTPUT`, async () => {
    await assert.rejects(stampLinks(three, { binDir: batchBin(body) }), (error) => {
      assert.ok(error instanceof HelperError);
      assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
      return true;
    });
  });
}

test('a line outside the contract kills the run at once; the lines before it were told', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  const bin = batchBin(`fs.writeFileSync(${JSON.stringify(pidFile)}, String(process.pid));
    write(reply(requests[0]) + 'hello\\n' + reply(requests[2]));
    setInterval(() => {}, 1000);`);
  const seen = [];
  // The limit is far away: the line, not the clock, ends the run.
  await assert.rejects(stampLinks(three, { binDir: bin, timeoutMs: 60_000, onReply: (index) => seen.push(index) }),
    (error) => {
      assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
      assert.equal(error.signal, 'SIGKILL');
      assert.match(error.message, /line for request 1 that is neither its reply nor one of its codes/);
      return true;
    });
  assert.deepEqual(seen, [0]);
  assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
});

test('the cap bounds each line, not the whole output', async () => {
  // Three replies whose kept links each come close to the cap of one line.
  const long = `https://user.example/${'x'.repeat(60_000)}`;
  const bin = batchBin(`for (const r of requests) write(reply(r, ${JSON.stringify(long)}));`);
  const results = await stampLinks(three, { binDir: bin });
  assert.deepEqual(results.map((result) => result.reply.url), [long, long, long]);
  // One line without end is cut off.
  const flood = batchBin(`write(reply(requests[0]));
    const block = Buffer.alloc(1 << 16, 120);
    const more = () => { while (process.stdout.write(block)); process.stdout.once('drain', more); };
    process.stdout.on('error', () => {});
    more();`);
  const seen = [];
  await assert.rejects(stampLinks(three, { binDir: flood, timeoutMs: 60_000, onReply: (index) => seen.push(index) }),
    (error) => {
      assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
      assert.equal(error.signal, 'SIGKILL');
      assert.match(error.message, /a line of more than \d+ bytes on standard output/);
      return true;
    });
  assert.deepEqual(seen, [0]);
});

test('a run that outlives the limit is killed; the lines before it were told', async () => {
  const bin = batchBin(`write(reply(requests[0])); process.stderr.write('saving'); setInterval(() => {}, 1000);`);
  const seen = [];
  await assert.rejects(stampLinks(three, { binDir: bin, timeoutMs: 2000, onReply: (index) => seen.push(index) }),
    (error) => {
      assert.equal(error.code, 'LINKSTAMP_HOST_TIMEOUT');
      assert.equal(error.signal, 'SIGKILL');
      assert.equal(error.detail, 'saving');
      return true;
    });
  assert.deepEqual(seen, [0]);
});

test('a run ended by a signal rejects with LINKSTAMP_SIGNAL', async () => {
  const bin = batchBin("write(reply(requests[0])); process.kill(process.pid, 'SIGSEGV');");
  await assert.rejects(stampLinks(three, { binDir: bin }), { code: 'LINKSTAMP_SIGNAL', signal: 'SIGSEGV' });
});

test('an abort mid-batch kills the run and rejects with an AbortError; later runs never start', async () => {
  const dir = tempDir();
  const log = path.join(dir, 'log');
  const bin = batchBin(`fs.appendFileSync(${JSON.stringify(log)}, process.pid + '\\n');
    write(reply(requests[0])); setInterval(() => {}, 1000);`);
  const controller = new AbortController();
  const reason = new Error('the app quits');
  const seen = [];
  await assert.rejects(batch.stampLinks([...three, ...three], {
    binDir: bin, signal: controller.signal, timeoutMs: 60_000,
    onReply: (index) => {
      seen.push(index);
      controller.abort(reason);
    },
  }, { batchSize: 3 }), (error) => {
    assert.ok(error instanceof AbortError);
    assert.equal(error.cause, reason);
    return true;
  });
  assert.deepEqual(seen, [0]);
  const pids = fs.readFileSync(log, 'utf8').trim().split('\n');
  assert.equal(pids.length, 1);
  assert.equal(alive(Number(pids[0])), false);
});

test('an onReply that throws ends the call with its error, and the run is killed', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  const bin = batchBin(`fs.writeFileSync(${JSON.stringify(pidFile)}, String(process.pid));
    for (const r of requests) write(reply(r)); setInterval(() => {}, 1000);`);
  const fault = new Error('the host failed');
  const seen = [];
  await assert.rejects(stampLinks(three, {
    binDir: bin, timeoutMs: 60_000,
    onReply: (index) => {
      seen.push(index);
      throw fault;
    },
  }), (error) => error === fault);
  assert.deepEqual(seen, [0]);
  await until(() => fs.existsSync(pidFile));
  assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
});

test('what a call is given is checked before anything starts', async () => {
  const marker = path.join(tempDir(), 'started');
  const bin = shellBin('linkstamp', `touch "${marker}"`);
  const circular = { id: 'a', marker: 'm', url: 'https://e.com/' };
  circular.self = circular;
  const cases = [
    [{ id: 'a' }, {}, TypeError, /requests must be an array/],
    ['[]', {}, TypeError, /requests must be an array/],
    [null, {}, TypeError, /requests must be an array/],
    [[three[0], circular], {}, TypeError, /^requests\[1\] cannot be written as JSON/],
    [[{ id: 1n, marker: 'm', url: 'https://e.com/' }], {}, TypeError, /^requests\[0\]/],
    [three, { onReply: 'log' }, TypeError, /onReply must be a function/],
    [three, { onReplies: () => {} }, TypeError, /unknown option "onReplies"/],
    [three, { timeoutMs: 0 }, RangeError, /timeoutMs/],
    [three, { timeoutMs: Infinity }, RangeError, /timeoutMs/],
    [three, { signal: 'abort' }, TypeError, /signal/],
    [three, { env: 'XDG_DATA_HOME=/tmp' }, TypeError, /env/],
    [three, null, TypeError, /options must be an object/],
  ];
  for (const [requests, options, kind, message] of cases) {
    await assert.rejects(stampLinks(requests, options && { binDir: bin, ...options }), (error) => {
      assert.equal(error.constructor, kind, String(message));
      assert.match(error.message, message);
      assert.equal(error.code, undefined);
      return true;
    });
  }
  assert.equal(fs.existsSync(marker), false);
});

test('a missing program rejects with LINKSTAMP_SPAWN_FAILED', async () => {
  await assert.rejects(stampLinks(three, { binDir: tempDir() }),
    (error) => error.code === 'LINKSTAMP_SPAWN_FAILED' && error.systemCode === 'ENOENT');
});
