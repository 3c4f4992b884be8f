// Window drag regions of a page that draws its own top area. An element marked with
// `data-drag-region` moves the window when the left button is pressed directly on it (a
// press on an element inside it does not count), and a double click on it toggles
// maximise when the button is released without the pointer having moved.
import { useEffect } from "react";
import { startDragging, toggleMaximize } from "./shellServices";

export const dragRegionProps = { "data-drag-region": "" } as const;

function isMarked(target: EventTarget | null): target is Element {
  return target instanceof Element && target.hasAttribute("data-drag-region");
}

/** Handles every marked element under `root`; returns the function that stops it. */
export function installDragRegions(root: Document | HTMLElement = document): () => void {
  let pending: { x: number; y: number; target: Element } | null = null;
  const ignore = () => undefined;

  const onDown = (event: Event) => {
    const e = event as MouseEvent;
    if (e.button !== 0 || !isMarked(e.target)) return;
    if (e.detail >= 2) {
      pending = { x: e.screenX, y: e.screenY, target: e.target };
      return;
    }
    pending = null;
    startDragging().catch(ignore);
  };
  const onMove = (event: Event) => {
    const e = event as MouseEvent;
    if (pending && (e.screenX !== pending.x || e.screenY !== pending.y)) pending = null;
  };
  const onUp = (event: Event) => {
    const e = event as MouseEvent;
    const press = pending;
    pending = null;
    if (!press || e.button !== 0) return;
    if (e.screenX === press.x && e.screenY === press.y && e.target === press.target) {
      toggleMaximize().catch(ignore);
    }
  };

  root.addEventListener("mousedown", onDown);
  root.addEventListener("mousemove", onMove);
  root.addEventListener("mouseup", onUp);
  return () => {
    root.removeEventListener("mousedown", onDown);
    root.removeEventListener("mousemove", onMove);
    root.removeEventListener("mouseup", onUp);
  };
}

/** Installs the drag regions of the document while the calling component is mounted. */
export function useDragRegions(): void {
  useEffect(() => installDragRegions(document), []);
}
