// Tracking as a coach does it, with the real tracker: open a match, pause, switch tracking
// on, click a player's feet, start, and watch the ring follow him while the video plays;
// pausing offers the end of the run, which commits it; Enter saves the clip with the ring
// baked into its file.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readdir } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";
import {
  clickButtonByPointer,
  enterStudio,
  frameBytes,
  openAndPause,
  playedToEnd,
  pressAt,
  pressKey,
} from "./videos.mjs";

const run = promisify(execFile);
const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
const { By } = createRequire(path.join(root, "web/package.json"))(
  "selenium-webdriver",
);

// The clip: one player on a green pitch, running right at 40 px/s for 12 s. His feet are at
// y = 228 of 360, his middle at x = 115 + 40 t of 640.
const W = 640;
const H = 360;
const SPEED = 40;
const SECONDS = 12;
const playerCentreX = (t) => (115 + SPEED * t) / W;
const FEET_Y = 228 / H;

async function makePitch(file) {
  await run("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `color=c=0x2f7d32:s=${W}x${H}:r=25:d=${SECONDS}`,
    "-f",
    "lavfi",
    "-i",
    `color=c=0xd32f2f:s=30x88:r=25:d=${SECONDS}`,
    "-filter_complex",
    // Head, red shirt, white shorts, dark socks: enough texture for the tracker to follow.
    "[1]drawbox=x=0:y=0:w=30:h=22:color=0x2f7d32:t=fill," +
      "drawbox=x=5:y=0:w=20:h=22:color=0xf0c8a0:t=fill," +
      "drawbox=x=2:y=56:w=26:h=18:color=0xffffff:t=fill," +
      "drawbox=x=0:y=74:w=30:h=14:color=0x202020:t=fill[p];" +
      `[0][p]overlay=x='100+${SPEED}*t':y=140:eval=frame`,
    "-pix_fmt",
    "yuv420p",
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-g",
    "25",
    file,
  ]);
}

const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
// A page expression over the tracking store's state `s`.
const tracking = (expression) =>
  `((s) => ${expression})(window.__quorvaneTracking.store.getState())`;

// The page renders a panel a moment after the store that shows it changed: the click
// waits for its button.
const enabledButton = (name) =>
  `[...document.querySelectorAll("button")].find((b) => !b.disabled && (b.textContent.trim() === ${JSON.stringify(name)} || b.getAttribute("aria-label") === ${JSON.stringify(name)}))`;
async function clickButton(studio, name) {
  await studio.waitFor(`${enabledButton(name)} !== undefined`);
  await studio.evaluate(`${enabledButton(name)}.click();`);
}

// How much of the ring's outer band the overlay canvas covers where the renderer puts it at
// the paused frame, and, for contrast, a third of the pitch away. The canvas is
// transparent but for the rings and their faint shadows.
const ringCoverageOf = (objects) => `
  const T = window.__quorvaneTracking;
  const t = document.querySelector("video").currentTime;
  const canvas = document.querySelector('[data-testid="tracking-rings"]');
  const layer = canvas.parentElement.getBoundingClientRect();
  const { visible } = T.visibleMarkers(${objects}, t, 1 / 25);
  if (visible.length !== 1) return { t, markers: visible.length };
  const m = visible[0];
  const g = T.ringGeometry(m.box, m.feetRatio, layer.width, layer.height, m.feetDx, m.sizeH);
  const ctx = canvas.getContext("2d");
  const scale = canvas.width / layer.width;
  const band = Math.max(2.4, Math.min(g.outerRx * 0.27, 0.4 * g.outerRx));
  const bandAround = (cx) => {
    let hits = 0;
    for (let i = 0; i < 72; i++) {
      const a = (i / 72) * 2 * Math.PI;
      const x = (cx + (g.outerRx - band / 2) * Math.cos(a)) * scale;
      const y = (g.cy + (g.outerRy - (0.36 * band) / 2) * Math.sin(a)) * scale;
      if (ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data[3] > 150) hits++;
    }
    return hits / 72;
  };
  return { t, markers: 1, cx: g.cx / layer.width, ring: bandAround(g.cx), elsewhere: bandAround(g.cx > layer.width / 2 ? g.cx - layer.width / 3 : g.cx + layer.width / 3) };`;
