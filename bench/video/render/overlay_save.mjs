// A clip save through the page, from the Save click to the saved clip: 20 s of a 1080p
// match with a 3 s pause, plain, with a drawing on the pause (a marker card and three
// shapes), and with a 10 s tracked run of two players; each against the plain save of the
// same run. While each save runs, the longest stretch in which the page's event loop could not
// answer (the engine reports no long tasks, and it throttles animation frames here): over the
// whole save, and while the overlay frames are made (from the click until the save's request
// leaves the page). Of the longest stretch, how long the page's thread ran and how long it
// waited for a core (the kernel's scheduler figures); and the longest a command that the
// native side answers on its UI thread took there and back; how many processors the page
// counts and the priority of its worker threads. bench/video/render/overlay_save.sh
// (OVERLAY_SAVE_LOAD=1: beside a busy loop on every processor the bench may use)
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { availableParallelism, loadavg } from "node:os";
import path from "node:path";
import { makeProfile, startStudio } from "../../../tests/e2e/harness.mjs";
import { makeVideo } from "../../../tests/e2e/videos.mjs";

const runs = Number(process.argv[2] ?? 3);
const profile = await makeProfile();
const source = path.join(profile.home, "Videos", "match 1080p.mp4");
await makeVideo(source, { size: "1920x1080", seconds: 25, gopSeconds: 1 });
const studio = await startStudio(profile);
await studio.driver.manage().setTimeouts({ script: 600000 });
const shown = (s) => `document.querySelector(${JSON.stringify(s)}) !== null`;
await studio.waitFor(`${shown('[data-testid="studio-shell"]')} || ${shown('[data-locale="en"]')}`);
if (await studio.evaluate(`return ${shown('[data-locale="en"]')};`)) {
  await studio.evaluate(`document.querySelector('[data-locale="en"]').click();`);
}
await studio.waitFor(shown('[data-testid="studio-shell"]'));
await studio.invoke("test_script_dialog", { paths: [source] });
await studio.evaluate(
  `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Upload New Video").click();`,
);
const video = (e) => `window.__quorvanePlayer.session.getState().video.${e}`;
await studio.waitFor(`${video("status")} === "playing"`, 60000);
await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
await studio.waitFor(`${video("status")} === "paused"`);

const drawing = [
  { id: "a1", kind: "athlete", mode: "freeze", color: "#1a76ff", center: { x: 0.3, y: 0.8 }, scale: 0.8625, athleteId: "none" },
  { id: "r1", kind: "ellipse", mode: "freeze", color: "#ff3b30", center: { x: 0.6, y: 0.7 }, scale: 2, ringVariant: "double" },
  { id: "t1", kind: "tactical-arrow-3d", mode: "freeze", color: "#ffd60a", start: { x: 0.3, y: 0.8 }, control: { x: 0.45, y: 0.5 }, end: { x: 0.6, y: 0.7 } },
  { id: "s1", kind: "ellipse-space", mode: "freeze", color: "#34c759", center: { x: 0.75, y: 0.4 }, radiusX: 0.12, radiusY: 0.07 },
];
// Two players followed from 7 s to 17 s, walking across the pitch.
const player = (id, x0, dx) => ({
  id,
  kind: "person",
  seed: { timeSec: 7, box: { x: x0, y: 0.4, w: 0.04, h: 0.16 }, method: "manual" },
  feetRatio: 0.085,
  samples: Array.from({ length: 251 }, (_, i) => ({
    t: 7 + i / 25, x: x0 + (dx * i) / 250, y: 0.4 + 0.1 * Math.sin(i / 40), w: 0.04, h: 0.16, confidence: 0.9,
  })),
  endedAt: { timeSec: 17.02, reason: "clip-end" },
});
const tracking = {
  version: 1,
  sourcePath: source,
  startSec: 7,
  endSec: 17,
  objects: [player("p1", 0.2, 0.3), player("p2", 0.7, -0.25)],
  visual: { style: "segmented-rings-v3", color: "#1a76ff", secondaryColor: "#ffffff" },
  video: { width: 1920, height: 1080, fps: 25, durationSec: 25, rotated: false },
};

