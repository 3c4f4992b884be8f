// When the page's web process dies, the window does not stay blank: the page comes back
// with the video it showed, paused where it was, and tells the user once that the view was
// restarted. WebKitWebDriver ends its session with the page's process, so what follows is
// seen on the screen (Xvfb's, read with ffmpeg: each frame of the video carries its number)
// and in the diagnostics log.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { clickButton, makeProfile, startStudio } from "./harness.mjs";
import {
  enterStudio,
  frameNumber,
  makeNumberedVideo,
  pictureBox,
  screenGrey,
} from "./videos.mjs";

const W = 80;
const H = 45;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;

/** The number of the frame on the screen inside `box`. */
const shownFrame = async (box) =>
  frameNumber(await screenGrey(box, W, H), W, H);

async function diagnostics(profile) {
  try {
    return await readFile(
      path.join(profile.appDataDir, "diagnostics.log"),
      "utf8",
    );
  } catch {
    return "";
  }
}

/** Polls `check` until it holds; `seen` tells what was there instead. */
async function eventually(
  check,
  what,
  seen = async () => "",
  timeoutMs = 180000,
) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end)
      throw new Error(`waiting for: ${what}${await seen()}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

describe("view restart", () => {
  let profile;
  let studio;
  let program;

  before(async () => {
    profile = await makeProfile();
    studio = await startStudio(profile);
    program = await studio.programPid();
    await enterStudio(studio);
  });

  after(async () => {
    // The driver lost its session with the page: the program is ended by its id.
    try {
      process.kill(program, "SIGTERM");
    } catch {
      // already ended
    }
    await studio?.stop().catch(() => {});
    await profile?.remove();
  });

  test("a killed web process comes back with its video and says so once", async () => {
    const match = path.join(profile.home, "Videos", "Derby.mp4");
    await makeNumberedVideo(match, { size: "640x360", seconds: 20 });
    await studio.invoke("test_script_dialog", { paths: [match] });
    await clickButton(studio, "Upload New Video");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(`${video("status")} === "paused"`);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(7);");
    // Kept for the next start: the time of the element, which stands on the frame shown.
    await studio.waitFor(
      `((el, kept) => !el.seeking && Math.abs(el.currentTime - 7) < 0.001 &&
         Math.abs(kept - el.currentTime) < 0.001)(
         document.querySelector("video"), window.__quorvanePlayer.master.getState().positionSec)`,
    );
    // The element tells the sought time at once: its frame is painted some time later.
    const box = await pictureBox(studio);
    let shown = null;
    await eventually(
      async () => Math.abs((shown = await shownFrame(box)) - 7 * 25) <= 1,
      "the paused frame on the screen",
      async () => ` (frame ${shown} there)`,
    );

    const killed = await studio.webProcessPid();
    process.kill(killed, "SIGKILL");
    await eventually(
      async () =>
        (await diagnostics(profile)).includes(
          "[viewRestart] the page is back; the user is told",
        ),
      "the page to come back and tell the user",
    );
    assert.match(
      await diagnostics(profile),
      /The page's web process ended because it crashed\./,
    );
    assert.notEqual(await studio.webProcessPid(), killed);
    // The same picture as before: the video is back, paused at the same frame.
    let back = null;
    await eventually(
      async () => Math.abs((back = await shownFrame(box)) - shown) <= 1,
      `the video's frame ${shown} on the screen again`,
      async () => ` (frame ${back} there)`,
    );
    const log = await diagnostics(profile);
    assert.equal(log.split("[viewRestart]").length - 1, 1, log);
  });
});