// Any change of the store redraws the overlay at once; a poll of this thus draws often
// enough for the ring to grow in, whatever frame rate the web view manages under Xvfb.
const ringCoverage = `window.__quorvaneTracking.store.setState({});
  ${ringCoverageOf("window.__quorvaneTracking.store.getState().objects")}`;
// The committed run's ring as the page draws it by itself, nothing forcing a redraw.
const committedRingCoverage = ringCoverageOf(
  "window.__quorvaneTracking.store.getState().committed.objects",
);

/** Coverage samples of the committed run's ring, `count` of them about 50 ms apart. */
async function committedRingSamples(studio, count) {
  return studio.evaluate(
    `const sample = async () => { ${committedRingCoverage} };
     const out = [];
     while (out.length < args[0]) {
       out.push(await sample());
       await new Promise((r) => setTimeout(r, 50));
     }
     return out;`,
    count,
  );
}

// A page function of the tracked objects and a media time: the opaque pixels of the ring
// canvas in a box around where the renderer puts the ring at that time, and in the same box
// a third of the pitch away.
const opaqueAroundRing = `(objects, t) => {
  const T = window.__quorvaneTracking;
  const canvas = document.querySelector('[data-testid="tracking-rings"]');
  const layer = canvas.parentElement.getBoundingClientRect();
  const { visible } = T.visibleMarkers(objects, t, 1 / 25);
  if (visible.length !== 1) return { t, markers: visible.length };
  const m = visible[0];
  const g = T.ringGeometry(m.box, m.feetRatio, layer.width, layer.height, m.feetDx, m.sizeH);
  const ctx = canvas.getContext("2d");
  const scale = canvas.width / layer.width;
  const opaque = (cx) => {
    const x = Math.max(0, Math.round((cx - 1.3 * g.outerRx) * scale));
    const y = Math.max(0, Math.round((g.cy - 1.6 * g.outerRy) * scale));
    const w = Math.min(canvas.width - x, Math.round(2.6 * g.outerRx * scale));
    const h = Math.min(canvas.height - y, Math.round(3.2 * g.outerRy * scale));
    if (w <= 0 || h <= 0) return 0;
    const data = ctx.getImageData(x, y, w, h).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 150) n++;
    return n;
  };
  const away = g.cx > layer.width / 2 ? g.cx - layer.width / 3 : g.cx + layer.width / 3;
  return { t, markers: 1, near: opaque(g.cx), far: opaque(away) };
}`;

// Reads the committed run's ring on every frame the video presents between media times
// args[0] and args[1], from inside the page however seldom the driver gets to it, then
// presses Space there to pause. The overlay draws on each presented frame in a frame
// callback it asked for before this one, so the canvas read is that frame's. After every
// third read, counted on from the args[3] reads of earlier replays (a busy machine may
// present one frame a replay), the page's thread is held for args[2] ms, as a busy machine
// holds it, and the ring is read again once the overlay's next draw is done (it asked for
// its animation frame first): the ring stands through a stalled page too.
const SAMPLE_PLAYING_RING = `
  const [from, end, holdMs, readBefore] = args;
  let reads = readBefore;
  const v = window.__quorvanePlayer.controller.getVideoElement();
  const shown = () => window.__quorvanePlayer.controller.shownVideoTime() ?? v.currentTime;
  const objects = window.__quorvaneTracking.store.getState().committed.objects;
  const around = ${opaqueAroundRing};
  const pass = (window.__playingRing = { samples: [], done: false });
  const inRun = (t) => !pass.done && t > from + 0.1 && t < end;
  v.addEventListener("pause", () => (pass.done = true), { once: true });
  const onFrame = (_, meta) => {
    if (pass.done) return;
    if (meta.mediaTime >= end) {
      pass.done = true;
      window.dispatchEvent(new KeyboardEvent("keydown", { code: "Space" }));
      return;
    }
    if (inRun(meta.mediaTime)) {
      pass.samples.push({ held: false, ...around(objects, meta.mediaTime) });
      if (++reads % 3 === 0) {
        const until = performance.now() + holdMs;
        while (performance.now() < until) {}
        requestAnimationFrame(() => {
          const t = shown();
          if (inRun(t)) pass.samples.push({ held: true, ...around(objects, t) });
        });
      }
    }
    v.requestVideoFrameCallback(onFrame);
  };
  v.requestVideoFrameCallback(onFrame);`;
