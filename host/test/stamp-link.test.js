'use strict';
// stampLink against the built linkstamp on a temporary Linux reminders store,
// and against small fake programs for what the real one never does.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  stampLink, stampLinks, unstampLinks, readLinks, HelperError, isHelperError, AbortError, LINKSTAMP_CODES,
} = require('..');
const { requiredPath, tempDir, fakeBin, shellBin, until, alive, store, itemText } = require('./helpers');

const binDir = path.dirname(requiredPath('LINKSTAMP'));
const SIX = [
  'invalid_linkstamp_input', 'invalid_linkstamp', 'reminders_timeout',
  'reminders_access_denied', 'reminders_receipt_missing', 'reminders_url_save_failed',
];

const successes = [
  ['writes the link into a reminder found by its prefixed id',
    { id: 'x-apple-reminder://R1', marker: 'note-1', url: 'https://e.com/n/1' },
    { id: 'x-apple-reminder://R1', nativeId: 'R1', applied: true, url: 'https://e.com/n/1' },
    ['Home', 'R1', 'URL:https://e.com/n/1']],
  ['finds a reminder by its marker in a list and replaces the previous link',
    { id: 'unknown', listId: 'Work', nativeId: null, marker: 'note-3', url: 'https://e.com/n/3',
      previousUrl: 'https://e.com/old' },
    { id: 'unknown', nativeId: 'W1', applied: true, url: 'https://e.com/n/3' },
    ['Work', 'W1', 'URL:https://e.com/n/3']],
  ['searches every list for an unknown listId',
    { id: 'unknown', listId: 'Nope', marker: 'note-3', url: 'https://e.com/n/3', previousUrl: 'https://e.com/old' },
    { id: 'unknown', nativeId: 'W1', applied: true, url: 'https://e.com/n/3' },
    ['Work', 'W1', 'URL:https://e.com/n/3']],
  ['searches every list for an empty listId',
    { id: 'unknown', listId: '', marker: 'note-1', url: 'https://e.com/n/1' },
    { id: 'unknown', nativeId: 'R1', applied: true, url: 'https://e.com/n/1' },
    ['Home', 'R1', 'URL:https://e.com/n/1']],
  ['keeps a link the user chose',
    { id: 'R2', marker: 'x', url: 'https://e.com/n/2' },
    { id: 'R2', nativeId: 'R2', applied: false, url: 'https://user.example/mine' },
    ['Home', 'R2', 'URL:https://user.example/mine']],
];

for (const [name, request, reply, [list, item, line]] of successes) {
  test(`linkstamp: ${name}`, async () => {
    const data = store();
    assert.deepEqual(await stampLink(request, { binDir, env: { XDG_DATA_HOME: data } }), reply);
    assert.ok(itemText(data, list, item).includes(`${line}\r\n`), itemText(data, list, item));
  });
}

// What the user keeps in a reminder is not bounded by the request: a long
// link of their own comes back whole, in every call that tells it.
test('a link of the user\'s own far longer than the request comes back whole', async () => {
  const own = `data:image/png;base64,${'QUJD/'.repeat(40_000)}`;  // 200 kB, a slash in every five bytes
  const data = store([['Home', 'B1', 'uid-b', 'note-b', `URL:${own}\r\n`]]);
  const request = { id: 'B1', marker: 'note-b', url: 'https://e.com/n/b' };
  const options = { binDir, env: { XDG_DATA_HOME: data } };
  // Compared member by member: a failed deepEqual would print the link whole.
  const same = (actual, expected) => {
    for (const [key, value] of Object.entries(expected)) assert.ok(actual[key] === value, `${key} differs`);
  };
  same(await stampLink(request, options), { id: 'B1', nativeId: 'B1', applied: false, url: own });
  same((await stampLinks([request], options))[0].reply, { id: 'B1', applied: false, url: own });
  same((await unstampLinks([request], options))[0].reply, { id: 'B1', cleared: false, url: own });
  same((await readLinks([request], options))[0].reply, { id: 'B1', linked: false, url: own });
  assert.ok(itemText(data, 'Home', 'B1').includes(`URL:${own}\r\n`), 'the link changed on disk');
});

