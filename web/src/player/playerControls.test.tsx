import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../base/bridge", () => ({
  invoke: vi.fn(),
  shellService: vi.fn(),
  listen: () => () => {},
}));

import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { PlayerControls } from "./PlayerControls";
import { useControlsAutoHide } from "./stageHooks";
import { useVideoSessionStore } from "../session/videoSessionStore";

const store = () => useVideoSessionStore.getState();

function open(path: string, mode: "full_match" | "clip_preview" = "full_match") {
  store().openSource({ sourcePath: path, assetUrl: "", fileName: "x.mp4", mode });
  store().setNativeMetadata({ durationSec: 5400, width: 1920, height: 1080 });
}

describe("control bar", () => {
  beforeEach(() => store().closeSource());

  it.each([
    { speed: -2, label: "-2×", slower: true, faster: false },
    { speed: 0.25, label: "0.25×", slower: true, faster: false },
    { speed: 1, label: "1×", slower: false, faster: false },
    { speed: 16, label: "16×", slower: false, faster: true },
  ])("at speed $speed reads $label", ({ speed, label, slower, faster }) => {
    open("/m/match.mp4");
    act(() => store().setSpeed(speed));
    render(<PlayerControls onInteract={() => {}} />);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Slower" })).toHaveProperty("disabled", slower);
    expect(screen.getByRole("button", { name: "Faster" })).toHaveProperty("disabled", faster);
  });

  it("shows the clock, the seek range and the counter among sibling clips", () => {
    useLibraryStore.setState({
      clips: ["a", "b", "c", "d", "e"].map((id) =>
        testClip(id, id, {
          filePath: `/clips/${id}/clip.mp4`,
          locationType: "pinFolder",
          locationId: "p1",
        }),
      ),
    });
    open("/clips/c/clip.mp4", "clip_preview");
    act(() => store().setCurrentTime(3723));
    render(<PlayerControls onInteract={() => {}} />);
    expect(screen.getByText("01:02:03")).toBeInTheDocument();
    expect(screen.getByText("01:30:00")).toBeInTheDocument();
    expect(screen.getByText("Video 3 / 5")).toBeInTheDocument();
    expect(screen.getByRole("slider", { name: "Seek" })).toHaveAttribute("aria-valuemax", "5400");
    expect(screen.getByRole("button", { name: "Previous video" })).toHaveProperty(
      "disabled",
      false,
    );
  });

  it("a source video counts as 1 of 1 with both arrows disabled", () => {
    open("/m/match.mp4");
    render(<PlayerControls onInteract={() => {}} />);
    expect(screen.getByText("Video 1 / 1")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous video" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Next video" })).toHaveProperty("disabled", true);
  });
});

describe("controls auto-hide", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function Probe({ pinned }: { pinned: boolean }) {
    const { visible, show } = useControlsAutoHide(pinned);
    return (
      <button type="button" onClick={show}>
        {visible ? "shown" : "hidden"}
      </button>
    );
  }

  it("fades 20 s after the last interaction while playing, never while paused", () => {
    const { rerender } = render(<Probe pinned={false} />);
    act(() => vi.advanceTimersByTime(19_000));
    act(() => screen.getByRole("button").click());
    act(() => vi.advanceTimersByTime(19_000));
    expect(screen.getByRole("button")).toHaveTextContent("shown");
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByRole("button")).toHaveTextContent("hidden");
    rerender(<Probe pinned />);
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByRole("button")).toHaveTextContent("shown");
  });
});
