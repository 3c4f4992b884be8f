// Drawings baked into a saved clip: the page rasterises them, `save_clip` bakes them into
// the pause, and the saved video shows them there and nowhere else.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { makeProfile, startStudio } from "./harness.mjs";

const run = promisify(execFile);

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
      "return window.__quorvaneDrawing.rasterizeDrawingOverlay(args[0], 640, 360, 1, 12, null).framesBase64;",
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
