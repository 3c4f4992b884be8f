// End-to-end tests drive the player where no control exists yet (reverse playback, a
// seamless swap). Only a web view under automation gets this handle.
import { useMasterVideoSessionStore } from "./masterVideoSessionStore";
import { openClipPreview } from "./openFlow";
import * as playbackController from "../session/playbackController";
import { useScrubCopyStore } from "../session/scrubbingCopy";
import { useVideoSessionStore } from "../session/videoSessionStore";

declare global {
  interface Window {
    __quorvanePlayer?: {
      session: typeof useVideoSessionStore;
      master: typeof useMasterVideoSessionStore;
      controller: typeof playbackController;
      scrubCopy: typeof useScrubCopyStore;
      openClipPreview: typeof openClipPreview;
    };
  }
}

export function exposePlayerToAutomation(): void {
  if (!navigator.webdriver) return;
  window.__quorvanePlayer = {
    session: useVideoSessionStore,
    master: useMasterVideoSessionStore,
    controller: playbackController,
    scrubCopy: useScrubCopyStore,
    openClipPreview,
  };
}
