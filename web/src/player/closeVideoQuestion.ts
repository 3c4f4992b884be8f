// "Close Video" drops the clip being prepared and a take waiting for it; with either there,
// the user is asked first, so no work is thrown away without a word.
import { create } from "zustand";
import { hasUnsavedWork } from "../libraryData/saveGuards";
import { useVoiceStore } from "../session/voiceStore";
import { closeVideo } from "./openFlow";
import { useVideoSessionStore } from "../session/videoSessionStore";

/** The video the question is about; it is no longer asked once another one is open. */
export const useCloseVideoQuestionStore = create<{ asking: string | null }>(() => ({
  asking: null,
}));

const openPath = () => useVideoSessionStore.getState().video.sourcePath;

const losesWork = () =>
  hasUnsavedWork() || useVoiceStore.getState().pendingOriginalVideoTake !== null;

/** The top bar's "Close Video": closes at once, or asks when unsaved work would go. */
export function requestCloseVideo(): void {
  if (losesWork()) useCloseVideoQuestionStore.setState({ asking: openPath() });
  else closeVideo();
}

/** The answer: "Discard" closes the video, "Cancel" keeps everything as it was. */
export function answerCloseVideo(discard: boolean): void {
  const asked = useCloseVideoQuestionStore.getState().asking;
  useCloseVideoQuestionStore.setState({ asking: null });
  if (discard && asked === openPath()) closeVideo();
}
