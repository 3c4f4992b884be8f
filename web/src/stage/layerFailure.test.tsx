import { act, render, screen } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn().mockResolvedValue(undefined),
  shellService: vi.fn().mockResolvedValue(null),
  listen: vi.fn(() => () => {}),
}));

import type { DrawingElement } from "../session/drawingModel";
import { useDrawingStore } from "../session/drawingStore";
import { measureElementsAs, pauseOnPausePoint } from "../drawing/drawableStage";
import type { TrackedObject } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { PlayerStage } from "./PlayerStage";
import { useVideoSessionStore } from "../session/videoSessionStore";

measureElementsAs(960, 540);
// React reports a layer's failure on the console; the test looks at the page instead.
beforeAll(() => void vi.spyOn(console, "error").mockImplementation(() => {}));
afterAll(() => vi.restoreAllMocks());

const ring: DrawingElement = {
  id: "ring",
  kind: "ellipse",
  mode: "freeze",
  color: "#ffffff",
  center: { x: 0.5, y: 0.5 },
  scale: 1,
};
// A ring without its centre, as a damaged record could bring it.
const malformed = { ...ring, id: "bad", center: undefined } as unknown as DrawingElement;
const player = (id: string) =>
  ({
    id,
    kind: "player",
    seed: { timeSec: 1, box: { x: 0.4, y: 0.3, w: 0.05, h: 0.2 }, method: "default-box" },
    feetRatio: 0.085,
    samples: [],
  }) as TrackedObject;
// A tracked player without its seed, as a damaged record could bring it.
const malformedPlayer = { ...player("p2"), seed: undefined } as unknown as TrackedObject;

beforeEach(() => {
  pauseOnPausePoint("/videos/match.mp4");
  useDrawingStore.setState({ activeToolId: null, elements: [] });
  useTrackingStore.setState({ phase: "selecting", objects: [player("p1")] });
});

const alerts = () => screen.queryAllByRole("alert").map((a) => a.textContent);

describe("a layer over the video that fails to draw", () => {
  test.each([
    [
      "a malformed shape",
      () => useDrawingStore.setState({ elements: [ring, malformed] }),
      () => useDrawingStore.setState({ elements: [ring] }),
      "The drawings could not be shown.",
      "drawing-layer",
    ],
    [
      "a malformed tracked player",
      () =>
        useTrackingStore.setState({ phase: "selecting", objects: [player("p1"), malformedPlayer] }),
      () => useTrackingStore.setState({ objects: [player("p1")] }),
      "The tracking rings could not be shown.",
      "tracking-rings",
    ],
  ])(
    "%s shows a plain message in its layer alone, and the layer draws again once its data is mended",
    (_, breakIt, mendIt, message, layerId) => {
      render(<PlayerStage />);
      const otherLayers = ["player", "drawing-layer", "tracking-rings"].filter(
        (id) => id !== layerId,
      );
      act(breakIt);
      expect(alerts()).toEqual([message]);
      expect(screen.queryByTestId(layerId)).toBeNull();
      for (const id of otherLayers) expect(screen.getByTestId(id)).toBeInTheDocument();
      act(mendIt);
      expect(alerts()).toEqual([]);
      expect(screen.getByTestId(layerId)).toBeInTheDocument();
    },
  );

  test("while nothing fails, the layers stay the elements they were as their data changes", () => {
    render(<PlayerStage />);
    const drawing = screen.getByTestId("drawing-layer");
    const rings = screen.getByTestId("tracking-rings");
    act(() => useDrawingStore.setState({ elements: [ring] }));
    act(() => useTrackingStore.setState({ objects: [player("p1"), player("p3")] }));
    act(() =>
      useVideoSessionStore.setState((s) => ({ video: { ...s.video, currentTimeSec: 2.05 } })),
    );
    expect(screen.getByTestId("drawing-layer")).toBe(drawing);
    expect(screen.getByTestId("tracking-rings")).toBe(rings);
    expect(alerts()).toEqual([]);
  });
});
