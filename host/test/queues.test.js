'use strict';
// The access status, the access request and check() never wait behind the
// stamps' queue: a sync that fills every slot with stamps stuck on a list
// lock leaves them answering at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const host = require('..');
const { shellBin } = require('./helpers');

// A linkstamp whose stamps hang (as on a held lock), while its access
// modes and its answer to empty input come at once, as the real ones do.
const stuck = shellBin('linkstamp', `
case "$1" in
  --access-status|--request-access) printf '{"status":"fullAccess"}'; exit 0 ;;
esac
input=$(cat)
if [ -z "$input" ]; then printf invalid_linkstamp_input >&2; exit 1; fi
exec sleep 600`);

test('accessStatus, requestAccess and check answer while every stamp slot is taken', { timeout: 30_000 }, async () => {
  const controller = new AbortController();
  const stamps = Array.from({ length: host.concurrency() * 3 }, (_, i) => host.stampLink(
    { id: `R${i}`, marker: 'm', url: 'https://e.com/' }, { binDir: stuck, signal: controller.signal }));
  let settled = 0;
  for (const stamp of stamps) stamp.then(() => {}, () => {}).finally(() => { settled += 1; });
  try {
    assert.equal(await host.accessStatus({ binDir: stuck }), 'fullAccess');
    assert.equal(await host.requestAccess({ binDir: stuck }), 'fullAccess');
    const [linkstamp] = await host.check({ binDir: stuck });
    assert.equal(linkstamp.started, true, linkstamp.detail);
    assert.equal(settled, 0, 'the stamps were still waiting');
  } finally {
    controller.abort();
  }
  const ends = await Promise.allSettled(stamps);
  assert.ok(ends.every((end) => end.reason instanceof host.AbortError));
});

test('check() takes a signal: aborted, it rejects with an AbortError', async () => {
  const hanging = shellBin('linkstamp', 'exec sleep 600');
  const controller = new AbortController();
  const call = host.check({ binDir: hanging, signal: controller.signal, timeoutMs: 60_000 });
  setTimeout(() => controller.abort('enough'), 100);
  await assert.rejects(call, (error) => error instanceof host.AbortError && error.cause === 'enough');
  await assert.rejects(host.check({ binDir: hanging, signal: AbortSignal.abort() }), host.AbortError);
});
