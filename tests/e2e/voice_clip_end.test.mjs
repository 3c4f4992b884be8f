// A narration recorded over a saved clip's moving video that runs until the clip ends is
// attached to that clip, with the real recorder and the real element's end, although the
// clip has a next one its end would open.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { clickButton, makeProfile, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo, openAndPause, videoState } from "./videos.mjs";
import { clipsOnce, shownButton } from "./voiceTakes.mjs";

/** Saves a clip without a pause around the source's 12 s. */
async function saveClipWithoutPause(studio, match, count) {
  if (await studio.evaluate(`return ${videoState("sourcePath")} !== "";`)) {
    await clickButton(studio, "Close Video");
    await studio.waitFor(`${videoState("sourcePath")} === ""`);
  }
  await openAndPause(studio, match, { atSec: 12 });
  const freeze =
    "window.__quorvaneDrawing.pause.getState().session.freezeDurationSec";
  await studio.waitFor(`${freeze} === 3`);
  for (const left of [2, 1, 0]) {
    await clickButton(studio, "Decrease freeze duration by 1 second");
    await studio.waitFor(`${freeze} === ${left}`);
  }
  await studio.evaluate(
    "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
  );
  await clipsOnce(
    studio,
    (clips) => clips.filter((c) => c.filePath).length === count,
    `clip ${count} was never saved`,
  );
}

describe("a narration that ends with its clip", () => {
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

  test("is attached to that clip, which stays on screen", async () => {
    await saveClipWithoutPause(studio, match, 1);
    await saveClipWithoutPause(studio, match, 2);
    // The newest clip comes first in the library; the older one is the next to open.
    const clips = (await studio.invoke("list_clips")).value;
    const newest = clips.reduce((a, b) => (a.createdAt > b.createdAt ? a : b));
    await studio.evaluate(
      "window.__quorvanePlayer.openClipPreview(args[0]);",
      newest.filePath,
    );
    await studio.waitFor(
      `${videoState("sourcePath")} === ${JSON.stringify(newest.filePath)} && ${videoState("status")} === "playing"`,
      40000,
    );
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(`${videoState("status")} === "paused"`);
    // Three seconds of countdown, then about three of narration before the end at 15 s.
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(12);");
    await studio.waitFor(
      `${videoState("currentTimeSec")} > 11.9 && !document.querySelector("video").seeking`,
    );
    await clickButton(studio, "Microphone");
    await studio.waitFor(shownButton("Record voice commentary"));
    await clickButton(studio, "Record voice commentary");
    await studio.waitFor(shownButton("Stop recording"));

    const [clip] = await clipsOnce(
      studio,
      (all) =>
        all.some((c) => c.id === newest.id && c.movingVideoNarrations?.length),
      "the narration was never attached",
    ).then((all) => all.filter((c) => c.id === newest.id));
    const [narration] = clip.movingVideoNarrations;
    assert.ok(
      Math.abs(narration.startSec - 12) < 0.2,
      JSON.stringify(narration),
    );
    assert.equal(
      await studio.evaluate(`return ${videoState("sourcePath")};`),
      newest.filePath,
      "the clip's end opened the next clip",
    );
  });
});
