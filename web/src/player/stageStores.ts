import { create } from "zustand";
import { useDrawingStore } from "../session/drawingStore";
import { shownVideoTime } from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";

// Entering or leaving full screen mounts a new video element elsewhere; it resumes on the
// frame on screen, and a paused video stays paused there (its drawings with it).
function rememberPlaybackPosition(): void {
  const session = useVideoSessionStore.getState();
  if (session.video.sourcePath === "") return;
  session.setPendingSeekSec(shownVideoTime() ?? session.video.currentTimeSec);
  if (session.video.status === "paused") session.setPendingAutoplaySuppressed(true);
}

type FullScreenState = {
  isFullScreen: boolean;
  preFullscreenElementIds: Set<string> | null;
  openFullScreen: () => void;
  closeFullScreen: () => void;
};

export const useFullScreenStore = create<FullScreenState>((set) => ({
  isFullScreen: false,
  preFullscreenElementIds: null,
  openFullScreen: () => {
    rememberPlaybackPosition();
    const ids = new Set(useDrawingStore.getState().elements.map((e) => e.id));
    set({ isFullScreen: true, preFullscreenElementIds: ids });
  },
  closeFullScreen: () => {
    rememberPlaybackPosition();
    set({ isFullScreen: false, preFullscreenElementIds: null });
  },
}));

type Edge = "start" | "end";

type EdgePreviewState = {
  activeEdge: Edge | null;
  fraction: number;
  timeSec: number | null;
  imageUrl: string | null;
  setActive: (
    edge: Edge | null,
    fraction: number,
    timeSec: number | null,
    imageUrl: string | null,
  ) => void;
};

/** The clip edge being dragged in the frame editor, and its preview frame. */
export const useEdgePreviewStore = create<EdgePreviewState>((set) => ({
  activeEdge: null,
  fraction: 0,
  timeSec: null,
  imageUrl: null,
  setActive: (activeEdge, fraction, timeSec, imageUrl) =>
    set({ activeEdge, fraction, timeSec, imageUrl }),
}));

type VideoDisplayState = {
  displayWidth: number | null;
  displayHeight: number | null;
  containerElement: HTMLElement | null;
  setDisplaySize: (width: number, height: number) => void;
  setContainerElement: (element: HTMLElement | null) => void;
};

/** The displayed video box, measured by the drawing layer. */
export const useVideoDisplayStore = create<VideoDisplayState>((set) => ({
  displayWidth: null,
  displayHeight: null,
  containerElement: null,
  setDisplaySize: (displayWidth, displayHeight) => set({ displayWidth, displayHeight }),
  setContainerElement: (containerElement) => set({ containerElement }),
}));
