// The picture on the screen is the pause point's frame, by pointer and keys only: after a
// match has played to its end at 1x and at the ladder's top, and after a saved clip has
// played to its end, first where no scrubbing copy can be made (its cache is no
// directory), so that every picture is the player's own element's; then with the copy,
// which shows a paused seek before the element takes over. Each frame of the match carries
// its number, read back from the screen.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key, makeProfile, startStudio } from "./harness.mjs";
import {
  enterStudio,
  frameBytes,
  frameNumber,
  makeNumberedVideo,
  openVideo,
  pictureBox,
  playedToEnd,
  pressAt,
  pressKey,
  savedClip,
  screenGrey,
  videoState,
} from "./videos.mjs";

const FPS = 25;
const SECONDS = 24;
const W = 80;
const H = 45;
const SEEK_BAR = '[role="slider"][aria-label="Seek"]';
const element = (expression) =>
  `document.querySelector('[data-testid="player"] video').${expression}`;
const pausePoint =
  "window.__quorvaneDrawing.pause.getState().session.pausePointSec";
const frameAt = (sec) => Math.floor(sec * FPS + 1e-6);

async function shownFrame(studio) {
  const box = await pictureBox(studio);
  return box && frameNumber(await screenGrey(box, W, H), W, H);
}

/** Waits until the screen shows frame `expected`, give or take one. */
async function waitForPicture(studio, expected, what) {
  // Only a stuck picture takes this long.
  const end = Date.now() + 60000;
  for (;;) {
    const seen = await shownFrame(studio);
    if (seen !== null && Math.abs(seen - expected) <= 1) return;
    if (Date.now() > end) {
      assert.fail(`${what}: frame ${seen} on the screen, ${expected} expected`);
    }
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Clicks the seek bar at `fx` of its width; answers the pause point it moved to. */
async function clickSeekBar(studio, fx) {
  const before = await studio.evaluate(`return ${pausePoint};`);
  await pressAt(studio, SEEK_BAR, fx, 0.5);
  await studio.waitFor(
    `${pausePoint} !== ${before} && Math.abs(${pausePoint} - ${fx} * ${videoState("durationSec")}) < 1`,
  );
  return studio.evaluate(`return ${pausePoint};`);
}

describe("the paused picture on the screen", () => {
  let profile;
  let studio;
  let match;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "Numbered match.mp4");
    await makeNumberedVideo(match, {
      size: "1280x720",
      seconds: SECONDS,
      gopSeconds: 2,
    });
    await mkdir(profile.appDataDir, { recursive: true });
    await writeFile(path.join(profile.appDataDir, "scrubbing-copy-cache"), "");
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a seek-bar click after the match played to its end at 1x", async () => {
    await openVideo(studio, match);
    await studio.waitFor(
      `${videoState("sourcePath")} === ${JSON.stringify(match)} && ${videoState("status")} === "playing"`,
    );
    await studio.waitFor(playedToEnd);
    for (const fx of [0.3, 0.7]) {
      const at = await clickSeekBar(studio, fx);
      await waitForPicture(studio, frameAt(at), `pause point ${at}`);
    }
  });

  test("seek-bar clicks after the match played to its end at 16x", async () => {
    await clickSeekBar(studio, 0.05);
    // The ladder's top chosen while paused with the control bar's own button: arrows while
    // playing would spend the short match on the way up, fast forward being stepped on the
    // clock however slowly the keys arrive.
    for (let i = 0; i < 6; i++)
      await pressAt(studio, '[aria-label="Faster"]', 0.5, 0.5);
    await studio.waitFor(`${videoState("speed")} === 16`);
    // At 16x the match is over within moments of the press: its end is what is waited for.
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(playedToEnd);
    for (const fx of [0.4, 0.8]) {
      const at = await clickSeekBar(studio, fx);
      await waitForPicture(studio, frameAt(at), `pause point ${at} after 16x`);
    }
  });

  test("a click on a saved clip's pause after the clip played to its end", async () => {
    // Back to 1x, paused where the clip is to be cut.
    await pressKey(studio, Key.ARROW_DOWN);
    await studio.waitFor(
      `${videoState("speed")} === 1 && ${videoState("status")} === "playing"`,
    );
    await pressKey(studio, " ");
    await studio.waitFor(`${videoState("status")} === "paused"`);
    await clickSeekBar(studio, 0.3);
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, Key.ENTER);
    const clip = await savedClip(studio, (c) => c.filePath);
    await pressAt(
      studio,
      `[role="button"][aria-label=${JSON.stringify(clip.name)}]`,
      0.5,
      0.5,
    );
    await studio.waitFor(
      `${videoState("mode")} === "clip_preview" && ${videoState("status")} === "playing"`,
    );
    await studio.waitFor(playedToEnd);
    await pressAt(
      studio,
      '[role="slider"][aria-label="Original Video timeline"] [class*="segment"]',
      0.5,
      0.5,
    );
    const heldFrom = Math.round(clip.clipPausePointSec * FPS) / FPS;
    await studio.waitFor(
      `!${element("seeking")} && ${element("currentTime")} >= ${heldFrom} &&
       ${element("currentTime")} < ${clip.clipPausePointSec + clip.freezeDurationSec}`,
    );
    const at = await studio.evaluate(`return ${element("currentTime")};`);
    const held = frameNumber(
      await frameBytes(clip.filePath, at, {
        width: W,
        height: H,
        pixFmt: "gray",
      }),
      W,
      H,
    );
    await waitForPicture(studio, held, `the clip's pause at ${at}`);
  });
});

describe("the paused picture on the screen with the scrubbing copy", () => {
  let profile;
  let studio;
  let match;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "Numbered match.mp4");
    // Small and short: the copy is made at the lowest priority.
    await makeNumberedVideo(match, {
      size: "640x360",
      seconds: 12,
      gopSeconds: 2,
    });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("seek-bar clicks after the end show the copy's frame, then the element's", async () => {
    await openVideo(studio, match);
    await studio.waitFor(
      `${videoState("sourcePath")} === ${JSON.stringify(match)} && ${videoState("status")} === "playing"`,
    );
    // The copy is made in the background, slowly on a busy machine.
    await studio.waitFor(
      `document.querySelector('[data-testid="scrub-video"]')?.readyState >= 1`,
      300000,
    );
    if (!(await studio.evaluate(`return ${playedToEnd};`))) {
      await studio.waitFor(playedToEnd);
    }
    const copyShown = `getComputedStyle(document.querySelector('[data-testid="scrub-video"]')).opacity === "1"`;
    for (const fx of [0.3, 0.7]) {
      const at = await clickSeekBar(studio, fx);
      await waitForPicture(studio, frameAt(at), `pause point ${at}`);
      // Once the seeks rest, the element has the frame and the copy goes.
      await studio.waitFor(
        `!(${copyShown}) && !${element("seeking")} && Math.abs(${element("currentTime")} - ${at}) < 0.001`,
      );
      await waitForPicture(
        studio,
        frameAt(at),
        `pause point ${at}, the element's`,
      );
    }
  });
});
