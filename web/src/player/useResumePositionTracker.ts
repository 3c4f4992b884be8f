import { useEffect } from "react";
import { mediaCommands } from "../session/mediaCommands";
import { useMasterVideoSessionStore } from "./masterVideoSessionStore";
import { useVideoSessionStore } from "../session/videoSessionStore";

const SAMPLE_MS = 5000;

function recordPosition(): void {
  const { video } = useVideoSessionStore.getState();
  if (video.mode === "full_match" && video.sourcePath !== "") {
    useMasterVideoSessionStore.getState().updatePosition(video.currentTimeSec);
  }
}

/** Keeps the last source video and its position for the next start; clips never count. */
export function useResumePositionTracker(): void {
  const mode = useVideoSessionStore((s) => s.video.mode);
  const sourcePath = useVideoSessionStore((s) => s.video.sourcePath);
  const fileName = useVideoSessionStore((s) => s.video.fileName);
  // While paused, every new time: a restart of the view comes back on the frame shown.
  const pausedAt = useVideoSessionStore((s) =>
    s.video.status === "paused" ? s.video.currentTimeSec : null,
  );
  const tracking = mode === "full_match" && sourcePath !== "";

  useEffect(() => {
    if (tracking) useMasterVideoSessionStore.getState().setActiveVideo(sourcePath, fileName);
  }, [tracking, sourcePath, fileName]);

  // The native side lets the page read this file again after a restart.
  useEffect(() => {
    if (tracking) mediaCommands.rememberSourceVideo(sourcePath).catch(() => {});
  }, [tracking, sourcePath]);

  useEffect(() => {
    if (tracking && pausedAt !== null) recordPosition();
  }, [tracking, pausedAt]);

  useEffect(() => {
    if (!tracking) return;
    const timer = setInterval(recordPosition, SAMPLE_MS);
    return () => clearInterval(timer);
  }, [tracking]);

  useEffect(() => {
    window.addEventListener("beforeunload", recordPosition);
    return () => window.removeEventListener("beforeunload", recordPosition);
  }, []);
}
