// @vitest-environment node
import { describe, expect, it } from "vitest";
import { heldFromFrames, planFrames } from "./heldRuns";
import type { Layer } from "./shapes/displayList";

// A layer named by where it lies: the same name paints the same.
const layer = (name: string): Layer => ({
  shape: { type: "path", d: `M 0 0 L ${name.length} 1` },
  fill: name,
});
const plan = (frames: string[][]) =>
  planFrames(
    frames.map((names) => names.map(layer)),
    frames.map((names) => names.map((n) => JSON.stringify(layer(n)))),
  );
// Each part as its layers' names, a held one with a star.
const shape = (frames: string[][]) =>
  plan(frames).map(({ parts }) =>
    parts.map((p) => (p.held === undefined ? "" : "*") + p.layers.map((l) => l.fill).join("+")),
  );
const frames = (n: number, make: (i: number) => string[]) =>
  Array.from({ length: n }, (_, i) => make(i));

describe("held runs", () => {
  it.each([
    {
      name: "a still space under a turning arc",
      frames: frames(heldFromFrames, (i) => ["space", "rim", `arc${i}`]),
      first: ["*space+rim", "arc0"],
    },
    {
      name: "still layers on both sides of a moving one, in their order",
      frames: frames(heldFromFrames, (i) => ["card", `arc${i}`, "arrow", "zone"]),
      first: ["*card", "arc0", "*arrow+zone"],
    },
    {
      name: "a stretch too short to pay for its keeping",
      frames: frames(heldFromFrames - 1, (i) => ["space", `arc${i}`]),
      first: ["space+arc0"],
    },
    {
      name: "nothing still",
      frames: frames(heldFromFrames, (i) => [`a${i}`, `b${i}`]),
      first: ["a0+b0"],
    },
  ])("$name", ({ frames, first }) => {
    expect(shape(frames)[0]).toEqual(first);
  });

  it("keeps one picture for a run that an entering shape joins on top", () => {
    // The marker comes in halfway; the space under it stands still throughout.
    const list = frames(2 * heldFromFrames, (i) =>
      i < heldFromFrames ? ["space"] : ["space", `marker${i}`],
    );
    const planned = plan(list);
    const held = new Set(planned.map((f) => f.parts[0].held));
    expect(held.size).toBe(1);
    expect([...held][0]).toBeDefined();
    expect(shape(list).at(-1)).toEqual(["*space", `marker${2 * heldFromFrames - 1}`]);
  });

  it("tells frames that paint the same apart from those that differ", () => {
    const list = [...frames(heldFromFrames, () => ["space", "arc"]), ["space", "arc2"]];
    const keys = plan(list).map((f) => f.key);
    expect(new Set(keys.slice(0, heldFromFrames)).size).toBe(1);
    expect(keys.at(-1)).not.toBe(keys[0]);
  });

  it("never numbers two runs alike, within a drawing or across two", () => {
    const list = frames(heldFromFrames, (i) => ["card", `arc${i}`, "zone"]);
    const ids = [...plan(list), ...plan(list)].flatMap((f) => f.parts.map((p) => p.held));
    const distinct = new Set(ids.filter((id) => id !== undefined));
    // card and zone in each of the two plannings
    expect(distinct.size).toBe(4);
  });
});
