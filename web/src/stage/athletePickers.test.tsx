import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn().mockResolvedValue(undefined),
  shellService: vi.fn().mockResolvedValue(null),
  listen: vi.fn(() => () => {}),
}));

import { type AthleteItem, athleteWriteGate, useAthleteStore } from "../libraryData/athleteStore";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { TrackingPanel } from "../tracking/TrackingPanel";
import { useTrackingStore } from "../trackingData/trackingStore";
import { DrawingEditorOverlay } from "../drawing/DrawingEditorOverlay";
import { DrawingToolbar } from "../drawing/DrawingToolbar";
import { DrawToolsDock } from "../drawing/DrawToolsDock";
import { useDrawingStore } from "../session/drawingStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";

function athlete(id: string, firstName: string, lastName: string): AthleteItem {
  return {
    id,
    firstName,
    lastName,
    position: "",
    shirtNumber: "9",
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
    favorite: false,
    sport: "football",
    affiliationType: "club",
  };
}

window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:9/token" };

beforeEach(() => {
  athleteWriteGate.loaded(true);
  useAthleteStore.setState({
    athletes: [athlete("ana", "Ana", "Lima"), athlete("bo", "Bo", "Berg")],
  });
  useDrawingStore.setState({ activeToolId: null, selectedAthleteToolId: null, elements: [] });
});

describe.each([
  ["side toolbar", () => <DrawingToolbar />],
  ["full-screen dock", () => <DrawToolsDock />],
])("the %s's athlete button", (_, toolbar) => {
  test("opens the roster picker; a choice arms the athlete tool and closes it", async () => {
    const user = userEvent.setup();
    render(toolbar());
    await user.click(screen.getByRole("button", { name: "Athlete" }));
    const picker = screen.getByRole("listbox", { name: "Select athlete for this tool" });
    expect(within(picker).getByRole("button", { name: "Create New Athlete" })).toBeInTheDocument();
    await user.click(within(picker).getByRole("option", { name: /Bo Berg/ }));
    expect(useDrawingStore.getState().selectedAthleteToolId).toBe("bo");
    expect(useDrawingStore.getState().activeToolId).toBe("athlete");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  test("a second press or Escape closes the picker without a choice", async () => {
    const user = userEvent.setup();
    render(toolbar());
    const button = screen.getByRole("button", { name: "Athlete" });
    await user.click(button);
    await user.click(button);
    expect(screen.queryByRole("listbox")).toBeNull();
    await user.click(button);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(useDrawingStore.getState().activeToolId).toBeNull();
  });
});

describe("an athlete marker's card", () => {
  const saved = {
    width: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientWidth"),
    height: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight"),
  };
  beforeAll(() => {
    Object.defineProperty(HTMLElement.prototype, "clientWidth", {
      configurable: true,
      get: () => 960,
    });
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get: () => 540,
    });
  });
  afterAll(() => {
    for (const [name, d] of [
      ["clientWidth", saved.width],
      ["clientHeight", saved.height],
    ] as const)
      if (d) Object.defineProperty(HTMLElement.prototype, name, d);
  });
  beforeEach(() => {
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
    useDrawingStore.setState({
      elements: [
        {
          id: "m1",
          kind: "athlete",
          mode: "freeze",
          color: "#ff3b30",
          center: { x: 0.5, y: 0.7 },
          scale: 1,
          athleteId: "ana",
        },
      ],
    });
  });

  const press = (part: string, from: number, to: number) => {
    const target = document.querySelector(`[data-hit-part="${part}"]`)!;
    fireEvent.pointerDown(target, { clientX: from, clientY: 100, button: 0 });
    fireEvent.pointerUp(target, { clientX: to, clientY: 100, button: 0 });
  };

  test("a click opens the picker at the pointer; a choice reassigns the marker", async () => {
    const user = userEvent.setup();
    render(<DrawingEditorOverlay />);
    press("card", 300, 303);
    const picker = screen.getByRole("listbox", { name: "Change assigned athlete" });
    await user.click(within(picker).getByRole("option", { name: /Bo Berg/ }));
    const [marker] = useDrawingStore.getState().elements;
    expect(marker.kind === "athlete" && marker.athleteId).toBe("bo");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  test.each([
    ["a drag of the card", "card", 320],
    ["a click on the ring", "ellipse", 300],
  ])("%s opens no picker", (_, part, to) => {
    render(<DrawingEditorOverlay />);
    press(part, 300, to);
    expect(screen.queryByRole("listbox")).toBeNull();
  });
});

describe("a tracked player's chip", () => {
  test("names the player from the roster picker and clears the name again", async () => {
    const user = userEvent.setup();
    useTrackingStore.setState({
      phase: "selecting",
      objects: [
        {
          id: "p1",
          kind: "player",
          seed: { timeSec: 1, box: { x: 0.4, y: 0.3, w: 0.05, h: 0.2 }, method: "default-box" },
          feetRatio: 0.085,
          samples: [],
        },
      ],
    });
    render(
      <div>
        <TrackingPanel />
      </div>,
    );
    await user.click(screen.getByRole("button", { name: "Add name" }));
    const picker = screen.getByRole("listbox", { name: "Select athlete for this tool" });
    await user.click(within(picker).getByRole("option", { name: /Ana Lima/ }));
    expect(useTrackingStore.getState().objects[0].athleteId).toBe("ana");
    expect(screen.getByRole("button", { name: "Change name" })).toHaveTextContent("Ana Lima");
    await user.click(screen.getByRole("button", { name: "Remove name" }));
    expect(useTrackingStore.getState().objects[0].athleteId).toBeUndefined();
    expect(screen.getByRole("button", { name: "Add name" })).toHaveTextContent("Player 1");
  });
});
