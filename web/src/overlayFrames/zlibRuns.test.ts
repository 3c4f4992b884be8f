// @vitest-environment node
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { codeLengths, zlibRuns } from "./zlibRuns";

const bytes = (...parts: number[][]) => new Uint8Array(parts.flat());
const run = (value: number, n: number) => Array<number>(n).fill(value);
// A fixed pseudo-random sequence: every literal code length is used.
const noise = (n: number) => Array.from({ length: n }, (_, i) => (i * 2654435761) >>> 24);

describe("zlib runs", () => {
  it.each([
    { name: "nothing", data: bytes() },
    { name: "one byte", data: bytes([7]) },
    { name: "runs just too short to copy", data: bytes([1, 1, 2, 2, 2, 3]) },
    // Around every step of the length codes, and the longest copy.
    ...[3, 4, 10, 11, 12, 130, 257, 258, 259, 260, 517].map((n) => ({
      name: `a run of ${n}`,
      data: bytes([9], run(0, n), [9]),
    })),
    { name: "a long clear stretch", data: new Uint8Array(1 << 20) },
    { name: "noise", data: bytes(noise(70000)) },
    { name: "noise and runs", data: bytes(noise(300), run(255, 1000), noise(5), run(144, 40)) },
  ])("$name comes back whole", ({ data }) => {
    expect(inflateSync(zlibRuns(data)).equals(data)).toBe(true);
  });

  it("makes clear pixels small", () => {
    expect(zlibRuns(new Uint8Array(4 << 20)).length).toBeLessThan(64 << 10);
  });

  it("keeps codes within their limit for the most lopsided counts", () => {
    // Fibonacci counts make the deepest tree: 29 symbols would need 28 bits.
    const counts = [1, 1];
    while (counts.length < 29) counts.push(counts.at(-1)! + counts.at(-2)!);
    for (const limit of [7, 15]) {
      const lengths = codeLengths(counts, limit);
      expect(Math.max(...lengths)).toBeLessThanOrEqual(limit);
      expect(Math.min(...lengths)).toBeGreaterThan(0);
      // A prefix code: the lengths fit the Kraft sum.
      expect([...lengths].reduce((sum, l) => sum + 2 ** -l, 0)).toBeLessThanOrEqual(1);
    }
  });
});
