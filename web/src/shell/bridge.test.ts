import { describe, expect, it, vi } from "vitest";
import { Channel, invoke, listen } from "./bridge";

function installHandler(reply: (message: unknown) => unknown) {
  const postMessage = vi.fn(async (message: unknown) => reply(message));
  window.webkit = { messageHandlers: { quorvane: { postMessage } } };
  return postMessage;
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
    expect(post).toHaveBeenCalledWith({
      cmd: "tracking_start",
      args: { request: { a: 1 }, onEvent: channel.id },
    });
    window.__quorvaneBridge!.channel(channel.id, { event: "progress" });
    window.__quorvaneBridge!.channel(channel.id, { event: "done" });
    expect(received).toEqual([{ event: "progress" }, { event: "done" }]);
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
