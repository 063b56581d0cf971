'use strict';
// stampLinks: many requests through `linkstamp --batch`, one JSON line each
// way (see line-batch.js).
const { lineBatch, BATCH_SIZE } = require('./line-batch');
const {
  replyFrom, DEFAULT_TIMEOUT_MS: STAMP_TIMEOUT_MS, REPLY_MARGIN_BYTES,
} = require('./stamp-link');

// linkstamp bounds a batch as it bounds a stamp (two waits of at most 25 s)
// and then makes its saves, one per request. A save takes milliseconds;
// this allowance is far above it.
const SAVE_ALLOWANCE_MS = 100;

function batchTimeout(count) {
  return STAMP_TIMEOUT_MS + SAVE_ALLOWANCE_MS * count;
}

// How a whole batch fails (exit 1, the code on standard error): access
// refused or not answered, before any line. A line it cannot write ends it
// with status 0 and fewer lines than requests, which the count catches. A
// linkstamp without --batch takes the input for one request and refuses it
// with `invalid_linkstamp_input`, which is therefore no batch's code.
const BATCH_CODES = Object.freeze(['reminders_access_denied', 'reminders_timeout']);

const STAMP_MODE = Object.freeze({
  name: 'linkstamp --batch',
  args: ['--batch'],
  replyFrom,
  // A stamp's error line is the code alone.
  errorEchoesId: false,
  runCodes: BATCH_CODES,
  // A line is a stamp's reply or shorter.
  lineCap: (longest) => REPLY_MARGIN_BYTES + 6 * longest,
  timeout: batchTimeout,
});

function stampLinks(requests, options, { batchSize = BATCH_SIZE } = {}) {
  return lineBatch(STAMP_MODE, requests, options, { batchSize });
}

module.exports = { stampLinks, batchTimeout, BATCH_SIZE, SAVE_ALLOWANCE_MS, BATCH_CODES };
