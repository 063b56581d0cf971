'use strict';
// readLinks: what became of each linked reminder, through `linkstamp
// --read`, whose lines are a batch's (see line-batch.js). It never prompts
// and never writes.
const { lineBatch, BATCH_SIZE } = require('./line-batch');
const { DEFAULT_TIMEOUT_MS } = require('./stamp-link');

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isInteger = (value) => Number.isSafeInteger(value);
const stringOrNull = (value) => value === null || typeof value === 'string';

const DUE_TIME_PARTS = ['hour', 'minute', 'second'];

// A due date's calendar components as the line gives them, or undefined
// when they are none: year, month and day always, the time's parts and
// its zone only when the reminder keeps them.
function dueFrom(value) {
  if (value === null) return null;
  if (!isObject(value) || ![value.year, value.month, value.day].every(isInteger)) return undefined;
  const due = { year: value.year, month: value.month, day: value.day };
  for (const part of DUE_TIME_PARTS) {
    if (part in value) {
      if (!isInteger(value[part])) return undefined;
      due[part] = value[part];
    }
  }
  if ('timeZone' in value) {
    if (typeof value.timeZone !== 'string') return undefined;
    due.timeZone = value.timeZone;
  }
  return due;
}

// The reply's members from a parsed line, or null when it is no reply.
function readReplyFrom(value) {
  if (!isObject(value)) return null;
  const { id, nativeId, linked, url, title, completed, completedAt, list, modifiedAt } = value;
  if (typeof id !== 'string' || typeof nativeId !== 'string' || typeof linked !== 'boolean'
      || typeof url !== 'string' || typeof title !== 'string' || typeof completed !== 'boolean'
      || !stringOrNull(completedAt) || !stringOrNull(modifiedAt)
      || !isObject(list) || typeof list.id !== 'string' || typeof list.title !== 'string') {
    return null;
  }
  const due = dueFrom(value.due);
  if (due === undefined) return null;
  return {
    id, nativeId, linked, url, title, completed, completedAt, due, list: { id: list.id, title: list.title }, modifiedAt,
  };
}

// A run waits at most 25 s for its lookups and search, then only writes:
// a stamp's limit covers it, whatever the count.
const readTimeout = () => DEFAULT_TIMEOUT_MS;

// A reply carries the reminder's own link, title and list title besides
// what the request gave, none bounded by the request: a title's control
// characters take six bytes each once escaped. 32 MiB for them (the margin
// bounds a runaway program, not the user's data), and the request's link
// and id echoed, each character escaped into at most six bytes.
const TEXT_MARGIN_BYTES = 32 * 1024 * 1024;

const READ_MODE = Object.freeze({
  name: 'linkstamp --read',
  args: ['--read'],
  replyFrom: readReplyFrom,
  errorEchoesId: true,
  // Access refused is each line's answer, never the run's; only input it
  // cannot read at all fails the run.
  runCodes: Object.freeze(['invalid_linkstamp_input']),
  lineCap: (longest) => TEXT_MARGIN_BYTES + 6 * longest,
  timeout: readTimeout,
});

function readLinks(requests, options, { batchSize = BATCH_SIZE } = {}) {
  return lineBatch(READ_MODE, requests, options, { batchSize });
}

module.exports = { readLinks, readReplyFrom };
