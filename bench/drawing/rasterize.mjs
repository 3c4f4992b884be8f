// Overlay frames made in the real web view against ffmpeg encodes at the video's size: a
// 3 s drawn pause (a marker and three shapes) at 12 fps against a plain 3 s encode, and a
// 10 s tracked run (two named rings) at 25 fps against a plain 10 s encode; with the
// longest stretch in which the page's event loop could not answer while the frames were
// made, and the same for as long a stretch of doing nothing: bench/drawing/rasterize.sh
// (RASTERIZE_COLD=1: without starting the frame workers ahead)
import { execFileSync } from "node:child_process";
import { makeProfile, startStudio } from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const profile = await makeProfile();
const studio = await startStudio(profile);
await studio.driver.manage().setTimeouts({ script: 600000 });
await studio.waitFor(
  "window.__quorvaneDrawing !== undefined && window.__quorvaneTracking !== undefined",
);
const elements = [
  {
    id: "a1",
    kind: "athlete",
    mode: "freeze",
    color: "#1a76ff",
    center: { x: 0.3, y: 0.8 },
    scale: 0.8625,
    athleteId: "none",
  },
  {
    id: "r1",
    kind: "ellipse",
    mode: "freeze",
    color: "#ff3b30",
    center: { x: 0.6, y: 0.7 },
    scale: 2,
    ringVariant: "double",
  },
  {
    id: "t1",
    kind: "tactical-arrow-3d",
    mode: "freeze",
    color: "#ffd60a",
    start: { x: 0.3, y: 0.8 },
    control: { x: 0.45, y: 0.5 },
    end: { x: 0.6, y: 0.7 },
  },
  {
    id: "s1",
    kind: "ellipse-space",
    mode: "freeze",
    color: "#34c759",
    center: { x: 0.75, y: 0.4 },
    radiusX: 0.12,
    radiusY: 0.07,
  },
];
// Two players tracked for 10 s, one running across, one jogging back; both named.
const track = (id, athleteId, x0, dx, y) => {
  const samples = Array.from({ length: 251 }, (_, i) => ({
    t: 20 + i * 0.04,
    x: x0 + dx * (i / 250),
    y: y + 0.02 * Math.sin(i / 20),
    w: 0.04,
    h: 0.22,
    confidence: 0.9,
  }));
  return {
    id,
    kind: "player",
    athleteId,
    seed: { timeSec: 20, box: samples[0], method: "manual" },
    feetRatio: 0.085,
    samples,
  };
};
const objects = [
  track("trk-1", "ath-1", 0.2, 0.5, 0.4),
  track("trk-2", "ath-2", 0.7, -0.3, 0.55),
];
const athletes = [
  {
    id: "ath-1",
    firstName: "Lena",
    lastName: "Okafor",
    shirtNumber: "9",
    sport: "football",
  },
  {
    id: "ath-2",
    firstName: "Marta",
    lastName: "Ilves",
    shirtNumber: "4",
    sport: "football",
  },
];

// A page script: the heartbeat around `work` (or around doing nothing for `idleMs`).
const timed = (work) => `
  let gap = 0, last = performance.now(), going = true;
  const beat = () => { const now = performance.now(); gap = Math.max(gap, now - last); last = now; if (going) setTimeout(beat, 0); };
  setTimeout(beat, 0);
  await new Promise((r) => setTimeout(r, 50));
  gap = 0; last = performance.now();
  const t0 = performance.now();
  const r = ${work};
  const ms = performance.now() - t0;
  going = false;
  gap = Math.max(gap, performance.now() - last);
  const frames = r ? r.framesBase64 : [];
  const sent = frames.filter((f) => f !== "");
  return { ms, gap, count: frames.length, distinct: sent.length, bytes: sent.reduce((n, f) => n + f.length, 0) };`;

