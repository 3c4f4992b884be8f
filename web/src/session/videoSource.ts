// Where videos come from: the open dialog, drops onto the window, and local-file URLs.
import { listenFileDrop } from "../base/fileDrop";
import { openDialog } from "../base/shellServices";

export { assetUrl } from "../base/assetUrl";

export const videoFileExtensions = ["mp4", "mov", "m4v"];

/** The chosen video's path, or null when the dialog was cancelled. */
export async function pickVideoFile(): Promise<string | null> {
  const chosen = await openDialog({
    filters: [{ name: "Video", extensions: videoFileExtensions }],
  });
  return typeof chosen === "string" ? chosen : null;
}

export function isSupportedVideoPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && videoFileExtensions.includes(path.slice(dot + 1).toLowerCase());
}

export function fileBaseName(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name === "" ? path : name;
}

type DropHandlers = {
  onDrop: (path: string) => void;
  onRejected: (path: string) => void;
  onDragStateChange: (dragging: boolean) => void;
};

/** Follows file drags over the window; only the first dropped path counts. */
export function subscribeWindowFileDrop(handlers: DropHandlers): () => void {
  return listenFileDrop((event) => {
    if (event.type === "enter" || event.type === "over") return handlers.onDragStateChange(true);
    handlers.onDragStateChange(false);
    if (event.type !== "drop") return;
    const [path] = event.paths;
    if (path === undefined) return;
    if (isSupportedVideoPath(path)) handlers.onDrop(path);
    else handlers.onRejected(path);
  });
}
