// Drawings baked into a saved clip: the page rasterises them, `save_clip` bakes them into
// the pause, and the saved video shows them there and nowhere else.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { makeProfile, startStudio } from "./harness.mjs";
import {
  clickButtonByPointer,
  enterStudio,
  makeVideo,
  openAndPause,
  pressKey,
} from "./videos.mjs";

const run = promisify(execFile);
const { By, Key } = createRequire(
  path.join(
    path.dirname(fileURLToPath(import.meta.url)),
    "../../web/package.json",
  ),
)("selenium-webdriver");

// The RGB value of one pixel of the frame shown at `sec`.
async function pixelAt(file, sec, x, y) {
  const { stdout } = await run(
    "ffmpeg",
    [
      "-loglevel",
      "error",
      "-ss",
      String(sec),
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      `format=rgb24,crop=1:1:${x}:${y}`,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ],
    { encoding: "buffer" },
  );
  return [...stdout.subarray(0, 3)];
}

describe("drawings in a saved clip", () => {
  let profile;
  let studio;
  let source;

  before(async () => {
    profile = await makeProfile();
    source = path.join(profile.home, "Videos", "grey match.mp4");
    await mkdir(path.dirname(source), { recursive: true });
    await run("ffmpeg", [
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "color=c=0x808080:s=640x360:r=25",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=48000",
      "-t",
      "4",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
      "-g",
      "25",
      "-c:a",
      "aac",
      source,
    ]);
    studio = await startStudio(profile);
    await studio.waitFor("window.__quorvaneDrawing !== undefined");
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("an arrow and a ring are baked into the pause only", async () => {
    const elements = [
      {
        id: "arrow-1",
        kind: "tactical-arrow-3d",
        mode: "freeze",
        color: "#ffd60a",
        start: { x: 0.2, y: 0.5 },
        control: { x: 0.5, y: 0.5 },
        end: { x: 0.8, y: 0.5 },
      },
      {
        id: "ring-1",
        kind: "ellipse",
        mode: "freeze",
        color: "#ff3b30",
        center: { x: 0.5, y: 0.8 },
        scale: 3,
      },
    ];
    const frames = await studio.evaluate(
      "return (await window.__quorvaneDrawing.rasterizeDrawingOverlay(args[0], 640, 360, 1, 12, null)).framesBase64;",
      elements,
    );
    assert.equal(frames.length, 12);
    const saved = await studio.invoke("save_clip", {
      source,
      sourceDisplayName: "grey match.mp4",
      clipName: "Drawn",
      startSec: 0,
      endSec: 4,
      pausePointSec: 2,
      createdAt: new Date().toISOString(),
      locationType: "workspace",
      locationId: null,
      drawing: {
        drawingPointSec: 2,
        overlayFramesPngBase64: frames,
        overlayFps: 12,
        overlayWidth: 640,
        overlayHeight: 360,
      },
      freezeDurationSec: 1,
      tracking: null,
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.value));
    const clip = saved.value.filePath;
    assert.ok(
      Math.abs(saved.value.durationSec - 5) < 0.15,
      `duration ${saved.value.durationSec}`,
    );

    const grey = (rgb) => rgb.every((c) => Math.abs(c - 128) <= 12);
    // The arrow's middle and the ring's rightmost point.
    const points = [
      [320, 180],
      [320 + Math.round(0.036 * 3 * 640), 288],
    ];
    for (const [x, y] of points) {
      assert.ok(
        grey(await pixelAt(clip, 1.0, x, y)),
        `before the pause at ${x},${y}`,
      );
      assert.ok(
        grey(await pixelAt(clip, 4.2, x, y)),
        `after the pause at ${x},${y}`,
      );
    }
    const arrow = await pixelAt(clip, 2.5, 320, 180);
    assert.ok(
      arrow[0] > 180 && arrow[1] > 140 && arrow[2] < 110,
      `arrow ${arrow}`,
    );
    const ring = await pixelAt(clip, 2.5, points[1][0], points[1][1]);
    assert.ok(!grey(ring) && ring[0] > ring[2], `ring ${ring}`);
  });
});

// The drawing as the page shows it over the paused video, against the frame the rasteriser
// paints of the same elements laid over the same paused picture: pixel for pixel, but for
// the anti-aliased edges where SVG and canvas may round differently.
describe("drawings on screen and in baked frames", () => {
  let profile;
  let studio;
  let source;

  before(async () => {
    profile = await makeProfile();
    source = path.join(profile.home, "Videos", "pitch.mp4");
    await mkdir(path.dirname(source), { recursive: true });
    await run("ffmpeg", [
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "color=c=0x3a7d44:s=1280x720:r=25:d=4",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
      source,
    ]);
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  // The kinds that look the same in every frame; the animated ones differ on purpose.
  const elements = [
    {
      id: "line-1",
      kind: "line",
      mode: "freeze",
      color: "#ffd60a",
      start: { x: 0.1, y: 0.2 },
      end: { x: 0.45, y: 0.35 },
    },
    {
      id: "arrow-1",
      kind: "tactical-arrow-3d",
      mode: "freeze",
      color: "#ff3b30",
      start: { x: 0.15, y: 0.75 },
      control: { x: 0.35, y: 0.55 },
      end: { x: 0.6, y: 0.7 },
    },
    {
      id: "space-1",
      kind: "ellipse-space",
      mode: "freeze",
      color: "#0a84ff",
      center: { x: 0.75, y: 0.3 },
      radiusX: 0.12,
      radiusY: 0.08,
    },
    {
      id: "target-1",
      kind: "target-space",
      mode: "freeze",
      color: "#ffffff",
      corners: [
        { x: 0.62, y: 0.55 },
        { x: 0.88, y: 0.55 },
        { x: 0.92, y: 0.85 },
        { x: 0.58, y: 0.85 },
      ],
    },
  ];

  const layerShot = async () =>
    studio.driver
      .findElement(By.css('[data-testid="drawing-layer"]'))
      .then((layer) => layer.takeScreenshot());

  test("static shapes match their rasterised frame", async () => {
    await openAndPause(studio, source);
    const shapes = `document.querySelectorAll('[data-testid="drawing-layer"] path, [data-testid="drawing-layer"] ellipse').length`;
    // The paused picture is shot before and after the drawing; a capture during which the
    // picture itself changed (a late repaint of the video) is taken again.
    const capture = async () => {
      await new Promise((r) => setTimeout(r, 500));
      const before = await layerShot();
      await studio.evaluate(
        "window.__quorvaneDrawing.store.setState({ elements: args[0] });",
        elements,
      );
      await studio.waitFor(`${shapes} > 4`);
      // Past any entrance the page gives new shapes.
      await new Promise((r) => setTimeout(r, 1500));
      const drawn = await layerShot();
      await studio.evaluate(
        "window.__quorvaneDrawing.store.setState({ elements: [] });",
      );
      await studio.waitFor(`${shapes} === 0`);
      await new Promise((r) => setTimeout(r, 500));
      return { before, drawn, background: await layerShot() };
    };
    let result;
    for (let attempt = 0; attempt < 3; attempt++) {
      const { before, drawn, background } = await capture();
      result = await studio.evaluate(
        `const load = (b64) => new Promise((resolve, reject) => {
         const image = new Image();
         image.onload = () => resolve(image);
         image.onerror = () => reject(new Error("screenshot did not decode"));
         image.src = "data:image/png;base64," + b64;
       });
       const [bg, shot, bg0] = await Promise.all([load(args[0]), load(args[1]), load(args[3])]);
       const pixels = (paint) => {
         const c = document.createElement("canvas");
         c.width = shot.width;
         c.height = shot.height;
         const ctx = c.getContext("2d");
         paint(ctx);
         return ctx.getImageData(0, 0, c.width, c.height).data;
       };
       const b = pixels((ctx) => ctx.drawImage(bg, 0, 0));
       const b0 = pixels((ctx) => ctx.drawImage(bg0, 0, 0));
       const s = pixels((ctx) => ctx.drawImage(shot, 0, 0));
       const f = pixels((ctx) =>
         window.__quorvaneDrawing.paintDrawingFrame(ctx, args[2], 0, 1));
       // An edge may fall one pixel apart in the two renderers: a pixel is off only when no
       // screen pixel next to it shows what the frame has there.
       const nearbyMatch = (i, a) => {
         const x = (i / 4) % shot.width, y = Math.floor(i / 4 / shot.width);
         for (let dy = -1; dy <= 1; dy++)
           for (let dx = -1; dx <= 1; dx++) {
             const nx = x + dx, ny = y + dy;
             if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
             const j = 4 * (ny * shot.width + nx);
             let worst = 0;
             for (let k = 0; k < 3; k++)
               worst = Math.max(worst, Math.abs(f[i + k] * a + b[i + k] * (1 - a) - s[j + k]));
             if (worst <= 40) return true;
           }
         return false;
       };
       // The player's own controls and captions lie above and below the drawings.
       let drawnPixels = 0, off = 0, total = 0, pictureChange = 0;
       const first = 4 * shot.width * 40, last = 4 * shot.width * (shot.height - 80);
       for (let i = first; i < last; i += 4) {
         const a = f[i + 3] / 255;
         for (let k = 0; k < 3; k++) pictureChange += Math.abs(b[i + k] - b0[i + k]) / 3;
         let screenVsBg = 0, frameVsScreen = 0;
         for (let k = 0; k < 3; k++) {
           const composed = f[i + k] * a + b[i + k] * (1 - a);
           screenVsBg = Math.max(screenVsBg, Math.abs(s[i + k] - b[i + k]));
           frameVsScreen = Math.max(frameVsScreen, Math.abs(composed - s[i + k]));
         }
         total += frameVsScreen;
         if (screenVsBg > 24 || a > 0.1) {
           drawnPixels++;
           if (frameVsScreen > 40 && !nearbyMatch(i, a)) off++;
         }
       }
       return { width: shot.width, height: shot.height, drawnPixels, off, meanDiff: total / ((last - first) / 4), pictureChange: pictureChange / ((last - first) / 4) };`,
        background,
        drawn,
        elements,
        before,
      );
      if (result.pictureChange < 0.5) break;
    }
    assert.ok(
      result.pictureChange < 0.5,
      `the paused picture kept changing: ${JSON.stringify(result)}`,
    );
    assert.ok(result.drawnPixels > 20000, JSON.stringify(result));
    assert.ok(result.off / result.drawnPixels < 0.015, JSON.stringify(result));
    assert.ok(result.meanDiff < 2, JSON.stringify(result));
  });
});

// The frames the save sends are painted and encoded away from the page, each cut to its
// painted area: laid back at their offsets they are what the page paints of the same
// elements at the same times.
// A page script's generator of the pictures of baked frames, each `width` x `height` RGBA:
// a PNG is put where its oFFs chunk says (a full-size one at the corner), a repeat ("")
// gives the picture before it again.
const bakedPictures = `async function* bakedPictures(framesBase64, width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  let picture = null;
  for (const text of framesBase64) {
    if (text !== "") {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const view = new DataView(bytes.buffer);
      let x = 0, y = 0;
      for (let at = 8; at + 8 <= bytes.length; at += 12 + view.getUint32(at)) {
        if (String.fromCharCode(...bytes.subarray(at + 4, at + 8)) === "oFFs") {
          x = view.getInt32(at + 8);
          y = view.getInt32(at + 12);
        }
      }
      const image = new Image();
      image.src = "data:image/png;base64," + text;
      await image.decode();
      ctx.clearRect(0, 0, width, height);
      ctx.drawImage(image, x, y);
      picture = ctx.getImageData(0, 0, width, height).data;
    }
    yield picture;
  }
}`;

describe("rasterised frames against the page's own painting", () => {
  let profile;
  let studio;

  before(async () => {
    profile = await makeProfile();
    studio = await startStudio(profile);
    await studio.waitFor("window.__quorvaneDrawing !== undefined");
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("every frame of an animated drawing matches", async () => {
    const elements = [
      {
        id: "a1",
        kind: "athlete",
        mode: "freeze",
        color: "#1a76ff",
        center: { x: 0.3, y: 0.8 },
        scale: 0.8625,
        athleteId: "none",
      },
      {
        id: "r1",
        kind: "ellipse",
        mode: "freeze",
        color: "#ff3b30",
        center: { x: 0.6, y: 0.7 },
        scale: 2,
        ringVariant: "double",
      },
      {
        id: "t1",
        kind: "tactical-arrow-3d",
        mode: "freeze",
        color: "#ffd60a",
        start: { x: 0.3, y: 0.8 },
        control: { x: 0.45, y: 0.5 },
        end: { x: 0.6, y: 0.7 },
      },
      {
        id: "s1",
        kind: "ellipse-space",
        mode: "freeze",
        color: "#34c759",
        center: { x: 0.75, y: 0.4 },
        radiusX: 0.12,
        radiusY: 0.07,
      },
      {
        id: "x1",
        kind: "text",
        mode: "freeze",
        color: "#ffffff",
        style: "3d",
        center: { x: 0.5, y: 0.2 },
        scale: 1.5,
        bold: true,
        content: "PRESS",
      },
    ];
    const result = await studio.evaluate(
      `const [elements] = args;
       const D = window.__quorvaneDrawing;
       const { framesBase64 } = await D.rasterizeDrawingOverlay(elements, 1280, 720, 1, 12, 960);
       const page = document.createElement("canvas");
       page.width = 1280;
       page.height = 720;
       const ctx = page.getContext("2d", { willReadFrequently: true });
       ctx.imageSmoothingEnabled = true;
       ctx.imageSmoothingQuality = "high";
       ${bakedPictures}
       const frames = [];
       let i = 0;
       for await (const picture of bakedPictures(framesBase64, 1280, 720)) {
         D.paintDrawingFrame(ctx, elements, i / 12, 0.75);
         const own = ctx.getImageData(0, 0, 1280, 720).data;
         let painted = 0, off = 0, total = 0;
         for (let p = 0; p < own.length; p += 4) {
           let worst = 0;
           for (let k = 0; k < 4; k++) worst = Math.max(worst, Math.abs(own[p + k] - picture[p + k]));
           total += worst;
           if (own[p + 3] > 0 || picture[p + 3] > 0) {
             painted++;
             if (worst > 40) off++;
           }
         }
         frames.push({ painted, off, meanDiff: total / (own.length / 4) });
         i++;
       }
       return { count: framesBase64.length, frames };`,
      elements,
    );
    assert.equal(result.count, 12);
    for (const [i, frame] of result.frames.entries()) {
      const why = `frame ${i}: ${JSON.stringify(frame)}`;
      if (i > 0) assert.ok(frame.painted > 20000, why);
      assert.ok(frame.off <= frame.painted * 0.01, why);
      assert.ok(frame.meanDiff < 1, why);
    }
  });
  test("tracking rings painted in workers are the page's own painting", async () => {
    // One named player with a crest comes in, runs right and is lost: his ring grows,
    // turns and closes, and the frames after it are clear. A second named one stands at
    // the top left corner, where his ring is cut by the edges and his tag held inside.
    const samples = Array.from({ length: 21 }, (_, i) => ({
      t: 0.8 + i * 0.04,
      x: 0.3 + i * 0.01,
      y: 0.35,
      w: 0.05,
      h: 0.3,
      confidence: 0.9,
    }));
    const objects = [
      {
        id: "trk-1",
        kind: "player",
        athleteId: "ath-9",
        seed: { timeSec: 0.8, box: samples[0], method: "manual" },
        feetRatio: 0.085,
        samples,
        endedAt: { timeSec: 1.62, reason: "no-result" },
      },
      {
        id: "trk-2",
        kind: "player",
        visual: { color: "#ff3b30", secondaryColor: "#ffd60a" },
        seed: {
          timeSec: 0.8,
          box: { x: 0.7, y: 0.5, w: 0.04, h: 0.25 },
          method: "manual",
        },
        feetRatio: 0.085,
        samples: samples.map((s) => ({
          ...s,
          x: 0.7,
          y: 0.5,
          w: 0.04,
          h: 0.25,
        })),
        endedAt: { timeSec: 1.62, reason: "no-result" },
      },
      {
        id: "trk-3",
        kind: "player",
        athleteId: "ath-4",
        seed: {
          timeSec: 0.8,
          box: { x: 0, y: 0, w: 0.03, h: 0.1 },
          method: "manual",
        },
        feetRatio: 0.085,
        samples: samples.map((s) => ({ ...s, x: 0, y: 0, w: 0.03, h: 0.1 })),
        endedAt: { timeSec: 1.62, reason: "no-result" },
      },
    ];
    const result = await studio.evaluate(
      `const [objects] = args;
       const T = window.__quorvaneTracking;
       T.athletes.setState({
         athletes: [
           { id: "ath-9", firstName: "Lena", lastName: "Okafor", shirtNumber: "9", sport: "football" },
           { id: "ath-4", firstName: "Maximiliane", lastName: "Oberhauser-Lindqvist", shirtNumber: "44", sport: "football" },
         ],
       });
       const crest = document.createElement("canvas");
       crest.width = 64;
       crest.height = 48;
       const c = crest.getContext("2d");
       c.fillStyle = "#0b3d91";
       c.fillRect(0, 0, 64, 48);
       c.fillStyle = "#f4c430";
       c.beginPath();
       c.arc(32, 24, 16, 0, Math.PI * 2);
       c.fill();
       const crests = new Map([["ath-9", { image: crest, aspect: 64 / 48 }]]);
       const bake = () =>
         T.rasterizeTrackingOverlay(objects, { color: "#1a76ff", secondaryColor: "#ffffff" }, 1280, 720, 25, 1, 2, 25, crests);
       const inWorkers = await bake();
       // Without workers the page paints and encodes every frame itself.
       const worker = window.Worker;
       window.Worker = undefined;
       let inPage;
       try {
         inPage = await bake();
       } finally {
         window.Worker = worker;
       }
       ${bakedPictures}
       const pictures = [];
       for await (const picture of bakedPictures(inPage.framesBase64, 1280, 720)) pictures.push(picture);
       const frames = [];
       let i = 0;
       for await (const picture of bakedPictures(inWorkers.framesBase64, 1280, 720)) {
         const own = pictures[i++];
         let painted = 0, differing = 0, worst = 0;
         for (let p = 0; p < own.length; p += 4) {
           if (own[p + 3] > 0) painted++;
           let d = 0;
           for (let k = 0; k < 4; k++) d = Math.max(d, Math.abs(own[p + k] - picture[p + k]));
           if (d > 0) differing++;
           worst = Math.max(worst, d);
         }
         frames.push({ painted, differing, worst });
       }
       return { counts: [inWorkers.framesBase64.length, inPage.framesBase64.length], frames };`,
      objects,
    );
    assert.deepEqual(result.counts, [25, 25]);
    // Growing, turning and closing rings, then nothing.
    assert.ok(
      result.frames[0].painted > 1000,
      JSON.stringify(result.frames[0]),
    );
    assert.equal(result.frames.at(-1).painted, 0);
    for (const [i, frame] of result.frames.entries()) {
      assert.equal(frame.differing, 0, `frame ${i}: ${JSON.stringify(frame)}`);
    }
  });

  // Narrow shadows are laid at twice the size and scaled down (the engine's own narrow blur
  // is slow): they must land where the engine's own would, as dark within a few percent
  // and uncut by the area they are laid in.
  test("narrow shadows lie where the engine's own would", async () => {
    const cases = [
      {
        name: "a space's border, its shadow below it",
        layer: {
          shape: {
            type: "path",
            d: "M200 300A230 80 0 0 1 660 300A230 70 0 0 1 200 300Z",
          },
          stroke: {
            kind: "linear",
            id: "g",
            x1: 430,
            y1: 220,
            x2: 430,
            y2: 370,
            stops: [
              { offset: 0, color: "#1e6b32" },
              { offset: 1, color: "#9be3ad" },
            ],
          },
          strokeWidth: 4.5,
          shadow: { dx: 0, dy: 1.35, blur: 1.8, color: "rgba(0,0,0,0.4)" },
        },
      },
      {
        name: "a blurred rim alone, moved and faded",
        layer: {
          shape: { type: "ellipse", cx: 1000, cy: 300, rx: 120, ry: 40 },
          stroke: "#000000",
          strokeWidth: 6,
          opacity: 0.4,
          blur: 1.6,
          translate: [3, 3],
        },
      },
      {
        name: "a shape cut by the frame's edge",
        layer: {
          shape: { type: "ellipse", cx: 10, cy: 600, rx: 60, ry: 30 },
          fill: "#ff3b30",
          shadow: { dx: 2, dy: 2, blur: 1.5, color: "rgba(0,0,0,0.5)" },
        },
      },
      {
        name: "a path placed by its matrix, under a clip",
        layer: {
          shape: {
            type: "path",
            d: "M0 0L300 40L280 120Z",
            matrix: [1.5, 0.2, -0.2, 1.5, 700, 600],
          },
          clip: { type: "ellipse", cx: 900, cy: 700, rx: 180, ry: 90 },
          fill: "#ffd60a",
          shadow: { dx: -1, dy: 1.5, blur: 1.9, color: "rgba(0,0,0,0.6)" },
        },
      },
    ];
    const results = await studio.evaluate(
      `const [cases] = args;
       const FAR = 100000;
       const canvas = () => {
         const c = document.createElement("canvas");
         c.width = 1280;
         c.height = 720;
         return c.getContext("2d", { willReadFrequently: true });
       };
       const paint = (ctx, p) => {
         if (typeof p === "string") return p;
         const g = ctx.createLinearGradient(p.x1, p.y1, p.x2, p.y2);
         for (const s of p.stops) g.addColorStop(s.offset, s.color);
         return g;
       };
       // The engine's own shadow, as a canvas is told to cast it.
       const engine = (ctx, layer) => {
         ctx.save();
         ctx.globalAlpha = layer.opacity ?? 1;
         if (layer.translate) ctx.translate(...layer.translate);
         if (layer.clip) {
           const clip = new Path2D();
           clip.ellipse(layer.clip.cx, layer.clip.cy, layer.clip.rx, layer.clip.ry, 0, 0, Math.PI * 2);
           ctx.clip(clip);
         }
         if (layer.blur) {
           const m = ctx.getTransform();
           ctx.shadowColor = "#000000";
           ctx.shadowBlur = layer.blur * 2;
           ctx.shadowOffsetX = FAR * m.a;
           ctx.shadowOffsetY = FAR * m.b;
           ctx.translate(-FAR, 0);
         } else {
           ctx.shadowColor = layer.shadow.color;
           ctx.shadowBlur = layer.shadow.blur * 2;
           ctx.shadowOffsetX = layer.shadow.dx;
           ctx.shadowOffsetY = layer.shadow.dy;
         }
         const shape = layer.shape;
         let path = new Path2D();
         if (shape.type === "ellipse") path.ellipse(shape.cx, shape.cy, shape.rx, shape.ry, 0, 0, Math.PI * 2);
         else {
           if (shape.matrix) ctx.transform(...shape.matrix);
           path = new Path2D(shape.d);
         }
         if (layer.fill) { ctx.fillStyle = paint(ctx, layer.fill); ctx.fill(path); }
         if (layer.stroke) {
           ctx.strokeStyle = paint(ctx, layer.stroke);
           ctx.lineWidth = layer.strokeWidth;
           ctx.stroke(path);
         }
         ctx.restore();
       };
       // Both over the pitch's green, as the clip shows them.
       const pitch = [58, 125, 68];
       return cases.map(({ name, layer }) => {
         const ours = canvas();
         const theirs = canvas();
         window.__quorvaneDrawing.paintLayer(ours, layer);
         engine(theirs, layer);
         const a = ours.getImageData(0, 0, 1280, 720).data;
         const b = theirs.getImageData(0, 0, 1280, 720).data;
         let worst = 0, alphaOurs = 0, alphaTheirs = 0;
         for (let i = 0; i < a.length; i += 4) {
           alphaOurs += a[i + 3];
           alphaTheirs += b[i + 3];
           for (let k = 0; k < 3; k++) {
             const over = (px) => (px[i + k] * px[i + 3] + pitch[k] * (255 - px[i + 3])) / 255;
             worst = Math.max(worst, Math.abs(over(a) - over(b)));
           }
         }
         return { name, worst, alphaOurs, alphaTheirs };
       });`,
      cases,
    );
    for (const r of results) {
      const why = JSON.stringify(r);
      assert.ok(r.alphaTheirs > 10000, why);
      assert.ok(r.worst <= 6, why);
      assert.ok(
        Math.abs(r.alphaOurs - r.alphaTheirs) <= r.alphaTheirs * 0.03,
        why,
      );
    }
  });
});

// Making a long drawn pause at full size takes a while; the page answers the user meanwhile.
describe("the page while a drawn pause is made", () => {
  let profile;
  let studio;
  let source;

  const shown = (selector) =>
    `document.querySelector(${JSON.stringify(selector)}) !== null`;
  const session = "window.__quorvaneDrawing.pause.getState().session";

  before(async () => {
    profile = await makeProfile();
    source = path.join(profile.home, "Videos", "final 1080p.mp4");
    await makeVideo(source, { size: "1920x1080", seconds: 8, gopSeconds: 1 });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a click opens a clip's menu while the pause's frames are still being made", async () => {
    // A first clip without drawings gives the library a row with a menu.
    await openAndPause(studio, source, { atSec: 4 });
    await studio.waitFor(`${session}.status === "temporary"`);
    await pressKey(studio, Key.ENTER);
    const options = 'button[aria-label="Clip options"]';
    await studio.waitFor(shown(options));
    await studio.waitFor(`${session}.status === "idle"`);

    // The second pause is made on the match again, once the saved clip the player may
    // show is closed. It holds 6 s of animated drawings: 72 full-size frames.
    const video = (field) =>
      `window.__quorvanePlayer.session.getState().video.${field}`;
    if (await studio.evaluate(`return ${video("mode")} === "clip_preview";`)) {
      await clickButtonByPointer(studio, "Close Clip");
    }
    await studio.waitFor(
      `${video("mode")} === "full_match" && ${video("sourcePath")} === ${JSON.stringify(source)}`,
    );
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(2);");
    await studio.evaluate("window.__quorvanePlayer.controller.playVideo();");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(`${session}.status === "temporary"`);
    await studio.evaluate(
      `const { pause, store } = window.__quorvaneDrawing;
       pause.getState().setFreezeDurationSec(6);
       store.setState({ elements: args[0] });
       // Each frame goes to a worker that paints and encodes it. After the first few the
       // frames wait until the menu is open, so the click surely lands while they are made.
       window.__framesSent = 0;
       const held = [];
       const post = Worker.prototype.postMessage;
       Worker.prototype.postMessage = function (...a) {
         if (a[0] && typeof a[0] === "object" && "id" in a[0] && ++window.__framesSent > 4 && !window.__menuOpened) {
           held.push([this, a]);
           return;
         }
         return post.apply(this, a);
       };
       new MutationObserver((_, observer) => {
         if (!document.querySelector('[role="menu"]')) return;
         observer.disconnect();
         window.__menuOpened = { status: pause.getState().session.status, held: held.length };
         for (const [worker, a] of held.splice(0)) post.apply(worker, a);
       }).observe(document.body, { childList: true, subtree: true });`,
      [
        {
          id: "r1",
          kind: "ellipse",
          mode: "freeze",
          color: "#ff3b30",
          center: { x: 0.5, y: 0.7 },
          scale: 2,
          ringVariant: "double",
        },
        {
          id: "a1",
          kind: "straight-arrow",
          mode: "freeze",
          color: "#ffd60a",
          start: { x: 0.2, y: 0.3 },
          control: { x: 0.45, y: 0.45 },
          end: { x: 0.7, y: 0.6 },
        },
      ],
    );
    await clickButtonByPointer(studio, "Save Clip");
    await studio.waitFor("window.__framesSent > 4");
    await clickButtonByPointer(studio, "Clip options");
    await studio.waitFor("window.__menuOpened !== undefined");
    const opened = await studio.evaluate("return window.__menuOpened;");
    assert.equal(opened.status, "saving", JSON.stringify(opened));
    assert.ok(opened.held > 0, JSON.stringify(opened));
    await studio.waitFor(`${session}.status === "idle"`);
    const clips = (await studio.invoke("list_clips")).value;
    assert.equal(clips.length, 2);
    assert.equal(
      clips.filter((c) => c.hasDrawings).length,
      1,
      JSON.stringify(clips),
    );
  });
});
