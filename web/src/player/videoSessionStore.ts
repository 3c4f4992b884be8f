import { create } from "zustand";
import { openDialog } from "../shell/shellServices";

export type VideoMode = "full_match" | "clip_preview";

export type OpenVideo = {
  sourcePath: string;
  mode: VideoMode;
  status: "playing" | "paused";
};

type VideoSessionState = {
  video: OpenVideo;
  pendingCloudSource: { status: "waiting" | "ready" } | null;
  closeSource: () => void;
};

const emptyVideo: OpenVideo = { sourcePath: "", mode: "full_match", status: "paused" };

export const useVideoSessionStore = create<VideoSessionState>((set) => ({
  video: emptyVideo,
  pendingCloudSource: null,
  closeSource: () => set({ video: emptyVideo }),
}));

export function useIsCloudSourceWaiting(): boolean {
  return useVideoSessionStore((state) => state.pendingCloudSource?.status === "waiting");
}

/** Lets the user choose an original video and opens it paused. */
export async function pickAndOpenVideo(): Promise<void> {
  const path = await openDialog({
    filters: [{ name: "Video", extensions: ["mp4", "mov", "m4v"] }],
  });
  if (!path) return;
  useVideoSessionStore.setState({
    video: { sourcePath: path, mode: "full_match", status: "paused" },
  });
}

/** Opens a saved clip's video for review. */
export function openClipPreview(filePath: string): void {
  useVideoSessionStore.setState({
    video: { sourcePath: filePath, mode: "clip_preview", status: "paused" },
  });
}