// One save from the Save click; the page watches its own frames meanwhile.
async function save(kind) {
  return studio.evaluate(
    `const [kind, source, elements, run] = args;
     const { pause } = window.__quorvaneDrawing;
     pause.getState().startTemporarySession(source, 12, 25);
     pause.setState({ session: { ...pause.getState().session, clipStartSec: 2, clipEndSec: 22, pausePointSec: 12, freezeDurationSec: 3, status: "material" } });
     window.__quorvaneDrawing.store.setState({ elements: kind === "drawing" ? elements : [] });
     window.__quorvaneTracking.store.setState({ committed: kind === "tracking" ? run : null });
     const button = () => [...document.querySelectorAll("button")].find((b) => !b.closest("[hidden]") && b.textContent.trim() === "Save Clip");
     while (!button()) await new Promise((r) => setTimeout(r, 20));
     await new Promise((r) => setTimeout(r, 500));
     let longTask = null;
     let observer = null;
     if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
       longTask = 0;
       observer = new PerformanceObserver((l) => { for (const e of l.getEntries()) longTask = Math.max(longTask, e.duration); });
       observer.observe({ type: "longtask" });
     }
     // The longest stretch the page's event loop could not answer: a heartbeat task.
     let gap = { ms: 0 }, framesGap = 0, sentAt = null, last = performance.now(), going = true;
     const note = (now) => {
       const ms = now - last;
       if (ms > gap.ms) gap = { ms, from: performance.timeOrigin + last, to: performance.timeOrigin + now };
       if (sentAt === null) framesGap = Math.max(framesGap, ms);
     };
     const beat = () => { const now = performance.now(); note(now); last = now; if (going) setTimeout(beat, 0); };
     setTimeout(beat, 0);
     const handler = window.webkit.messageHandlers.quorvane;
     const post = handler.postMessage;
     handler.postMessage = function (text) {
       if (sentAt === null && /"cmd":"save_clip/.test(text)) { note(performance.now()); sentAt = performance.now(); }
       return post.call(this, text);
     };
     // The native side's UI thread: a command it answers itself, sent one after another.
     let ping = { ms: 0 }, pinging = true;
     const pinged = (async () => {
       while (pinging) {
         const sent = performance.now();
         await window.__quorvane.invoke("diagnostic_log_path");
         const now = performance.now();
         if (now - sent > ping.ms) ping = { ms: now - sent, from: performance.timeOrigin + sent, to: performance.timeOrigin + now };
         await new Promise((r) => setTimeout(r, 20));
       }
     })();
     await new Promise((r) => setTimeout(r, 50));
     gap = { ms: 0 }; last = performance.now(); ping = { ms: 0 };
     const t0 = performance.now();
     button().click();
     while (pause.getState().session.status === "saving" || pause.getState().session.status === "material")
       await new Promise((r) => setTimeout(r, 10));
     const ms = performance.now() - t0;
     going = false;
     note(performance.now());
     pinging = false;
     await pinged;
     handler.postMessage = post;
     observer?.disconnect();
     const error = pause.getState().session.error;
     if (error) throw new Error(error);
     window.__quorvaneTracking.store.setState({ committed: null });
     return { ms, gap, ping, framesGap, framesMs: sentAt === null ? null : sentAt - t0, longTask };`,
    kind,
    source,
    drawing,
    tracking,
  );
}

