// Replies, events and channel messages from many workers at once reach a busy page
// without the program touching the web view off its own thread.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { makeProfile, startStudio } from "./harness.mjs";

describe("worker replies under load", () => {
  let profile;
  let studio;

  before(async () => {
    profile = await makeProfile();
    studio = await startStudio(profile);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("thousands of replies and events all arrive while the page is busy", async () => {
    const outcome = await studio.evaluate(
      `const { invoke, listen } = window.__quorvane;
       const echoes = 3000, emits = 600, id = 424242;
       let events = 0, messages = 0, busy = true;
       const stop = listen("e2e-load", () => { events += 1; });
       const original = window.__quorvaneBridge.channel;
       window.__quorvaneBridge.channel = (cid, m) => { if (cid === id) messages += 1; else original(cid, m); };
       // Keeps the page's thread occupied in slices, as a heavy render of the UI would.
       const spin = () => { const end = performance.now() + 30; while (performance.now() < end) {} if (busy) setTimeout(spin, 0); };
       spin();
       const big = "x".repeat(20000);
       const replies = [];
       for (let i = 0; i < echoes; i++) replies.push(invoke("test_async_echo", { text: i + ":" + (i % 50 === 0 ? big : "") }));
       for (let i = 0; i < emits; i++) replies.push(invoke("test_async_emit", { name: "e2e-load", payload: String(i), onEvent: id }));
       const values = await Promise.all(replies);
       while (events < emits || messages < emits * 3) await new Promise((r) => setTimeout(r, 10));
       busy = false;
       stop();
       window.__quorvaneBridge.channel = original;
       let wrong = 0;
       for (let i = 0; i < echoes; i++) if (values[i] !== i + ":" + (i % 50 === 0 ? big : "")) wrong += 1;
       return { wrong, events, messages, answered: values.length };`,
    );
    assert.deepEqual(outcome, {
      wrong: 0,
      events: 600,
      messages: 1800,
      answered: 3600,
    });
    // The program is still alive and answering.
    assert.deepEqual(
      await studio.invoke("test_async_echo", { text: "after" }),
      {
        ok: true,
        value: "after",
      },
    );
  });
});
