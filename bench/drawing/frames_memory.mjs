// The memory of the road a long tracked run's overlay frames take from the page: 9,000
// frames (6 minutes at 25 fps, two named players) rasterised in the real web view and sent
// to an upload, as a save does, against the payload (the PNG bytes that arrived). The peak
// above the resting size of the page's process and of the program, each from just before
// the frames are made; then the same frames kept as Base64 texts in the page, the road
// taken where no upload can be had. bench/drawing/frames_memory.sh
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { makeProfile, startStudio } from "../../tests/e2e/harness.mjs";

const seconds = Number(process.argv[2] ?? 360);
const fps = 25;
const profile = await makeProfile();
const studio = await startStudio(profile);
await studio.driver.manage().setTimeouts({ script: 1800000 });
await studio.waitFor("window.__quorvaneTracking !== undefined");
const pids = { page: await studio.webProcessPid(), program: await studio.programPid() };

const track = (id, athleteId, x0, dx, y) => {
  const samples = Array.from({ length: seconds * fps + 1 }, (_, i) => ({
    t: i / fps,
    x: x0 + dx * Math.sin(i / 400),
    y: y + 0.05 * Math.sin(i / 90),
    w: 0.04,
    h: 0.22,
    confidence: 0.9,
  }));
  return { id, kind: "player", athleteId, seed: { timeSec: 0, box: samples[0], method: "manual" }, feetRatio: 0.085, samples };
};
const objects = [track("trk-1", "ath-1", 0.4, 0.3, 0.4), track("trk-2", "ath-2", 0.6, -0.25, 0.55)];
const athletes = [
  { id: "ath-1", firstName: "Lena", lastName: "Okafor", shirtNumber: "9", sport: "football" },
  { id: "ath-2", firstName: "Marta", lastName: "Ilves", shirtNumber: "4", sport: "football" },
];

const kib = (pid, field) => {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(field));
  return Number(line.split(/\s+/)[1]);
};
// Starts a new peak from the resident size now (Linux: "5" resets VmHWM).
const restAll = () => {
  const rest = {};
  for (const [name, pid] of Object.entries(pids)) {
    writeFileSync(`/proc/${pid}/clear_refs`, "5");
    rest[name] = kib(pid, "VmRSS:");
  }
  return rest;
};
const peaks = (rest, payload) =>
  Object.entries(pids)
    .map(([name, pid]) => {
      const peak = kib(pid, "VmHWM:");
      return `${name} ${rest[name]} -> peak ${peak} KiB (${((peak - rest[name]) / payload).toFixed(2)}x the payload above rest)`;
    })
    .join("; ");
const rasterise = (upload) =>
  studio.evaluate(
    `window.__quorvaneTracking.athletes.setState({ athletes: args[1] });
     const r = await window.__quorvaneTracking.rasterizeTrackingOverlay(args[0], { color: '#1a76ff', secondaryColor: '#ffffff' }, 1920, 1080, ${fps}, 0, ${seconds}, ${fps}, new Map(), { upload: ${upload} });
     const texts = r.framesBase64;
     // Held as the save holds them, until its request is made.
     window.__heldFrames = r;
     return { uploadId: r.uploaded?.uploadId ?? null, frames: r.uploaded ? r.uploaded.frames.length : texts.length,
              sent: r.uploaded ? r.uploaded.frames.filter((f) => f !== "").length : texts.filter((f) => f !== "").length,
              textBytes: texts.reduce((n, f) => n + f.length, 0) };`,
    objects,
    athletes,
  );

let rest = restAll();
const t0 = performance.now();
const uploaded = await rasterise(true);
const ms = performance.now() - t0;
if (!uploaded.uploadId) throw new Error("the frames were not uploaded");
const dir = path.join(profile.appDataDir, "overlay-uploads", uploaded.uploadId);
const payload = readdirSync(dir).reduce((n, f) => n + statSync(path.join(dir, f)).size, 0) / 1024;
console.log(
  `uploaded: ${uploaded.frames} frames, ${uploaded.sent} pictures sent in ${(ms / 1000).toFixed(1)} s, payload ${payload.toFixed(0)} KiB of PNG; ${peaks(rest, payload)}`,
);
await studio.invoke("end_overlay_upload", { uploadId: uploaded.uploadId });
await studio.evaluate("delete window.__heldFrames;");

rest = restAll();
const texts = await rasterise(false);
const textPayload = texts.textBytes / 1024;
console.log(
  `as texts: ${texts.frames} frames, ${texts.sent} pictures, payload ${textPayload.toFixed(0)} KiB of Base64; ${peaks(rest, textPayload)}`,
);
await studio.stop();
await profile.remove();
