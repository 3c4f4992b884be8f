// The clip list with a large library in the real studio: the time from the program's start
// to the first rendered clip row, and the frame rate while the list scrolls.
//   node bench/video/library/library_list.mjs [clips]   (default 10000; under Xvfb: bench/video/library/library_list.sh)
import { execFile } from "node:child_process";
import { link, mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { randomUUID } from "node:crypto";
import path from "node:path";
import { promisify } from "node:util";
import { makeProfile, startStudio } from "../../../tests/e2e/harness.mjs";

const count = Number(process.argv[2] ?? 10000);
const run = promisify(execFile);
const profile = await makeProfile();
const shown = (selector) => `document.querySelector(${JSON.stringify(selector)}) !== null`;

try {
  const video = path.join(profile.home, "match.mp4");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
    "-t", "3", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", video]);

  // One real clip, and the first-run language choice, from a first start.
  let studio = await startStudio(profile);
  await studio.waitFor(shown('[data-locale="en"]'));
  await studio.evaluate(`document.querySelector('[data-locale="en"]').click();`);
  const saved = await studio.invoke("save_clip", {
    source: video, sourceDisplayName: "match.mp4", clipName: "Seed", startSec: 0, endSec: 2,
    pausePointSec: 1, createdAt: new Date().toISOString(), locationType: "workspace",
    locationId: null, drawing: null, freezeDurationSec: 0, tracking: null,
  });
  if (!saved.ok) throw new Error(JSON.stringify(saved.value));
  await studio.stop();

  // The other clips share its video and thumbnail by hard links; each has its own record,
  // a few per day over the past weeks, so the list has many day groups.
  const clipsRoot = path.join(profile.appDataDir, "Library", "Clips");
  const [seedId] = await readdir(clipsRoot);
  const seedDir = path.join(clipsRoot, seedId);
  const seed = JSON.parse(await readFile(path.join(seedDir, "meta.json"), "utf8"));
  for (let i = 1; i < count; i++) {
    const id = randomUUID();
    const dir = path.join(clipsRoot, id);
    await mkdir(dir);
    for (const file of [seed.videoFile, seed.thumbnailFile]) {
      if (file) await link(path.join(seedDir, file), path.join(dir, file));
    }
    const createdAt = new Date(Date.now() - i * 5 * 60_000).toISOString();
    await writeFile(path.join(dir, "meta.json"), JSON.stringify({ ...seed, id, name: `Clip ${i}`, createdAt }, null, 2));
  }

  const started = performance.timeOrigin + performance.now();
  studio = await startStudio(profile);
  try {
    await studio.waitFor(shown("[data-clip-row]"), 120000);
    const rendered = await studio.evaluate("return performance.timeOrigin + performance.now();");
    const rows = await studio.evaluate("return document.querySelectorAll('[data-clip-row]').length;");
    console.log(`${count} clips: first clip row ${(rendered - started).toFixed(0)} ms after the start (${rows} rows in the DOM)`);

    const idle = await studio.evaluate(`
      const times = [];
      await new Promise((done) => {
        const step = (t) => { times.push(t); if (times.length < 120) requestAnimationFrame(step); else done(); };
        requestAnimationFrame(step);
      });
      return (times.length - 1) * 1000 / (times.at(-1) - times[0]);`);
    console.log(`idle page: ${idle.toFixed(1)} fps`);
    const listed = await studio.evaluate(`
      const t0 = performance.now();
      const clips = await window.__quorvane.invoke("list_clips");
      return [clips.length, performance.now() - t0];`);
    console.log(`list_clips alone: ${listed[0]} clips in ${listed[1].toFixed(0)} ms`);
    const frames = await studio.evaluate(`
      const list = document.querySelector('[data-testid="clip-list"]');
      const times = [];
      await new Promise((done) => {
        const step = (t) => {
          times.push(t);
          list.scrollTop += 48;
          if (times.length < 240) requestAnimationFrame(step); else done();
        };
        requestAnimationFrame(step);
      });
      const gaps = times.slice(1).map((t, i) => t - times[i]);
      return { mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, worst: Math.max(...gaps),
               over20: gaps.filter((g) => g > 20).length, rows: document.querySelectorAll('[data-clip-row]').length };`);
    // The same scroll of a plain list of text rows of the same size, as the baseline of
    // what this machine's web view manages at all.
    const baseline = await studio.evaluate(`
      const list = document.querySelector('[data-testid="clip-list"]');
      const box = list.getBoundingClientRect();
      const plain = document.createElement("div");
      plain.style.cssText = "position:fixed;overflow-y:auto;z-index:9999;background:#111;left:" + box.left + "px;top:" + box.top + "px;width:" + box.width + "px;height:" + box.height + "px";
      for (let i = 0; i < 400; i++) {
        const row = document.createElement("div");
        row.style.cssText = "height:56px;padding:8px;border-bottom:1px solid #333";
        row.textContent = "Row " + i;
        plain.append(row);
      }
      document.body.append(plain);
      const times = [];
      await new Promise((done) => {
        const step = (t) => {
          times.push(t);
          plain.scrollTop += 48;
          if (times.length < 240) requestAnimationFrame(step); else done();
        };
        requestAnimationFrame(step);
      });
      plain.remove();
      return (times.length - 1) * 1000 / (times.at(-1) - times[0]);`);
    console.log(`baseline, a plain list scrolled the same way: ${baseline.toFixed(1)} fps`);
    console.log(`scrolling 240 frames: ${(1000 / frames.mean).toFixed(1)} fps on average, worst frame ${frames.worst.toFixed(1)} ms, ${frames.over20} frames over 20 ms, ${frames.rows} rows in the DOM`);
  } finally {
    await studio.stop();
  }
} finally {
  await profile.remove();
}
