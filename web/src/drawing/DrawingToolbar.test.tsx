import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, test, vi } from "vitest";

const invoke = vi.fn();
const shellService = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  shellService: (...args: unknown[]) => shellService(...args),
  listen: vi.fn(() => () => {}),
}));

import {
  athleteWriteGate,
  useAthleteEditorStore,
  useAthleteStore,
} from "../libraryData/athleteStore";
import { AthleteEditorDialog } from "../library/athletes/AthleteEditorDialog";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useTrackingStore } from "../trackingData/trackingStore";
import { DrawingToolbar } from "./DrawingToolbar";
import { styleMenuPosition } from "./DrawingToolbarParts";
import { DrawToolsDock } from "./DrawToolsDock";
import { useDrawingColorDefaultStore, useDrawingStore } from "../session/drawingStore";

window.__quorvaneLocalFiles = { baseUrl: "http://127.0.0.1:9/token" };
const idleVideo = useVideoSessionStore.getState().video;
const idleTracking = useTrackingStore.getState();

beforeEach(() => {
  invoke.mockReset().mockResolvedValue(undefined);
  shellService.mockReset().mockResolvedValue(null);
  athleteWriteGate.loaded(true);
  useAthleteStore.setState({ athletes: [] });
  useAthleteEditorStore.getState().close();
  useVideoSessionStore.setState({ video: idleVideo });
  useTrackingStore.setState(idleTracking, true);
  useDrawingStore.setState({
    activeToolId: null,
    selectedElementId: null,
    selectedAthleteToolId: null,
    elements: [],
    activeColor: "#ffffff",
    activeColorMode: "single",
  });
  useDrawingColorDefaultStore.getState().setDefault("single", "#ffffff", "#1c1c1e");
});

describe("the text style menu", () => {
  test.each([
    ["left of the button, at its top", { left: 1800, top: 400 }, { left: 1592, top: 400 }],
    ["never past the window's left edge", { left: 100, top: 400 }, { left: 12, top: 400 }],
    ["lifted above the window's bottom", { left: 1800, top: 1000 }, { left: 1592, top: 948 }],
    ["never above the window's top", { left: 1800, top: 2 }, { left: 1592, top: 12 }],
  ])("%s", (_, button, expected) => {
    expect(styleMenuPosition(button, { width: 200, height: 120 }, 1080)).toEqual(expected);
  });

  test("a menu taller than the window starts at its top", () => {
    expect(styleMenuPosition({ left: 900, top: 300 }, { width: 200, height: 500 }, 400).top).toBe(
      12,
    );
  });

  test("opens outside the toolbar's scrolling box; a style arms its tool", async () => {
    const user = userEvent.setup();
    render(<DrawingToolbar />);
    await user.click(screen.getByRole("button", { name: "Text" }));
    const menu = screen.getByRole("menu");
    expect(screen.getByRole("navigation").contains(menu)).toBe(false);
    expect(useDrawingStore.getState().activeToolId).toBe("text-plain");
    await user.click(within(menu).getByRole("menuitem", { name: "3D Text" }));
    expect(useDrawingStore.getState().activeToolId).toBe("text-3d");
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe.each([
  ["side toolbar", () => <DrawingToolbar />],
  ["full-screen dock", () => <DrawToolsDock />],
])("the %s", (_, tools) => {
  const openPicker = async (user: ReturnType<typeof userEvent.setup>) => {
    await user.click(screen.getByRole("button", { name: "Drawing color" }));
    return screen.getByRole("listbox", { name: "Color" });
  };

  test("offers the tracking tool only with a match open", () => {
    const { unmount } = render(tools());
    expect(screen.getByRole("button", { name: "Tracking" })).toBeDisabled();
    unmount();
    useVideoSessionStore.setState({
      video: { ...idleVideo, mode: "full_match", sourcePath: "/m.mp4", status: "paused" },
    });
    render(tools());
    expect(screen.getByRole("button", { name: "Tracking" })).toBeEnabled();
  });

  test("its Text button offers the text styles", async () => {
    const user = userEvent.setup();
    render(tools());
    await user.click(screen.getByRole("button", { name: "Text" }));
    await user.click(screen.getByRole("menuitem", { name: "Text on Background" }));
    expect(useDrawingStore.getState().activeToolId).toBe("text-background");
  });

  test("its colour recolours the selected text", async () => {
    const user = userEvent.setup();
    useDrawingStore.setState({
      elements: [
        {
          id: "t1",
          kind: "text",
          mode: "freeze",
          color: "#ffffff",
          style: "plain",
          center: { x: 0.5, y: 0.5 },
          scale: 1,
          bold: false,
          content: "Press",
        },
      ],
      selectedElementId: "t1",
    });
    render(tools());
    await user.click(within(await openPicker(user)).getByRole("option", { name: "Red" }));
    expect(useDrawingStore.getState().elements[0].color).toBe("#ff3b30");
  });

  test("its colour recolours the selected tracked player, not new drawings", async () => {
    const user = userEvent.setup();
    useTrackingStore.setState({
      phase: "selecting",
      activeObjectId: "p1",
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
    render(tools());
    await user.click(within(await openPicker(user)).getByRole("option", { name: "Red" }));
    expect(useTrackingStore.getState().objects[0].visual?.color).toBe("#ff3b30");
    expect(useDrawingStore.getState().activeColor).toBe("#ffffff");
  });

  test("new athlete colours can become the default", async () => {
    const user = userEvent.setup();
    useDrawingStore.setState({ activeToolId: "athlete" });
    render(tools());
    await user.click(within(await openPicker(user)).getByRole("option", { name: "Red" }));
    await user.click(screen.getByRole("button", { name: "Drawing color" }));
    const prompt = screen.getByRole("dialog", { name: "Set these as your default colors?" });
    await user.click(within(prompt).getByRole("button", { name: "Use as default" }));
    expect(useDrawingColorDefaultStore.getState().primaryColor).toBe("#ff3b30");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("an athlete created from its picker is ready to place", async () => {
    const user = userEvent.setup();
    shellService.mockImplementation(async (op: string) =>
      op === "dialog.open" ? "/home/me/face.png" : null,
    );
    invoke.mockImplementation(async (cmd: string, args: { athleteId: string }) =>
      cmd === "save_athlete_photo" ? `/photos/${args.athleteId}.png` : undefined,
    );
    render(
      <>
        {tools()}
        <AthleteEditorDialog />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Athlete" }));
    await user.click(screen.getByRole("button", { name: "Create New Athlete" }));
    const dialog = screen.getByRole("dialog", { name: "Create New Athlete" });
    await user.type(within(dialog).getByRole("textbox", { name: "First Name" }), "Mia");
    await user.type(within(dialog).getByRole("textbox", { name: "Last Name" }), "Stone");
    await user.type(
      within(dialog).getByRole("combobox", { name: "Position suggestions" }),
      "Striker",
    );
    await user.type(within(dialog).getByRole("textbox", { name: "Shirt Number" }), "7");
    await user.click(within(dialog).getByRole("button", { name: "Upload Photo" }));
    await within(dialog).findByRole("button", { name: "Change Photo" });
    expect(useDrawingStore.getState().activeToolId).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    const [created] = useAthleteStore.getState().athletes;
    expect(useDrawingStore.getState().selectedAthleteToolId).toBe(created.id);
    expect(useDrawingStore.getState().activeToolId).toBe("athlete");
  });
});