// The page's thread and the program's UI thread: their time on a core and their time
// waiting for one, sampled often.
const threads = { page: await studio.webProcessPid(), ui: await studio.programPid() };
const sched = { page: [], ui: [] };
const sampler = setInterval(() => {
  for (const [name, pid] of Object.entries(threads)) {
    try {
      const [ran, waited] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ");
      sched[name].push([Date.now(), Number(ran) / 1e6, Number(waited) / 1e6]);
    } catch {
      // the sample is skipped
    }
  }
}, 5);
// Samples are late on a busy machine too: the ones just outside the stretch are taken, and
// the time between them said.
const split = (thread, { from, to }) => {
  const a = sched[thread].findLast((x) => x[0] <= from);
  const b = sched[thread].find((x) => x[0] >= to);
  return a && b ? { ran: b[1] - a[1], waited: b[2] - a[2], around: b[0] - a[0] } : null;
};
const said = (s) =>
  s ? ` (in the ${s.around.toFixed(0)} ms around it it ran ${s.ran.toFixed(0)} ms, waited for a core ${s.waited.toFixed(0)} ms)` : "";

// The full load: busy loops of their own, as many as the processors the bench may use.
const loaders =
  process.env.OVERLAY_SAVE_LOAD === "1"
    ? Array.from({ length: availableParallelism() }, () =>
        spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore" }),
      )
    : [];
const loadBefore = loadavg()[0];
const results = { plain: [], drawing: [], tracking: [] };
for (let i = 0; i < runs; i++) {
  for (const kind of Object.keys(results)) {
    const result = await save(kind);
    results[kind].push({ ...result, split: split("page", result.gap), uiSplit: split("ui", result.ping) });
  }
}
clearInterval(sampler);
for (const loader of loaders) loader.kill("SIGKILL");
const loadAfter = loadavg()[0];
const processors = await studio.evaluate(
  "return [navigator.hardwareConcurrency, window.__quorvaneProcessors ?? null];",
);
// The nice values of the page's thread and of its web workers' threads.
const nices = readdirSync(`/proc/${threads.page}/task`).flatMap((tid) => {
  try {
    const name = readFileSync(`/proc/${threads.page}/task/${tid}/comm`, "utf8").trim();
    const nice = readFileSync(`/proc/${threads.page}/task/${tid}/stat`, "utf8").split(") ")[1].split(" ")[16];
    return tid === String(threads.page) || name === "WebCore: Worker" ? [`${tid === String(threads.page) ? "page" : "worker"} ${nice}`] : [];
  } catch {
    return [];
  }
});
const listed = await studio.invoke("list_clips");
await studio.stop();
await profile.remove();
if (!listed.ok || listed.value.length !== runs * 3) throw new Error("not every save made a clip");

console.log(
  `${loaders.length ? `beside ${loaders.length} busy loops; ` : ""}load ${loadBefore.toFixed(0)} -> ${loadAfter.toFixed(0)} ` +
    `on ${availableParallelism()} processors; the engine counts ${processors[0]}, the studio says ${processors[1] ?? "nothing"}; ` +
    `nice values: ${nices.join(", ")}`,
);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const plain = median(results.plain.map((r) => r.ms));
for (const [kind, list] of Object.entries(results)) {
  const ms = median(list.map((r) => r.ms));
  const longest = list.reduce((a, b) => (b.gap.ms > a.gap.ms ? b : a));
  const tasks = list.map((r) => r.longTask).filter((t) => t !== null);
  const framed = list.filter((r) => r.framesMs !== null);
  const slowest = list.reduce((a, b) => (b.ping.ms > a.ping.ms ? b : a));
  console.log(
    `${kind}: Save click to saved clip, median ${(ms / 1000).toFixed(2)} s ` +
      `(runs ${list.map((r) => (r.ms / 1000).toFixed(2)).join(", ")}), ratio to plain ${(ms / plain).toFixed(2)}; ` +
      `longest event-loop stall ${longest.gap.ms.toFixed(0)} ms${said(longest.split)}` +
      `; longest answer of the native UI thread to the page ${slowest.ping.ms.toFixed(0)} ms${said(slowest.uiSplit)}` +
      (framed.length
        ? `; while frames were made (median ${(median(framed.map((r) => r.framesMs)) / 1000).toFixed(2)} s) ` +
          `${Math.max(...framed.map((r) => r.framesGap)).toFixed(0)} ms`
        : "") +
      (tasks.length ? `, longest task ${Math.max(...tasks).toFixed(0)} ms` : ", long tasks not reported by the engine"),
  );
}
