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
import { enterStudio, frameBytes, makeVideo, openAndPause } from "./videos.mjs";

const run = promisify(execFile);
const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
const pageText = (text) =>
  `document.body.textContent.includes(${JSON.stringify(text)})`;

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
const frameGrey = (file, atSec) =>
  frameBytes(file, atSec, { width: 64, height: 36, pixFmt: "gray" });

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

const micPill = `[...document.querySelectorAll('button[aria-label="Record voice commentary"]')].some((b) => !b.closest("[hidden]"))`;
const narrationTrash = 'button[aria-label="Delete this voice recording"]';
const deleteIcon = 'button[aria-label="Delete this analysis segment"]';
const bracket = '[role="slider"][aria-label="Freeze duration"]';
const saveDrawingShown =
  '[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Save Drawing")';

/** Screenshots go to QUORVANE_E2E_SHOTS when it names a directory. */
async function shot(studio, name) {
  const dir = process.env.QUORVANE_E2E_SHOTS;
  if (dir) await writeFile(path.join(dir, name), await studio.screenshot());
}

async function pauseAt(studio, sec) {
  await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
  await studio.waitFor(`${video("status")} === "paused"`);
  await studio.evaluate(
    "window.__quorvanePlayer.controller.seekVideo(args[0]);",
    sec,
  );
  await studio.waitFor(`Math.abs(${video("currentTimeSec")} - ${sec}) < 0.1`);
}

async function clipRecord(studio, id) {
  const listed = await studio.invoke("list_clips");
  assert.equal(listed.ok, true);
  return listed.value.find((c) => c.id === id);
}

/** The microphone pill shows while the microphone tool is chosen. */
async function showMicPill(studio) {
  if (!(await studio.evaluate(`return ${micPill};`))) {
    await clickButton(studio, "Microphone");
  }
  await studio.waitFor(micPill);
}

