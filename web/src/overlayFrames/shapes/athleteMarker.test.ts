import { describe, expect, it } from "vitest";
import type { AthleteElement } from "../../session/drawingModel";
import {
  athleteMarkerLayers,
  athleteNameLabel,
  athletePanelLayout,
  clampPanelCenterX,
  depthZone,
  type MarkerAthlete,
} from "./athleteMarker";

const marker: AthleteElement = {
  id: "m",
  kind: "athlete",
  mode: "freeze",
  color: "#1a76ff",
  center: { x: 0.5, y: 0.8 },
  scale: 0.8625,
  athleteId: "athlete-1",
};
const athlete: MarkerAthlete = {
  firstName: "luka",
  lastName: "Modrić",
  shirtNumber: "10",
  showNumber: true,
  photo: null,
  clubLogo: null,
};
const frame = (t: number) => ({ kind: "frame" as const, t, displayFactor: 1 });

describe("athlete marker", () => {
  it.each([
    [0.9, 1],
    [0.5, 0.85],
    [0.1, 0.7225],
    [-3, 0.7225],
  ])("depth zone at y %s is %s", (y, zone) => expect(depthZone(y)).toBe(zone));

  it.each([
    ["luka", "Modrić", "L. MODRIĆ"],
    ["  ", "Modrić", "MODRIĆ"],
  ])("names %s %s as %s", (first, last, label) =>
    expect(athleteNameLabel(first, last)).toBe(label),
  );

  it("keeps the card off the edges unless it is wider than the frame", () => {
    expect(clampPanelCenterX(10, 200, 1000)).toBe(115);
    expect(clampPanelCenterX(990, 200, 1000)).toBe(885);
    expect(clampPanelCenterX(400, 1200, 1000)).toBe(400);
  });

  it("a card without a number is narrower at its minimum", () => {
    const r = 100;
    const withNumber = athletePanelLayout(r, "", 1, true);
    const without = athletePanelLayout(r, "", 1, false);
    expect(withNumber.width - without.width).toBeCloseTo(0.7 * r + without.gap);
  });

  it("a baked frame shows nothing at first and the whole marker from 2 s", () => {
    expect(athleteMarkerLayers(marker, athlete, 1920, 1080, frame(0))).toEqual([]);
    const settled = athleteMarkerLayers(marker, athlete, 1920, 1080, frame(2));
    const texts = settled
      .filter((l) => l.shape.type === "text")
      .map((l) => (l.shape.type === "text" ? l.shape.content : ""));
    expect(texts).toEqual(["LM", "L. MODRIĆ", "10"]);
    expect(settled.every((l) => (l.opacity ?? 1) > 0)).toBe(true);
  });

  it("an unknown athlete gets only the ring in a baked frame", () => {
    const layers = athleteMarkerLayers(marker, null, 1920, 1080, frame(2));
    expect(layers.length).toBeGreaterThan(0);
    expect(layers.some((l) => l.shape.type === "text" || l.shape.type === "path")).toBe(false);
  });

  it("a marker high in the frame has a smaller ring", () => {
    const widest = (y: number) =>
      Math.max(
        ...athleteMarkerLayers(
          { ...marker, center: { x: 0.5, y } },
          null,
          1920,
          1080,
          frame(2),
        ).map((l) => (l.shape.type === "ellipse" && l.stroke && !l.blur ? l.shape.rx : 0)),
      );
    expect(widest(0.1) / widest(0.9)).toBeCloseTo(0.7225);
  });
});
