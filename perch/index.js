'use strict';
// The built plug-in lands in the project's build/bin beside this package.
const path = require('node:path');

module.exports = require(path.join(__dirname, '..', 'build', 'bin', 'perch.node'));
