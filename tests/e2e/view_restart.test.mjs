// When the page's web process dies, the window does not stay blank: the page comes back
// with the video it showed, paused where it was, and tells the user once that the view was
// restarted. WebKitWebDriver ends its session with the page's process, so what follows is
// seen on the screen (Xvfb's, read with ffmpeg) and in the diagnostics log.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  makeProfile,
  startStudio,
} from "./harness.mjs";
import { enterStudio, makeVideo } from "./videos.mjs";

const run = promisify(execFile);
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;

/** The screen's pixels inside `box`, as 64x36 grey bytes. */
async function screenGrey(box) {
  const { stdout } = await run(
    "ffmpeg",
    [
      ...["-v", "error", "-f", "x11grab"],
      ...["-video_size", `${box.width}x${box.height}`],
      ...["-i", `${process.env.DISPLAY}+${box.x},${box.y}`],
      ...["-frames:v", "1", "-vf", "scale=64:36", "-pix_fmt", "gray"],
      ...["-f", "rawvideo", "-"],
    ],
    { encoding: "buffer" },
  );
  return stdout;
}

/** Mean absolute difference of two grey pictures, 0..255. */
const difference = (a, b) =>
  a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;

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

/** Polls `check` until it holds. */
async function eventually(check, what, timeoutMs = 180000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`waiting for: ${what}`);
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
    await makeVideo(match, { size: "640x360", seconds: 20, gopSeconds: 1 });
    await studio.invoke("test_script_dialog", { paths: [match] });
    await clickButton(studio, "Upload New Video");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(7);");
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(
      `Math.abs(window.__quorvanePlayer.master.getState().positionSec - 7) < 0.3 && Math.abs(document.querySelector("video").currentTime - 7) < 0.3`,
    );
    const box = await studio.evaluate(
      `const r = document.querySelector("video").getBoundingClientRect();
       return { x: Math.round(window.screenX + r.left), y: Math.round(window.screenY + r.top),
                width: Math.round(r.width) & ~1, height: Math.round(r.height) & ~1 };`,
    );
    await studio.screenshot(); // painted
    const shown = await screenGrey(box);
    assert.ok(
      Math.max(...shown) - Math.min(...shown) > 50,
      "a frame, not a blank",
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
    await eventually(
      async () => difference(await screenGrey(box), shown) < 6,
      "the video's frame on the screen again",
    );
    const log = await diagnostics(profile);
    assert.equal(log.split("[viewRestart]").length - 1, 1);
  });
});