const failures = [
  ['a request without a marker', { id: 'R1', url: 'https://e.com/' }, store, 'invalid_linkstamp_input'],
  ['a request that is not an object', ['R1'], store, 'invalid_linkstamp_input'],
  ['a link that is not a web link', { id: 'R1', marker: 'm', url: 'ftp://e.com/' }, store, 'invalid_linkstamp'],
  ['a store root that is a regular file', { id: 'R1', marker: 'm', url: 'https://e.com/' }, () => {
    const data = tempDir();
    fs.writeFileSync(path.join(data, 'reminders'), '');
    return data;
  }, 'reminders_access_denied'],
  ['no reminder that matches', { id: 'nope', marker: 'nope', url: 'https://e.com/' }, store,
    'reminders_receipt_missing'],
  ['an item with a line that is no content line', { id: 'P1', marker: 'm', url: 'https://e.com/' },
    () => store([['Home', 'P1', 'uid-p', 'm', 'no colon on this line\r\n']]), 'reminders_url_save_failed'],
];

for (const [name, request, makeStore, code] of failures) {
  test(`linkstamp: ${name} rejects with ${code}`, async () => {
    const data = makeStore();
    await assert.rejects(stampLink(request, { binDir, env: { XDG_DATA_HOME: data } }), (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.code, code);
      return true;
    });
  });
}

test('the request goes out as JSON on stdin, with no arguments and no shell', async () => {
  const bin = fakeBin('linkstamp', `
    const input = require('node:fs').readFileSync(0, 'utf8');
    process.stdout.write(JSON.stringify({ id: input, nativeId: JSON.stringify(process.argv.slice(2)),
      applied: true, url: '' }));`);
  const request = { id: 'R1', marker: "'; touch /tmp/x; echo '", url: 'https://e.com/$(id)`id`' };
  const reply = await stampLink(request, { binDir: bin });
  assert.deepEqual(JSON.parse(reply.id), request);
  assert.equal(reply.nativeId, '[]');
});

test('a reply is taken even from a child that never read its input', async () => {
  const bin = fakeBin('linkstamp', `
    process.stdout.write('{"id":"a","nativeId":"b","applied":false,"url":"https:\\\\/\\\\/e.com\\\\/"}');`);
  const request = { id: 'a', marker: 'm'.repeat(1 << 20), url: 'https://e.com/' };
  assert.deepEqual(await stampLink(request, { binDir: bin }),
    { id: 'a', nativeId: 'b', applied: false, url: 'https://e.com/' });
});

for (const code of SIX) {
  test(`the program's own code ${code} is passed on as is`, async () => {
    const bin = fakeBin('linkstamp', `process.stderr.write(${JSON.stringify(code)}); process.exitCode = 1;`);
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }),
      (error) => error.code === code && error.message.includes(code));
  });
}

const broken = [
  ['garbage on stdout', "process.stdout.write('hello');", 'LINKSTAMP_BAD_OUTPUT'],
  ['a reply without applied', `process.stdout.write('{"id":"a","nativeId":"b","url":""}');`,
    'LINKSTAMP_BAD_OUTPUT'],
  ['a reply with applied as a string',
    `process.stdout.write('{"id":"a","nativeId":"b","applied":"true","url":""}');`, 'LINKSTAMP_BAD_OUTPUT'],
  ['a reply with a null url', `process.stdout.write('{"id":"a","nativeId":"b","applied":true,"url":null}');`,
    'LINKSTAMP_BAD_OUTPUT'],
  ['a reply with a numeric nativeId', `process.stdout.write('{"id":"a","nativeId":5,"applied":true,"url":""}');`,
    'LINKSTAMP_BAD_OUTPUT'],
  ['a reply and something on stderr',
    `process.stdout.write('{"id":"a","nativeId":"b","applied":true,"url":""}'); process.stderr.write('x');`,
    'LINKSTAMP_BAD_OUTPUT'],
  ['an unknown code', "process.stderr.write('disk_full'); process.exitCode = 1;", 'LINKSTAMP_BAD_OUTPUT'],
  ['a code and a newline', "process.stderr.write('reminders_timeout\\n'); process.exitCode = 1;",
    'LINKSTAMP_BAD_OUTPUT'],
  ['a code with status 2', "process.stderr.write('reminders_timeout'); process.exitCode = 2;",
    'LINKSTAMP_BAD_OUTPUT'],
  ['a code and a reply', `process.stdout.write('{}'); process.stderr.write('reminders_timeout');
    process.exitCode = 1;`, 'LINKSTAMP_BAD_OUTPUT'],
  ['death by SIGTERM', "process.kill(process.pid, 'SIGTERM'); setInterval(() => {}, 1000);", 'LINKSTAMP_SIGNAL'],
];