/** The clip's record once `ready` holds for it (the page attaches voice takes later). */
async function waitForRecord(studio, id, ready, timeoutMs = 180000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const record = await clipRecord(studio, id);
    if (ready(record)) return record;
    if (Date.now() > end)
      throw new Error(`clip ${id} never got ready: ${JSON.stringify(record)}`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

/** Drags the length bracket `seconds` of clip time to the right, as a mouse would. */
async function dragBracketBy(studio, seconds) {
  await studio.evaluate(
    `const bracket = document.querySelector(${JSON.stringify(bracket)});
     const track = document.querySelector('[aria-label="Original Video timeline"]');
     const duration = window.__quorvanePlayer.session.getState().video.durationSec;
     const box = bracket.getBoundingClientRect();
     const x = box.left + box.width / 2;
     const to = x + (args[0] / duration) * track.getBoundingClientRect().width;
     const y = box.top + box.height / 2;
     const send = (type, clientX) => bracket.dispatchEvent(new PointerEvent(type, {
       bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", isPrimary: true,
       clientX, clientY: y, buttons: type === "pointerup" ? 0 : 1,
     }));
     send("pointerdown", x);
     send("pointermove", (x + to) / 2);
     send("pointermove", to);
     send("pointerup", to);`,
    seconds,
  );
}

describe("workspace", () => {
  let profile;
  let studio;
  let match;
  let saved;
  let takeSeconds;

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
    await studio.evaluate(
      "window.__stripTimes = []; window.__quorvane.listen('thumbnail-ready', (p) => window.__stripTimes.push(p.timestampSec));",
    );
    const pausedAt = await openAndPause(studio, match, { atSec: 12 });
    await studio.waitFor(shown('[role="group"][aria-label="Edit Clip Frame"]'));
    await studio.waitFor(
      `document.querySelectorAll('[role="group"][aria-label="Edit Clip Frame"] img').length >= 5`,
    );
    // The frames nearest the pause arrive first.
    const times = await studio.evaluate("return window.__stripTimes;");
    const away = times.map((t) => Math.abs(t - pausedAt));
    assert.ok(times.length >= 5, `${times}`);
    assert.equal(
      Math.min(...away),
      away[0],
      `paused at ${pausedAt}, frames at ${times}`,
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
    await studio.waitFor(shown('button[aria-label="Stop recording"]'));
    await new Promise((resolve) => setTimeout(resolve, 4200));
    await clickButton(studio, "Stop recording");
    // A loaded machine may stop the take late, by seconds: the question follows its length.
    const question = /Increase pause duration from 3 to (\d+) seconds\?/;
    await studio.waitFor(`${question}.test(document.body.textContent)`);
    takeSeconds = Number(
      await studio.evaluate(
        `return ${question}.exec(document.body.textContent)[1];`,
      ),
    );
    assert.ok(
      takeSeconds >= 4,
      `a take of about 4 s asks for ${takeSeconds} s`,
    );
    // The strip's bars come from the take's decoded sound, which a busy machine delivers late.
    await studio.waitFor(
      `document.querySelectorAll('[class*="bar"]').length > 10`,
    );
    await clickButton(studio, "Yes");
    await studio.waitFor(pageText(`Pause Point · ${takeSeconds} sec`));
    await studio.waitFor(shown('[role="group"][aria-label="Edit Clip Frame"]'));
    assert.ok(await studio.evaluate(`return ${pageText("Discard")};`));
  });

  test("Enter saves the clip; its file holds the range, the freeze and the sound", async () => {
    // "Saved to Library" shows for a moment only: note whether it ever appeared.
    await studio.evaluate(
      `window.__savedSeen = false;
       new MutationObserver(() => {
         if (document.body.textContent.includes("Saved to Library")) window.__savedSeen = true;
       }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
    );
    await studio.evaluate(
      "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
    );
    await studio.waitFor("window.__savedSeen === true");
    await studio.waitFor(
      pageText("Timeline appears once a video is open") +
        " || " +
        shown('[aria-label="Original Video timeline"]'),
    );
    const listed = await studio.invoke("list_clips");
    assert.equal(listed.ok, true);
    assert.equal(listed.value.length, 1);
    assert.equal(listed.value[0].sourceRef, match);
    // The take is attached to the new clip's pause once the clip exists; "matched" fits the
    // pause to the take's file, a little shorter than the page measured it.
    const clip = await waitForRecord(
      studio,
      listed.value[0].id,
      (c) => c.mainPauseVoice !== null,
    );
    const freeze = clip.freezeDurationSec;
    assert.equal(clip.mainPauseVoice.syncMode, "matched");
    assert.ok(
      Math.abs(freeze - clip.mainPauseVoice.durationSec) < 0.05 && freeze > 3.5,
      `freeze ${freeze} for a take of ${clip.mainPauseVoice.durationSec}`,
    );
    assert.ok(!(await studio.evaluate(`return ${pageText("Try Again")};`)));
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
      frameGrey(clip.filePath, pause + freeze + 1),
      frameGrey(clip.filePath, pause + freeze + 1.8),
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
    const inPause = rms[Math.floor(pause) + 2];
    assert.ok(inPause > -45, `the take sounds in the pause: ${rms}`);
    saved = clip;
  });

  test("the saved clip's timeline shows its pause with a delete icon and a length bracket", async () => {
    await studio.evaluate(
      "window.__quorvanePlayer.openClipPreview(args[0]);",
      saved.filePath,
    );
    // Paused once it plays, as the coach does it: this test is about the timeline, not
    // about a pause made while the preview still loads.
    await studio.waitFor(
      `${video("mode")} === "clip_preview" && ${video("durationSec")} > 0 && ${video("status")} === "playing"`,
    );
    await pauseAt(studio, 1);
    await studio.waitFor(shown(deleteIcon));
    await shot(studio, "saved-clip-timeline.png");
    await pauseAt(studio, saved.clipPausePointSec + 0.5);
    await studio.waitFor(shown(bracket));
    assert.equal(
      await studio.evaluate(
        `return document.querySelector(${JSON.stringify(bracket)}).getAttribute("aria-valuenow");`,
      ),
      String(saved.freezeDurationSec),
    );
    await shot(studio, "saved-clip-bracket.png");
  });

  test("a pause with a voice take refuses a longer length and says why", async () => {
    const before = await clipRecord(studio, saved.id);
    await dragBracketBy(studio, 2);
    await studio.waitFor(
      pageText(
        `Change this pause from ${Math.round(before.freezeDurationSec)} to ${Math.round(before.freezeDurationSec + 2)} seconds?`,
      ),
    );
    await shot(studio, "saved-clip-confirm.png");
    await clickButton(studio, "Yes");
    await studio.waitFor(
      pageText(
        "This pause has voice commentary attached — re-record to change its length.",
      ),
    );
    await clickButton(studio, "Dismiss");
    const after = await clipRecord(studio, saved.id);
    assert.equal(after.freezeDurationSec, before.freezeDurationSec);
    assert.equal(after.durationSec, before.durationSec);
  });

  test("a drawing on a paused frame without a pause is baked into a new 3 s pause", async () => {
    const before = await clipRecord(studio, saved.id);
    const at = before.clipPausePointSec + before.freezeDurationSec + 2;
    await pauseAt(studio, at);
    await studio.evaluate(
      "window.__quorvaneDrawing.store.getState().addElement(args[0]);",
      {
        id: "ring-saved",
        kind: "ellipse",
        mode: "freeze",
        color: "#ff3b30",
        center: { x: 0.5, y: 0.5 },
        scale: 3,
      },
    );
    await studio.waitFor(saveDrawingShown);
    await shot(studio, "saved-clip-save-drawing.png");
    await studio.evaluate(
      "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
    );
    await studio.waitFor(
      `!(${saveDrawingShown}) && !${pageText("Saving Drawing")}`,
    );
    const after = await clipRecord(studio, saved.id);
    assert.equal(after.hasDrawings, true);
    assert.equal(after.drawingEvents.length, before.drawingEvents.length + 1);
    const event = after.drawingEvents.at(-1);
    assert.ok(
      Math.abs(event.timestampSec - at) < 0.1,
      `event at ${event.timestampSec}`,
    );
    assert.equal(event.freezeDurationSec, 3);
    const duration = await probeDuration(after.filePath);
    assert.ok(
      Math.abs(duration - (before.durationSec + 3)) < 0.25,
      `duration ${duration} after ${before.durationSec}`,
    );
    const [a, b] = await Promise.all([
      frameGrey(after.filePath, event.timestampSec + 0.3),
      frameGrey(after.filePath, event.timestampSec + 2.5),
    ]);
    assert.ok(frameDifference(a, b) < 1.5, "the new pause stands still");
  });

  test("dragging the drawn pause's bracket and confirming makes it longer", async () => {
    const before = await clipRecord(studio, saved.id);
    const drawn = before.drawingEvents.at(-1);
    // Stopping playback inside a pause selects it.
    await pauseAt(studio, drawn.timestampSec + 0.2);
    await studio.evaluate("window.__quorvanePlayer.controller.playVideo();");
    await studio.waitFor(
      `${video("currentTimeSec")} > ${drawn.timestampSec + 0.5}`,
    );
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(
      `document.querySelector(${JSON.stringify(bracket)})?.getAttribute("aria-valuenow") === "${drawn.freezeDurationSec}"`,
    );
    await dragBracketBy(studio, 2);
    await studio.waitFor(
      pageText(
        `Change this pause from ${Math.round(drawn.freezeDurationSec)} to ${Math.round(drawn.freezeDurationSec + 2)} seconds?`,
      ),
    );
    await shot(studio, "saved-clip-confirm.png");
    await clickButton(studio, "Yes");
    await studio.waitFor(
      `!${pageText("Saving analysis segment…")} && !document.querySelector('[role="dialog"]')`,
    );
    const after = await clipRecord(studio, saved.id);
    const longer = after.drawingEvents.find((e) => e.id === drawn.id);
    assert.ok(
      Math.abs(longer.freezeDurationSec - (drawn.freezeDurationSec + 2)) < 0.1,
      `freeze ${longer.freezeDurationSec}`,
    );
    assert.equal(after.freezeDurationSec, before.freezeDurationSec);
    const duration = await probeDuration(after.filePath);
    assert.ok(
      Math.abs(duration - (before.durationSec + 2)) < 0.25,
      `duration ${duration} after ${before.durationSec}`,
    );
    await studio.waitFor(
      `Math.abs(${video("durationSec")} - ${duration}) < 0.25`,
    );
  });

  test("a voice take on the clip's pause is attached with the sync answer", async () => {
    const before = await clipRecord(studio, saved.id);
    await pauseAt(studio, before.clipPausePointSec + 0.5);
    await studio.waitFor(shown(bracket));
    await showMicPill(studio);
    await clickButton(studio, "Record voice commentary");
    await studio.waitFor(shown('button[aria-label="Stop recording"]'));
    await new Promise((resolve) => setTimeout(resolve, 2200));
    await clickButton(studio, "Stop recording");
    await studio.waitFor(
      pageText(
        "Sync the analysis segment's duration with your voice recording",
      ),
    );
    await clickButton(studio, "No");
    await studio.waitFor(`!${pageText("Saving voice…")}`);
    const after = await clipRecord(studio, saved.id);
    assert.ok(after.mainPauseVoice, JSON.stringify(after));
    assert.equal(after.mainPauseVoice.syncMode, "kept");
    assert.equal(after.freezeDurationSec, before.freezeDurationSec);
    const rms = await rmsPerSecond(after.filePath);
    const pause = Math.floor(after.clipPausePointSec);
    assert.ok(rms[pause + 1] > -40, `voice in the pause ${rms}`);
  });

  test("a take over the playing clip ends with the pause and becomes a narration", async () => {
    // Playing drops the selected pause, so that the take goes over moving video.
    await pauseAt(studio, 1);
    await studio.evaluate("window.__quorvanePlayer.controller.playVideo();");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(`${video("status")} === "paused"`);
    const start = await studio.evaluate(`return ${video("currentTimeSec")};`);
    await showMicPill(studio);
    await clickButton(studio, "Record voice commentary");
    await studio.waitFor(`${video("status")} === "playing"`);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await studio.evaluate(
      "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' }));",
    );
    await studio.waitFor(`${video("status")} === "paused"`);
    await studio.waitFor(shown(narrationTrash));
    const after = await clipRecord(studio, saved.id);
    assert.equal(after.movingVideoNarrations.length, 1);
    const narration = after.movingVideoNarrations[0];
    assert.ok(
      Math.abs(narration.startSec - start) < 0.1,
      `start ${narration.startSec} for ${start}`,
    );
    assert.ok(narration.durationSec > 1, `length ${narration.durationSec}`);
    await shot(studio, "saved-clip-narration.png");

    await clickButton(studio, "Delete this voice recording");
    await studio.waitFor(pageText("Delete this voice recording?"));
    await clickButton(studio, "Delete");
    await studio.waitFor(`!${shown(narrationTrash)}`);
    await studio.waitFor(`!${pageText("Saving voice…")}`);
    assert.deepEqual(
      (await clipRecord(studio, saved.id)).movingVideoNarrations,
      [],
    );
  });

  test("deleting the drawn pause cuts it out of the clip", async () => {
    const before = await clipRecord(studio, saved.id);
    const drawn = before.drawingEvents.at(-1);
    await pauseAt(studio, 1);
    await studio.waitFor(shown(deleteIcon));
    // The icons follow the pauses in order: the drawn pause is the last one.
    await studio.evaluate(
      `const icons = document.querySelectorAll(${JSON.stringify(deleteIcon)}); icons[icons.length - 1].click();`,
    );
    await studio.waitFor(pageText("Delete this analysis segment?"));
    await clickButton(studio, "Delete");
    await studio.waitFor(
      `!${pageText("Deleting analysis segment…")} && !${pageText("Delete this analysis segment?")}`,
    );
    const after = await clipRecord(studio, saved.id);
    assert.equal(
      after.drawingEvents.filter((e) => e.id === drawn.id).length,
      0,
    );
    const duration = await probeDuration(after.filePath);
    assert.ok(
      Math.abs(duration - (before.durationSec - drawn.freezeDurationSec)) <
        0.25,
      `duration ${duration} after ${before.durationSec}`,
    );
    await shot(studio, "saved-clip-after-delete.png");
  });
});
