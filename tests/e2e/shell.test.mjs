// The real studio: page, bridge, local files, window size and persistent web storage.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { eventually, makeProfile, startStudio } from "./harness.mjs";

const run = promisify(execFile);

// A 5 s H.264/AAC clip with a keyframe every second, so seeks land quickly.
async function makeClip(file) {
  await mkdir(path.dirname(file), { recursive: true });
  await run("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=640x360:rate=30",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000",
    "-t",
    "5",
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-pix_fmt",
    "yuv420p",
    "-g",
    "30",
    "-c:a",
    "aac",
    "-movflags",
    "+faststart",
    file,
  ]);
}

describe("studio shell", () => {
  let profile;
  let studio;
  let clip;
  let outside;
  let programs;

  before(async () => {
    profile = await makeProfile();
    clip = path.join(profile.appDataDir, "Library", "e2e clip", "clip.mp4");
    await makeClip(clip);
    outside = path.join(profile.home, "secret.txt");
    await writeFile(outside, "not for the page");
    // Programs the studio looks up on PATH while it runs, put there by the tests.
    programs = path.join(profile.root, "bin");
    await mkdir(programs);
    studio = await startStudio(profile, {
      env: { PATH: `${programs}:${process.env.PATH}` },
    });
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("the page comes from the carried scheme", async () => {
    const [href, title, root] = await studio.evaluate(
      "return [location.href, document.title, !!document.getElementById('root')];",
    );
    assert.equal(href, "quorvane://localhost/");
    assert.equal(title, "Quorvane Studio");
    assert.equal(root, true);
  });

  test("commands round-trip through the bridge", async () => {
    const cases = [
      [
        "diagnostic_log_path",
        {},
        { ok: true, value: path.join(profile.appDataDir, "diagnostics.log") },
      ],
      [
        "test_async_echo",
        { text: 'Spiel "1" </script> \u2028 ü' },
        { ok: true, value: 'Spiel "1" </script> \u2028 ü' },
      ],
      [
        "test_async_echo",
        {},
        {
          ok: false,
          value:
            "invalid args `text` for command `test_async_echo`: command test_async_echo missing required key text",
        },
      ],
      ["nope", {}, { ok: false, value: "Command nope not found" }],
      [
        "Diagnostic_log_path",
        {},
        { ok: false, value: "Command Diagnostic_log_path not found" },
      ],
    ];
    for (const [cmd, args, expected] of cases) {
      assert.deepEqual(await studio.invoke(cmd, args), expected, cmd);
    }
  });

  test("events and channel messages reach the page intact, in order, keys in order", async () => {
    const payload = 'Spiel "1" </script> \u2028 ü \\';
    const seen = await studio.evaluate(
      `const { invoke, listen } = window.__quorvane;
       const seen = { events: [], messages: [] };
       const stop = listen("e2e-event", (p) => seen.events.push(p));
       // Channels are plain ids on the wire; messages arrive through the bridge's channel hook.
       const id = 987654;
       const original = window.__quorvaneBridge.channel;
       window.__quorvaneBridge.channel = (cid, m) => { if (cid === id) seen.messages.push(m); else original(cid, m); };
       await invoke("test_async_emit", { name: "e2e-event", payload: args[0], onEvent: id });
       while (seen.messages.length < 3 || seen.events.length < 1) await new Promise((r) => setTimeout(r, 10));
       stop();
       window.__quorvaneBridge.channel = original;
       return JSON.stringify(seen);`,
      payload,
    );
    // Compared as text: the keys must arrive in the order the native side wrote them.
    assert.equal(
      seen,
      JSON.stringify({
        events: [{ payload, name: "e2e-event" }],
        messages: [0, 1, 2].map((n) => ({ payload, n })),
      }),
    );
  });

  test("shell services answer only what is granted", async () => {
    const call = (op, args = {}) =>
      studio.evaluate(
        // The envelope's text comes as the message of the promise's rejection.
        `try { await window.webkit.messageHandlers.quorvaneShell.postMessage(JSON.stringify({ op: args[0], args: args[1] })); return { ok: false, value: "no envelope" }; }
         catch (e) { try { return { ok: true, value: JSON.parse(e.message) }; } catch { return { ok: false, value: String(e) }; } }`,
        op,
        args,
      );
    assert.deepEqual((await call("app.version")).value, {
      ok: true,
      value: "2.3.1",
    });
    // The microphone settings link opens the desktop's sound settings, and is refused
    // where the desktop has none.
    const mic =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    assert.deepEqual((await call("opener.open", { url: mic })).value, {
      ok: false,
      value: "This desktop has no sound settings that can be opened from here.",
    });
    const opened = path.join(profile.root, "settings-opened.txt");
    await writeFile(
      path.join(programs, "gnome-control-center"),
      `#!/bin/sh\necho "$@" > '${opened}'\n`,
      { mode: 0o755 },
    );
    assert.deepEqual((await call("opener.open", { url: mic })).value, {
      ok: true,
      value: null,
    });
    // The settings program is started in the background, late on a busy machine.
    await eventually(async () =>
      assert.equal(await readFile(opened, "utf8").catch(() => ""), "sound\n"),
    );
    assert.deepEqual(
      (await call("opener.open", { url: "/etc/passwd" })).value,
      {
        ok: false,
        value: "This link cannot be opened: /etc/passwd",
      },
    );
    assert.deepEqual((await call("process.exit")).value, {
      ok: false,
      value: "The shell service `process.exit` is not available to the page.",
    });
  });

  test("a clip in scope plays and seeks from the local-file server", async () => {
    const result = await studio.evaluate(
      `const video = document.createElement("video");
       video.muted = true;
       video.src = window.__quorvane.assetUrl(args[0], Date.now());
       document.body.append(video);
       const once = (name) => new Promise((resolve, reject) => {
         video.addEventListener(name, resolve, { once: true });
         video.addEventListener("error", () => reject(new Error("media error " + video.error?.code)), { once: true });
       });
       await video.play();
       while (video.currentTime === 0) await once("timeupdate");
       // Paused first: a playing element moves on between "seeked" and the read below.
       video.pause();
       const seeked = once("seeked");
       video.currentTime = 3.5;
       await seeked;
       const at = video.currentTime;
       video.remove();
       return { duration: video.duration, at };`,
      clip,
    );
    assert.ok(
      Math.abs(result.duration - 5) < 0.2,
      `duration ${result.duration}`,
    );
    assert.ok(Math.abs(result.at - 3.5) < 0.2, `seeked to ${result.at}`);
  });

  test("the clip's URL answers ranges; outside the scope or a wrong token answers 403", async () => {
    const url = await studio.evaluate(
      "return window.__quorvane.assetUrl(args[0]);",
      clip,
    );
    const page = await studio.evaluate(
      `const res = await fetch(args[0], { headers: { Range: "bytes=0-99" } });
       return { status: res.status, range: res.headers.get("Content-Range"), size: (await res.arrayBuffer()).byteLength };`,
      url,
    );
    assert.equal(page.status, 206);
    assert.match(page.range, /^bytes 0-99\/\d+$/);
    assert.equal(page.size, 100);

    const ranged = await fetch(url, { headers: { Range: "bytes=10-19" } });
    assert.equal(ranged.status, 206);
    assert.equal((await ranged.arrayBuffer()).byteLength, 10);

    const outsideUrl = await studio.evaluate(
      "return window.__quorvane.assetUrl(args[0]);",
      outside,
    );
    const token = new URL(url).pathname.split("/")[1];
    for (const refused of [
      outsideUrl,
      url.replace(token, "0".repeat(token.length)),
    ]) {
      const res = await fetch(refused);
      assert.equal(res.status, 403, refused);
      assert.doesNotMatch(await res.text(), /not for the page/);
    }
  });

  test("navigation away from the carried page is refused", async () => {
    await studio.evaluate(
      `location.href = "https://example.org/";
       await new Promise((r) => setTimeout(r, 300));`,
    );
    assert.equal(
      await studio.evaluate("return location.href;"),
      "quorvane://localhost/",
    );
    // A frame cannot be led to another scheme either, so no foreign document reaches the bridge.
    const frame = await studio.evaluate(
      `const frame = document.createElement("iframe");
       frame.src = "data:text/html,<p>foreign</p>";
       document.body.append(frame);
       await new Promise((r) => setTimeout(r, 300));
       const href = frame.contentWindow.location.href;
       frame.remove();
       return href;`,
    );
    assert.equal(frame, "about:blank");
  });

  test("the window opens at 1440x900 and cannot shrink below 1160x720", async () => {
    const size = () => studio.evaluate("return [innerWidth, innerHeight];");
    assert.deepEqual(await size(), [1440, 900]);
    await studio.driver.manage().window().setRect({ width: 800, height: 500 });
    await studio.waitFor("innerWidth < 1440");
    assert.deepEqual(await size(), [1160, 720]);
    await studio.driver.manage().window().setRect({ width: 1440, height: 900 });
  });
});

test("localStorage survives a restart", async () => {
  const profile = await makeProfile();
  try {
    const first = await startStudio(profile);
    await first.evaluate("localStorage.setItem('e2e-language', 'de');");
    await first.stop();
    const second = await startStudio(profile);
    try {
      assert.equal(
        await second.evaluate("return localStorage.getItem('e2e-language');"),
        "de",
      );
    } finally {
      await second.stop();
    }
  } finally {
    await profile.remove();
  }
});
