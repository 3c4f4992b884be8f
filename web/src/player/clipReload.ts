// After a saved clip's file was rewritten: whether the player shows that file, and the swap
// to the new file without a visible reload.
import { assetUrl } from "../base/assetUrl";
import { waitForSourcePreload } from "../session/playbackController";
import { fileBaseName } from "../session/videoSource";
import { useVideoSessionStore } from "../session/videoSessionStore";

export const CLIP_RELOAD_WAIT_MS = 5000;

/** True when the player is previewing the clip file at `filePath`. */
export function isClipFileOnScreen(filePath: string | undefined): boolean {
  const { video } = useVideoSessionStore.getState();
  return video.mode === "clip_preview" && !!filePath && video.sourcePath === filePath;
}

/**
 * Shows the rewritten file at `path`, resuming at `resumeSec`; resolves when the new file
 * is revealed or after the wait gives up. `onReveal` runs when the new file is shown.
 */
export async function reloadClipOnScreen(reload: {
  path: string;
  durationSec: number;
  resumeSec: number;
  onReveal?: () => void;
}): Promise<void> {
  const session = useVideoSessionStore.getState();
  session.setResyncInFlight(true);
  session.setPendingSourcePreload({
    sourcePath: reload.path,
    assetUrl: assetUrl(reload.path, Date.now()),
    fileName: fileBaseName(reload.path),
    durationSec: reload.durationSec,
    resumeSec: Math.min(Math.max(reload.resumeSec, 0), reload.durationSec),
    onReveal: reload.onReveal,
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([
    waitForSourcePreload(),
    new Promise<void>((resolve) => {
      timer = setTimeout(resolve, CLIP_RELOAD_WAIT_MS);
    }),
  ]);
  clearTimeout(timer);
  useVideoSessionStore.getState().setResyncInFlight(false);
}
