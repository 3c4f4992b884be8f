// Overlay frames travel to the native side as PNG bytes over the loopback server, one
// request a frame, instead of as Base64 text inside the save's bridge message: the page
// never turns a frame into text, and the save names the upload only.
import { overlayUploadUrl } from "./assetUrl";
import { invoke } from "./bridge";

/** An upload's frames in order: each frame's name, or "" for a repeat of the one before. */
export type UploadedFrames = { uploadId: string; frames: string[] };

/** A fresh upload for one overlay, or null where there is none to be had. */
export async function beginOverlayUpload(): Promise<string | null> {
  if (overlayUploadUrl("x", "0") === "") return null;
  try {
    const { uploadId } = await invoke<{ uploadId: string }>("begin_overlay_upload");
    return typeof uploadId === "string" ? uploadId : null;
  } catch {
    return null;
  }
}

/** Lets go of an upload no save will name. */
export function endOverlayUpload(uploadId: string): void {
  invoke("end_overlay_upload", { uploadId }).catch(() => undefined);
}

/** Sends one frame's bytes; false when the server did not take them. */
export async function uploadOverlayFrame(
  uploadId: string,
  frame: string,
  png: Uint8Array<ArrayBuffer>,
): Promise<boolean> {
  try {
    // No content type: a plain POST, which needs no preflight.
    const reply = await fetch(overlayUploadUrl(uploadId, frame), { method: "POST", body: png });
    return reply.ok;
  } catch {
    return false;
  }
}

/** A save's frames: the Base64 texts, or the upload they were sent to. */
export type OverlayFrameArgs =
  { overlayFramesPngBase64: string[] } | { overlayUpload: UploadedFrames };

export function overlayFrameArgs(frames: {
  framesBase64: string[];
  uploaded?: UploadedFrames;
}): OverlayFrameArgs {
  return frames.uploaded
    ? { overlayUpload: frames.uploaded }
    : { overlayFramesPngBase64: frames.framesBase64 };
}
