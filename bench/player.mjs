// The player in the real studio on a 1080p H.264/AAC match with a 2 s keyframe interval:
// open to first frame, paused seek latency (median, p90) and the frame rate reverse
// playback holds, each beside a baseline measured in the same run with ffmpeg decoding the
// same frames outside the web view; how long the scrubbing copy takes to be made in the
// background, its first minute and whole (seeks and reverse are measured once it is whole);
// and the speed ladder: the rate the position moves at each step against the asked one.
// A seek counts as shown when the element presents a frame or the scrubbing copy,
// uncovered, has landed on the time.
// The paused seeks alternate, seek by seek, with a same-run baseline: a plain, always
// visible <video> of the same scrubbing copy, laid over the stage at its size.
// Every paused seek must also complete on the element itself: the count that did within
// 30 s is reported. node bench/player.mjs [runs], under Xvfb.
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { makeProfile, startStudio } from "../tests/e2e/harness.mjs";
import { makeVideo } from "../tests/e2e/videos.mjs";

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 7);
const SEEKS = 30;
const DURATION = 60;
const SEEK_LIMIT_MS = 30000;

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.9))];
const ms = (x) => `${x.toFixed(0)} ms`;

async function timed(work) {
  const started = performance.now();
  await work();
  return performance.now() - started;
}

// ffmpeg decoding one frame at `at` seconds (accurate seek), as the baseline.
const decodeFrameAt = (file, at) =>
  timed(() =>
    run("ffmpeg", ["-v", "error", "-ss", String(at), "-i", file, "-frames:v", "1", "-f", "null", "-"]),
  );

const profile = await makeProfile();
const match = path.join(profile.home, "bench match.mp4");
await makeVideo(match, { size: "1920x1080", seconds: DURATION, gopSeconds: 2 });
let studio = await startStudio(profile);
// On busy cores an open alone can pass the driver's usual 30 s for a page script.
await studio.driver.manage().setTimeouts({ script: 300000 });

