'use strict';
// The package's end, for an app that quits: shutdown() starts nothing new,
// lets the running children end within a limit and then kills them, closes
// every cue channel, and resolves once no child of the package is left.
const { abandonAllWaiting } = require('./slots');
const { optionsOf, closeLimit } = require('./options');

const DEFAULT_SHUTDOWN_MS = 5_000;

let ended = false;
// The children alive now, each as { exited: Promise, kill() }.
const children = new Set();
// The open cue channels, each with close({ timeoutMs }).
const channels = new Set();

const isShutDown = () => ended;

// The reason a call gets after shutdown(), as an AbortError's cause.
function shutDownReason() {
  return new Error('the helpers were shut down');
}

// Keeps `child` in the count until it has exited.
function trackChild(child, kill) {
  const entry = { kill, exited: new Promise((resolve) => child.once('exit', resolve)) };
  children.add(entry);
  entry.exited.then(() => children.delete(entry));
  return entry;
}

function trackChannel(channel) {
  channels.add(channel);
  return () => channels.delete(channel);
}

// A limit of 0 ends every child and channel at once, as an app that quits
// now asks.
async function shutdown(options) {
  const timeoutMs = closeLimit(optionsOf(options, ['timeoutMs']).timeoutMs, DEFAULT_SHUTDOWN_MS);
  ended = true;
  abandonAllWaiting();
  const killAll = () => {
    for (const child of children) child.kill();
  };
  const closing = [...channels].map((channel) => {
    if (timeoutMs > 0) return channel.close({ timeoutMs });
    channel.kill();
    return channel.close();
  });
  let timer;
  if (timeoutMs > 0) timer = setTimeout(killAll, timeoutMs);
  else killAll();
  try {
    await Promise.all([...closing, ...[...children].map((child) => child.exited)]);
  } finally {
    clearTimeout(timer);
  }
}

module.exports = { shutdown, isShutDown, shutDownReason, trackChild, trackChannel, DEFAULT_SHUTDOWN_MS };
