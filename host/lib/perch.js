'use strict';
// perch's setBounds, from a module loaded into this process on first use,
// so that hosts that never place windows never load it.
const fs = require('node:fs');
const locate = require('./locate');
const { HelperError } = require('./errors');

// Each perch file is loaded once, however often it is asked for.
const perchModules = new Map();

// perch's own message for a handle that names no live window.
const NO_WINDOW_MESSAGE = 'Window placement requires a live window on the main thread';

// What setBounds passes to perch for `target`: a window's handle, or the
// handle given. A closed window's content view can be freed and a new
// window's view land on its address, so a raw handle kept past a close may
// name another window; a window object is asked whether it is destroyed
// and for its handle in one go, with no turn between them for a close.
function handleOf(target) {
  if (target === null || typeof target !== 'object' || typeof target.getNativeWindowHandle !== 'function'
      || typeof target.isDestroyed !== 'function') {
    return target;
  }
  if (target.isDestroyed()) throw new Error(NO_WINDOW_MESSAGE);
  return target.getNativeWindowHandle();
}

function notAvailable(message) {
  return new HelperError('PERCH_NOT_AVAILABLE', message);
}

// The system's refusal to load a module (ERR_DLOPEN_FAILED: a file of
// another platform or architecture, a missing library), with its words.
function loadFailed(file, cause) {
  return new HelperError('PERCH_LOAD_FAILED', `cannot load ${file}`,
    { cause, systemCode: typeof cause?.code === 'string' ? cause.code : undefined, detail: cause?.message });
}

// Loads the perch module at `file` (resolved against the working directory),
// or where the package finds it, and answers its exports.
function loadPerch(file) {
  let target;
  if (file === undefined) {
    target = locate.perchFile();
    if (target === null) throw notAvailable('setBounds is not available on this platform');
  } else {
    target = locate.hostPath(file, 'perch file');
    if (!fs.existsSync(target)) throw notAvailable(`setBounds is not available: there is no ${target}`);
  }
  let perch = perchModules.get(target);
  if (perch === undefined) {
    const module = { exports: {} };
    try {
      process.dlopen(module, target);
    } catch (error) {
      throw loadFailed(target, error);
    }
    const native = module.exports.setBounds;
    // A module that is no perch (another addon, an older build) is refused
    // here, not at its first call.
    if (typeof native !== 'function') {
      throw loadFailed(target, new Error(`${target} is no perch module: it exports no setBounds function`));
    }
    perch = { setBounds: (window, ...rest) => native(handleOf(window), ...rest) };
    perchModules.set(target, perch);
  }
  return perch;
}

function setBounds(...args) {
  return loadPerch().setBounds(...args);
}

module.exports = { loadPerch, setBounds };