for (const [name, body, code] of broken) {
  test(`a child with ${name} rejects with ${code}`, async () => {
    const bin = fakeBin('linkstamp', body);
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }),
      (error) => {
        assert.equal(error.code, code);
        assert.ok(!SIX.includes(error.code));
        return true;
      });
  });
}

test('a child that outlives the limit is killed and rejects with LINKSTAMP_HOST_TIMEOUT', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  // A shell that becomes sleep keeps one process, so the kill reaches it.
  const bin = tempDir();
  fs.writeFileSync(path.join(bin, 'linkstamp'), '#!/bin/sh\necho $$ >"$PID_FILE"\nexec sleep 600\n', { mode: 0o755 });
  await assert.rejects(
    stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
      { binDir: bin, env: { PATH: process.env.PATH, PID_FILE: pidFile }, timeoutMs: 2000 }),
    (error) => {
      assert.equal(error.code, 'LINKSTAMP_HOST_TIMEOUT');
      assert.equal(error.signal, 'SIGKILL');
      return true;
    });
  const pid = Number(fs.readFileSync(pidFile, 'utf8'));
  assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' });
});

test('a missing program rejects with LINKSTAMP_SPAWN_FAILED', async () => {
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: tempDir() }),
    (error) => error.code === 'LINKSTAMP_SPAWN_FAILED' && error.cause.code === 'ENOENT');
});

test('a reply is taken by its four members, with JSON white space around it', async () => {
  for (const out of [
    '{"id":"a","nativeId":"b","applied":true,"url":"","extra":[1]}',
    '{"id":"a","nativeId":"b","applied":true,"url":""}\n',
  ]) {
    const bin = fakeBin('linkstamp', `process.stdout.write(${JSON.stringify(out)});`);
    assert.deepEqual(await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }),
      { id: 'a', nativeId: 'b', applied: true, url: '' }, out);
  }
});

test('the longest limit a timer holds is taken and lets the run finish', async () => {
  const bin = fakeBin('linkstamp', `setTimeout(() => process.stdout.write(
    '{"id":"a","nativeId":"b","applied":true,"url":""}'), 50);`);
  assert.deepEqual(await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { binDir: bin, timeoutMs: 2 ** 31 - 1 }), { id: 'a', nativeId: 'b', applied: true, url: '' });
});

// An impostor earlier on PATH must never stand in for the program in a
// relative binDir: the program is always started by its absolute path.
test('a relative binDir is the directory under the working directory, never a PATH lookup', async (t) => {
  const reply = (who) => `process.stdout.write('{"id":"${who}","nativeId":"n","applied":true,"url":""}');`;
  const impostor = fakeBin('linkstamp', reply('impostor'));
  const work = fakeBin('linkstamp', reply('real'));
  fs.mkdirSync(path.join(work, 'sub'));
  fs.copyFileSync(path.join(work, 'linkstamp'), path.join(work, 'sub', 'linkstamp'));
  const cwd = process.cwd();
  process.chdir(work);
  t.after(() => process.chdir(cwd));
  const env = { PATH: `${impostor}${path.delimiter}${process.env.PATH}` };
  for (const binDir of ['.', './', 'sub', './sub/']) {
    const { id } = await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir, env });
    assert.equal(id, 'real', binDir);
  }
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: '', env }), RangeError);
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: 7, env }), TypeError);
});

test('a request that JSON cannot hold rejects with a TypeError before anything starts', async () => {
  const circular = { id: 'a', marker: 'm', url: 'https://e.com/' };
  circular.self = circular;
  for (const request of [circular, { id: 1n, marker: 'm', url: 'https://e.com/' }]) {
    await assert.rejects(stampLink(request, { binDir: tempDir() }), (error) => {
      assert.equal(error.constructor, TypeError);
      assert.equal(error.code, undefined);
      return true;
    });
  }
});

