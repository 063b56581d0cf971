'use strict';
// Where setBounds puts a window, and what it answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { perch, sim, singleScreen, newWindow } = require('./helpers');

const frameOf = (window) => sim.windowState(window).frame;

test('the example: 800x600 screen, result 0 without a strip', () => {
  singleScreen(0);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40, false), 0);
  assert.deepEqual(frameOf(window), { x: 100, y: 560, width: 300, height: 40 });
});

test('the example: 25 when the constraint keeps the window below the strip', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40, false), 25);
  assert.deepEqual(frameOf(window), { x: 100, y: 535, width: 300, height: 40 });
});

test('with the island flag the window keeps the frame in the strip', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40), 0);
  assert.deepEqual(frameOf(window), { x: 100, y: 560, width: 300, height: 40 });
});

test('bounds are not clamped: negative and off-screen places are asked for as given', () => {
  singleScreen(0);
  for (const [x, y, width, height, frame] of [
    [-50, -20, 100, 30, { x: -50, y: 590, width: 100, height: 30 }],
    [5000, 4000, 10, 10, { x: 5000, y: -3410, width: 10, height: 10 }],
    [0.5, 10.25, 99.5, 20.75, { x: 0.5, y: 569, width: 99.5, height: 20.75 }],
  ]) {
    const { window, view } = newWindow();
    assert.equal(perch.setBounds(view, x, y, width, height), y);
    assert.deepEqual(frameOf(window), frame);
  }
});

test('the primary screen is the first, wherever the window lies', () => {
  sim.setScreens([
    { x: 0, y: 100, width: 800, height: 600, strip: 0 },
    { x: 800, y: 0, width: 1000, height: 900, strip: 0 },
  ]);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 900, 10, 200, 50, false), 10);
  assert.deepEqual(frameOf(window), { x: 900, y: 640, width: 200, height: 50 });
});

test('no setFrame:display: when the window already has the target frame', () => {
  singleScreen(25);
  const { window, view } = newWindow({ frame: { x: 100, y: 460, width: 300, height: 40 } });
  assert.equal(perch.setBounds(view, 100, 100, 300, 40), 100);
  assert.equal(sim.windowState(window).setFrameCount, 0);
  // The rest of the call still happens: override installed, flag on.
  assert.equal(sim.classState(sim.windowState(window).className).ownConstraint, 'replaced');
  assert.equal(sim.windowState(window).collectionBehavior & 0x1c, 0x10);

  assert.equal(perch.setBounds(view, 100, 200, 300, 40), 200);
  assert.equal(perch.setBounds(view, 100, 200, 300, 40), 200);
  assert.equal(sim.windowState(window).setFrameCount, 1);
});

test('a window the constraint moves is asked again at every call', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40, false), 25);
  assert.equal(perch.setBounds(view, 100, 0, 300, 40, false), 25);
  assert.equal(sim.windowState(window).setFrameCount, 2);
});

test('without screens the primary top is 0', () => {
  sim.setScreens([]);
  const { window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 30, 300, 40, false), 30);
  assert.deepEqual(frameOf(window), { x: 100, y: -70, width: 300, height: 40 });
  assert.equal(perch.setBounds(view, 7, -5, 10, 10), -5);
  assert.deepEqual(frameOf(window), { x: 7, y: -5, width: 10, height: 10 });
});

test('references to the view and the window are given back', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  perch.setBounds(view, 1, 2, 3, 4);
  assert.equal(sim.references(view), 0);
  assert.equal(sim.references(window), 0);
});
