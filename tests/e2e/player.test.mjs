// The player in the real studio: opening by the dialog and by a drop, playing, reverse
// playback to 0, seeking, a playable copy for sound the web view cannot play, closing,
// the last source restored at start-up, and a seamless swap after a clip is rewritten.
import assert from "node:assert/strict";
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo, openVideo, playerProbe } from "./videos.mjs";

const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;

const clickButton = (studio, name) =>
  studio.evaluate(
    `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === args[0] || b.getAttribute("aria-label") === args[0]);
     if (!b) throw new Error("no button " + args[0]);
     b.click();`,
    name,
  );

describe("player", () => {
  let profile;
  let studio;
  let match;
  let pcm;
  let notes;

  before(async () => {
    profile = await makeProfile();
    const media = path.join(profile.home, "Videos");
    await mkdir(media, { recursive: true });
    match = path.join(media, "Match day.mp4");
    pcm = path.join(media, "studio sound.mov");
    notes = path.join(media, "notes.txt");
    await Promise.all([
      makeVideo(match, { size: "1920x1080", seconds: 20, gopSeconds: 2 }),
      makeVideo(pcm, {
        size: "640x360",
        seconds: 4,
        gopSeconds: 1,
        sound: "pcm_s16le",
      }),
      writeFile(notes, "not a video"),
    ]);
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("the empty workspace invites to open a match", async () => {
    await studio.waitFor(shown('[data-testid="player"]'));
    const text = await studio.evaluate(
      `return document.querySelector('[data-testid="player"]').textContent;`,
    );
    assert.match(text, /Open a match to begin/);
  });

  test("a video chosen in the dialog opens and plays", async () => {
    await openVideo(studio, match);
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.waitFor(`${video("currentTimeSec")} > 0.5`);
    const state = await studio.evaluate(
      `const v = window.__quorvanePlayer.session.getState().video;
       const el = document.querySelector("video");
       return { path: v.sourcePath, name: v.fileName, duration: v.durationSec, fps: v.fps,
                width: el.videoWidth, height: el.videoHeight, url: v.assetUrl };`,
    );
    assert.equal(state.path, match);
    assert.equal(state.name, "Match day.mp4");
    assert.ok(
      Math.abs(state.duration - 20) < 0.1,
      `duration ${state.duration}`,
    );
    assert.equal(state.fps, 25);
    assert.deepEqual([state.width, state.height], [1920, 1080]);
    assert.match(state.url, /Match%20day\.mp4$/);
  });

  test("pause, seek and reverse to exactly 0", async () => {
    await studio.waitFor(`${video("status")} === "playing"`);
    await clickButton(studio, "Pause");
    await studio.waitFor(`${video("status")} === "paused"`);
    await studio.evaluate(
      "window.__quorvanePlayer.controller.seekVideo(12.5);",
    );
    await studio.waitFor(`Math.abs(${video("currentTimeSec")} - 12.5) < 0.05`);
    // The faster button during reverse playback plays forward at 1.5.
    await studio.evaluate(
      "window.__quorvanePlayer.controller.setSignedSpeed(-2);",
    );
    await studio.waitFor(
      "window.__quorvanePlayer.controller.isReverseStepping()",
    );
    await clickButton(studio, "Faster");
    await studio.waitFor(
      `${video("status")} === "playing" && ${video("speed")} === 1.5`,
    );
    await clickButton(studio, "Pause");
    await studio.waitFor(`${video("status")} === "paused"`);

    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(3);");
    await studio.waitFor(`Math.abs(${video("currentTimeSec")} - 3) < 0.05`);
    // Timed in the page: the driver's round trips on a busy machine would add seconds.
    const took = await studio.evaluate(
      `const c = window.__quorvanePlayer.controller;
       const el = document.querySelector("video");
       const tick = () => new Promise((r) => setTimeout(r, 10));
       const started = performance.now();
       c.setSignedSpeed(-2);
       while (!c.isReverseStepping()) await tick();
       while (c.isReverseStepping() || el.currentTime !== 0) await tick();
       return performance.now() - started;`,
    );
    assert.ok(
      took > 1000 && took < 4000,
      `reverse from 3 s at -2 took ${took} ms`,
    );
    assert.equal(
      await studio.evaluate(`return ${video("currentTimeSec")};`),
      0,
    );
    const label = await studio.evaluate(
      `return document.querySelector('[class*="speedLabel"]').textContent;`,
    );
    assert.equal(label, "-2×");
    assert.equal(
      await studio.evaluate(
        `return document.querySelector('button[aria-label="Slower"]').disabled;`,
      ),
      true,
    );
  });

  test("reverse playback steps back frame by frame on the scrubbing copy", async () => {
    // The copy is made in the background after the open; seeks go to the source meanwhile.
    await studio.waitFor(
      `document.querySelector('[data-testid="scrub-video"]')?.readyState >= 1`,
      // The copy is a whole transcode: minutes on a busy machine.
      300000,
    );
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(15);");
    await studio.waitFor(
      `Math.abs(document.querySelector("video").currentTime - 15) < 0.01 && !document.querySelector("video").seeking`,
    );
    const run = await studio.evaluate(
      `const main = document.querySelector("video");
       const copy = document.querySelector('[data-testid="scrub-video"]');
       const c = window.__quorvanePlayer.controller;
       const shown = [];
       const onSeeked = () => shown.push({ at: copy.currentTime, opacity: getComputedStyle(copy).opacity });
       copy.addEventListener("seeked", onSeeked);
       c.setSignedSpeed(-1);
       // Five frames back, however slowly the machine paints them (steps shorter than a
       // frame land on the same one).
       const frames = () => new Set(shown.map((s) => Math.round(s.at * 25))).size;
       const until = performance.now() + 25000;
       while (frames() < 6 && performance.now() < until) await new Promise((r) => setTimeout(r, 20));
       const mainWhileReversing = main.currentTime;
       c.pauseVideo();
       copy.removeEventListener("seeked", onSeeked);
       return { shown, mainWhileReversing, mainAfter: main.currentTime, copyAfter: copy.currentTime };`,
    );
    const times = run.shown.map((s) => s.at);
    const frames = new Set(times.map((t) => Math.round(t * 25)));
    assert.ok(frames.size >= 5, `frames shown: ${times.join(", ")}`);
    for (let i = 1; i < times.length; i++) {
      assert.ok(times[i] < times[i - 1], `not backwards: ${times.join(", ")}`);
    }
    // The copy covers the element, which stays where it was until reverse ends; both then
    // show where the reverse clock reached, however few frames a busy machine painted.
    assert.ok(run.shown.slice(1).every((s) => s.opacity === "1"));
    assert.equal(run.mainWhileReversing, 15);
    assert.ok(run.copyAfter <= times.at(-1), `copy at ${run.copyAfter}`);
    assert.ok(
      Math.abs(run.mainAfter - run.copyAfter) < 0.1,
      `element at ${run.mainAfter}, copy at ${run.copyAfter}`,
    );
    await studio.waitFor(
      `!document.querySelector("video").seeking && getComputedStyle(document.querySelector('[data-testid="scrub-video"]')).opacity === "0"`,
    );
    assert.equal(await studio.evaluate(`return ${video("status")};`), "paused");
  });

  test("a dropped file with sound the web view cannot play gets a playable copy", async () => {
    await studio.invoke("test_drop_files", { paths: [pcm] });
    await studio.waitFor(`${video("sourcePath")} === ${JSON.stringify(pcm)}`);
    await studio.waitFor(
      `${video("assetUrl")}.includes("playback-proxy-cache")`,
    );
    await studio.waitFor(`${video("status")} === "playing"`);
    const probe = await playerProbe(studio);
    assert.equal(probe.error, null);
    assert.ok(probe.currentTime > 0);
  });

  test("a dropped text file is refused with a hint", async () => {
    await studio.invoke("test_drop_files", { paths: [notes] });
    await studio.waitFor(
      `document.querySelector('[data-testid="player"]').textContent.includes("That file isn't a supported video")`,
    );
    assert.equal(await studio.evaluate(`return ${video("sourcePath")};`), pcm);
  });

  test("the last source video is restored paused where it was left", async () => {
    await studio.invoke("test_drop_files", { paths: [match] });
    await studio.waitFor(
      `${video("sourcePath")} === ${JSON.stringify(match)} && ${video("status")} === "playing"`,
    );
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(7);");
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(
      `Math.abs(window.__quorvanePlayer.master.getState().positionSec - 7) < 0.3`,
    );
    await studio.stop();

    studio = await startStudio(profile);
    await enterStudio(studio);
    await studio.waitFor(
      `${video("sourcePath")} === ${JSON.stringify(match)} && ${video("status")} === "paused"`,
    );
    const at = await studio.evaluate(
      `return document.querySelector("video").currentTime;`,
    );
    assert.ok(Math.abs(at - 7) < 0.3, `restored at ${at}`);

    // "Close Video" forgets it: the next start opens nothing.
    await clickButton(studio, "Close Video");
    await studio.waitFor(`${video("sourcePath")} === ""`);
    await studio.stop();
    studio = await startStudio(profile);
    await enterStudio(studio);
    await studio.waitFor(shown('[data-testid="player"]'));
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await studio.evaluate(`return ${video("sourcePath")};`), "");
  });

  test("a rewritten clip is swapped in without a reload", async () => {
    const clipDir = path.join(
      profile.appDataDir,
      "Library",
      "Clips",
      "e2e-clip",
    );
    const clip = path.join(clipDir, "clip.mp4");
    await mkdir(clipDir, { recursive: true });
    await makeVideo(clip, { size: "640x360", seconds: 4, gopSeconds: 1 });
    await studio.evaluate(
      "window.__quorvanePlayer.openClipPreview(args[0]);",
      clip,
    );
    await studio.waitFor(
      `${video("mode")} === "clip_preview" && ${video("status")} === "playing"`,
    );
    await clickButton(studio, "Pause");
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(2);");
    await studio.waitFor(`Math.abs(${video("currentTimeSec")} - 2) < 0.05`);

    const longer = path.join(clipDir, "clip.mp4.tmp.mp4");
    await makeVideo(longer, { size: "640x360", seconds: 6, gopSeconds: 1 });
    await copyFile(longer, clip);
    const outcome = await studio.evaluate(
      `const p = window.__quorvanePlayer;
       const s = p.session.getState();
       const spinnerSeen = [];
       const watch = setInterval(() => spinnerSeen.push(!!document.querySelector('[class*="spinner"]')), 20);
       s.setResyncInFlight(true);
       const done = p.controller.waitForSourcePreload();
       s.setPendingSourcePreload({ sourcePath: s.video.sourcePath,
         assetUrl: s.video.assetUrl.split("?")[0] + "?v=" + Date.now(),
         fileName: s.video.fileName, durationSec: 6, resumeSec: 2 });
       const swapped = await Promise.race([done.then(() => true),
         // Only a swap that never comes takes this long.
         new Promise((r) => setTimeout(() => r(false), 120000))]);
       s.setResyncInFlight(false);
       clearInterval(watch);
       const v = p.session.getState().video;
       return { swapped, spinner: spinnerSeen.some(Boolean), status: v.status, mode: v.mode,
                duration: v.durationSec, at: document.querySelector("video").currentTime,
                videos: document.querySelectorAll("video").length };`,
    );
    assert.deepEqual(
      { ...outcome, at: Math.round(outcome.at) },
      {
        swapped: true,
        spinner: false,
        status: "paused",
        mode: "clip_preview",
        duration: 6,
        at: 2,
        videos: 1,
      },
    );

    // "Close Clip" with no source video to return to closes the player.
    await clickButton(studio, "Close Clip");
    await studio.waitFor(`${video("sourcePath")} === ""`);
  });
});