test('a limit that is not a positive number is refused before anything starts', async () => {
  // Above 2 ** 31 - 1 a Node timer fires at once, which would kill every run.
  for (const timeoutMs of [0, -1, NaN, Infinity, '100', 2 ** 31, 1e12]) {
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
      { binDir: tempDir(), timeoutMs }), RangeError, String(timeoutMs));
  }
});

test('a program that cannot be started rejects with the system error code as systemCode', async () => {
  const notExecutable = tempDir();
  fs.writeFileSync(path.join(notExecutable, 'linkstamp'), '#!/bin/sh\n', { mode: 0o644 });
  for (const [bin, systemCode] of [[tempDir(), 'ENOENT'], [notExecutable, 'EACCES']]) {
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }), (error) => {
      assert.ok(error instanceof HelperError);
      assert.equal(error.code, 'LINKSTAMP_SPAWN_FAILED');
      assert.equal(error.systemCode, systemCode);
      assert.equal(error.cause.code, systemCode);
      assert.ok(error.message.includes(path.join(bin, 'linkstamp')), error.message);
      return true;
    });
  }
});

// What a prebuilt program says when the system lacks a library it needs.
const LOADER = 'linkstamp: error while loading shared libraries: libicuuc.so.72: '
  + 'cannot open shared object file: No such file or directory';

// Shell scripts: they start at once, so only the hang waits for the limit.
test("a program's standard error comes with every error that is not its own code", async () => {
  const cases = [
    ["exit 127 with the loader's message", `echo '${LOADER}' >&2\nexit 127`, 'LINKSTAMP_BAD_OUTPUT', LOADER],
    ['a kill after a line on stderr', "echo 'assertion failed: store.cc:42' >&2\nkill -TERM $$\nsleep 600",
      'LINKSTAMP_SIGNAL', 'assertion failed: store.cc:42'],
    ['a hang after a line on stderr', "echo 'waiting for the store' >&2\nexec sleep 600",
      'LINKSTAMP_HOST_TIMEOUT', 'waiting for the store'],
  ];
  for (const [name, body, code, detail] of cases) {
    const bin = shellBin('linkstamp', body);
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin, timeoutMs: 5000 }),
      (error) => {
        assert.equal(error.code, code, name);
        assert.equal(error.detail, detail, name);
        assert.ok(error.message.endsWith(`: ${detail}`), error.message);
        return true;
      });
  }
});

test("the detail keeps only the end of a long standard error", async () => {
  const bin = shellBin('linkstamp', "head -c 30000 /dev/zero | tr '\\0' x >&2\nprintf 'the last words' >&2\nexit 3");
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }), (error) => {
    assert.equal(error.exitCode, 3);
    assert.ok(error.detail.endsWith('the last words'));
    assert.equal(error.detail.length, 2048);
    return true;
  });
});

test("the program's own codes carry no detail and are HelperErrors too", async () => {
  const bin = fakeBin('linkstamp', "process.stderr.write('reminders_timeout'); process.exitCode = 1;");
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin }), (error) => {
    assert.ok(isHelperError(error) && error instanceof HelperError);
    assert.equal(error.detail, undefined);
    assert.ok(LINKSTAMP_CODES.includes(error.code));
    return true;
  });
});

// A child that writes without end, as a broken or hostile program might.
const FLOOD = (stream) => `
  const block = Buffer.alloc(1 << 16, 120);
  const write = () => { while (process.${stream}.write(block)); process.${stream}.once('drain', write); };
  process.${stream}.on('error', () => {});
  write();`;

