// The bridge as the page sees it: replies keep every record's key order, and requests the
// page cannot send or the native side cannot read are answered at once with a clear text.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { makeProfile, startStudio } from "./harness.mjs";

const run = promisify(execFile);

async function makeVideo(file) {
  await mkdir(path.dirname(file), { recursive: true });
  await run("ffmpeg", [
    ...["-loglevel", "error", "-y"],
    ...["-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30"],
    ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"],
    ...[
      "-t",
      "3",
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-pix_fmt",
      "yuv420p",
    ],
    ...["-g", "30", "-c:a", "aac", file],
  ]);
}

// Every object's keys in the order they came, depth first: what the order of a reply is.
function keyPaths(value, prefix = "") {
  if (Array.isArray(value))
    return value.flatMap((v, i) => keyPaths(v, `${prefix}[${i}]`));
  if (value === null || typeof value !== "object") return [];
  return Object.entries(value).flatMap(([k, v]) => [
    `${prefix}.${k}`,
    ...keyPaths(v, `${prefix}.${k}`),
  ]);
}

describe("bridge", () => {
  let profile;
  let studio;
  let video;

  before(async () => {
    profile = await makeProfile();
    video = path.join(profile.home, "Matches", "derby.mp4");
    await makeVideo(video);
    await mkdir(profile.appDataDir, { recursive: true });
    // Stored with its keys reversed: the reply follows the record's order, not the file's.
    await writeFile(
      path.join(profile.appDataDir, "library.json"),
      JSON.stringify({
        hasInitializedDefaultFolder: true,
        pinFolders: [
          { createdAt: "2026-01-02T00:00:00Z", name: "Pressing", id: "pin-1" },
        ],
        folders: [
          {
            sortOrder: 0,
            createdAt: "2026-01-01T00:00:00Z",
            parentId: null,
            name: "U17",
            id: "folder-1",
          },
        ],
      }),
    );
    studio = await startStudio(profile);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  // The reply's JSON text as the page's own JSON.stringify writes it, twice.
  const replyTexts = (cmd, args = {}) =>
    studio.evaluate(
      `const texts = [];
       for (let i = 0; i < 2; i++) texts.push(JSON.stringify(await window.__quorvane.invoke(args[0], args[1])));
       return texts;`,
      cmd,
      args,
    );

  test("replies keep the record's key order", async () => {
    // The page adds its default folders at start, so the stored records are checked
    // among them, key order included.
    const library = await replyTexts("load_library_state");
    assert.equal(library[0], library[1]);
    const state = JSON.parse(library[0]);
    assert.deepEqual(Object.keys(state), [
      "folders",
      "pinFolders",
      "hasInitializedDefaultFolder",
    ]);
    assert.equal(
      JSON.stringify(state.folders.find((f) => f.id === "folder-1")),
      JSON.stringify({
        id: "folder-1",
        name: "U17",
        parentId: null,
        createdAt: "2026-01-01T00:00:00Z",
        sortOrder: 0,
      }),
    );
    assert.equal(
      JSON.stringify(state.pinFolders.find((p) => p.id === "pin-1")),
      JSON.stringify({
        id: "pin-1",
        name: "Pressing",
        createdAt: "2026-01-02T00:00:00Z",
      }),
    );

    const probes = await replyTexts("probe_video", { path: video });
    assert.equal(probes[0], probes[1]);
    assert.deepEqual(keyPaths(JSON.parse(probes[0])), [
      ".fileName",
      ".durationSec",
      ".width",
      ".height",
      ".fps",
      ".container",
      ".codecName",
      ".audioCodec",
      ".hasAudio",
      ".bitRate",
      ".pixFmt",
      ".fileSizeBytes",
    ]);

    const [saved] = await studio.evaluate(
      `return [JSON.stringify(await window.__quorvane.invoke("save_clip", args[0]))];`,
      {
        source: video,
        sourceDisplayName: "derby.mp4",
        clipName: "Press",
        startSec: 0,
        endSec: 2,
        pausePointSec: 1,
        createdAt: "2026-12-16T00:00:00Z",
        locationType: "workspace",
        freezeDurationSec: 0,
      },
    );
    assert.deepEqual(keyPaths(JSON.parse(saved)), [
      ".clipId",
      ".filePath",
      ".thumbnailPath",
      ".durationSec",
      ".createdAt",
      ".drawingEvents",
      ".clipPausePointSec",
      ".updatedAt",
      ".movingVideoNarrations",
    ]);
  });

  test("requests that cannot be sent or read are answered at once", async () => {
    const outcomes = await studio.evaluate(
      `const settle = (p) => p.then((v) => ({ ok: true, value: v }), (e) => ({ ok: false, value: e instanceof Error ? e.message : String(e) }));
       const { invoke } = window.__quorvane;
       let deep = 1;
       for (let i = 0; i < 40000; i++) deep = [deep];
       const shell = window.webkit.messageHandlers.quorvaneShell;
       return {
         surrogate: await settle(invoke("test_async_echo", { text: "Spiel \\ud800 1" })),
         pair: await settle(invoke("test_async_echo", { text: "Tor \\ud83d\\ude00" })),
         deep: await settle(invoke("test_async_echo", { text: "x", deep })),
         fn: await settle(invoke("test_async_echo", { text: "x", onDone: () => {} })),
         notText: await settle(shell.postMessage({ op: "app.version" })),
         rawSurrogate: await settle(shell.postMessage('{"op":"app.version","args":{"t":"a\ud800b"}}')),
       };`,
    );
    assert.equal(outcomes.surrogate.ok, false);
    assert.match(
      outcomes.surrogate.value,
      /^The request holds text that is not valid Unicode: /,
    );
    assert.deepEqual(outcomes.pair, { ok: true, value: "Tor \u{1F600}" });
    assert.deepEqual(outcomes.deep, {
      ok: false,
      value:
        "The request cannot be sent: it is nested more than 128 levels deep.",
    });
    assert.deepEqual(outcomes.fn, {
      ok: false,
      value: "The request cannot be sent: it holds a function value.",
    });
    // The envelope's text comes as the message of the promise's rejection.
    assert.equal(outcomes.notText.ok, false);
    assert.deepEqual(JSON.parse(outcomes.notText.value), {
      ok: false,
      value: "The request must be sent as JSON text.",
    });
    // A raw lone surrogate in the text itself, not an escape of one.
    assert.deepEqual(JSON.parse(outcomes.rawSurrogate.value), {
      ok: false,
      value:
        "The request holds text that is not valid Unicode: a lone surrogate in the text",
    });
  });
});
