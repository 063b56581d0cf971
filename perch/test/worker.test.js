'use strict';
// A call from a worker thread is refused before anything changes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { perch, sim, modulePath, singleScreen, newWindow, associated, LIVE_MESSAGE } = require('./helpers');

const workerSource = `
const { parentPort, workerData } = require('node:worker_threads');
const { setBounds } = require(workerData.modulePath);
try {
  parentPort.postMessage({ result: setBounds(Buffer.from(workerData.view), ...workerData.args) });
} catch (error) {
  parentPort.postMessage({ kind: error.constructor.name, message: error.message, code: error.code });
}`;

function callFromWorker(view, args) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(workerSource, {
      eval: true, workerData: { modulePath, view: new Uint8Array(view), args },
    });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

for (const flag of [true, false]) {
  test(`refused off the main thread (flag ${flag}), nothing changed`, async () => {
    singleScreen(25);
    const { className, window, view } = newWindow({ collectionBehavior: 0x104 });
    const before = sim.windowState(window);

    const outcome = await callFromWorker(view, [100, 0, 300, 40, flag]);

    assert.deepEqual(outcome, { kind: 'Error', message: LIVE_MESSAGE, code: undefined });
    assert.deepEqual(sim.windowState(window), before);
    assert.equal(associated(window, 'unsigned'), undefined);
    assert.equal(sim.classState(className).ownConstraint, null);
    assert.equal(sim.classState(className).associationCount, 0);
    assert.equal(sim.references(view), 0);

    // The same call on the main thread goes through.
    assert.equal(perch.setBounds(view, 100, 0, 300, 40, flag), flag ? 0 : 25);
  });
}

test('argument errors come first on a worker thread too', async () => {
  const { view } = newWindow();
  const outcome = await callFromWorker(view, [NaN, 0, 300, 40]);
  assert.deepEqual(outcome, { kind: 'TypeError', message: 'Invalid window bounds', code: undefined });
});
