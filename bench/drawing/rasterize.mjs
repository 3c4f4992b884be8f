// Rasterising a 3 s pause (a marker and three shapes) at 12 fps in the real web view,
// against one ffmpeg encode of the same 3 s at the video's size, with the longest stretch
// in which the page's event loop could not answer while the frames were made: bench/drawing/rasterize.sh
import { execFileSync } from "node:child_process";
import { makeProfile, startStudio } from "../../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const profile = await makeProfile();
const studio = await startStudio(profile);
await studio.driver.manage().setTimeouts({ script: 600000 });
await studio.waitFor("window.__quorvaneDrawing !== undefined");
const elements = [
  { id: "a1", kind: "athlete", mode: "freeze", color: "#1a76ff", center: { x: 0.3, y: 0.8 }, scale: 0.8625, athleteId: "none" },
  { id: "r1", kind: "ellipse", mode: "freeze", color: "#ff3b30", center: { x: 0.6, y: 0.7 }, scale: 2, ringVariant: "double" },
  { id: "t1", kind: "tactical-arrow-3d", mode: "freeze", color: "#ffd60a", start: { x: 0.3, y: 0.8 }, control: { x: 0.45, y: 0.5 }, end: { x: 0.6, y: 0.7 } },
  { id: "s1", kind: "ellipse-space", mode: "freeze", color: "#34c759", center: { x: 0.75, y: 0.4 }, radiusX: 0.12, radiusY: 0.07 },
];
const results = [];
for (let i = 0; i < runs; i++) {
  results.push(
    await studio.evaluate(
      `// The longest stretch the page's event loop could not answer: a heartbeat task.
       let gap = 0, last = performance.now(), going = true;
       const beat = () => { const now = performance.now(); gap = Math.max(gap, now - last); last = now; if (going) setTimeout(beat, 0); };
       setTimeout(beat, 0);
       await new Promise((r) => setTimeout(r, 50));
       gap = 0; last = performance.now();
       const t0 = performance.now();
       const r = await window.__quorvaneDrawing.rasterizeDrawingOverlay(args[0], 1920, 1080, 3, 12, 1280);
       const ms = performance.now() - t0;
       going = false;
       gap = Math.max(gap, performance.now() - last);
       if (r.framesBase64.length !== 36) throw new Error("frames " + r.framesBase64.length);
       const sent = r.framesBase64.filter((f) => f !== "");
       return { ms, gap, distinct: sent.length, bytes: sent.reduce((n, f) => n + f.length, 0) };`,
      elements,
    ),
  );
}
await studio.stop();
await profile.remove();
const encodes = [];
for (let i = 0; i < runs; i++) {
  const t0 = performance.now();
  execFileSync("ffmpeg", ["-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "3",
    "-c:v", "libx264", "-preset", "veryfast", "-f", "null", "-"]);
  encodes.push(performance.now() - t0);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const r = median(results.map((x) => x.ms));
const e = median(encodes);
const { distinct, bytes } = results[0];
console.log(`rasterise 36 frames: median ${r.toFixed(0)} ms (${(r / 36).toFixed(1)} ms per frame); ` +
  `${distinct} pictures sent, ${(bytes / 1e6).toFixed(2)} MB of Base64`);
console.log(`longest the page's event loop stood still while rasterising: ${Math.max(...results.map((x) => x.gap)).toFixed(0)} ms ` +
  `(median ${median(results.map((x) => x.gap)).toFixed(0)} ms)`);
console.log(`ffmpeg 3 s 1080p encode: median ${e.toFixed(0)} ms; ratio ${(r / e).toFixed(2)}`);