// Frames of the playing ring the replay judges, and the replays it may take to see them
// (a busy two-core machine was seen to present one a replay; the replays end as soon as
// the frames are seen). A hold of the page's thread longer than a ring stays unseen before
// it grows in again.
const PLAYING_FRAMES = 12;
const HELD_FRAMES = 4;
const REPLAYS = 30;
const PAGE_HOLD_MS = 600;

/** One frame of `file` at `atSec` as W x H RGB bytes. */
async function frameRgb(file, atSec) {
  const frame = await frameBytes(file, atSec, {
    width: W,
    height: H,
    pixFmt: "rgb24",
  });
  assert.equal(frame.length, W * H * 3);
  return frame;
}

// The ring's blue against the green pitch, the red shirt, the white shorts and the skin.
const isRingBlue = (r, g, b) => b > 120 && b > r + 50 && b > g + 30;

/** Pixels of ring blue in a box around the feet at (x, y), in pixels. */
function ringPixels(frame, x, y) {
  let count = 0;
  for (
    let py = Math.max(0, Math.round(y - 40));
    py < Math.min(H, y + 40);
    py++
  ) {
    for (
      let px = Math.max(0, Math.round(x - 70));
      px < Math.min(W, x + 70);
      px++
    ) {
      const i = (py * W + px) * 3;
      if (isRingBlue(frame[i], frame[i + 1], frame[i + 2])) count++;
    }
  }
  return count;
}

/** Where source time `t` falls in the saved clip: the freeze follows its pause point. */
function clipTime(saved, t) {
  const local = t - saved.sourceStartSec;
  return local > saved.clipPausePointSec
    ? local + saved.freezeDurationSec
    : local;
}

/** The clip saved from the page, once the native save has written it. */
async function savedClip(studio) {
  for (let i = 0; ; i++) {
    const listed = await studio.invoke("list_clips");
    assert.equal(listed.ok, true);
    const clips = listed.value.filter((c) => c.filePath);
    if (clips.length === 1) return clips[0];
    assert.ok(clips.length === 0, JSON.stringify(listed.value));
    const failed = await studio.evaluate(
      `return document.body.textContent.includes("Try Again");`,
    );
    assert.ok(!failed, "the save failed");
    // A busy machine renders slowly; allow it minutes.
    if (i > 600) throw new Error("the clip was never saved");
    await new Promise((r) => setTimeout(r, 500));
  }
}

