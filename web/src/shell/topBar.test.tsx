import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const shellService = vi.fn();
vi.mock("../base/bridge", () => ({
  invoke: vi.fn(async (cmd: string, args: { path?: string }) => {
    if (cmd === "probe_video") return { durationSec: 10, fps: 25, hasAudio: true };
    if (cmd === "ensure_playable_source") return { path: args.path, proxied: false };
    if (cmd === "source_exists") return true;
    return "local";
  }),
  listen: vi.fn(() => () => {}),
  shellService: (...args: unknown[]) => shellService(...args),
}));

import { idleSession, usePauseSessionStore } from "../session/pauseSessionStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { GlobalSearch } from "./GlobalSearch";
import { TopBar } from "./TopBar";

beforeEach(() => {
  shellService.mockReset().mockResolvedValue(null);
  useVideoSessionStore.getState().closeSource();
});

describe("top bar video button", () => {
  it("opens the video dialog, then offers to close the chosen video", async () => {
    const user = userEvent.setup();
    shellService.mockImplementation(async (op: string) =>
      op === "dialog.open" ? "/videos/match.mp4" : null,
    );
    render(<TopBar />);
    await user.click(screen.getByRole("button", { name: "Upload New Video" }));
    expect(shellService).toHaveBeenCalledWith("dialog.open", {
      filters: [
        { name: "Video", extensions: ["mp4", "mov", "m4v"] },
        { name: "All files", extensions: ["*"] },
      ],
      multiple: false,
    });
    await user.click(await screen.findByRole("button", { name: "Close Video" }));
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("");
  });

  it("asks before Close Video throws away an unsaved clip: Cancel keeps it, Discard closes", async () => {
    const user = userEvent.setup();
    shellService.mockImplementation(async (op: string) =>
      op === "dialog.open" ? "/videos/match.mp4" : null,
    );
    render(<TopBar />);
    await user.click(screen.getByRole("button", { name: "Upload New Video" }));
    const close = await screen.findByRole("button", { name: "Close Video" });
    usePauseSessionStore.setState({
      session: { ...idleSession(), status: "material", sourceRef: "/videos/match.mp4" },
    });
    await user.click(close);
    const question = screen.getByRole("alertdialog", {
      name: "Close the video and discard your unsaved clip?",
    });
    await user.click(within(question).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("/videos/match.mp4");
    expect(usePauseSessionStore.getState().session.status).toBe("material");

    await user.click(close);
    await user.click(screen.getByRole("button", { name: "Discard" }));
    expect(useVideoSessionStore.getState().video.sourcePath).toBe("");
    expect(usePauseSessionStore.getState().session.status).toBe("idle");
  });
});

describe("global search", () => {
  beforeEach(() => {
    useLibraryStore.setState({
      clips: [
        testClip("c1", "Press high", { filePath: "/clips/c1/clip.mp4" }),
        testClip("c2", "Press low", { locationType: "pinFolder", locationId: "p1" }),
      ],
      folders: [],
      pinFolders: [{ id: "p1", name: "Goals", createdAt: "" }],
      activePinFolderId: "p1",
    });
  });

  it("shows nothing for a query of blanks", async () => {
    const user = userEvent.setup();
    render(<GlobalSearch />);
    await user.type(screen.getByRole("searchbox"), "   ");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("a workspace clip clears the active pin folder and opens for review", async () => {
    const user = userEvent.setup();
    render(<GlobalSearch />);
    const field = screen.getByRole("searchbox");
    await user.type(field, "press");
    expect(screen.getAllByRole("option")).toHaveLength(2);
    await user.keyboard("{ArrowDown}{ArrowUp}{Enter}");
    expect(useLibraryStore.getState().activePinFolderId).toBeNull();
    expect(useVideoSessionStore.getState().video).toMatchObject({
      sourcePath: "/clips/c1/clip.mp4",
      mode: "clip_preview",
    });
    expect(field).toHaveValue("");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("a clip in a pin folder makes that pin folder active; no match says so", async () => {
    const user = userEvent.setup();
    useLibraryStore.setState({ activePinFolderId: null });
    render(<GlobalSearch />);
    await user.type(screen.getByRole("searchbox"), "low");
    await user.click(screen.getByRole("option", { name: /Press low/ }));
    expect(useLibraryStore.getState().activePinFolderId).toBe("p1");
    await user.type(screen.getByRole("searchbox"), "zzz");
    expect(screen.getByText("No results")).toBeInTheDocument();
  });
});
