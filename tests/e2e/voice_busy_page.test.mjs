// A voice take on a busy page lasts as long as the coach recorded: the Stop press, or Space
// over moving video, ends it at the press, however long the page's thread takes to get to
// it, and the saved clip's pause is fitted to that take.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { clickButton, makeProfile, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo, openAndPause } from "./videos.mjs";
import { clipsOnce, shownButton } from "./voiceTakes.mjs";

const pageText = (text) =>
  `document.body.textContent.includes(${JSON.stringify(text)})`;

// Holds the page's thread in slices, as a heavy render does, for `args[1]` ms.
const HOLD_THE_PAGE = `
  const until = performance.now() + args[1];
  await new Promise((resolve) => {
    const slice = () => {
      const end = performance.now() + 100;
      while (performance.now() < end) {}
      if (performance.now() < until) setTimeout(slice, 0);
      else resolve();
    };
    slice();
  });`;

// Records `args[0]` ms, then presses Stop and holds the page for `args[1]` ms before the
// page handles the press. A real pointer's press keeps the time it was made, as this event
// keeps the time it was created; the test microphone keeps sounding between the slices.
const PRESS_STOP_ON_A_BUSY_PAGE = `
  const stop = [...document.querySelectorAll('button[aria-label="Stop recording"]')]
    .find((b) => !b.closest("[hidden]"));
  await new Promise((resolve) => setTimeout(resolve, args[0]));
  const press = new MouseEvent("click", { bubbles: true, cancelable: true });
  ${HOLD_THE_PAGE}
  stop.dispatchEvent(press);`;

// Presses Record, and `args[0]` ms after the pill says it records presses Space, which the
// page handles once it has been held for `args[1]` ms. Resolves with the milliseconds from
// the pill saying it records to the press.
const SPACE_ON_A_BUSY_PAGE = `
  const recording = () =>
    [...document.querySelectorAll('button[aria-label="Stop recording"]')]
      .some((b) => !b.closest("[hidden]"));
  [...document.querySelectorAll('button[aria-label="Record voice commentary"]')]
    .find((b) => !b.closest("[hidden]"))
    .click();
  while (!recording()) await new Promise((resolve) => setTimeout(resolve, 20));
  const shownAt = performance.now();
  await new Promise((resolve) => setTimeout(resolve, args[0]));
  const press = new KeyboardEvent("keydown", { code: "Space", bubbles: true });
  ${HOLD_THE_PAGE}
  window.dispatchEvent(press);
  return press.timeStamp - shownAt;`;

const clipsOnceSaved = (studio, done) =>
  clipsOnce(studio, done, "the take was never attached");

const saveByEnter = (studio) =>
  studio.evaluate(
    "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
  );

describe("a voice take on a busy page", () => {
  let profile;
  let studio;
  let match;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "match.mp4");
    await mkdir(path.dirname(match), { recursive: true });
    await makeVideo(match, { size: "640x360", seconds: 30, gopSeconds: 1 });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("ends at the Stop press, and the saved pause is fitted to it", async () => {
    await openAndPause(studio, match, { atSec: 12 });
    await studio.waitFor(pageText("Pause Point · 3 sec"));
    await clickButton(studio, "Microphone");
    await studio.waitFor(shownButton("Record voice commentary"));
    await clickButton(studio, "Record voice commentary");
    await studio.waitFor(shownButton("Stop recording"));
    await studio.evaluate(PRESS_STOP_ON_A_BUSY_PAGE, 1500, 8000);

    // About 1.5 s recorded, 8 s more before the page got to the press.
    const question =
      /(?:Increase|Reduce) pause duration from 3 to (\d+) seconds\?|Keep pause duration at (3) seconds\?/;
    await studio.waitFor(`${question}.test(document.body.textContent)`);
    const [, changed, kept] = await studio.evaluate(
      `return ${question}.exec(document.body.textContent);`,
    );
    const takeSeconds = Number(changed ?? kept);
    assert.ok(
      takeSeconds <= 3,
      `a take of about 1.5 s asks for ${takeSeconds} s`,
    );
    await clickButton(studio, "Yes");
    await studio.waitFor(pageText(`Pause Point · ${takeSeconds} sec`));

    await saveByEnter(studio);
    const [clip] = await clipsOnceSaved(studio, ([c]) => c?.mainPauseVoice);
    // The pause is fitted to the take as it was sent: its sound up to the press.
    const voiceSec = clip.mainPauseVoice.durationSec;
    assert.ok(
      voiceSec > 0.5 && voiceSec < 3.5,
      `the saved take lasts ${voiceSec} s`,
    );
    assert.ok(
      Math.abs(clip.freezeDurationSec - Math.max(1, voiceSec)) < 0.05,
      `a pause of ${clip.freezeDurationSec} s for a take of ${voiceSec} s`,
    );
  });

  test("Space over moving video ends the take at the key press", async () => {
    await clickButton(studio, "Close Video");
    await studio.waitFor(
      'window.__quorvanePlayer.session.getState().video.sourcePath === ""',
    );
    await openAndPause(studio, match, { atSec: 12 });
    await studio.waitFor(pageText("Pause Point · 3 sec"));
    // Without a pause the take goes over the playing video.
    const freeze =
      "window.__quorvaneDrawing.pause.getState().session.freezeDurationSec";
    for (const left of [2, 1, 0]) {
      await clickButton(studio, "Decrease freeze duration by 1 second");
      await studio.waitFor(`${freeze} === ${left}`);
    }
    await clickButton(studio, "Microphone");
    await studio.waitFor(shownButton("Record voice commentary"));
    const recordedMs = await studio.evaluate(SPACE_ON_A_BUSY_PAGE, 1500, 6000);

    // A clip-length question, as the take went over moving video; its length kept.
    const question =
      /(?:Extend|Shorten) clip duration from \d+ to \d+ seconds|Keep clip duration at \d+ seconds\?/;
    await studio.waitFor(`${question}.test(document.body.textContent)`);
    await clickButton(studio, "No");
    await saveByEnter(studio);
    const clips = await clipsOnceSaved(studio, (all) =>
      all.some((c) => c.movingVideoNarrations?.length),
    );
    const [narration] = clips.find(
      (c) => c.movingVideoNarrations?.length,
    ).movingVideoNarrations;
    // About 1.5 s from the pill to the press, 6 s more before the page got to it; the
    // recorder may have started a moment before the pill said so.
    assert.ok(
      narration.durationSec > 0.5 &&
        narration.durationSec < recordedMs / 1000 + 1.5,
      `a take pressed ${recordedMs} ms after it showed lasts ${narration.durationSec} s`,
    );
  });
});
