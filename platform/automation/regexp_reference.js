// The independent reference of the dialect table in regexp_test.cpp: runs
// each row on the ECMAScript engine of the JavaScript runtime.
//
// Usage: node regexp_reference.js ROWS.json
// ROWS.json is an array of [pattern, flags, subject]; flags holds any of
// "i", "m", "g". For each row one line: "fails" when the pattern does not
// compile, otherwise the matches separated by ";", each as
// "<index>:<value>" followed by " <group>" per group, texts as 4-digit hex
// UTF-16 units and "-" for a group that took no part. A search goes on one
// unit further after an empty match, as the engine's Global does.
'use strict';
const fs = require('fs');

const hex = (text) =>
  Array.from({length: text.length},
             (_, i) => text.charCodeAt(i).toString(16).padStart(4, '0'))
      .join('');

const rows = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = [];
for (const [pattern, flags, subject] of rows) {
  let regex;
  try {
    // Always 'g' so that exec starts at lastIndex; only Global goes on.
    regex = new RegExp(pattern, flags.replace('g', '') + 'g');
  } catch (e) {
    out.push('fails');
    continue;
  }
  const found = [];
  while (regex.lastIndex <= subject.length) {
    const match = regex.exec(subject);
    if (match === null) break;
    const groups =
        match.slice(1).map((g) => ' ' + (g === undefined ? '-' : hex(g)));
    found.push(match.index + ':' + hex(match[0]) + groups.join(''));
    if (!flags.includes('g')) break;
    if (match[0].length === 0) regex.lastIndex = match.index + 1;
  }
  out.push(found.join(';'));
}
process.stdout.write(out.join('\n') + '\n');
