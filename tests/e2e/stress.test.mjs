// The bridge under full CPU load: tens of thousands of replies, events and channel
// messages of every size reach a busy page, and so does a reply that comes after a quiet
// stretch long enough for WebKit to let go of its script context. The program neither
// crashes (its exit status and the kernel log both say so) nor stops answering.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmod, readdir, readFile, writeFile } from "node:fs/promises";
import { availableParallelism } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio, studioBinary } from "./harness.mjs";

const run = promisify(execFile);

/** One busy loop per core; each also ends by itself after `seconds`. Returns the stop. */
function startCpuLoad(seconds) {
  const loops = Array.from({ length: availableParallelism() }, () =>
    spawn(
      process.execPath,
      [
        "-e",
        `const end = Date.now() + ${seconds * 1000}; while (Date.now() < end) {}`,
      ],
      { stdio: "ignore" },
    ),
  );
  return () => {
    for (const loop of loops) loop.kill("SIGKILL");
  };
}

async function kernelLog() {
  const { stdout } = await run("dmesg", [], { maxBuffer: 64 * 1024 * 1024 });
  return stdout.split("\n");
}

/** The thread ids of a process, the main one among them. */
async function threadIds(pid) {
  return (await readdir(`/proc/${pid}/task`)).map(Number);
}

/** The exit status the wrapper wrote, once the program has ended. */
async function exitStatus(file, timeoutMs = 180000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const text = (await readFile(file, "utf8")).trim();
      if (text !== "") return text;
    } catch {
      // not ended yet
    }
    if (Date.now() > end) throw new Error("the program did not end");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

describe("bridge under full CPU load", () => {
  let profile;
  let studio;
  let stopLoad = () => {};
  let statusFile;
  let logStart;
  const watched = new Set();

  before(async () => {
    profile = await makeProfile();
    // The program runs under a wrapper that keeps its exit status for the test; the
    // subshell outlives the wrapper should the driver kill it at the session's end.
    statusFile = path.join(profile.root, "exit-status");
    const wrapper = path.join(profile.root, "studio.sh");
    await writeFile(
      wrapper,
      `#!/bin/sh\n( "$E2E_PROGRAM" "$@"; echo $? > "$E2E_STATUS" ) &\nwait\n`,
    );
    await chmod(wrapper, 0o755);
    logStart = (await kernelLog()).length;
    studio = await startStudio(profile, {
      binary: wrapper,
      env: { E2E_PROGRAM: studioBinary, E2E_STATUS: statusFile },
    });
    stopLoad = startCpuLoad(110);
  });

  after(async () => {
    stopLoad();
    await studio?.stop();
    await profile?.remove();
  });

  test("every reply, event and channel message arrives, also after a quiet stretch", async () => {
    const program = await studio.programPid();
    for (const id of await threadIds(program)) watched.add(id);
    watched.add(await studio.webProcessPid());
    // The burst takes longer than a script may by default on a loaded machine.
    await studio.driver.manage().setTimeouts({ script: 240000 });
    const outcome = await studio.evaluate(
      `const { invoke, listen } = window.__quorvane;
       const echoes = 10000, emits = 2500, id = 515151;
       // Sizes from nothing to megabytes, in one-, two- and three-byte characters.
       const sizes = [0, 1, 3, 17, 250, 1000];
       const repeats = (i) => (i % 4999 === 0 ? 262144 : i % 997 === 0 ? 65536 : sizes[i % sizes.length]);
       const text = (i) => i + ":" + "aé€z".repeat(repeats(i));
       let events = 0, messages = 0, wrong = 0, busy = true;
       const stop = listen("e2e-stress", (p) => {
         events += 1;
         if (p.name !== "e2e-stress" || p.payload !== text(parseInt(p.payload, 10))) wrong += 1;
       });
       const original = window.__quorvaneBridge.channel;
       const seen = new Map();
       window.__quorvaneBridge.channel = (cid, m) => {
         if (cid !== id) return original(cid, m);
         messages += 1;
         const i = parseInt(m.payload, 10);
         const n = seen.get(i) ?? 0;
         if (m.n !== n || m.payload !== text(i)) wrong += 1;
         seen.set(i, n + 1);
       };
       // Keeps the page's thread occupied in slices, as a heavy render of the UI would.
       const spin = () => { const end = performance.now() + 30; while (performance.now() < end) {} if (busy) setTimeout(spin, 0); };
       spin();
       const replies = [];
       for (let i = 0; i < echoes; i++) replies.push(invoke("test_async_echo", { text: text(i) }));
       for (let i = 0; i < emits; i++) replies.push(invoke("test_async_emit", { name: "e2e-stress", payload: text(i), onEvent: id }));
       const values = await Promise.all(replies);
       for (let i = 0; i < echoes; i++) if (values[i] !== text(i)) wrong += 1;
       while (events < emits || messages < emits * 3) await new Promise((r) => setTimeout(r, 20));
       busy = false;
       stop();
       window.__quorvaneBridge.channel = original;
       // Nothing crosses the bridge for longer than WebKit keeps an idle script context.
       const late = await invoke("test_async_echo", { text: "late", delayMs: 13000 });
       const after = await invoke("test_async_echo", { text: text(1999) });
       return { wrong, events, messages, answered: values.length, late, after: after === text(1999) };`,
    );
    assert.deepEqual(outcome, {
      wrong: 0,
      events: 2500,
      messages: 7500,
      answered: 12500,
      late: "late",
      after: true,
    });
  });

  test("the program exits cleanly and the kernel saw no crash", async () => {
    await studio.stop();
    studio = null;
    stopLoad();
    assert.equal(await exitStatus(statusFile), "0");
    const crashes = (await kernelLog())
      .slice(logStart)
      .filter(
        (line) =>
          /segfault|general protection|trap/.test(line) &&
          [...watched].some((id) => line.includes(`[${id}]`)),
      );
    assert.deepEqual(crashes, []);
  });
});