describe("tracking in the studio with the real tracker", () => {
  let profile;
  let studio;
  let clip;
  let committedRun;

  before(async () => {
    profile = await makeProfile();
    clip = path.join(profile.home, "Videos", "pitch.mp4");
    await run("mkdir", ["-p", path.dirname(clip)]);
    await makePitch(clip);
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a clicked player's ring follows him and the run commits at the pause", async () => {
    await openAndPause(studio, clip);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(1);");
    await studio.waitFor(
      `Math.abs(document.querySelector("video").currentTime - 1) < 0.05 && ${video("status")} === "paused"`,
    );

    await clickButton(studio, "Tracking");
    await studio.waitFor(tracking(`s.phase === "selecting"`));
    await studio.waitFor(shown('[data-testid="tracking-surface"]'));

    // A real pointer click on the player's feet.
    const t0 = await studio.evaluate(
      'return document.querySelector("video").currentTime;',
    );
    const surface = await studio.driver.findElement(
      By.css('[data-testid="tracking-surface"]'),
    );
    const rect = await surface.getRect();
    await studio.driver
      .actions()
      .move({
        origin: surface,
        x: Math.round((playerCentreX(t0) - 0.5) * rect.width),
        y: Math.round((FEET_Y - 0.02 - 0.5) * rect.height),
      })
      .press()
      .release()
      .perform();
    await studio.waitFor(
      tracking("s.objects.length === 1 && s.detecting === 0"),
    );
    const seed = await studio.evaluate(
      `return ${tracking("s.objects[0].seed")};`,
    );
    assert.ok(
      seed.box.x <= playerCentreX(t0) &&
        playerCentreX(t0) <= seed.box.x + seed.box.w,
      `seed ${JSON.stringify(seed)}`,
    );

    await clickButton(studio, "Start Tracking");
    await studio.waitFor(tracking(`s.phase === "tracking"`));
    await studio.waitFor(`${video("status")} === "playing"`);
    // Space as soon as the player has run two seconds, without a round trip to the driver.
    const pressed = await studio.evaluate(
      `const v = document.querySelector("video");
       while (v.currentTime < 3.2) await new Promise((r) => setTimeout(r, 10));
       const at = v.currentTime;
       window.dispatchEvent(new KeyboardEvent("keydown", { code: "Space" }));
       return { at, paused: v.paused, status: ${video("status")} };`,
    );
    await studio.waitFor(tracking("s.endAdjust !== null"));

    // The samples put the player where he ran, and the canvas draws his ring there. A busy
    // tracker may still be on its way to the pause.
    await studio.waitFor(
      `((T) => [1.5, 2, 2.5, 3].every((t) => T.lookupTrackedObject(T.store.getState().objects[0], t).status !== "pending"))(window.__quorvaneTracking)`,
    );
    const followed = await studio.evaluate(
      `const T = window.__quorvaneTracking;
       const [o] = T.store.getState().objects;
       return [1.5, 2, 2.5, 3].map((t) => {
         const l = T.lookupTrackedObject(o, t);
         return { t, status: l.status, x: l.box ? l.box.x + l.box.w / 2 : null };
       });`,
    );
    for (const { t, status, x } of followed) {
      assert.equal(status, "visible", `at ${t} s: ${JSON.stringify(followed)}`);
      assert.ok(
        Math.abs(x - playerCentreX(t)) < 0.03,
        `at ${t} s the box is at ${x}, the player at ${playerCentreX(t)}`,
      );
    }
    let ring;
    for (let i = 0; i < 100; i++) {
      ring = await studio.evaluate(ringCoverage);
      if (ring.ring > 0.3) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(ring.markers, 1, JSON.stringify(ring));
    assert.ok(
      Math.abs(ring.cx - playerCentreX(ring.t)) < 0.03,
      JSON.stringify(ring),
    );
    assert.ok(ring.ring > 0.3, `ring drawn: ${JSON.stringify(ring)}`);
    assert.ok(
      ring.elsewhere < 0.05,
      `nothing elsewhere: ${JSON.stringify(ring)}`,
    );

    // A busy machine may starve the page for seconds; the clip leaves room for that.
    assert.ok(
      ring.t < SECONDS - 1,
      `paused before the end: ${ring.t}; Space at ${JSON.stringify(pressed)}`,
    );
    await clickButton(studio, "End Tracking");
    await studio.waitFor(
      tracking("s.committed !== null && s.phase === 'idle'"),
    );
    const committed = await studio.evaluate(
      `const c = ${tracking("s.committed")};
       return { startSec: c.startSec, endSec: c.endSec, samples: c.objects[0].samples.length };`,
    );
    assert.ok(
      Math.abs(committed.startSec - t0) < 0.05,
      JSON.stringify(committed),
    );
    assert.ok(committed.endSec > 3.2, JSON.stringify(committed));
    assert.ok(committed.samples > 10, JSON.stringify(committed));
    committedRun = committed;
  });

  test("the committed run's ring shows steadily on a replay, paused and playing", async () => {
    assert.ok(committedRun, "the run was committed");
    await studio.waitFor(tracking("s.committed !== null"));
    const from = committedRun.startSec + 0.5;
    const seekTo = async (sec) => {
      await pressAt(
        studio,
        '[role="slider"][aria-label="Seek"]',
        sec / SECONDS,
        0.5,
      );
      await studio.waitFor(
        `Math.abs(document.querySelector("video").currentTime - ${sec}) < 0.2 && ${video("status")} === "paused"`,
      );
    };
    const seekBack = () => seekTo(from);
    await seekBack();
    await studio.waitFor(
      `((s) => s.markers === 1 && s.ring > 0.3)((() => { ${committedRingCoverage} })())`,
    );
    const paused = await committedRingSamples(studio, 10);
    assert.ok(
      paused.every((s) => s.markers === 1 && s.ring > 0.3),
      `paused: ${JSON.stringify(paused)}`,
    );

    // The steady paused ring is the measure of a drawn one.
    const still = await studio.evaluate(
      `const t = window.__quorvanePlayer.controller.shownVideoTime() ?? document.querySelector("video").currentTime;
       return (${opaqueAroundRing})(window.__quorvaneTracking.store.getState().committed.objects, t);`,
    );
    assert.ok(
      still.markers === 1 && still.near > 50 && still.far < still.near * 0.05,
      `paused: ${JSON.stringify(still)}`,
    );

    // The main element's presented frames can be held back, as a busy machine holds them
    // after a paused seek while the scrubbing copy shows the frame.
    await studio.evaluate(
      `const main = document.querySelector("video");
       const native = HTMLVideoElement.prototype.requestVideoFrameCallback;
       window.__heldFrames = null;
       HTMLVideoElement.prototype.requestVideoFrameCallback = function (callback) {
         return native.call(this, (now, meta) => {
           if (this === main && window.__heldFrames) window.__heldFrames.push(() => callback(now, meta));
           else callback(now, meta);
         });
       };`,
    );
    const end = committedRun.endSec - 0.3;
    const playing = [];
    const held = () => playing.filter((s) => s.held);
    for (
      let replay = 0;
      playing.length < PLAYING_FRAMES || held().length < HELD_FRAMES;
      replay++
    ) {
      assert.ok(
        replay < REPLAYS,
        `${playing.length} frames in ${REPLAYS} replays: ${JSON.stringify(playing)}`,
      );
      if (replay > 0) await seekBack();
      await studio.evaluate(
        SAMPLE_PLAYING_RING,
        from,
        end,
        PAGE_HOLD_MS,
        playing.length - held().length,
      );
      await studio.evaluate("document.activeElement?.blur();");
      await pressKey(studio, " ");
      await studio.waitFor("window.__playingRing.done");
      await studio.waitFor(`${video("status")} === "paused"`);
      playing.push(
        ...(await studio.evaluate("return window.__playingRing.samples;")),
      );
    }
    const drawn = (s) =>
      s.markers === 1 && s.near > still.near * 0.4 && s.far < still.near * 0.05;
    for (const frames of [playing.filter((s) => !s.held), held()]) {
      assert.ok(
        frames.filter(drawn).length >= frames.length * 0.75,
        `playing, against ${still.near} paused: ${JSON.stringify(playing)}`,
      );
    }

    // Past the run's end its ring closes and nothing draws by itself any more; a paused seek
    // back into the run shows the ring on the paused frame again, before the element presents
    // that frame and before any play.
    await seekTo(committedRun.endSec + 0.6);
    await studio.waitFor(
      `(() => {
         const c = document.querySelector('[data-testid="tracking-rings"]');
         const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
         for (let i = 3; i < d.length; i += 4) if (d[i] > 0) return false;
         return true;
       })()`,
    );
    await studio.evaluate("window.__heldFrames = [];");
    try {
      await seekBack();
      await studio.waitFor(
        `((s) => s.markers === 1 && s.ring > 0.3)((() => { ${committedRingCoverage} })())`,
      );
    } finally {
      await studio.evaluate(
        "const held = window.__heldFrames; window.__heldFrames = null; held.forEach((f) => f());",
      );
    }
  });

  test("playing on keeps the run with the clip, and a save that would leave it out asks first", async () => {
    assert.ok(committedRun, "the run was committed");
    const pausePoint =
      "window.__quorvaneDrawing.pause.getState().session.pausePointSec";
    const kept = await studio.evaluate(`return ${pausePoint};`);
    await studio.evaluate("document.activeElement?.blur();");
    await pressKey(studio, " ");
    await studio.waitFor(`${video("status")} === "playing"`);
    // The end of the match is no pause of the coach's: the clip stays around the run.
    await studio.waitFor(playedToEnd);
    assert.equal(await studio.evaluate(`return ${pausePoint};`), kept);

    // A pause on the seek bar whose clip no longer reaches the run: the save asks first.
    const away = committedRun.endSec + 7.5 + 0.4;
    if (away < SECONDS - 0.2) {
      const seekBar = '[role="slider"][aria-label="Seek"]';
      await pressAt(studio, seekBar, away / SECONDS, 0.5);
      await studio.waitFor(`${pausePoint} > ${committedRun.endSec + 7.5}`);
      await studio.evaluate("document.activeElement?.blur();");
      await pressKey(studio, "\uE007");
      await studio.waitFor(
        `document.querySelector('[role="alertdialog"]')?.textContent.includes("is outside this clip")`,
      );
      await clickButtonByPointer(studio, "Cancel", '[role="alertdialog"]');
      await studio.waitFor(`!document.querySelector('[role="alertdialog"]')`);
      assert.deepEqual((await studio.invoke("list_clips")).value, []);
      // Back to the pause the run was made at, for the save that follows.
      await studio.evaluate(
        "window.__quorvaneDrawing.pause.getState().movePausePoint(args[0], args[1], args[2]);",
        clip,
        kept,
        SECONDS,
      );
      await studio.waitFor(`${pausePoint} === ${kept}`);
    }
  });

  test("Enter saves the clip with the ring baked around the tracked player", async () => {
    assert.ok(committedRun, "the run was committed");
    // The frames go to the loopback server's upload as bytes, each answered.
    await studio.evaluate(
      `const sent = (window.__overlayUploads = []);
       const fetched = window.fetch;
       window.fetch = async (...a) => {
         const reply = await fetched(...a);
         if (String(a[0]).includes("/overlay-upload/")) sent.push(reply.status);
         return reply;
       };`,
    );
    await studio.evaluate(
      "document.activeElement?.blur(); window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Enter' }));",
    );
    const saved = await savedClip(studio);
    assert.equal(saved.sourceRef, clip);
    assert.equal(saved.hasTracking, true, JSON.stringify(saved));
    const uploads = await studio.evaluate("return window.__overlayUploads;");
    assert.ok(uploads.length > 0, "frames were uploaded");
    assert.deepEqual([...new Set(uploads)], [204]);
    const left = await readdir(
      path.join(profile.appDataDir, "overlay-uploads"),
    );
    assert.deepEqual(left, [], "the upload went with its save");

    // A moment of the run away from its ends and from the clip's pause, where the freeze
    // would put a still frame.
    const pauseAt = saved.sourcePausePointSec;
    const t = [2, 2.5, 1.5, 3].find(
      (s) =>
        s > committedRun.startSec + 0.3 &&
        s < committedRun.endSec - 0.3 &&
        s > saved.sourceStartSec + 0.3 &&
        s < saved.sourceEndSec - 0.3 &&
        Math.abs(s - pauseAt) > 0.3,
    );
    assert.ok(t !== undefined, JSON.stringify({ committedRun, saved }));
    const frame = await frameRgb(saved.filePath, clipTime(saved, t));

    const feetX = playerCentreX(t) * W;
    const feetY = FEET_Y * H;
    const near = ringPixels(frame, feetX, feetY);
    const farX = feetX > W / 2 ? feetX - W / 3 : feetX + W / 3;
    const far = ringPixels(frame, farX, feetY);
    assert.ok(near > 200, `ring pixels at the player at ${t} s: ${near}`);
    assert.ok(far < 5, `ring pixels a third of the pitch away: ${far}`);

    // Once the run has ended and its ring has faded, the player runs on without one.
    const later = committedRun.endSec + 1.5;
    if (later < saved.sourceEndSec - 0.3) {
      const after = await frameRgb(saved.filePath, clipTime(saved, later));
      const gone = ringPixels(after, playerCentreX(later) * W, feetY);
      assert.ok(gone < 5, `ring pixels after the run at ${later} s: ${gone}`);
    }
  });
});