for (const stream of ['stdout', 'stderr']) {
  test(`output without end on ${stream} is cut off: the child is killed, LINKSTAMP_BAD_OUTPUT`, async () => {
    const pidFile = path.join(tempDir(), 'pid');
    const bin = fakeBin('linkstamp', `require('node:fs').writeFileSync(${JSON.stringify(pidFile)}, String(process.pid));
      ${FLOOD(stream)}`);
    // The limit is far away: the cap, not the clock, ends the run.
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin, timeoutMs: 60_000 }),
      (error) => {
        assert.equal(error.code, 'LINKSTAMP_BAD_OUTPUT');
        assert.equal(error.signal, 'SIGKILL');
        assert.match(error.message, new RegExp(`more than \\d+ bytes on standard ${stream === 'stdout' ? 'output' : 'error'}`));
        return true;
      });
    assert.equal(alive(Number(fs.readFileSync(pidFile, 'utf8'))), false);
  });
}

test('a reply that echoes a long request is within the cap', async () => {
  // The reply escapes each slash of the link, so it is longer than the link.
  const url = `https://e.com/${'a/'.repeat(200_000)}`;
  const bin = fakeBin('linkstamp', `
    const { id, url } = JSON.parse(require('node:fs').readFileSync(0, 'utf8'));
    process.stdout.write(JSON.stringify({ id, nativeId: 'n', applied: true, url }).replace(/\\//g, '\\\\/'));`);
  const reply = await stampLink({ id: 'a', marker: 'm', url }, { binDir: bin });
  assert.equal(reply.url, url);
});

test('env that is no object of strings is refused with a TypeError before anything starts', async () => {
  const marker = path.join(tempDir(), 'started');
  const bin = fakeBin('linkstamp', `require('node:fs').writeFileSync(${JSON.stringify(marker)}, ''); ${'process.exit(1)'}`);
  for (const env of ['XDG_DATA_HOME=/tmp/data', null, ['XDG_DATA_HOME=/tmp/data'], 5,
    { XDG_DATA_HOME: '/tmp/da\0ta' }, { 'XDG_\0DATA_HOME': '/tmp' }, { XDG_DATA_HOME: 5 }, { XDG_DATA_HOME: null }]) {
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { binDir: bin, env }), (error) => {
      assert.equal(error.constructor, TypeError, String(env));
      assert.equal(error.code, undefined);
      return true;
    });
  }
  assert.equal(fs.existsSync(marker), false);
  // undefined values leave a variable out, as Node does.
  const seen = fakeBin('linkstamp', `process.stdout.write(JSON.stringify({ id: String('DROPPED' in process.env),
    nativeId: process.env.KEPT, applied: true, url: '' }));`);
  assert.deepEqual(await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { binDir: seen, env: { PATH: process.env.PATH, KEPT: 'yes', DROPPED: undefined } }),
  { id: 'false', nativeId: 'yes', applied: true, url: '' });
});

test('an abort kills the child and rejects with an AbortError', async () => {
  const pidFile = path.join(tempDir(), 'pid');
  const bin = shellBin('linkstamp', `echo $$ >"${pidFile}"\nexec sleep 600`);
  const controller = new AbortController();
  const call = stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { binDir: bin, signal: controller.signal, timeoutMs: 60_000 });
  await until(() => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8').endsWith('\n'));
  const pid = Number(fs.readFileSync(pidFile, 'utf8'));
  const reason = new Error('the note was deleted');
  controller.abort(reason);
  await assert.rejects(call, (error) => {
    assert.equal(error.name, 'AbortError');
    assert.equal(error.code, 'ABORT_ERR');
    assert.ok(error instanceof AbortError);
    assert.equal(error.cause, reason);
    return true;
  });
  // Rejected only once the child is gone.
  assert.equal(alive(pid), false);
});

test('a signal aborted already rejects at once and starts nothing', async () => {
  const marker = path.join(tempDir(), 'started');
  const bin = shellBin('linkstamp', `touch "${marker}"`);
  await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
    { binDir: bin, signal: AbortSignal.abort() }), { name: 'AbortError' });
  assert.equal(fs.existsSync(marker), false);
});

test('an unknown option, or a signal that is no AbortSignal, is refused with a TypeError', async () => {
  const bin = tempDir();
  for (const options of [{ signl: AbortSignal.abort() }, { timeout: 5 }, { binDir: bin, signal: 'abort' },
    { signal: {} }, 'binDir', null]) {
    await assert.rejects(stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, options), (error) => {
      assert.equal(error.constructor, TypeError, JSON.stringify(options));
      return true;
    });
  }
});
