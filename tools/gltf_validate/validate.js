// Validates glTF 2.0 files (.gltf with the files beside it, or .glb) with
// the Khronos validator. Prints one line per file and every error; exits 1
// when any file has an error (or cannot be read), 2 on bad arguments.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 100,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        const resource = path.resolve(path.dirname(file), decodeURIComponent(uri));
        fs.readFile(resource, (err, data) => (err ? reject(err.toString()) : resolve(new Uint8Array(data))));
      }),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  const errors = issues.messages.filter((m) => m.severity === 0);
  for (const m of errors.slice(0, 20)) console.log(`  error ${m.code} at ${m.pointer || '-'}: ${m.message}`);
  if (errors.length > 20) console.log(`  ... and ${errors.length - 20} more`);
  return issues.numErrors;
}

async function main() {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node validate.js FILE.gltf|FILE.glb ...');
    process.exit(2);
  }
  let failed = false;
  for (const f of files) {
    try {
      if ((await validate(f)) > 0) failed = true;
    } catch (e) {
      console.log(`${f}: cannot be validated: ${e}`);
      failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
}

main();
