// Background work in the real studio: scrubbing copies never hold up what the user asked
// for, reverse playback moves before a copy exists, and no tool the studio started outlives
// it, whether its window is closed or it is killed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  copyFile,
  chmod,
  mkdir,
  readdir,
  readFile,
  writeFile,
} from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeProfile, processStat as stat, startStudio } from "./harness.mjs";
import { enterStudio, makeVideo } from "./videos.mjs";

const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
const realFfmpeg = execFileSync("sh", ["-c", "command -v ffmpeg"])
  .toString()
  .trim();

// An ffmpeg first on PATH: scrubbing copies (their "fastdecode" tuning tells them apart)
// wait while the file "hold" exists, filmstrip runs (their frames are named "thumb_") while
// "hold-strips" exists; with "slow" present every run reads its input at the video's own
// pace, so a save and a copy are still running when looked at. A filmstrip run takes one
// frame after each seek and ends in a moment however slowed, before a copy at the lowest
// priority on a busy machine has even started: only a held one is sure to be there.
async function standInTools(profile) {
  const tools = path.join(profile.home, "tools");
  await mkdir(tools, { recursive: true });
  const script = `#!/bin/sh
case "$*" in *fastdecode*) while [ -e '${tools}/hold' ]; do sleep 0.05; done;; esac
case "$*" in *thumb_*) while [ -e '${tools}/hold-strips' ]; do sleep 0.05; done;; esac
[ -e '${tools}/slow' ] && exec '${realFfmpeg}' -re "$@"
exec '${realFfmpeg}' "$@"
`;
  await writeFile(path.join(tools, "ffmpeg"), script);
  await chmod(path.join(tools, "ffmpeg"), 0o755);
  return {
    env: { PATH: `${tools}:${process.env.PATH}` },
    hold: () => writeFile(path.join(tools, "hold"), ""),
    holdStrips: () => writeFile(path.join(tools, "hold-strips"), ""),
    slow: () => writeFile(path.join(tools, "slow"), ""),
  };
}

// Opens a file as the user does: dropped on the window.
async function openInPlayer(studio, file) {
  await studio.invoke("test_drop_files", { paths: [file] });
  await studio.waitFor(`${video("sourcePath")} === ${JSON.stringify(file)}`);
}

// ---- processes, read from /proc -------------------------------------------------------

// The kernel's list of children, which may leave out some while others exit: fit to find
// a child by looking again, not to prove that one is not there.
async function childrenOf(pid) {
  const found = [];
  for (const task of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const text = await readFile(
      `/proc/${pid}/task/${task}/children`,
      "utf8",
    ).catch(() => "");
    found.push(...text.split(" ").filter(Boolean).map(Number));
  }
  return found;
}

const comm = (pid) =>
  readFile(`/proc/${pid}/comm`, "utf8").then(
    (t) => t.trim(),
    () => "",
  );

async function studioPid(studio) {
  for (const pid of await childrenOf(studio.child.pid)) {
    if ((await comm(pid)) === "quorvane-studio") return pid;
  }
  throw new Error("the studio's process was not found");
}

// Every live process (not a zombie) whose command line names a file of this profile: the
// tools the studio ran for it, wherever they were reparented.
async function toolsOfProfile(profile) {
  const left = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const cmdline = await readFile(`/proc/${entry}/cmdline`, "utf8").catch(
      () => "",
    );
    if (!cmdline.includes(profile.root)) continue;
    const info = await stat(entry);
    if (info && info.state !== "Z")
      left.push({ pid: Number(entry), cmdline: cmdline.split("\0").join(" ") });
  }
  return left;
}

