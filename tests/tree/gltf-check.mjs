// Checks treegen's glTF output with the Khronos validator, given no way to fetch anything outside
// the file, so the file must carry its bark image; then reads the file back: every
// frame's global matrix at t = 0 s and t = 5 s, from the nodes and the sway animation, must equal
// the combined matrix treegen's --pose prints for that frame, mirrored into glTF's convention. The
// same tree with --leaves must also pass, its leaves skinned and cut out by the image they carry.
//
//   node gltf-check.mjs VALIDATOR_MODULES TREEGEN WORK_FOLDER
//
// Exit 0 when all holds, 1 on a difference, 77 (skipped) when the validator is not installed.

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [modules, treegen, work] = process.argv.slice(2);
let validator;
try {
  validator = createRequire(path.join(path.resolve(modules), 'noop.js'))('gltf-validator');
} catch {
  console.log(`gltf-validator is not installed in ${modules} (npm was unreachable): skipped`);
  process.exit(77);
}

fs.mkdirSync(work, { recursive: true });
const glb = path.join(work, 'tree.glb');
const params = path.join(work, 'tree.txt');
// Branches, turns and a leaning grow direction, so frames have siblings and skewed bases.
fs.writeFileSync(params, 'split2Chance = 40\nbaseSize = 2 2 3\ngrowDirection = 0.2 1 -0.1\n');
const common = ['--seed', '3', '--params', params, '--sway', '1', '0', '0.5', '15'];
const poses = {};
for (const time of [0, 5]) {
  const args = [...common, '--pose', String(time)];
  if (time === 0) args.push('--gltf', glb);
  const lines = execFileSync(treegen, args, { encoding: 'utf8' }).split('\n');
  const start = lines.indexOf(`pose ${time}`);
  poses[time] = {};
  for (const line of lines.slice(start + 1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length === 19) poses[time][fields[0]] = fields.slice(2, 18).map(Number);
  }
}

let failures = 0;
const fail = (message) => { console.log(message); failures++; };

const bytes = new Uint8Array(fs.readFileSync(glb));
const report = await validator.validateBytes(bytes, { maxIssues: 100 });
for (const message of report.issues.messages)
  if (message.severity <= 1) fail(`validator: ${message.code} at ${message.pointer}: ${message.message}`);
console.log(`validator: ${report.issues.numErrors} errors, ${report.issues.numWarnings} warnings, ` +
            `${report.issues.numInfos} infos`);

// The JSON and binary chunks.
const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
const jsonLength = view.getUint32(12, true);
const gltf = JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + jsonLength)));
const binStart = 20 + jsonLength + 8;
if (!gltf.images || gltf.images.length !== 1 || gltf.materials[0].pbrMetallicRoughness.baseColorTexture?.index !== 0)
  fail('the bark material does not name its texture');
else if (gltf.images[0].uri !== undefined || gltf.images[0].mimeType !== 'image/png' ||
         gltf.bufferViews[gltf.images[0].bufferView] === undefined)
  fail(`the bark image is not carried in the file: ${JSON.stringify(gltf.images[0])}`);
if (report.info?.resources?.some((resource) => resource.storage === 'external'))
  fail('the file names resources outside itself');
function floats(accessorIndex) {
  const accessor = gltf.accessors[accessorIndex];
  const bufferView = gltf.bufferViews[accessor.bufferView];
  const size = { SCALAR: 1, VEC3: 3, VEC4: 4, MAT4: 16 }[accessor.type];
  const out = [];
  for (let i = 0; i < accessor.count * size; i++)
    out.push(view.getFloat32(binStart + (bufferView.byteOffset || 0) + 4 * i, true));
  return { values: out, size };
}

// Column-major 4 × 4 products and the node transform T · R (no scale is written).
const multiply = (a, b) => {
  const out = new Array(16).fill(0);
  for (let c = 0; c < 4; c++)
    for (let r = 0; r < 4; r++)
      for (let k = 0; k < 4; k++) out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
  return out;
};
const trs = ([tx, ty, tz], [x, y, z, w]) => [
  1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
  2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
  2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
  tx, ty, tz, 1];
function slerp(a, b, t) {
  let dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (dot < 0) { b = b.map((v) => -v); dot = -dot; }
  if (dot > 0.9995) {
    const q = a.map((v, i) => v + t * (b[i] - v));
    const length = Math.hypot(...q);
    return q.map((v) => v / length);
  }
  const angle = Math.acos(dot), s = Math.sin(angle);
  return a.map((v, i) => (Math.sin((1 - t) * angle) * v + Math.sin(t * angle) * b[i]) / s);
}
function sample(sampler, time) {
  const input = floats(sampler.input).values, output = floats(sampler.output);
  let k = 0;
  while (k + 1 < input.length && input[k + 1] <= time) k++;
  const at = (i) => output.values.slice(i * output.size, (i + 1) * output.size);
  if (k + 1 >= input.length) return at(input.length - 1);
  const t = (time - input[k]) / (input[k + 1] - input[k]);
  if (output.size === 4) return slerp(at(k), at(k + 1), t);
  return at(k).map((v, i) => v + t * (at(k + 1)[i] - v));
}