try {
  await studio.waitFor(`document.querySelector('[data-locale="en"]')`);
  await studio.evaluate(`document.querySelector('[data-locale="en"]').click();`);
  await studio.waitFor(`document.querySelector('[data-testid="studio-shell"]')`);

  // Open to first frame: from the click on "Upload New Video" (the dialog answers at once)
  // to the store's first-frame status.
  const opens = [];
  for (let i = 0; i < runs; i++) {
    await studio.invoke("test_script_dialog", { paths: [match] });
    opens.push(
      await studio.evaluate(
        `const session = window.__quorvanePlayer.session;
         const ready = new Promise((resolve) => {
           const stop = session.subscribe((s) => {
             if (s.video.sourcePath === args[0] && s.video.status !== "loading") { stop(); resolve(performance.now()); }
           });
         });
         const started = performance.now();
         [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Upload New Video").click();
         return (await ready) - started;`,
        match,
      ),
    );
    await studio.evaluate(
      `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Close Video").click();`,
    );
    await studio.waitFor(`window.__quorvanePlayer.session.getState().video.sourcePath === ""`);
  }
  const openBaseline = [];
  for (let i = 0; i < runs; i++) openBaseline.push(await decodeFrameAt(match, 0));

  // Paused seeks to spread-out times: from the seek to the next presented frame.
  await studio.invoke("test_script_dialog", { paths: [match] });
  await studio.evaluate(
    `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Upload New Video").click();`,
  );
  const copyStarted = performance.now();
  await studio.waitFor(`window.__quorvanePlayer.session.getState().video.status === "playing"`);
  // A build without scrubbing copies has no such field: it is measured as it is. One that
  // makes the copy in pieces tells how far it reaches; before, the copy came whole.
  const copyReaches = (sec) =>
    `window.__quorvanePlayer.session.getState().video.scrubAssetUrl === undefined ||
     (window.__quorvanePlayer.scrubCopy
       ? window.__quorvanePlayer.scrubCopy.getState().reachSec >= ${sec}
       : document.querySelector('[data-testid="scrub-video"]')?.readyState >= 1)`;
  await studio.waitFor(copyReaches(Math.min(60, DURATION)), 300000);
  const firstMinute = performance.now() - copyStarted;
  // Made at the lowest priority: on busy cores it waits for them.
  await studio.waitFor(copyReaches("Infinity"), 1800000);
  const copyReady = performance.now() - copyStarted;
  await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
  const targets = Array.from({ length: SEEKS }, (_, i) => ((i * 37.3) % (DURATION - 2)) + 0.5);
  // The baseline: a plain element of the copy over the stage, shown only for its own seeks.
  await studio.evaluate(
    `const copy = document.querySelector('[data-testid="scrub-video"]');
     const r = document.querySelector('[data-testid="player"]').getBoundingClientRect();
     const plain = document.createElement("video");
     plain.id = "bench-plain-copy";
     plain.muted = true;
     plain.preload = "auto";
     Object.assign(plain.style, { position: "fixed", left: r.left + "px", top: r.top + "px",
       width: r.width + "px", height: r.height + "px", objectFit: "contain", background: "#000",
       zIndex: 100000, visibility: "hidden" });
     document.body.append(plain);
     plain.src = copy.currentSrc;
     await new Promise((r) => plain.addEventListener("loadeddata", r, { once: true }));`,
  );
  const showPlain = (on) =>
    studio.evaluate(
      `document.getElementById("bench-plain-copy").style.visibility = args[0] ? "visible" : "hidden";
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`,
      on,
    );
  const plainSeek = (at) =>
    studio.evaluate(
      `const at = args[0];
       const plain = document.getElementById("bench-plain-copy");
       const started = performance.now();
       const shown = new Promise((resolve) => {
         const watch = () => {
           const landed = !plain.seeking && Math.abs(plain.currentTime - at) < 0.001;
           requestAnimationFrame(landed ? () => resolve(performance.now()) : watch);
         };
         watch();
       });
       plain.currentTime = at;
       const took = (await shown) - started;
       await new Promise((r) => requestAnimationFrame(r));
       return took;`,
      at,
    );
  // One seek a call: each waits for the element to settle, past the script time limit for all.
  const seeks = [];
  const plainSeeks = [];
  for (const [i, at] of targets.entries()) {
    // Every other seek the baseline goes first, so that neither gains from the other.
    for (const plain of i % 2 ? [true, false] : [false, true]) {
      // The baseline seeks elsewhere: a seek to where the copy already is costs less.
      const to = plain ? ((at + 11.3) % (DURATION - 2)) + 0.5 : at;
      if (plain) {
        await showPlain(true);
        plainSeeks.push(await plainSeek(to));
        await showPlain(false);
        continue;
      }
      seeks.push(
        await studio.evaluate(
          `const at = args[0];
           const el = document.querySelector("video");
           const copy = document.querySelector('[data-testid="scrub-video"]');
           const started = performance.now();
           const shown = new Promise((resolve) => {
             let done = false;
             const finish = (by) => { if (!done) { done = true; resolve([performance.now(), by]); } };
             el.requestVideoFrameCallback(() => finish("element"));
             // The copy counts from the first paint after it shows the time uncovered.
             const watch = () => {
               if (done) return;
               const landed = copy && !copy.seeking && Math.abs(copy.currentTime - at) < 0.001 &&
                 getComputedStyle(copy).opacity === "1";
               requestAnimationFrame(landed ? () => finish("copy") : watch);
             };
             watch();
           });
           // The element's own exact frame, painted, before the next seek: its paint would
           // otherwise be counted against the next one.
           const painted = new Promise((r) => { el.requestVideoFrameCallback(r); setTimeout(r, 5000); });
           // Landed: the element that shows the frame first has it decoded ("seeked").
           const landed = new Promise((r) =>
             (copy ?? el).addEventListener("seeked", () => r(performance.now() - started), { once: true }));
           window.__quorvanePlayer.controller.seekVideo(at);
           const [shownAt, by] = await shown;
           const took = [shownAt - started, await landed, by];
           await painted;
           // The element itself must complete the seek, whatever the copy showed meanwhile. It
           // follows the copy only once the seeks rest, and a frame of its own (a late one of
           // the pause before) can come first: it is done once it has landed on the time.
           const limit = performance.now() + args[1];
           const landedHere = () => !el.seeking && Math.abs(el.currentTime - at) < 0.02;
           while (!landedHere() && performance.now() < limit) await new Promise((r) => setTimeout(r, 10));
           const completed = landedHere();
           // The copy goes two paints after the element has its frame: the next seek starts
           // from the element shown.
           for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
           return [...took, completed];`,
          to,
          SEEK_LIMIT_MS,
        ),
      );
    }
  }
  await studio.evaluate(`document.getElementById("bench-plain-copy").remove();`);
  const completed = seeks.filter((s) => s[3]).length;
  const landings = seeks.map((s) => s[1]);
  const byCopy = seeks.filter((s) => s[2] === "copy").length;
  seeks.splice(0, seeks.length, ...seeks.map((s) => s[0]));
  const seekBaseline = [];
  for (const at of targets) seekBaseline.push(await decodeFrameAt(match, at));

  // Reverse at -1 from 40 s for 4 s: distinct frames shown per second.
  const reverse = await studio.evaluate(
    `const el = document.querySelector("video");
     const copy = document.querySelector('[data-testid="scrub-video"]');
     const c = window.__quorvanePlayer.controller;
     const painted = new Promise((r) => { el.requestVideoFrameCallback(r); setTimeout(r, 5000); });
     c.seekVideo(40);
     await new Promise((r) => el.addEventListener("seeked", r, { once: true }));
     await painted;
     await new Promise((r) => requestAnimationFrame(r));
     // Every landed seek of the stepped element (the copy, or the element itself) on a frame
     // not shown before is a frame shown; steps shorter than a frame land on the same one.
     const fps = window.__quorvanePlayer.session.getState().video.fps ?? 30;
     const shownFrames = new Set();
     const count = (event) => { shownFrames.add(Math.floor(event.target.currentTime * fps + 1e-6)); };
     el.addEventListener("seeked", count);
     copy?.addEventListener("seeked", count);
     // The page's rendering updates meanwhile: a step is asked for on each, so a page that
     // stands still (busy cores, a slow repaint) shows that many fewer frames.
     const updates = [];
     let stepping = true;
     const update = (t) => { updates.push(t); if (stepping) requestAnimationFrame(update); };
     requestAnimationFrame(update);
     const started = performance.now();
     const from = el.currentTime;
     c.setSignedSpeed(-1);
     await new Promise((r) => setTimeout(r, 4000));
     c.pauseVideo();
     stepping = false;
     el.removeEventListener("seeked", count);
     copy?.removeEventListener("seeked", count);
     const seconds = (performance.now() - started) / 1000;
     const stalls = updates.slice(1).map((t, i) => t - updates[i]);
     return { fps: shownFrames.size / seconds, covered: from - el.currentTime, seconds,
       updates: updates.length / seconds, longestStall: Math.max(0, ...stalls),
       stalled: stalls.filter((gap) => gap > 100).reduce((sum, gap) => sum + gap, 0) / 1000 };`,
  );

  console.log(`open to first frame (median of ${runs}): ${ms(median(opens))}; ffmpeg first-frame decode ${ms(median(openBaseline))} (ratio ${(median(opens) / median(openBaseline)).toFixed(2)})`);
  console.log(`seek to presented frame over ${SEEKS} seeks: median ${ms(median(seeks))}, p90 ${ms(p90(seeks))}; ffmpeg accurate seek+decode median ${ms(median(seekBaseline))}, p90 ${ms(p90(seekBaseline))} (median ratio ${(median(seeks) / median(seekBaseline)).toFixed(2)}); ${byCopy} of ${SEEKS} shown first by the scrubbing copy`);
  console.log(`baseline, a plain always-visible <video> of the copy (alternated seek by seek): median ${ms(median(plainSeeks))}, p90 ${ms(p90(plainSeeks))} (shown/baseline median ratio ${(median(seeks) / median(plainSeeks)).toFixed(2)})`);
  console.log(`paused seeks completed on the element within ${SEEK_LIMIT_MS / 1000} s: ${completed} of ${SEEKS}`);
  console.log(`seek to the frame decoded ("seeked" of the element shown first): median ${ms(median(landings))}, p90 ${ms(p90(landings))}`);
  console.log(`scrubbing copy of ${DURATION} s: its first minute usable ${(firstMinute / 1000).toFixed(1)} s after the open, whole after ${(copyReady / 1000).toFixed(1)} s`);
  console.log(`reverse at -1: ${reverse.fps.toFixed(1)} distinct frames/s (covered ${reverse.covered.toFixed(2)} s of video in ${reverse.seconds.toFixed(2)} s); baseline: ffmpeg single-frame seek+decode allows ${(1000 / median(seekBaseline)).toFixed(1)} frames/s; the page updated ${reverse.updates.toFixed(1)} times/s, standing still ${reverse.stalled.toFixed(2)} s in pauses over 100 ms (longest ${ms(reverse.longestStall)})`);

  // The shuttle ladder: the picture's time (the copy's while it covers the element) and the
  // player's time moved per second of wall time, against the asked speed, measured after
  // half a second at that speed; and the distinct frames presented meanwhile (frame
  // callbacks of both elements).
  for (const speed of [16, 8, 4, 3, 2, 1.5, 1, -1, -1.5, -2, -3, -4, -8, -16]) {
    // A page that stands still past the script time limit fails this step, not the run.
    try {
      const windowSec = Math.min(3, 44 / Math.abs(speed));
      const from = speed > 0 ? 2 : DURATION - 2;
      await studio.evaluate(
        `window.__quorvanePlayer.controller.pauseVideo();
         window.__quorvanePlayer.controller.seekVideo(args[0]);`,
        from,
      );
      // The picture there; an element whose seek never completes is measured as it is.
      await studio.waitFor(
        `Math.abs(window.__quorvanePlayer.controller.shownVideoTime() - ${from}) < 0.05`,
        SEEK_LIMIT_MS,
      );
      await studio.waitFor(`!document.querySelector("video").seeking`, 10000).catch(() => {});
      const step = await studio.evaluate(
        `const [speed, windowSec] = args;
         const el = document.querySelector("video");
         const copy = document.querySelector('[data-testid="scrub-video"]');
         const c = window.__quorvanePlayer.controller;
         await new Promise((r) => setTimeout(r, 300));
         const covering = () => copy && getComputedStyle(copy).opacity === "1";
         const pictureTime = () => (covering() ? copy.currentTime : el.currentTime);
         const fps = window.__quorvanePlayer.session.getState().video.fps ?? 25;
         const frames = new Set();
         let counting = false;
         const watch = (video) => {
           if (!video) return;
           const onFrame = (_now, meta) => {
             if (!counting) return;
             frames.add(Math.floor(meta.mediaTime * fps + 1e-6));
             video.requestVideoFrameCallback(onFrame);
           };
           video.requestVideoFrameCallback(onFrame);
         };
         c.setSignedSpeed(speed);
         await new Promise((r) => setTimeout(r, 500));
         counting = true;
         watch(el);
         watch(copy);
         const t0 = performance.now();
         const [p0, c0] = [pictureTime(), c.shownVideoTime()];
         await new Promise((r) => setTimeout(r, windowSec * 1000));
         const [p1, c1] = [pictureTime(), c.shownVideoTime()];
         const t1 = performance.now();
         counting = false;
         c.pauseVideo();
         const seconds = (t1 - t0) / 1000;
         return { speed, rate: (p1 - p0) / seconds / speed, position: (c1 - c0) / seconds / speed, fps: frames.size / seconds };`,
        speed,
        windowSec,
      );
      console.log(`speed ${speed}: the picture moved at ${step.rate.toFixed(3)} of the asked rate, the position (the player's time) at ${step.position.toFixed(3)}; ${step.fps.toFixed(1)} distinct frames/s presented`);
    } catch (error) {
      console.log(`speed ${speed}: not measured (${error.name})`);
    }
  }
} finally {
  await studio.stop();
  await profile.remove();
}
