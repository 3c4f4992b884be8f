// The frame's calls into the shell's services, in one place so they follow the shell's
// own wrappers.
import { shellService } from "./bridge";

export type FileFilter = { name: string; extensions: string[] };

export const appVersion = () => shellService<string>("app.version");

export const openUrl = (url: string) => shellService<void>("opener.open", { url });

export async function openSingleFile(filters: FileFilter[]): Promise<string | null> {
  const chosen = await shellService<string | string[] | null>("dialog.open", {
    multiple: false,
    directory: false,
    filters,
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return chosen ?? null;
}

export const startDragging = () => shellService<void>("window.start_dragging");

export const toggleMaximize = () => shellService<void>("window.toggle_maximize");

export const assetUrl = (path: string) => `file://${encodeURI(path)}`;

/** Handlers that make an element move the window; controls inside it keep their clicks. */
export const dragRegionHandlers = {
  onMouseDown: (event: { button: number; target: EventTarget | null; detail: number }) => {
    if (event.button !== 0 || event.detail > 1) return;
    if (event.target instanceof Element && event.target.closest("button, input, a, [role=menu]"))
      return;
    startDragging().catch(() => {});
  },
  onDoubleClick: (event: { target: EventTarget | null }) => {
    if (event.target instanceof Element && event.target.closest("button, input, a, [role=menu]"))
      return;
    toggleMaximize().catch(() => {});
  },
};
