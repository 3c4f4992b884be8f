import { isFolderInSubtree } from "../../libraryData/folderTree";
import type { FolderRecord } from "../../libraryData/libraryTypes";
import type { FolderDropZone } from "./sidebarStores";

export const PILL_GAP_PX = 8;
export const DRAG_THRESHOLD_PX = 6;
export const PANEL_MIN_PX = 160;
export const PANEL_SHRINK_PX = 140;
export const DIVIDER_PX = 6;

/** How many pin folder pills fit beside the overflow button. */
export function countVisiblePills(
  widths: number[],
  available: number,
  overflowWidth: number,
  gap: number,
): number {
  if (widths.length === 0) return 0;
  const total = widths.reduce((sum, w) => sum + w, 0) + gap * (widths.length - 1);
  if (total <= available) return widths.length;
  const room = available - overflowWidth - gap;
  let used = 0;
  let count = 0;
  for (const width of widths) {
    const next = used + (count > 0 ? gap : 0) + width;
    if (next > room) break;
    used = next;
    count += 1;
  }
  return count;
}

export function folderDropZone(
  pointerY: number,
  rowTop: number,
  rowHeight: number,
): FolderDropZone {
  if (rowHeight <= 0) return "nest";
  const band = Math.min(10, 0.4 * rowHeight);
  const offset = pointerY - rowTop;
  if (offset < band) return "before";
  if (offset > rowHeight - band) return "after";
  return "nest";
}

/** The folder action a release performs, or null when the drop would change nothing sound. */
export type FolderDrop =
  | { kind: "nest"; folderId: string; parentId: string }
  | { kind: "reorder"; folderId: string; index: number };

export function folderDropAction(
  folders: FolderRecord[],
  draggedId: string,
  hoveredId: string,
  zone: FolderDropZone,
): FolderDrop | null {
  const hovered = folders.find((f) => f.id === hoveredId);
  if (!hovered || hoveredId === draggedId) return null;
  if (zone === "nest") {
    if (isFolderInSubtree(folders, draggedId, hoveredId)) return null;
    return { kind: "nest", folderId: draggedId, parentId: hoveredId };
  }
  const siblings = folders
    .filter((f) => f.parentId === hovered.parentId && f.id !== draggedId)
    .sort((a, b) => a.sortOrder - b.sortOrder);
  const position = siblings.findIndex((f) => f.id === hoveredId);
  return { kind: "reorder", folderId: draggedId, index: position + (zone === "after" ? 1 : 0) };
}

/** The working order while a pill is dragged over another pill. */
export function reorderWorkingOrder(order: string[], draggedId: string, overId: string): string[] {
  if (draggedId === overId) return order;
  const target = order.indexOf(overId);
  if (target < 0 || !order.includes(draggedId)) return order;
  const next = order.filter((id) => id !== draggedId);
  next.splice(target, 0, draggedId);
  return next;
}

export type SplitBounds = { min: number; max: number };

export function splitBounds(
  probeHeight: number | null,
  current: number,
  sidebarHeight: number,
): SplitBounds {
  const base = probeHeight !== null && probeHeight > 0 ? probeHeight : current;
  const max = Math.max(PANEL_MIN_PX, sidebarHeight - DIVIDER_PX - PANEL_MIN_PX);
  const min = Math.min(Math.max(base - PANEL_SHRINK_PX, PANEL_MIN_PX), max);
  return { min, max };
}

export const clampToBounds = (value: number, { min, max }: SplitBounds) =>
  Math.min(Math.max(value, min), max);
