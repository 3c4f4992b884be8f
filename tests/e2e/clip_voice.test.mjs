// Voice on a saved clip through the real bridge: a take recorded by the web view's own
// MediaRecorder (WebKit's test microphone) attached as a narration and as a pause's take,
// and the narration removed again; the replies keep their keys in the record's order.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";
import { makeVideo } from "./videos.mjs";

// Records `ms` of the test microphone in the container the recorder code prefers and
// answers it as the page sends it: standard Base64.
const RECORD = `
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  const recorder = new MediaRecorder(stream, { mimeType: "audio/mp4" });
  const chunks = [];
  recorder.ondataavailable = (e) => chunks.push(e.data);
  const stopped = new Promise((resolve) => (recorder.onstop = resolve));
  recorder.start();
  await new Promise((resolve) => setTimeout(resolve, args[0]));
  recorder.stop();
  await stopped;
  stream.getTracks().forEach((t) => t.stop());
  const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);`;

// A command's answer as the page holds it, key order included (the driver's own transport of
// objects does not keep it).
const invoke = async (studio, cmd, args) =>
  JSON.parse(
    await studio.evaluate(
      `try { return JSON.stringify({ ok: true, value: await window.__quorvane.invoke(args[0], args[1]) }); }
       catch (failure) { return JSON.stringify({ ok: false, value: failure }); }`,
      cmd,
      args,
    ),
  );

describe("voice on a saved clip", () => {
  let profile;
  let studio;
  let clipId;

  before(async () => {
    profile = await makeProfile();
    const match = path.join(profile.home, "Videos", "match.mp4");
    await makeVideo(match, { size: "640x360", seconds: 10, gopSeconds: 1 });
    studio = await startStudio(profile);
    const saved = await studio.invoke("save_clip", {
      source: match,
      sourceDisplayName: "match.mp4",
      clipName: "Clip 1",
      startSec: 1,
      endSec: 9,
      pausePointSec: 4,
      createdAt: "2026-05-01T10:00:00.000Z",
      locationType: "workspace",
      locationId: null,
      freezeDurationSec: 3,
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.value));
    clipId = saved.value.clipId;
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a narration from the recorder is attached and removed", async () => {
    const voice = await studio.evaluate(RECORD, 2000);
    const attached = await invoke(studio, "attach_standalone_narration", {
      clipId,
      narrationId: null,
      startSec: 7,
      voiceAudioBase64: voice,
    });
    assert.equal(attached.ok, true, JSON.stringify(attached.value));
    assert.deepEqual(Object.keys(attached.value), [
      "durationSec",
      "movingVideoNarrations",
    ]);
    const [narration] = attached.value.movingVideoNarrations;
    assert.deepEqual(Object.keys(narration), [
      "id",
      "startSec",
      "durationSec",
      "assetRef",
    ]);
    assert.equal(narration.startSec, 7);
    // The recorder starts late on a busy machine, so the take can be well short of 2 s.
    assert.ok(
      narration.durationSec > 0.3 && narration.durationSec < 3,
      `${narration.durationSec}`,
    );
    assert.ok(Math.abs(attached.value.durationSec - 11) < 0.1);

    const removed = await invoke(studio, "delete_standalone_narration", {
      clipId,
      narrationId: narration.id,
    });
    assert.equal(removed.ok, true, JSON.stringify(removed.value));
    assert.deepEqual(removed.value.movingVideoNarrations, []);
    const again = await invoke(studio, "delete_standalone_narration", {
      clipId,
      narrationId: narration.id,
    });
    assert.deepEqual(again, {
      ok: false,
      value: "This voice recording has already been removed.",
    });
  });

  test("a take on the pause is matched to the recording", async () => {
    const voice = await studio.evaluate(RECORD, 2000);
    const taken = await invoke(studio, "attach_voice_to_drawing_event", {
      clipId,
      eventTimestampSec: 3,
      eventDurationSec: 3,
      voiceAudioBase64: voice,
      syncMode: "matched",
    });
    assert.equal(taken.ok, true, JSON.stringify(taken.value));
    assert.deepEqual(Object.keys(taken.value), [
      "durationSec",
      "drawingEvents",
      "clipPausePointSec",
      "freezeDurationSec",
      "mainPauseVoice",
      "movingVideoNarrations",
    ]);
    const take = taken.value.mainPauseVoice;
    assert.deepEqual(Object.keys(take), [
      "assetRef",
      "durationSec",
      "syncMode",
    ]);
    assert.equal(take.assetRef, "voice-main-pause.m4a");
    assert.equal(take.syncMode, "matched");
    assert.ok(
      Math.abs(taken.value.freezeDurationSec - Math.max(take.durationSec, 1)) <
        0.01,
    );
    assert.ok(
      Math.abs(taken.value.durationSec - (8 + taken.value.freezeDurationSec)) <
        0.1,
    );
    const [clip] = (await studio.invoke("list_clips")).value;
    assert.equal(clip.mainPauseVoice.assetRef, "voice-main-pause.m4a");
  });
});
