// Runs the official glTF validator over every model (.gltf, .glb) under a
// folder, with the buffers and images the files name resolved beside them.
// Prints one line per error (file, code, where, message) and a count of the
// warnings, infos and hints by code; exits 1 on any error, on a file that
// cannot be read, or when the folder holds no model at all.
//
//   node validate.mjs DATA_ROOT VALIDATOR_DIR
//
// VALIDATOR_DIR is where scripts/setup installed the pinned validator
// (package.json beside this file) for a build: BUILD/gltf_validator. When it
// is not there the run is skipped (exit 77), except in CI (CI=true), where a
// validator that was not installed is a failure like any other.
import fs from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';

const [root, validatorDir] = process.argv.slice(2);
if (!root || !validatorDir) {
  console.error('usage: node validate.mjs DATA_ROOT VALIDATOR_DIR');
  process.exit(2);
}

let validator;
try {
  validator = createRequire(path.join(path.resolve(validatorDir), 'package.json'))('gltf-validator');
} catch (e) {
  const why = `the glTF validator is not installed in ${validatorDir} (scripts/build, or scripts/setup --build BUILD, installs it)`;
  if (process.env.CI === 'true') {
    console.error(`${why}: failing, as CI must run it`);
    process.exit(1);
  }
  console.log(`glTF validation skipped: ${why}`);
  process.exit(77);
}

// The models under `dir`. Tests that run beside this one may make and
// remove folders of their own in the data root (saves): one that is gone
// by the time it is listed holds no model.
async function models(dir) {
  const found = [];
  let entries;
  try {
    entries = await fs.readdir(dir, { withFileTypes: true });
  } catch (e) {
    if (e.code === 'ENOENT' && dir !== root) return found;
    throw e;
  }
  for (const entry of entries) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      found.push(...await models(p));
    } else if (/\.(gltf|glb)$/i.test(entry.name)) {
      found.push(p);
    }
  }
  return found;
}

const kSeverity = ['error', 'warning', 'info', 'hint'];
const files = (await models(root)).sort();
if (files.length === 0) {
  console.error(`no .gltf or .glb file under ${root}`);
  process.exit(1);
}
let errors = 0;
const others = new Map();  // "severity CODE" -> count
for (const file of files) {
  const name = path.relative(root, file);
  let report;
  try {
    report = await validator.validateBytes(new Uint8Array(await fs.readFile(file)), {
      uri: name,
      maxIssues: 0,
      writeTimestamp: false,
      externalResourceFunction: (uri) =>
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)))
          .then((b) => new Uint8Array(b)),
    });
  } catch (e) {
    console.error(`${name}: cannot be validated: ${e}`);
    ++errors;
    continue;
  }
  for (const m of report.issues.messages) {
    if (m.severity === 0) {
      console.error(`${name}: ${m.code} at ${m.pointer ?? '(file)'}: ${m.message}`);
      ++errors;
    } else {
      const key = `${kSeverity[m.severity]} ${m.code}`;
      others.set(key, (others.get(key) ?? 0) + 1);
    }
  }
}
for (const [key, n] of [...others].sort()) console.log(`${n} x ${key}`);
console.log(`${files.length} models, ${errors} errors`);
process.exit(errors === 0 ? 0 : 1);
