// The road from an open video to a saved clip in the real studio: pause, the clip frame
// editor, a voice take from WebKit's test microphone with its sync question and strip, the
// save by the Enter key, and the saved file's length, freeze and sound.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";
import { makeVideo } from "./videos.mjs";

const run = promisify(execFile);
const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
const pageText = (text) =>
  `document.body.textContent.includes(${JSON.stringify(text)})`;

async function enterStudio(studio) {
  await studio.waitFor(
    `${shown('[data-testid="studio-shell"]')} || ${shown('[data-locale="en"]')}`,
  );
  if (await studio.evaluate(`return ${shown('[data-locale="en"]')};`)) {
    await studio.evaluate(
      `document.querySelector('[data-locale="en"]').click();`,
    );
  }
  await studio.waitFor(shown('[data-testid="studio-shell"]'));
}

const clickButton = (studio, name) =>
  studio.evaluate(
    `const b = [...document.querySelectorAll("button")].find((b) => !b.closest("[hidden]") && (b.textContent.trim() === args[0] || b.getAttribute("aria-label") === args[0]));
     if (!b) throw new Error("no button " + args[0]);
     b.click();`,
    name,
  );

async function probeDuration(file) {
  const { stdout } = await run("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "format=duration",
    "-of",
    "csv=p=0",
    file,
  ]);
  return Number(stdout.trim());
}

/** One frame as 64x36 grey bytes. */
async function frameGrey(file, atSec) {
  const { stdout } = await run(
    "ffmpeg",
    [
      "-v",
      "error",
      "-ss",
      String(atSec),
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      "scale=64:36",
      "-pix_fmt",
      "gray",
      "-f",
      "rawvideo",
      "-",
    ],
    { encoding: "buffer" },
  );
  return stdout;
}

/** Mean absolute difference of two grey frames, 0..255. */
const frameDifference = (a, b) =>
  a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;

/** RMS level in dB of each whole second of the file's sound. */
async function rmsPerSecond(file) {
  const { stderr } = await run("ffmpeg", [
    "-v",
    "info",
    "-i",
    file,
    "-af",
    "asetnsamples=n=48000,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level",
    "-f",
    "null",
    "-",
  ]);
  return [...stderr.matchAll(/RMS_level=(-?[\d.]+|-inf)/g)].map((m) =>
    m[1] === "-inf" ? -Infinity : Number(m[1]),
  );
}

describe("workspace", () => {
  let profile;
  let studio;
  let match;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "Cup final.mp4");
    await mkdir(path.dirname(match), { recursive: true });
    await makeVideo(match, { size: "1280x720", seconds: 30, gopSeconds: 1 });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("the timeline row asks for a video first", async () => {
    await studio.waitFor(pageText("Timeline appears once a video is open"));
  });

  test("pausing a match opens the clip frame editor over its filmstrip", async () => {
    await studio.invoke("test_script_dialog", { paths: [match] });
    await clickButton(studio, "Upload New Video");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(12);");
    await studio.waitFor(`${video("currentTimeSec")} > 12`);
    await studio.evaluate(
      "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' }));",
    );
    await studio.waitFor(`${video("status")} === "paused"`);
    await studio.waitFor(shown('[role="group"][aria-label="Edit Clip Frame"]'));
    await studio.waitFor(
      `document.querySelectorAll('[role="group"][aria-label="Edit Clip Frame"] img').length >= 5`,
      60000,
    );
    assert.ok(await studio.evaluate(`return ${pageText("Save Clip")};`));
    assert.ok(
      await studio.evaluate(`return ${pageText("Pause Point · 3 sec")};`),
    );
    const png = await studio.screenshot();
    await writeFile(path.join(profile.home, "frame-editor.png"), png);
  });

  test("a take from the microphone shows its strip and asks to match the pause", async () => {
    await clickButton(studio, "Microphone");
    await studio.waitFor(shown('button[aria-label="Record voice commentary"]'));
    await clickButton(studio, "Record voice commentary");
    await studio.waitFor(shown('button[aria-label="Stop recording"]'), 10000);
    await new Promise((resolve) => setTimeout(resolve, 4200));
    await clickButton(studio, "Stop recording");
    await studio.waitFor(
      pageText("Increase pause duration from 3 to 4 seconds?"),
      10000,
    );
    assert.ok(
      await studio.evaluate(
        `return document.querySelectorAll('[class*="bar"]').length > 10;`,
      ),
    );
    await clickButton(studio, "Yes");
    await studio.waitFor(pageText("Pause Point · 4 sec"));
    await studio.waitFor(shown('[role="group"][aria-label="Edit Clip Frame"]'));
    assert.ok(await studio.evaluate(`return ${pageText("Discard")};`));
  });

  test("Enter saves the clip; its file holds the range, the freeze and the sound", async () => {
    await studio.evaluate(
      "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
    );
    await studio.waitFor(
      pageText("Timeline appears once a video is open") +
        " || " +
        shown('[aria-label="Original Video timeline"]'),
      120000,
    );
    // The take recorded on the pause is attached to the saved clip right after the save.
    let clip;
    for (let i = 0; i < 300 && !clip?.mainPauseVoice; i++) {
      if (i > 0) await new Promise((resolve) => setTimeout(resolve, 200));
      const listed = await studio.invoke("list_clips");
      assert.equal(listed.ok, true);
      assert.equal(listed.value.length, 1);
      clip = listed.value[0];
    }
    assert.equal(clip.sourceRef, match);
    const take = clip.mainPauseVoice;
    assert.equal(take?.assetRef, "voice-main-pause.m4a");
    // "matched" fits the pause to the take itself (the 4 s the page showed, rounded).
    const freeze =
      take.syncMode === "matched" ? Math.max(1, take.durationSec) : 4;
    assert.ok(
      Math.abs(clip.freezeDurationSec - freeze) < 0.01 &&
        Math.abs(freeze - 4) < 0.5,
      `pause ${clip.freezeDurationSec} for a take of ${take.durationSec}`,
    );
    const range = clip.sourceEndSec - clip.sourceStartSec;
    const duration = await probeDuration(clip.filePath);
    assert.ok(
      Math.abs(duration - (range + freeze)) < 0.25,
      `duration ${duration} for ${range} + ${freeze}`,
    );

    const pause = clip.clipPausePointSec;
    const [a, b, moving, later] = await Promise.all([
      frameGrey(clip.filePath, pause + 0.3),
      frameGrey(clip.filePath, pause + 3.5),
      frameGrey(clip.filePath, pause + 5),
      frameGrey(clip.filePath, pause + 5.8),
    ]);
    const still = frameDifference(a, b);
    // How much the generated picture changes in a second depends on where the pause fell.
    const moved = Math.max(
      frameDifference(b, moving),
      frameDifference(b, later),
    );
    assert.ok(
      still < 1.5,
      `the frame stands still during the freeze (${still})`,
    );
    assert.ok(
      moved > still + 1,
      `the video moves again after the freeze (${moved})`,
    );

    const rms = await rmsPerSecond(clip.filePath);
    const before = rms.slice(0, Math.floor(pause));
    assert.ok(
      before.length > 3 && before.every((db) => db > -30),
      `sound before the pause ${before}`,
    );

    // The attach succeeded: nothing to try again.
    assert.equal(
      await studio.evaluate(`return ${pageText("Try Again")};`),
      false,
    );
  });
});