async function waitUntil(check, what, timeoutMs = 180000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`waiting for: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe("background work beside the user's", () => {
  let profile;
  let studio;
  let matches;
  let broken;

  before(async () => {
    profile = await makeProfile();
    const tools = await standInTools(profile);
    await tools.hold();
    const media = path.join(profile.home, "Videos");
    await mkdir(media, { recursive: true });
    const first = path.join(media, "match-1.mp4");
    await makeVideo(first, { size: "1280x720", seconds: 60, gopSeconds: 5 });
    matches = [first];
    for (let i = 2; i <= 5; i++) {
      matches.push(path.join(media, `match-${i}.mp4`));
      await copyFile(first, matches.at(-1));
    }
    broken = path.join(media, "broken.mp4");
    await writeFile(broken, "this is no video at all");
    studio = await startStudio(profile, { env: tools.env });
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("a broken video is refused at once while five matches' copies wait", async () => {
    // The copies the page asks for as each match opens.
    await studio.evaluate(
      `for (const path of args[0]) window.__quorvane.invoke("ensure_scrubbing_copy", { path }).catch(() => {});`,
      matches,
    );
    await openInPlayer(studio, broken);
    // Before the lane the five held copies took every render thread, and the check that
    // refuses the file never ran.
    await studio.waitFor(
      `document.querySelector('[data-testid="player"]').textContent.includes("This file isn't a supported video format.")`,
    );
  });

  test("reverse playback steps back on the element while the copy is not there", async () => {
    await openInPlayer(studio, matches[0]);
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(40);");
    await studio.waitFor(`document.querySelector("video").currentTime >= 40`);
    // Playing, the left arrow steps the shuttle from 1x to -1x.
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.driver.actions({ async: true }).sendKeys("\uE012").perform();
    await studio.waitFor(`${video("speed")} < 0`);
    // The element's own time: the clock on screen reports a few times a second.
    const from = await studio.evaluate(
      `return document.querySelector("video").currentTime;`,
    );
    // Two seconds of the match back, however slowly the machine shows them.
    await studio.waitFor(
      `${video("currentTimeSec")} < ${from - 2} && document.querySelector("video").currentTime < ${from - 1}`,
    );
    assert.equal(
      await studio.evaluate(
        `return document.querySelector('[data-testid="scrub-video"]');`,
      ),
      null,
      "the copy was made after all",
    );
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(`!document.querySelector("video").seeking`);
    const paused = await studio.evaluate(
      `return { element: document.querySelector("video").currentTime, shown: ${video("currentTimeSec")} };`,
    );
    assert.ok(
      Math.abs(paused.element - paused.shown) < 0.05,
      JSON.stringify(paused),
    );
  });
});

describe("a scrubbing copy still being made", () => {
  let profile;
  let studio;

  before(async () => {
    profile = await makeProfile();
    const tools = await standInTools(profile);
    // The copy is made at the video's own pace: a piece every 30 s.
    await tools.slow();
    const match = path.join(profile.home, "Videos", "match.mp4");
    await makeVideo(match, { size: "640x360", seconds: 75, gopSeconds: 2 });
    studio = await startStudio(profile, { env: tools.env });
    await enterStudio(studio);
    await openInPlayer(studio, match);
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  const copy = `document.querySelector('[data-testid="scrub-video"]')`;
  const reach = "window.__quorvanePlayer.scrubCopy.getState().reachSec";
  // A paused seek, and what the copy and the element each show once both have settled.
  async function seekPaused(sec) {
    await studio.evaluate(
      "window.__quorvanePlayer.controller.seekVideo(args[0]);",
      sec,
    );
    await studio.waitFor(
      `!document.querySelector("video").seeking && ${copy}.readyState >= 1 && !${copy}.seeking &&
       Math.abs(document.querySelector("video").currentTime - ${sec}) < 0.02`,
    );
    return studio.evaluate(
      `return { file: ${copy}.src.split("/").at(-1), copyAt: Math.round(${copy}.currentTime * 100) / 100 };`,
    );
  }
  // What the copy's element and the page's copy store hold, for a failure's message.
  const copyState = () =>
    studio
      .evaluate(
        `const el = ${copy};
         const { pieces, reachSec } = window.__quorvanePlayer.scrubCopy.getState();
         return JSON.stringify({ readyState: el.readyState, error: el.error?.code ?? null,
           seeking: el.seeking, className: el.className, reachSec, pieces });`,
      )
      .catch((error) => String(error));

  test("a seek into the written pieces is shown by the copy, beyond them by the source", async () => {
    // The first piece written, and loaded by the copy's element.
    await studio.waitFor(`${reach} >= 30 && ${copy}?.readyState >= 1`);
    assert.equal(
      await studio.evaluate(`return ${reach};`),
      30,
      "the copy was whole at once",
    );
    const shows = async (sec, expected) =>
      assert.deepEqual(await seekPaused(sec), expected, await copyState());
    await shows(10, { file: "piece00000.mp4", copyAt: 10 });
    // Not written yet: the copy stays where it was.
    await shows(50, { file: "piece00000.mp4", copyAt: 10 });
    // The next piece, at the source's own times.
    await studio.waitFor(`${reach} >= 60`);
    await shows(45, { file: "piece00001.mp4", copyAt: 45 });
    // Whole, the copy is one file.
    await studio.waitFor(`${reach} === Infinity`);
    const whole = await seekPaused(70);
    assert.match(whole.file, /-scrub2\.mp4$/);
    assert.equal(whole.copyAt, 70);
  });
});

describe("no tool outlives the studio", () => {
  // A save and a scrubbing copy slowed to the video's pace, a held filmstrip and the
  // tracker, once all four run. The tracker's command line names no file of the profile,
  // so it is followed by its pid and start time.
  async function startWork(profile) {
    const tools = await standInTools(profile);
    await tools.slow();
    await tools.holdStrips();
    const source = path.join(profile.home, "Videos", "match.mp4");
    await makeVideo(source, { size: "640x360", seconds: 120, gopSeconds: 2 });
    const studio = await startStudio(profile, { env: tools.env });
    // A failed start leaves no studio behind to hold the test file open.
    try {
      // A filmstrip is made only of a file the user chose: a drop lets the program read it
      // (the page, before the studio screen, opens nothing).
      await studio.invoke("test_drop_files", { paths: [source] });
      await studio.evaluate(
        `const q = window.__quorvane;
         q.invoke("save_clip", { source: args[0], sourceDisplayName: "match.mp4", clipName: "Clip",
           startSec: 10, endSec: 100, pausePointSec: 50, createdAt: "2026-05-01T10:00:00.000Z",
           locationType: "workspace", freezeDurationSec: 2 }).catch(() => {});
         q.invoke("start_local_thumbnail_generation", { source: args[0], windowStartSec: 0,
           windowEndSec: 110 }).catch(() => {});
         q.invoke("ensure_scrubbing_copy", { path: args[0] }).catch(() => {});
         q.invoke("tracking_warmup").catch(() => {});`,
        source,
      );
      const pid = await studioPid(studio);
      const tracker = await waitUntil(async () => {
        for (const child of await childrenOf(pid)) {
          if ((await comm(child)) === "quorvane-tracke")
            return { pid: child, ...(await stat(child)) };
        }
        return null;
      }, "the tracker running");
      const running = await waitUntil(async () => {
        const tools = await toolsOfProfile(profile);
        const kinds = ["-scrub2", "thumb_", "Library/Clips"];
        return kinds.every((k) => tools.some((t) => t.cmdline.includes(k)))
          ? tools
          : null;
      }, "a save, a filmstrip and a copy running");
      // Each tool's own parent; a short run (a probe) may have ended since the look.
      const strays = [];
      for (const tool of running) {
        const info = await stat(tool.pid);
        if (info !== null && info.ppid !== pid)
          strays.push({ ...tool, ppid: info.ppid });
      }
      assert.deepEqual(strays, [], "the tools are the studio's children");
      return { studio, pid, tracker };
    } catch (error) {
      await studio.stop().catch(() => {});
      throw error;
    }
  }

  // The same process: a pid the system gave to another one since does not count.
  const trackerLives = async (tracker) => {
    const now = await stat(tracker.pid);
    return now !== null && now.state !== "Z" && now.started === tracker.started;
  };

  const leftOver = async (profile, tracker) => [
    ...(await toolsOfProfile(profile)),
    ...((await trackerLives(tracker))
      ? [{ pid: tracker.pid, cmdline: "quorvane-tracker" }]
      : []),
  ];

  const noneLeft = async (profile, tracker) => {
    const left = await waitUntil(
      async () => ((await leftOver(profile, tracker)).length === 0 ? [] : null),
      "every tool of the studio to end",
      30000,
    ).catch(() => leftOver(profile, tracker));
    assert.deepEqual(left, []);
  };

  test("closing the window ends the save, the filmstrip, the copy and the tracker", async () => {
    const profile = await makeProfile();
    try {
      const { studio, tracker } = await startWork(profile);
      await studio.stop();
      await noneLeft(profile, tracker);
    } finally {
      await profile.remove();
    }
  });

  test("a studio killed outright takes its tools with it", async () => {
    const profile = await makeProfile();
    try {
      const { studio, pid, tracker } = await startWork(profile);
      process.kill(pid, "SIGKILL");
      await noneLeft(profile, tracker);
      await studio.stop().catch(() => {});
    } finally {
      await profile.remove();
    }
  });
});
