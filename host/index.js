'use strict';
// What a host needs to drive the three helpers: linkstamp and nudger run as
// children (always by an absolute path and from an argument array, never
// through a shell), and perch's setBounds is passed through. Each concern
// lives in lib/: the errors and their codes, one run of a program, the cue
// channel, where the files are, and check().
const locate = require('./lib/locate');
const { stampLink } = require('./lib/stamp-link');
const batch = require('./lib/stamp-links');
const unlink = require('./lib/unstamp-links');
const read = require('./lib/read-links');
const { ReminderWatch } = require('./lib/reminder-watch');
const { accessStatus, requestAccess, ACCESS_STATUSES } = require('./lib/access');
const { listDisplays } = require('./lib/displays');
const { CueChannel } = require('./lib/cue-channel');
const { loadPerch, setBounds } = require('./lib/perch');
const { check } = require('./lib/check');
const { concurrency } = require('./lib/slots');
const { shutdown, isShutDown, shutDownReason } = require('./lib/lifecycle');
const { optionsOf, environment } = require('./lib/options');
const {
  LINKSTAMP_CODES, HOST_CODES, HelperError, isHelperError, isLinkstampCode, isHostCode, AbortError,
} = require('./lib/errors');
const { version } = require('./package.json');

// The batch size stays the package's own: only its tests choose another.
function stampLinks(requests, options) {
  return batch.stampLinks(requests, options);
}

function unstampLinks(requests, options) {
  return unlink.unstampLinks(requests, options);
}

function readLinks(requests, options) {
  return read.readLinks(requests, options);
}

function watchReminders(options) {
  const { binDir, env, onChange, onError } = optionsOf(options, ['binDir', 'env', 'onChange', 'onError']);
  if (typeof onChange !== 'function') throw new TypeError('onChange must be a function');
  if (onError !== undefined && typeof onError !== 'function') throw new TypeError('onError must be a function');
  if (isShutDown()) throw new AbortError(shutDownReason());
  return new ReminderWatch(locate.programFile('linkstamp', binDir), environment(env), { onChange, onError });
}

function cues(options) {
  const { binDir, env } = optionsOf(options, ['binDir', 'env']);
  if (isShutDown()) throw new AbortError(shutDownReason());
  return new CueChannel(locate.programFile('nudger', binDir), environment(env));
}

module.exports = {
  stampLink,
  stampLinks,
  unstampLinks,
  readLinks,
  watchReminders,
  accessStatus,
  requestAccess,
  ACCESS_STATUSES,
  listDisplays,
  cues,
  setBounds,
  loadPerch,
  check,
  concurrency,
  shutdown,
  HelperError,
  isHelperError,
  isLinkstampCode,
  isHostCode,
  AbortError,
  LINKSTAMP_CODES,
  HOST_CODES,
  version,
};
