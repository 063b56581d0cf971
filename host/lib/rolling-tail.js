'use strict';
const { DETAIL_BYTES, tailText } = require('./errors');

// The last DETAIL_BYTES of a stream that may run for the child's whole life.
function rollingTail() {
  let kept = Buffer.alloc(0);
  return {
    add(chunk) {
      kept = Buffer.concat([kept, chunk]);
      if (kept.length > DETAIL_BYTES) kept = kept.subarray(kept.length - DETAIL_BYTES);
    },
    text: () => tailText(kept),
  };
}

module.exports = { rollingTail };
