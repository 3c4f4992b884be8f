import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runBoot } from "./boot";

const after = (ms: number, effect?: () => void) => () =>
  new Promise<void>((resolve) =>
    setTimeout(() => {
      effect?.();
      resolve();
    }, ms),
  );

async function bootEndsAt(loads: Array<() => Promise<void>>): Promise<number> {
  let endedAt = -1;
  void runBoot(loads).then(() => {
    endedAt = performance.now();
  });
  for (let t = 0; t < 20_000 && endedAt < 0; t += 50) await vi.advanceTimersByTimeAsync(50);
  return endedAt;
}

describe("boot timing", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      name: "fast loads still show the splash for 500 ms",
      loads: [after(100), after(20)],
      end: 500,
    },
    {
      name: "slow loads end the splash when they end",
      loads: [after(2000), after(100)],
      end: 2000,
    },
    { name: "a failing load does not hold the boot", loads: [() => Promise.reject("x")], end: 500 },
    {
      name: "a load that never ends is cut at 8 s",
      loads: [() => new Promise<void>(() => {}), after(100)],
      end: 8000,
    },
  ])("$name", async ({ loads, end }) => {
    const endedAt = await bootEndsAt(loads);
    expect(endedAt).toBeGreaterThanOrEqual(end);
    expect(endedAt).toBeLessThan(end + 100);
  });

  it("a load cut at 8 s still fills its store when it ends", async () => {
    let landed = false;
    const endedAt = await bootEndsAt([after(12_000, () => (landed = true))]);
    expect(endedAt).toBeLessThan(8100);
    expect(landed).toBe(false);
    await vi.advanceTimersByTimeAsync(4000);
    expect(landed).toBe(true);
  });
});
