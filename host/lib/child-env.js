'use strict';
// The environment a helper starts with: the one asked for (the host's own
// when none is), and the host's process id in TIDEWELL_HOST_PID. A helper
// whose parent is not that process when it starts knows that its host has
// gone, and ends before it does anything; without the id it would watch
// whoever took it in. Set last, so that no env option can name another.
const HOST_PID_VARIABLE = 'TIDEWELL_HOST_PID';

function childEnv(env) {
  return { ...(env ?? process.env), [HOST_PID_VARIABLE]: String(process.pid) };
}

module.exports = { childEnv, HOST_PID_VARIABLE };
