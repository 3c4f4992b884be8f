// The pictures around a drawn pause, by pointer and keys only: a new clip saved with a
// ring on its paused frame, and a ring saved on that clip later. Each source frame
// carries its number, so the saved file shows frame for frame what plays after a freeze;
// and after the later save the player stands on a drawn picture or the next one.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";
import {
  clickButtonByPointer,
  enterStudio,
  frameNumber,
  makeNumberedVideo,
  openAndPause,
  pressAt,
  pressKey,
  savedClip,
  videoState,
} from "./videos.mjs";

const run = promisify(execFile);
const W = 80;
const H = 45;
const element = (expression) => `document.querySelector("video").${expression}`;
const drawing = (expression) =>
  `((s) => ${expression})(window.__quorvaneDrawing.store.getState())`;

/** Every picture of the file: the source frame it shows and whether a drawing is on it. */
async function shownFrames(file) {
  const { stdout } = await run(
    "ffmpeg",
    [
      ...["-v", "error", "-i", file, "-vf", `scale=${W}:${H},format=gray`],
      ...["-fps_mode", "passthrough", "-f", "rawvideo", "-"],
    ],
    { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 },
  );
  const frames = [];
  for (let at = 0; at + W * H <= stdout.length; at += W * H) {
    const grey = stdout.subarray(at, at + W * H);
    const number = frameNumber(grey, W, H);
    // The lower half is dark but where something is drawn on it.
    let bright = 0;
    for (let i = 24 * W; i < W * H; i++) if (grey[i] > 100) bright++;
    frames.push({ number, drawn: bright >= 4 });
  }
  return frames;
}

/**
 * The pause [start, start + freeze) of the clip: its pictures hold one frame with the
 * drawing, the first picture after it still holds it, and the footage goes on with the
 * next frame. Answers the held frame's number.
 */
function assertHeld(frames, startSec, freezeSec) {
  const first = Math.round(startSec * 25);
  const end = Math.round((startSec + freezeSec) * 25);
  const held = frames[first].number;
  const around = JSON.stringify([
    ...frames.slice(first - 2, first + 2),
    ...frames.slice(end - 2, end + 3),
  ]);
  // Where the pause point falls between two frames, the footage may reach the held
  // frame before the freeze: undrawn there, as the coach paused on it.
  assert.equal(frames[first - 1].drawn, false, around);
  for (let i = first; i <= end; i++) {
    assert.deepEqual(
      frames[i],
      { number: held, drawn: true },
      `picture ${i}: ${around}`,
    );
  }
  assert.deepEqual(frames[end + 1], { number: held + 1, drawn: false }, around);
  return held;
}

/** A ring drawn with the pointer on the paused picture's lower half. */
async function drawRing(studio) {
  await studio.waitFor(
    `document.querySelector('[data-testid="drawing-layer"]') !== null`,
  );
  const rings = drawing(
    `s.elements.filter((e) => e.kind === "ellipse").length`,
  );
  const before = await studio.evaluate(`return ${rings};`);
  await clickButtonByPointer(studio, "Double Ring");
  await studio.waitFor(drawing(`s.activeToolId === "ring-double"`));
  await pressAt(studio, '[data-testid="drawing-layer"]', 0.3, 0.75);
  await studio.waitFor(`${rings} > ${before}`);
}

describe("the pictures around a drawn pause", () => {
  let profile;
  let studio;
  let match;
  let clip;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "Numbered match.mp4");
    await makeNumberedVideo(match, { seconds: 12 });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a new clip's drawn pause goes on with the next frame", async () => {
    await openAndPause(studio, match, { atSec: 5 });
    await drawRing(studio);
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, "\uE007");
    clip = await savedClip(studio, (c) => c.filePath && c.hasDrawings);
    assert.ok(clip.freezeDurationSec > 0, JSON.stringify(clip));
    assertHeld(
      await shownFrames(clip.filePath),
      clip.clipPausePointSec,
      clip.freezeDurationSec,
    );
  });

  test("a ring saved on the clip later goes on with the next frame, and the player stands on it", async () => {
    await pressAt(
      studio,
      `[role="button"][aria-label=${JSON.stringify(clip.name)}]`,
      0.5,
      0.5,
    );
    await studio.waitFor(
      `${videoState("mode")} === "clip_preview" && ${videoState("status")} === "playing"`,
    );
    // Paused in the moving footage after the clip's own pause.
    const past = clip.clipPausePointSec + clip.freezeDurationSec + 1;
    await studio.waitFor(`${element("currentTime")} > ${past}`);
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(`${videoState("status")} === "paused"`);
    await drawRing(studio);
    await clickButtonByPointer(studio, "Save Drawing");
    const saved = await savedClip(
      studio,
      (c) => c.id === clip.id && c.drawingEvents.length === 1,
    );
    const [event] = saved.drawingEvents;
    const frames = await shownFrames(saved.filePath);
    const held = assertHeld(
      frames,
      event.timestampSec,
      event.freezeDurationSec,
    );
    assertHeld(frames, saved.clipPausePointSec, saved.freezeDurationSec);

    // The rewritten clip on screen, paused where the new pause ends.
    await studio.waitFor(
      `!window.__quorvanePlayer.session.getState().resyncInFlight &&
       ${videoState("status")} === "paused" && !${element("seeking")} &&
       Math.abs(${element("currentTime")} - ${event.timestampSec + event.freezeDurationSec}) < 0.1`,
    );
    const at = await studio.evaluate(`return ${element("currentTime")};`);
    const standing = frames[Math.floor(at * 25 + 0.001)];
    assert.ok(
      standing.drawn || standing.number > held,
      `the player stands on ${JSON.stringify(standing)} at ${at}`,
    );
  });
});
