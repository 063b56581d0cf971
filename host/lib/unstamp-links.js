'use strict';
// unstampLinks: takes back the links of notes that are gone, through
// `linkstamp --unlink`, whose lines are a batch's (see line-batch.js).
const { lineBatch, BATCH_SIZE } = require('./line-batch');
const { REPLY_MARGIN_BYTES } = require('./stamp-link');
const { batchTimeout, BATCH_CODES } = require('./stamp-links');

// `{ id, nativeId, cleared, url }` from a parsed line, or null when it is none.
function unlinkReplyFrom(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { id, nativeId, cleared, url } = value;
  if (typeof id !== 'string' || typeof nativeId !== 'string' || typeof url !== 'string'
      || typeof cleared !== 'boolean') {
    return null;
  }
  return { id, nativeId, cleared, url };
}

// Its bounds, its whole-run failures and its line lengths are a batch's:
// it finds, obtains access and saves as a batch does.
const UNLINK_MODE = Object.freeze({
  name: 'linkstamp --unlink',
  args: ['--unlink'],
  replyFrom: unlinkReplyFrom,
  errorEchoesId: true,
  runCodes: BATCH_CODES,
  lineCap: (longest) => REPLY_MARGIN_BYTES + 6 * longest,
  timeout: batchTimeout,
});

function unstampLinks(requests, options, { batchSize = BATCH_SIZE } = {}) {
  return lineBatch(UNLINK_MODE, requests, options, { batchSize });
}

module.exports = { unstampLinks, unlinkReplyFrom };
