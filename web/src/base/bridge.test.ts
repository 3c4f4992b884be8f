import { describe, expect, it, vi } from "vitest";
import { Channel, invoke, listen, MAX_REQUEST_DEPTH } from "./bridge";

// The native side: takes the request's JSON text, answers the JSON text of an envelope.
function installHandler(reply: (message: unknown) => unknown) {
  const postMessage = vi.fn(async (text: string) => JSON.stringify(reply(JSON.parse(text))));
  window.webkit = { messageHandlers: { quorvane: { postMessage } } };
  return postMessage;
}

function nested(levels: number): unknown {
  let value: unknown = 1;
  for (let i = 0; i < levels; i++) value = [value];
  return value;
}

describe("bridge", () => {
  it("resolves with the reply value and rejects with the failure value", async () => {
    installHandler((m) => {
      const { cmd } = m as { cmd: string };
      return cmd === "ok"
        ? { ok: true, value: [1, 2] }
        : { ok: false, value: "Command nope not found" };
    });
    await expect(invoke("ok")).resolves.toEqual([1, 2]);
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("passes channels by id and delivers their messages in order", async () => {
    const post = installHandler(() => ({ ok: true, value: "track-1" }));
    const received: unknown[] = [];
    const channel = new Channel((m) => received.push(m));
    await invoke("tracking_start", { request: { a: 1 }, onEvent: channel });
    expect(post).toHaveBeenCalledWith(
      JSON.stringify({ cmd: "tracking_start", args: { request: { a: 1 }, onEvent: channel.id } }),
    );
    window.__quorvaneBridge!.channel(channel.id, { event: "progress" });
    window.__quorvaneBridge!.channel(channel.id, { event: "done" });
    expect(received).toEqual([{ event: "progress" }, { event: "done" }]);
  });

  it("reads the envelope from the message of an error reply, and WebKit's own failures as they are", async () => {
    const replies: Record<string, () => Promise<unknown>> = {
      ok: async () => Promise.reject(new Error('{"ok":true,"value":{"b":1,"a":2}}')),
      failed: async () => Promise.reject(new Error('{"ok":false,"value":"No such clip."}')),
      dropped: async () => Promise.reject(new Error("The request was dropped.")),
      other: async () => 42,
    };
    window.webkit = {
      messageHandlers: {
        quorvane: { postMessage: (text: string) => replies[JSON.parse(text).cmd]() },
      },
    };
    expect(JSON.stringify(await invoke("ok"))).toBe('{"b":1,"a":2}');
    await expect(invoke("failed")).rejects.toBe("No such clip.");
    await expect(invoke("dropped")).rejects.toBe("The request was dropped.");
    await expect(invoke("other")).rejects.toBe(
      "The native side answered something other than JSON text.",
    );
  });

  it("keeps the key order of the reply text", async () => {
    const reply = '{"ok":true,"value":{"zeta":1,"alpha":{"b":2,"a":[{"y":0,"x":1}]},"mid":null}}';
    window.webkit = { messageHandlers: { quorvane: { postMessage: async () => reply } } };
    const value = await invoke("load_library_state");
    expect(JSON.stringify(value)).toBe('{"zeta":1,"alpha":{"b":2,"a":[{"y":0,"x":1}]},"mid":null}');
  });

  it("refuses at once what cannot travel as JSON, posting nothing", async () => {
    const post = installHandler(() => ({ ok: true, value: null }));
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const cases: Array<[string, Record<string, unknown>, string]> = [
      ["a function value", { onDone: () => {} }, "it holds a function value."],
      ["a function in a list", { list: [1, () => {}] }, "it holds a function value."],
      ["a symbol", { tag: Symbol("x") }, "it holds a symbol value."],
      [
        "nesting past the limit",
        { deep: nested(MAX_REQUEST_DEPTH) },
        `it is nested more than ${MAX_REQUEST_DEPTH} levels deep.`,
      ],
      ["nesting 40,000 levels deep", { deep: nested(40000) }, "it is nested more than"],
      ["a cycle", { cyclic }, "it refers to itself."],
      ["a big integer", { n: BigInt(1) }, "The request cannot be sent: "],
    ];
    for (const [name, args, reason] of cases) {
      const failure = await invoke("save_clip", args).then(
        () => "resolved",
        (text: unknown) => text,
      );
      expect(failure, name).toContain(reason);
      expect(String(failure), name).toMatch(/^The request cannot be sent: /);
    }
    expect(post).not.toHaveBeenCalled();
    // The deepest nesting the native reader takes still travels.
    await expect(invoke("save_clip", { deep: nested(MAX_REQUEST_DEPTH - 1) })).resolves.toBeNull();
  });

  it("stops delivering an event as soon as the listener unsubscribes", () => {
    const seen: unknown[] = [];
    const stop = listen("thumbnail-ready", (p) => seen.push(p));
    window.__quorvaneBridge!.event("thumbnail-ready", 1);
    stop();
    window.__quorvaneBridge!.event("thumbnail-ready", 2);
    expect(seen).toEqual([1]);
  });

  it("exposes invoke and listen for end-to-end tests", () => {
    expect(window.__quorvane?.invoke).toBe(invoke);
    expect(window.__quorvane?.listen).toBe(listen);
  });
});
