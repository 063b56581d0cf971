'use strict';
// perch's setBounds, from a module loaded into this process on first use,
// so that hosts that never place windows never load it.
const fs = require('node:fs');
const locate = require('./locate');

// Each perch file is loaded once, however often it is asked for.
const perchModules = new Map();

function notAvailable(message) {
  const error = new Error(message);
  error.code = 'PERCH_NOT_AVAILABLE';
  return error;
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
    process.dlopen(module, target);
    perch = { setBounds: module.exports.setBounds };
    perchModules.set(target, perch);
  }
  return perch;
}

function setBounds(...args) {
  return loadPerch().setBounds(...args);
}

module.exports = { loadPerch, setBounds };
