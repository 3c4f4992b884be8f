// Runs the original TensorFlow.js person detector on raw RGB frames and writes its two heads,
// the numbers the converted ONNX file is held against.
//
//   node reference.mjs MODEL.json FRAME.rgb WIDTHxHEIGHT OUT.f32 [FRAME.rgb WxH OUT.f32 ...]
//
// A frame is WIDTH x HEIGHT x 3 bytes (RGB); OUT gets float32 little-endian, the heat map
// [80, H/4, W/4] then the box sides [4, H/4, W/4], both channel first like the ONNX outputs.
import fs from "node:fs";
import path from "node:path";
import * as tf from "@tensorflow/tfjs";

const HEADS = ["tower_0/keypoints", "tower_0/wh"];

// The graph's upsamplings carry their output sizes as constants made for 512 x 512; fed
// sizes for other inputs, the model runs at the frame's own size as the ONNX file does.
const UPSAMPLE_SIZES = [
  ["tower_0/CenternetHead/c5_upsample/up_sampling2d/mul", 16],
  ["tower_0/CenternetHead/c4_upsample/up_sampling2d_1/mul", 8],
  ["tower_0/CenternetHead/c3_upsample/up_sampling2d_2/mul", 4],
];

function fail(message) {
  console.error(`reference.mjs: ${message}`);
  process.exit(1);
}

async function loadModel(modelPath) {
  const model = JSON.parse(fs.readFileSync(modelPath, "utf8"));
  // The input is declared 512 x 512; the network itself takes any multiple of 32.
  for (const node of model.modelTopology.node) {
    if (node.op === "Placeholder") {
      for (const dim of node.attr.shape.shape.dim.slice(1, 3)) dim.size = "-1";
    }
  }
  const dir = path.dirname(modelPath);
  const weightSpecs = model.weightsManifest.flatMap((group) => group.weights);
  const buffers = model.weightsManifest.flatMap((group) =>
    group.paths.map((p) => fs.readFileSync(path.join(dir, p))),
  );
  const joined = Buffer.concat(buffers);
  const weightData = joined.buffer.slice(joined.byteOffset, joined.byteOffset + joined.length);
  return tf.loadGraphModel(
    tf.io.fromMemory({ modelTopology: model.modelTopology, weightSpecs, weightData }),
  );
}

function channelsFirst(tensor) {
  return tf.tidy(() => tf.transpose(tensor.squeeze([0]), [2, 0, 1]).dataSync());
}

async function main(args) {
  if (args.length < 4 || (args.length - 1) % 3 !== 0) {
    fail("usage: node reference.mjs MODEL.json FRAME.rgb WIDTHxHEIGHT OUT.f32 [...]");
  }
  tf.enableProdMode(); // no advice to install the native backend on every run
  await tf.setBackend("cpu");
  const model = await loadModel(args[0]);
  for (let i = 1; i < args.length; i += 3) {
    const [framePath, size, outPath] = args.slice(i, i + 3);
    const match = /^(\d+)x(\d+)$/.exec(size);
    if (!match) fail(`${size}: not WIDTHxHEIGHT`);
    const [width, height] = [Number(match[1]), Number(match[2])];
    if (width % 32 || height % 32) fail(`${size}: sides must be multiples of 32`);
    const bytes = fs.readFileSync(framePath);
    if (bytes.length !== width * height * 3) fail(`${framePath}: not ${size} RGB`);
    const feeds = {
      "tower_0/images": tf.tensor4d(Float32Array.from(bytes), [1, height, width, 3]),
    };
    for (const [name, stride] of UPSAMPLE_SIZES) {
      feeds[name] = tf.tensor1d([height / stride, width / stride], "int32");
    }
    const outputs = model.execute(feeds, HEADS);
    const parts = outputs.map(channelsFirst);
    const out = Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));
    fs.writeFileSync(outPath, out);
    tf.dispose([...Object.values(feeds), ...outputs]);
  }
}

main(process.argv.slice(2)).catch((error) => fail(error.message));
