'use strict';
// Loads the built plug-in and the simulation's control module; both paths
// come from the test registration, never from a fixed build directory.
const assert = require('node:assert/strict');

function requiredPath(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name a built module`);
  return value;
}

const modulePath = requiredPath('PERCH_MODULE');
const perch = require(modulePath);
const sim = require(requiredPath('PERCH_SIM_MODULE'));

const HANDLE_MESSAGE = 'Expected a native window handle and four coordinates';
const BOUNDS_MESSAGE = 'Invalid window bounds';
const LIVE_MESSAGE = 'Window placement requires a live window on the main thread';

// One 800x600 screen whose strip at the top is `strip` points high.
function singleScreen(strip = 0) {
  sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip }]);
}

let serial = 0;
// A window class of its own for each test: classes outlive every test.
function newClass(superclass) {
  const name = `JsWindow${process.pid}_${++serial}`;
  sim.defineClass(name, superclass);
  return name;
}

// A window and its content view, the view whose handle a host passes.
function newWindow({ className = newClass(), frame = { x: 0, y: 0, width: 50, height: 50 },
  collectionBehavior = 0 } = {}) {
  const window = sim.createWindow(className, frame, collectionBehavior);
  return { className, window, view: sim.contentView(window) };
}

// The saved space-behaviour bits, held while the island flag is on, are the
// window's only unsigned association; it holds no boolean one.
function associated(window, kind) {
  const found = sim.windowState(window).associations.filter((a) => a.kind === kind);
  assert.ok(found.length <= 1, `more than one ${kind} association`);
  return found.length ? found[0].value : undefined;
}

function assertThrowsExactly(fn, kind, message) {
  assert.throws(fn, (error) => {
    assert.equal(error.constructor, kind);
    assert.equal(error.message, message);
    assert.equal(error.code, undefined);
    return true;
  });
}

module.exports = {
  perch, sim, modulePath, singleScreen, newClass, newWindow, associated, assertThrowsExactly,
  HANDLE_MESSAGE, BOUNDS_MESSAGE, LIVE_MESSAGE,
};