// Front faces turn counter-clockwise about their outward normals, in every mesh.
function indices(accessorIndex) {
  const accessor = gltf.accessors[accessorIndex];
  const bufferView = gltf.bufferViews[accessor.bufferView];
  const wide = accessor.componentType === 5125;
  const out = [];
  for (let i = 0; i < accessor.count; i++) {
    const at = binStart + (bufferView.byteOffset || 0) + (wide ? 4 : 2) * i;
    out.push(wide ? view.getUint32(at, true) : view.getUint16(at, true));
  }
  return out;
}
let outward = 0;
for (const mesh of gltf.meshes) {
  const primitive = mesh.primitives[0];
  const p = floats(primitive.attributes.POSITION).values, n = floats(primitive.attributes.NORMAL).values;
  const faces = indices(primitive.indices);
  for (let f = 0; f < faces.length; f += 3) {
    const [a, b, c] = faces.slice(f, f + 3).map((i) => [p[3 * i], p[3 * i + 1], p[3 * i + 2]]);
    const u = b.map((v, i) => v - a[i]), w = c.map((v, i) => v - a[i]);
    const cross = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
    if (Math.hypot(...cross) < 1e-6) continue; // a ring of radius 0
    const i = faces[f];
    if (cross[0] * n[3 * i] + cross[1] * n[3 * i + 1] + cross[2] * n[3 * i + 2] <= 0)
      fail(`${mesh.name}: face ${f / 3} turns clockwise about its normal`);
    outward++;
  }
}
if (outward < 100) fail(`only ${outward} faces checked for their winding`);
else console.log(`${outward} faces turn counter-clockwise about their outward normals`);

const animation = (gltf.animations || [])[0];
if (!animation) fail('no animation in the file');
const parents = new Map();
gltf.nodes.forEach((node, index) => (node.children || []).forEach((child) => parents.set(child, index)));
for (const time of [0, 5]) {
  const local = gltf.nodes.map((node, index) => {
    let translation = node.translation || [0, 0, 0], rotation = node.rotation || [0, 0, 0, 1];
    for (const channel of animation ? animation.channels : []) {
      if (channel.target.node !== index) continue;
      const value = sample(animation.samplers[channel.sampler], time);
      if (channel.target.path === 'rotation') rotation = value;
      if (channel.target.path === 'translation') translation = value;
    }
    return trs(translation, rotation);
  });
  const global = (index) => parents.has(index) ? multiply(global(parents.get(index)), local[index]) : local[index];
  let compared = 0;
  gltf.nodes.forEach((node, index) => {
    const combined = poses[time][node.name];
    if (!combined) return;
    // The tree's matrix in memory order is glTF's column-major transpose; mirroring Z negates six.
    const expected = combined.slice();
    for (const i of [2, 6, 8, 9, 11, 14]) expected[i] = -expected[i];
    const actual = global(index);
    const error = Math.max(...actual.map((v, i) => Math.abs(v - expected[i]) / Math.max(1, Math.abs(expected[i]))));
    if (error > 2e-4) fail(`${node.name} at ${time} s: off by ${error}`);
    compared++;
  });
  if (compared !== Object.keys(poses[time]).length || compared < 5)
    fail(`${compared} frames compared at ${time} s of ${Object.keys(poses[time]).length}`);
  else console.log(`${compared} frames agree at ${time} s`);
}

// The same tree with leaves: a skinned leaf mesh on the branch frames, cut out by the alpha of the
// leaf image it carries, seen from both sides, and still no issue for the validator.
const leafGlb = path.join(work, 'leaves.glb');
const leafLines = execFileSync(treegen, [...common, '--leaves', '--gltf', leafGlb], { encoding: 'utf8' });
const leafCount = Number(/^leaves (\d+)$/m.exec(leafLines)?.[1]);
const leafBytes = new Uint8Array(fs.readFileSync(leafGlb));
const leafReport = await validator.validateBytes(leafBytes, { maxIssues: 100 });
for (const message of leafReport.issues.messages)
  if (message.severity <= 1) fail(`validator (leaves): ${message.code} at ${message.pointer}: ${message.message}`);
if (leafReport.info?.resources?.some((resource) => resource.storage === 'external'))
  fail('the file with leaves names resources outside itself');
const leafView = new DataView(leafBytes.buffer, leafBytes.byteOffset, leafBytes.byteLength);
const leafGltf = JSON.parse(new TextDecoder().decode(leafBytes.subarray(20, 20 + leafView.getUint32(12, true))));
const leafMaterial = leafGltf.materials.findIndex((material) => material.name === 'leaves');
const material = leafGltf.materials[leafMaterial];
const leafImage = leafGltf.images?.[leafGltf.textures?.[material?.pbrMetallicRoughness.baseColorTexture?.index]?.source];
if (!material || material.alphaMode !== 'MASK' || material.alphaCutoff === undefined ||
    Math.abs(material.alphaCutoff - 0.5) > 0.01 || material.doubleSided !== true)
  fail(`the leaf material is not a double-sided alpha mask: ${JSON.stringify(material)}`);
else if (!leafImage || leafImage.uri !== undefined || leafImage.mimeType !== 'image/png' ||
         leafGltf.bufferViews[leafImage.bufferView] === undefined || leafGltf.images.length !== 2)
  fail(`the leaf image is not carried in the file: ${JSON.stringify(leafImage)}`);
const frameNames = new Set(Object.keys(poses[0]));
let leafFaces = 0;
for (const node of leafGltf.nodes) {
  const mesh = leafGltf.meshes[node.mesh];
  if (!mesh || mesh.primitives[0].material !== leafMaterial) continue;
  if (node.skin === undefined ||
      !leafGltf.skins[node.skin].joints.every((joint) => frameNames.has(leafGltf.nodes[joint].name)))
    fail(`${node.name} is not skinned to the branch frames`);
  leafFaces += leafGltf.accessors[mesh.primitives[0].indices].count / 3;
}
if (!(leafCount > 0) || leafFaces !== 2 * leafCount)
  fail(`${leafFaces} leaf triangles for ${leafCount} leaves`);
else console.log(`${leafCount} leaves in the file, skinned, alpha-masked and double-sided`);

process.exit(failures ? 1 : 0);
