import { afterEach, describe, expect, it, vi } from "vitest";
import { usableProcessors } from "./processors";

describe("usable processors", () => {
  afterEach(() => {
    delete window.__quorvaneProcessors;
    vi.unstubAllGlobals();
  });

  it.each([
    ["the process confined to two of sixteen", 16, 2, 2],
    ["no count injected", 8, undefined, 8],
    ["a count past the machine's", 4, 64, 4],
    ["a broken injected count", 6, 0, 6],
    ["a fraction injected", 6, 2.5, 6],
    ["no count at all", undefined, undefined, 2],
  ])("%s", (_, machine, injected, usable) => {
    vi.stubGlobal("navigator", { hardwareConcurrency: machine });
    if (injected !== undefined) window.__quorvaneProcessors = injected;
    expect(usableProcessors()).toBe(usable);
  });
});
