import type { ClipItem, LibraryLocation } from "./libraryTypes";
import type { ClipDropTarget } from "./clipListStores";

/** The drop target under a viewport point: folder, then pin folder, then the Workspace. */
export function hitTestClipDropTarget(x: number, y: number): ClipDropTarget | null {
  const element = document.elementFromPoint(x, y);
  if (!element) return null;
  const folder = element.closest("[data-clip-drop-folder]")?.getAttribute("data-clip-drop-folder");
  if (folder) return { type: "folder", id: folder };
  const pin = element
    .closest("[data-clip-drop-pinfolder]")
    ?.getAttribute("data-clip-drop-pinfolder");
  if (pin) return { type: "pinFolder", id: pin };
  if (element.closest("[data-clip-drop-workspace]")) return { type: "workspace" };
  return null;
}

export function isClipAtLocation(
  clip: Pick<ClipItem, "locationType" | "locationId">,
  location: LibraryLocation,
): boolean {
  if (clip.locationType !== location.type) return false;
  return location.type === "workspace" || clip.locationId === location.id;
}

export function clipHasVoice(
  clip: Pick<ClipItem, "mainPauseVoice" | "drawingEvents" | "movingVideoNarrations">,
): boolean {
  if (clip.mainPauseVoice) return true;
  if ((clip.drawingEvents ?? []).some((event) => event.voice != null)) return true;
  return (clip.movingVideoNarrations ?? []).length > 0;
}

/** Clips grouped under their day label, groups in the order of their first clip. */
export function groupClipsByDay(
  clips: ClipItem[],
  dayLabel: (time: string) => string,
): Array<{ label: string; clips: ClipItem[] }> {
  const groups = new Map<string, ClipItem[]>();
  for (const clip of clips) {
    const label = dayLabel(clip.updatedAt ?? clip.createdAt);
    const group = groups.get(label);
    if (group) group.push(clip);
    else groups.set(label, [clip]);
  }
  return [...groups].map(([label, grouped]) => ({ label, clips: grouped }));
}
