// A voice take on a busy page lasts as long as the coach recorded: the Stop press ends it
// at the press, however long the page's thread takes to get to it, and the saved clip's
// pause is fitted to that take.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { clickButton, makeProfile, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo, openAndPause } from "./videos.mjs";

const pageText = (text) =>
  `document.body.textContent.includes(${JSON.stringify(text)})`;
const shownButton = (label) =>
  `[...document.querySelectorAll('button[aria-label=${JSON.stringify(label)}]')].some((b) => !b.closest("[hidden]"))`;

// Records `args[0]` ms, then presses Stop and holds the page's thread in slices, as a heavy
// render does, for `args[1]` ms before the page handles the press. A real pointer's press
// keeps the time it was made, as this event keeps the time it was created; the test
// microphone keeps sounding between the slices.
const PRESS_STOP_ON_A_BUSY_PAGE = `
  const stop = [...document.querySelectorAll('button[aria-label="Stop recording"]')]
    .find((b) => !b.closest("[hidden]"));
  await new Promise((resolve) => setTimeout(resolve, args[0]));
  const press = new MouseEvent("click", { bubbles: true, cancelable: true });
  const until = performance.now() + args[1];
  await new Promise((resolve) => {
    const slice = () => {
      const end = performance.now() + 100;
      while (performance.now() < end) {}
      if (performance.now() < until) setTimeout(slice, 0);
      else resolve();
    };
    slice();
  });
  stop.dispatchEvent(press);`;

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

    await studio.evaluate(
      "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
    );
    let clip;
    for (const end = Date.now() + 180000; !clip?.mainPauseVoice;) {
      assert.ok(
        Date.now() < end,
        `the take was never attached: ${JSON.stringify(clip)}`,
      );
      await new Promise((resolve) => setTimeout(resolve, 500));
      clip = (await studio.invoke("list_clips")).value?.[0];
    }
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
});
