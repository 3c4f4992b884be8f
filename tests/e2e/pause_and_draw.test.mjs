// The paused frame as a coach meets it, by pointer and keys only: a pause pressed while the
// match still loads, a text typed on the frame, a seek-bar drag before drawing, a seek
// after the match has played to its end, full screen while paused, and a pause and a seek
// while a saved clip still loads.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { Key, makeProfile, startStudio } from "./harness.mjs";
import {
  clickButtonByPointer,
  enterStudio,
  makeVideo,
  openVideo,
  playedToEnd,
  pressAt,
  pressKey,
  savedClip,
  videoState,
} from "./videos.mjs";

const SECONDS = 10;
const drawing = (expression) =>
  `((s) => ${expression})(window.__quorvaneDrawing.store.getState())`;
const pauseSession = (expression) =>
  `window.__quorvaneDrawing.pause.getState().session.${expression}`;
const element = (expression) => `document.querySelector("video").${expression}`;

describe("the paused frame by pointer and keys", () => {
  let profile;
  let studio;
  let match;
  let clip;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "League match.mp4");
    await makeVideo(match, {
      size: "1280x720",
      seconds: SECONDS,
      gopSeconds: 2,
    });
    studio = await startStudio(profile);
    await enterStudio(studio);
    await studio.waitFor("window.__quorvaneDrawing !== undefined");
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a pause pressed while the match still loads holds", async () => {
    // Whether the press came before the first frame, and whether the element played once
    // that frame had been handled: a listener added to the element while "canplay" is on
    // its way there runs after the player's own.
    const watch = `window.__load = { pressedWhileLoading: null, pausedAfterFirstFrame: null };
      window.addEventListener("keydown", (e) => {
        if (e.code === "Space" && window.__load.pressedWhileLoading === null)
          window.__load.pressedWhileLoading = ${videoState("status")} === "loading";
      }, { capture: true });
      document.addEventListener("canplay", (e) => e.target.addEventListener("canplay", () => {
        window.__load.pausedAfterFirstFrame ??= e.target.paused;
      }, { once: true }), { capture: true, once: true });`;
    let outcome = null;
    for (
      let attempt = 0;
      attempt < 6 && !outcome?.pressedWhileLoading;
      attempt++
    ) {
      if (attempt > 0) {
        await clickButtonByPointer(studio, "Close Video");
        await studio.waitFor(`${videoState("sourcePath")} === ""`);
      }
      await studio.evaluate(watch);
      await openVideo(studio, match);
      await studio.waitFor(
        `document.querySelector("video")?.getAttribute("src")`,
      );
      await studio.evaluate("document.activeElement?.blur();");
      await pressKey(studio, " ");
      await studio.waitFor("window.__load.pausedAfterFirstFrame !== null");
      outcome = await studio.evaluate("return window.__load;");
    }
    assert.ok(
      outcome.pressedWhileLoading,
      "no press landed while the match loaded",
    );
    assert.equal(
      outcome.pausedAfterFirstFrame,
      true,
      "the first frame played anyway",
    );
    await studio.waitFor(
      `${videoState("status")} === "paused" && ${element("paused")} && ${element("readyState")} >= 2`,
    );
    assert.ok(
      (await studio.evaluate(`return ${element("currentTime")};`)) < 0.1,
    );
  });

  test("a text typed on the frame goes into the text, not to the player's keys", async () => {
    const pausedAt = await studio.evaluate(`return ${element("currentTime")};`);
    await studio.waitFor(`${pauseSession("pausePointSec")} !== null`);
    await clickButtonByPointer(studio, "Text");
    await studio.waitFor(`${drawing("s.activeToolId")} === "text-plain"`);
    await pressAt(studio, '[data-testid="drawing-layer"]', 0.5, 0.4);
    await studio.waitFor(`document.activeElement?.tagName === "INPUT"`);
    // Spaces would play and pause, Enter would save the clip.
    await studio.driver.actions().sendKeys("Go wide now").perform();
    await pressKey(studio, "\uE007");
    await studio.waitFor(`${drawing("s.elements.length")} === 1`);
    const state = await studio.evaluate(
      `const [el] = ${drawing("s.elements")};
       return { kind: el.kind, content: el.content, status: ${videoState("status")},
                at: ${element("currentTime")}, session: ${pauseSession("status")} };`,
    );
    assert.deepEqual(
      { ...state, session: state.session === "saving" },
      {
        kind: "text",
        content: "Go wide now",
        status: "paused",
        at: pausedAt,
        session: false,
      },
    );
    const listed = await studio.invoke("list_clips");
    assert.deepEqual(listed.value, []);
  });

  test("after a seek-bar drag while paused, a press with a tool draws on the frame shown", async () => {
    await pressAt(studio, '[role="slider"][aria-label="Seek"]', 0.2, 0.5, 0.6);
    await studio.waitFor(
      `${videoState("currentTimeSec")} > ${SECONDS * 0.4} && !${element("seeking")}`,
    );
    // The frame on screen: the scrubbing copy's, once it exists, while the element waits.
    const shown = await studio.evaluate(
      `const scrub = document.querySelector('[data-testid="scrub-video"]');
       return scrub && getComputedStyle(scrub).opacity === "1" ? scrub.currentTime : ${element("currentTime")};`,
    );
    await clickButtonByPointer(studio, "Double Ring");
    await studio.waitFor(`${drawing("s.activeToolId")} === "ring-double"`);
    await pressAt(studio, '[data-testid="drawing-layer"]', 0.3, 0.7);
    await studio.waitFor(
      drawing(`s.elements.some((e) => e.kind === "ellipse")`),
    );
    const pause = await studio.evaluate(
      `return ${pauseSession("pausePointSec")};`,
    );
    assert.ok(
      Math.abs(pause - shown) < 0.12,
      `pause ${pause}, frame shown ${shown}`,
    );
  });

  test("a click on the seek bar of a match played to its end shows that frame", async () => {
    // Seen with the scrubbing copy in place, as it is once a match has been open a while.
    await studio.waitFor(
      `document.querySelector('[data-testid="scrub-video"]')?.readyState >= 1`,
      // The copy is made in the background, slowly on a busy machine.
      300000,
    );
    await studio.evaluate("document.activeElement?.blur();");
    await clickButtonByPointer(studio, "Select");
    await pressKey(studio, " ");
    await studio.waitFor(`${videoState("status")} === "playing"`);
    await studio.waitFor(playedToEnd);
    for (const fx of [0.3, 0.75]) {
      await pressAt(studio, '[role="slider"][aria-label="Seek"]', fx, 0.5);
      await studio.waitFor(
        `!${element("seeking")} && Math.abs(${element("currentTime")} - ${fx * SECONDS}) < 0.5 &&
         Math.abs(${videoState("currentTimeSec")} - ${element("currentTime")}) < 0.05`,
      );
    }
  });

  test("a playable copy swapped in at the end shows the last picture under the clock", async () => {
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(`${videoState("status")} === "playing"`);
    await studio.waitFor(playedToEnd);
    // The native side's playable copy may come once the match has played to its end. The
    // media time of every picture the element presents from then on is noted.
    await studio.evaluate(
      `const el = document.querySelector("video");
       window.__presented = [];
       const note = (now, frame) => {
         window.__presented.push(frame.mediaTime);
         el.requestVideoFrameCallback(note);
       };
       el.requestVideoFrameCallback(note);
       const s = window.__quorvanePlayer.session.getState();
       s.setPlaybackAsset(s.video.assetUrl + "?copy=1");`,
    );
    await studio.waitFor(
      `${element("currentSrc")}.endsWith("copy=1") && !${element("seeking")} &&
       ${videoState("status")} === "paused" &&
       window.__presented.at(-1) > ${SECONDS - 0.3}`,
    );
    const shown = await studio.evaluate(
      `return { at: ${element("currentTime")}, clock: ${videoState("currentTimeSec")} };`,
    );
    assert.ok(shown.at > SECONDS - 0.1, `element at ${shown.at}`);
    assert.ok(Math.abs(shown.clock - shown.at) < 0.05, JSON.stringify(shown));
  });

  test("selecting a saved clip's pause on the timeline shows its held picture", async () => {
    // A pause whose start the render rounds up to the next frame.
    const pauseSec = 2.676;
    await studio.evaluate(
      `window.__quorvaneDrawing.pause.getState().movePausePoint(args[0], args[1], ${SECONDS});
       window.__quorvanePlayer.controller.seekVideo(args[1]);`,
      match,
      pauseSec,
    );
    await studio.waitFor(
      `Math.abs(${element("currentTime")} - ${pauseSec}) < 0.001`,
    );
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, "\uE007");
    await studio.waitFor(`${pauseSession("status")} === "idle"`);
    clip = await savedClip(studio, (c) => c.filePath);
    assert.ok(
      Math.abs(clip.clipPausePointSec - pauseSec) < 0.001,
      JSON.stringify(clip),
    );
    await studio.evaluate(
      "window.__quorvanePlayer.openClipPreview(args[0]);",
      clip.filePath,
    );
    await studio.waitFor(
      `${videoState("mode")} === "clip_preview" && ${videoState("status")} === "playing"`,
    );
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(`${videoState("status")} === "paused"`);
    const duration = await studio.evaluate(
      `return ${videoState("durationSec")};`,
    );
    await pressAt(
      studio,
      '[role="slider"][aria-label="Original Video timeline"]',
      (pauseSec + 1.5) / duration,
      0.5,
    );
    const heldFrom = Math.round(pauseSec * 25) / 25;
    await studio.waitFor(
      `!${element("seeking")} && ${element("currentTime")} >= ${heldFrom} &&
       ${element("currentTime")} < ${pauseSec + 3}`,
    );
  });

  test("full screen and back keep a paused video paused on its frame", async () => {
    const at = await studio.evaluate(`return ${element("currentTime")};`);
    // Every start of playback on any element from here on is noted.
    await studio.evaluate(
      `window.__played = [];
       document.addEventListener("play", (e) => window.__played.push(e.target.currentTime),
         { capture: true });`,
    );
    const settled = (place) =>
      studio.waitFor(
        `document.querySelector(${JSON.stringify(place)})?.readyState >= 2 &&
         !${element("seeking")} &&
         window.__quorvanePlayer.session.getState().pendingSeekSec === null`,
      );
    // Once the new element has its first frame, one more painted frame lets a start of
    // playback the load asked for arrive.
    const framesLater = () =>
      studio.evaluate(
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));",
      );
    for (const [button, place] of [
      ["Full screen", '[class*="fullScreenOverlay"] video'],
      ["Close full screen", '[data-testid="player"] video'],
    ]) {
      await clickButtonByPointer(studio, button);
      await settled(place);
      await framesLater();
      const state = await studio.evaluate(
        `return { played: window.__played, paused: ${element("paused")},
                  at: ${element("currentTime")}, status: ${videoState("status")} };`,
      );
      assert.deepEqual(
        state,
        { played: [], paused: true, at, status: "paused" },
        `after "${button}"`,
      );
    }
  });

  test("a pause and a seek pressed while a saved clip still loads both hold", async () => {
    let outcome = null;
    for (
      let attempt = 0;
      attempt < 6 && !outcome?.seekWhileLoading;
      attempt++
    ) {
      if (
        (await studio.evaluate(`return ${videoState("mode")};`)) ===
        "clip_preview"
      ) {
        await clickButtonByPointer(studio, "Close Clip");
        await studio.waitFor(
          `${videoState("mode")} === "full_match" && ${element("readyState")} >= 2`,
        );
      }
      // The seek key notes whether the element still had nothing of the clip's file.
      await studio.evaluate(
        `window.__race = { seekWhileLoading: null };
         window.addEventListener("keydown", (e) => {
           if (e.key === "ArrowRight")
             window.__race.seekWhileLoading ??= ${element("readyState")} === 0;
         }, { capture: true });
         document.activeElement?.blur();
         window.__quorvanePlayer.openClipPreview(args[0]);`,
        clip.filePath,
      );
      // The keys go once the element has been given the clip's file.
      await studio.waitFor(
        `${element("getAttribute")}("src") === ${videoState("assetUrl")}`,
      );
      // A pause, then a second on.
      await pressKey(studio, " ");
      await pressKey(studio, Key.ARROW_RIGHT);
      await studio.waitFor(
        `${videoState("status")} === "paused" && ${element("readyState")} >= 2 &&
         !${element("seeking")} && window.__race.seekWhileLoading !== null &&
         window.__quorvanePlayer.session.getState().pendingSeekSec === null`,
      );
      outcome = await studio.evaluate(
        `return { ...window.__race, paused: ${element("paused")},
                  at: ${element("currentTime")}, clock: ${videoState("currentTimeSec")} };`,
      );
    }
    assert.ok(
      outcome?.seekWhileLoading,
      "no seek landed while the clip loaded",
    );
    assert.ok(outcome.paused, "the clip played anyway");
    assert.ok(
      Math.abs(outcome.at - 1) < 0.05 &&
        Math.abs(outcome.clock - outcome.at) < 0.05,
      `the seek was lost: ${JSON.stringify(outcome)}`,
    );
  });
});
