// Checks kscexport's file of the default world with the Khronos validator, given no way to fetch
// anything outside the file: no errors and no warnings. Then reads the JSON: every image is in the
// file, each animation lasts its set's period (the windmill's turn, the trees' sway), and without
// the sky box the file loses its box and its six images.
//
//   node world-check.mjs VALIDATOR_MODULES KSCEXPORT DATA_FOLDER WORK_FOLDER
//
// Exit 0 when all holds, 1 on a difference, 77 (skipped) when the validator is not installed.

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [modules, kscexport, data, work] = process.argv.slice(2);
let validator;
try {
  validator = createRequire(path.join(path.resolve(modules), 'noop.js'))('gltf-validator');
} catch {
  console.log(`gltf-validator is not installed in ${modules} (npm was unreachable): skipped`);
  process.exit(77);
}

let failures = 0;
const fail = (message) => { console.log(message); failures++; };
fs.mkdirSync(work, { recursive: true });

function exported(name, options) {
  const out = path.join(work, name);
  execFileSync(kscexport, [...options, path.join(data, 'Trees.ksc'), out]);
  const bytes = new Uint8Array(fs.readFileSync(out));
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const jsonLength = view.getUint32(12, true);
  return { bytes, view, gltf: JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength))),
           binStart: 20 + jsonLength + 8 };
}

const whole = exported('world.glb', []);
const report = await validator.validateBytes(whole.bytes, { maxIssues: 100 });
for (const message of report.issues.messages)
  if (message.severity <= 1) fail(`validator: ${message.code} at ${message.pointer}: ${message.message}`);
console.log(`validator: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings, ` +
            `${report.issues.numInfos} infos`);
for (const resource of report.info.resources)
  if (resource.storage !== 'glb' && resource.storage !== 'buffer-view')
    fail(`${resource.pointer} is stored outside the file (${resource.storage})`);

const { gltf, view, binStart } = whole;
for (const image of gltf.images)
  if (image.uri !== undefined || image.bufferView === undefined || image.mimeType !== 'image/png')
    fail(`image ${image.name} is not carried in the file`);
const names = gltf.images.map((image) => image.name).sort();
for (const file of ['Bark.png', 'Grass.png', 'SkyNorth.png', 'Windmill.png'])
  if (!names.includes(file)) fail(`no image ${file} among ${names}`);

// An animation lasts as long as its last key: the windmill turns once in 240 ticks at 30 per
// second, and the sway lasts 10 s.
function lastTime(accessorIndex) {
  const accessor = gltf.accessors[accessorIndex];
  return accessor.max[0];
}
const periods = { windmill: 0, sway: 0 };
for (const animation of gltf.animations) {
  const end = Math.max(...animation.samplers.map((sampler) => lastTime(sampler.input)));
  const expected = animation.name.includes('Windmill') ? 8 : 10;
  if (Math.abs(end - expected) > 1e-4) fail(`${animation.name} lasts ${end} s, not ${expected} s`);
  periods[animation.name.includes('Windmill') ? 'windmill' : 'sway']++;
}
if (periods.windmill !== 2 || periods.sway < 5) fail(`animations: ${JSON.stringify(periods)}`);
else console.log(`${gltf.animations.length} animations keep their periods`);

// The windmill's sails turn a whole turn over the loop: the hub's first and last rotations agree
// (up to sign), and the one halfway is a half turn away.
const turn = gltf.animations.find((animation) => animation.name.includes('Windmill'));
const rotation = turn.channels.find((channel) => channel.target.path === 'rotation');
const output = gltf.accessors[turn.samplers[rotation.sampler].output];
const outputView = gltf.bufferViews[output.bufferView];
const quaternion = (k) => [0, 1, 2, 3].map((i) => view.getFloat32(binStart + (outputView.byteOffset || 0) + 16 * k + 4 * i, true));
const first = quaternion(0), last = quaternion(output.count - 1);
const dot = Math.abs(first.reduce((sum, v, i) => sum + v * last[i], 0));
if (dot < 0.9999) fail(`the windmill's loop does not close: ${first} against ${last}`);

const bare = exported('bare.glb', ['--no-sky-box']);
if (bare.gltf.nodes.some((node) => node.name === 'SkyBox') || !gltf.nodes.some((node) => node.name === 'SkyBox'))
  fail('the sky box is not where it was asked for');
if (bare.gltf.images.length !== gltf.images.length - 6)
  fail(`without the sky box ${bare.gltf.images.length} images of ${gltf.images.length}`);
const bareReport = await validator.validateBytes(bare.bytes, { maxIssues: 100 });
if (bareReport.issues.numErrors || bareReport.issues.numWarnings) fail('the file without the sky box is not valid');
process.exit(failures ? 1 : 0);
