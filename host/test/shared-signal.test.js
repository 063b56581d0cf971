'use strict';
// One AbortSignal shared by hundreds of calls, as an app that quits by one
// signal has: the package keeps at most one listener on it, removes it once
// no call needs it, and Node prints no MaxListenersExceededWarning.
const test = require('node:test');
const assert = require('node:assert/strict');
const { getEventListeners } = require('node:events');
const host = require('..');
const { shellBin } = require('./helpers');

const hanging = shellBin('linkstamp', 'cat >/dev/null; exec sleep 600');
const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };

test('200 calls on one signal: one listener, none once they end, no warning', async (t) => {
  const warnings = [];
  const onWarning = (warning) => warnings.push(warning.name);
  process.on('warning', onWarning);
  t.after(() => process.off('warning', onWarning));
  const listeners = (signal) => getEventListeners(signal, 'abort').length;

  // Ended by the signal: running and waiting calls alike.
  const quit = new AbortController();
  const calls = Array.from({ length: 200 }, () => host.stampLink(request, { binDir: hanging, signal: quit.signal }));
  const batches = [1, 2].map(() => host.stampLinks([request], { binDir: hanging, signal: quit.signal }));
  const ended = Promise.allSettled([...calls, ...batches]);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.equal(listeners(quit.signal), 1);
  quit.abort();
  for (const end of await ended) assert.ok(end.reason instanceof host.AbortError);
  assert.equal(listeners(quit.signal), 0);

  // Calls that end by themselves give their listener back too.
  const kept = new AbortController();
  const quick = shellBin('linkstamp', 'printf \'{"id":"R1","nativeId":"R1","applied":true,"url":""}\'');
  await Promise.all(Array.from({ length: 50 }, () => host.stampLink(request, { binDir: quick, signal: kept.signal })));
  assert.equal(listeners(kept.signal), 0);

  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(warnings.filter((name) => name === 'MaxListenersExceededWarning'), []);
});
