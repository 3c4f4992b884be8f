// Tracking through the real bridge: the page warms the tracker up, detects a player on a
// generated clip, starts a track whose events arrive on its channel, cancels and shuts
// down. The studio runs from a copy that has the stand-in tracker beside it, so the
// answers are known.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFile, link, mkdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { makeProfile, startStudio, studioBinary } from "./harness.mjs";

const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
const fakeTracker =
  process.env.QUORVANE_FAKE_TRACKER_BIN ??
  path.join(root, "build/tests/fake_tracker");

async function linkOrCopy(from, to) {
  try {
    await link(from, to);
  } catch {
    await copyFile(from, to);
  }
}

// Runs one command with a channel in the page and collects the channel's messages until
// a done arrives.
const startAndCollect = `
  const { invoke } = window.__quorvane;
  const channelId = args[1];
  const messages = [];
  const original = window.__quorvaneBridge.channel;
  window.__quorvaneBridge.channel = (id, m) => { if (id === channelId) messages.push(m); else original(id, m); };
  try {
    const trackId = await invoke("tracking_start", { request: args[0], onEvent: channelId });
    if (args[2]) {
      while (messages.length < 2) await new Promise((r) => setTimeout(r, 10));
      messages.push({ cancel: await invoke("tracking_cancel", { trackId }) });
    }
    while (!messages.some((m) => m.event === "done")) await new Promise((r) => setTimeout(r, 10));
    return { trackId, messages, keys: messages.map((m) => Object.keys(m)) };
  } finally {
    window.__quorvaneBridge.channel = original;
  }`;

test("the page detects and tracks a player through the tracker", async () => {
  const profile = await makeProfile();
  try {
    const clip = path.join(profile.root, "match.mp4");
    execFileSync("ffmpeg", [
      "-v",
      "error",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x240:rate=25:duration=4",
      "-pix_fmt",
      "yuv420p",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      clip,
    ]);
    const bin = path.join(profile.root, "bin");
    await mkdir(bin);
    await linkOrCopy(studioBinary, path.join(bin, "quorvane-studio"));
    await linkOrCopy(fakeTracker, path.join(bin, "quorvane-tracker"));

    const studio = await startStudio(profile, {
      binary: path.join(bin, "quorvane-studio"),
    });
    try {
      assert.deepEqual(await studio.invoke("tracking_warmup"), {
        ok: true,
        value: null,
      });

      // The reply's key order is the bridge's to keep; its values are checked here.
      const detected = await studio.invoke("tracking_detect", {
        request: { video: clip, timeSec: 1, click: { x: 0.75, y: 0.5 } },
      });
      assert.equal(detected.ok, true, JSON.stringify(detected));
      assert.deepEqual(Object.keys(detected.value).sort(), [
        "box",
        "frameTimeSec",
        "id",
        "method",
        "ms",
        "ok",
        "roiSide",
        "score",
        "video",
      ]);
      assert.equal(detected.value.method, "default-box");
      assert.equal(detected.value.roiSide, null);
      assert.equal(detected.value.video.width, 1280);

      assert.deepEqual(
        await studio.invoke("tracking_detect", {
          request: {
            video: path.join(profile.root, "gone.mp4"),
            timeSec: 1,
            click: { x: 0.5, y: 0.5 },
          },
        }),
        { ok: false, value: "The video could not be found." },
      );

      const request = {
        trackId: "track-e2e",
        video: clip,
        startSec: 1,
        endSec: 3,
        objects: [{ id: "trk-a", box: { x: 0.1, y: 0.2, w: 0.05, h: 0.2 } }],
      };
      const ran = await studio.evaluate(startAndCollect, request, 4242, false);
      assert.equal(ran.trackId, "track-e2e");
      assert.deepEqual(
        ran.messages.map((m) => m.event),
        ["started", "samples", "ended", "done"],
      );
      assert.deepEqual(ran.keys[0], [
        "event",
        "id",
        "seedTimeSec",
        "fps",
        "stride",
        "decodeWidth",
        "decodeHeight",
        "rotated",
        "objects",
        "policy",
      ]);
      assert.deepEqual(ran.messages[1].samples, [
        { o: "trk-a", t: 1, x: 0.1, y: 0.2, w: 0.05, h: 0.2, c: 0.9 },
      ]);
      assert.deepEqual(ran.messages[3], {
        event: "done",
        id: "track-e2e",
        reason: "end-of-range",
        trackedToSec: 3,
      });

      // Without an end the track runs until it is cancelled.
      const { endSec, ...open } = request;
      const cancelled = await studio.evaluate(
        startAndCollect,
        open,
        4343,
        true,
      );
      // The cancel's answer and the track's done may reach the page in either order.
      assert.deepEqual(
        cancelled.messages.filter((m) => m.event).map((m) => m.event),
        ["started", "samples", "done"],
      );
      assert.equal(
        cancelled.messages.find((m) => m.event === "done").reason,
        "cancelled",
      );
      assert.equal(cancelled.messages.find((m) => m.cancel).cancel, "clean");

      assert.deepEqual(
        await studio.invoke("tracking_cancel", { trackId: "track-e2e" }),
        {
          ok: true,
          value: "not-active",
        },
      );
      assert.deepEqual(await studio.invoke("tracking_shutdown"), {
        ok: true,
        value: null,
      });
    } finally {
      await studio.stop();
    }
  } finally {
    await profile.remove();
  }
});
