import { act, render, screen } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn().mockResolvedValue(undefined),
  shellService: vi.fn().mockResolvedValue(null),
  listen: vi.fn(() => () => {}),
}));

import type { DrawingElement } from "../drawing/drawingModel";
import { useDrawingStore } from "../drawing/drawingStore";
import { usePauseSessionStore } from "../drawing/pauseSessionStore";
import type { TrackedObject } from "../tracking/trackingModel";
import { useTrackingStore } from "../tracking/trackingStore";
import { GuardedDrawingOverlay, GuardedTrackingOverlay } from "./guardedOverlays";
import { useVideoSessionStore } from "./videoSessionStore";

beforeAll(() => {
  // The drawing layer draws only once it has been measured.
  for (const [name, value] of [
    ["clientWidth", 960],
    ["clientHeight", 540],
  ] as const)
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => value });
  // A layer's failure is reported on the console; the test looks at the page instead.
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterAll(() => {
  for (const name of ["clientWidth", "clientHeight"])
    Reflect.deleteProperty(HTMLElement.prototype, name);
  vi.restoreAllMocks();
});

/** The layer under test beside a control of the rest of the window. */
const stage = (layer: React.ReactNode) =>
  render(
    <div>
      {layer}
      <button type="button">Play</button>
    </div>,
  );

describe("a layer over the video that fails to draw", () => {
  test("a malformed shape shows a plain message, keeps the window, and an undo draws again", () => {
    const video = useVideoSessionStore.getState().video;
    useVideoSessionStore.setState({
      video: { ...video, mode: "full_match", status: "paused", currentTimeSec: 2 },
    });
    usePauseSessionStore.setState({
      session: {
        ...usePauseSessionStore.getState().session,
        status: "temporary",
        pausePointSec: 2,
      },
    });
    const ring: DrawingElement = {
      id: "ring",
      kind: "ellipse",
      mode: "freeze",
      color: "#ffffff",
      center: { x: 0.5, y: 0.5 },
      scale: 1,
    };
    const malformed = { ...ring, id: "bad", center: undefined } as unknown as DrawingElement;
    useDrawingStore.setState({ elements: [ring, malformed] });
    stage(<GuardedDrawingOverlay />);
    expect(screen.getByRole("alert")).toHaveTextContent("The drawings could not be shown.");
    expect(screen.getByRole("button", { name: "Play" })).toBeInTheDocument();
    act(() => useDrawingStore.setState({ elements: [ring] }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTestId("drawing-layer")).toBeInTheDocument();
  });

  test("a malformed tracked player shows a plain message and keeps the window", () => {
    const player = { id: "p1", kind: "player", feetRatio: 0.085, samples: [] };
    useTrackingStore.setState({
      phase: "selecting",
      objects: [player as unknown as TrackedObject],
    });
    stage(<GuardedTrackingOverlay />);
    expect(screen.getByRole("alert")).toHaveTextContent("The tracking rings could not be shown.");
    expect(screen.getByRole("button", { name: "Play" })).toBeInTheDocument();
    act(() => useTrackingStore.setState({ objects: [] }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTestId("tracking-rings")).toBeInTheDocument();
  });
});