const drawn = () =>
  studio.evaluate(
    timed(
      "await window.__quorvaneDrawing.rasterizeDrawingOverlay(args[0], 1920, 1080, 3, 12, 1280)",
    ),
    elements,
  );
const tracked = () =>
  studio.evaluate(
    `window.__quorvaneTracking.athletes.setState({ athletes: args[1] });
     ${timed("await window.__quorvaneTracking.rasterizeTrackingOverlay(args[0], { color: '#1a76ff', secondaryColor: '#ffffff' }, 1920, 1080, 25, 20, 30)")}`,
    objects,
    athletes,
  );
const idle = (ms) =>
  studio.evaluate(
    timed(`await new Promise((r) => setTimeout(r, ${Math.round(ms)}))`),
  );

const cores = await studio.evaluate("return navigator.hardwareConcurrency;");
// As in the studio, the frame workers start while the page is idle once a pause has a
// drawing, unless RASTERIZE_COLD=1 leaves the first run to start them.
const cold = process.env.RASTERIZE_COLD === "1";
const warmUp = cold
  ? null
  : await studio.evaluate(
      `window.__quorvanePlayer.session.setState((s) => ({ video: { ...s.video, width: 1920, height: 1080 } }));
       ${timed("(window.__quorvaneDrawing.store.setState({ elements: args[0] }), await new Promise((r) => setTimeout(r, 3000)))")}`,
      elements,
    );
const results = { drawn: [], tracked: [], idleDrawn: [], idleTracked: [] };
for (let i = 0; i < runs; i++) {
  const d = await drawn();
  results.drawn.push(d);
  results.idleDrawn.push(await idle(d.ms));
  const t = await tracked();
  results.tracked.push(t);
  results.idleTracked.push(await idle(t.ms));
}
await studio.stop();
await profile.remove();
const encode = (seconds) => {
  const t0 = performance.now();
  execFileSync("ffmpeg", [
    "-loglevel",
    "error",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=1920x1080:rate=25",
    "-t",
    String(seconds),
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-f",
    "null",
    "-",
  ]);
  return performance.now() - t0;
};
const encodes = { 3: [], 10: [] };
for (let i = 0; i < runs; i++) {
  encodes[3].push(encode(3));
  encodes[10].push(encode(10));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const report = (name, list, idleList, seconds) => {
  const r = median(list.map((x) => x.ms));
  const e = median(encodes[seconds]);
  const { count, distinct, bytes } = list[0];
  const gaps = list.map((x) => x.gap);
  const idleGaps = idleList.map((x) => x.gap);
  console.log(
    `${name}: ${count} frames, median ${r.toFixed(0)} ms (${(r / count).toFixed(1)} ms per frame); ` +
      `${distinct} pictures sent, ${(bytes / 1e6).toFixed(2)} MB of Base64`,
  );
  // The first run starts the frame workers; the later ones find them running.
  const each = (xs) => xs.map((x) => x.toFixed(0)).join(", ");
  console.log(
    `  longest the page's event loop stood still, run by run: ${each(gaps)} ms (median ${median(gaps).toFixed(0)} ms); ` +
      `doing nothing as long: ${each(idleGaps)} ms (median ${median(idleGaps).toFixed(0)} ms)`,
  );
  console.log(`  rasterising, run by run: ${each(list.map((x) => x.ms))} ms`);
  console.log(
    `  ffmpeg ${seconds} s 1080p encode: median ${e.toFixed(0)} ms; ratio ${(r / e).toFixed(2)}`,
  );
};
console.log(`the page sees ${cores} processors`);
console.log(
  warmUp
    ? `workers started ahead, while idle: longest the page's event loop stood still in the 3 s after the drawing came: ${warmUp.gap.toFixed(0)} ms`
    : "workers started by the first run (RASTERIZE_COLD=1)",
);
report("drawn 3 s pause", results.drawn, results.idleDrawn, 3);
report("tracked 10 s run", results.tracked, results.idleTracked, 10);
