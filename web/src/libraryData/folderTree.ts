import type { ClipItem, FolderRecord, PinFolderRecord } from "./libraryTypes";

/** The folders from the top level down to and including the given one; cycle-safe. */
export function folderAncestors(folders: FolderRecord[], folderId: string | null): FolderRecord[] {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const chain: FolderRecord[] = [];
  const seen = new Set<string>();
  let current = folderId === null ? undefined : byId.get(folderId);
  while (current && !seen.has(current.id)) {
    seen.add(current.id);
    chain.unshift(current);
    current = current.parentId === null ? undefined : byId.get(current.parentId);
  }
  return chain;
}

function childrenInOrder(folders: FolderRecord[], parentId: string | null): FolderRecord[] {
  // Array.prototype.sort is stable, so equal sortOrder values keep their array order.
  return folders.filter((f) => f.parentId === parentId).sort((a, b) => a.sortOrder - b.sortOrder);
}

export function flattenFolderTree(
  folders: FolderRecord[],
): Array<{ folder: FolderRecord; depth: number }> {
  const out: Array<{ folder: FolderRecord; depth: number }> = [];
  const visited = new Set<string>();
  const walk = (parentId: string | null, depth: number) => {
    for (const folder of childrenInOrder(folders, parentId)) {
      if (visited.has(folder.id)) continue;
      visited.add(folder.id);
      out.push({ folder, depth });
      walk(folder.id, depth + 1);
    }
  };
  walk(null, 0);
  return out;
}

export function isFolderInSubtree(
  folders: FolderRecord[],
  rootId: string,
  candidateId: string,
): boolean {
  return folderAncestors(folders, candidateId).some((f) => f.id === rootId);
}

export function assignSiblingOrder(
  folders: FolderRecord[],
  parentId: string | null,
  orderedIds: string[],
): FolderRecord[] {
  return folders.map((f) => {
    const index = orderedIds.indexOf(f.id);
    return f.parentId === parentId && index >= 0 ? { ...f, sortOrder: index } : f;
  });
}

export type LocationLabelTexts = { workspace: string; pinFolderContext: string; folder: string };

export function clipLocationLabel(
  clip: Pick<ClipItem, "locationType" | "locationId">,
  folders: FolderRecord[],
  pinFolders: PinFolderRecord[],
  texts: LocationLabelTexts,
): string {
  if (clip.locationType === "pinFolder") {
    return pinFolders.find((p) => p.id === clip.locationId)?.name ?? texts.pinFolderContext;
  }
  if (clip.locationType === "myFolder") {
    const path = folderAncestors(folders, clip.locationId).map((f) => f.name);
    return path.length > 0 ? path.join(" / ") : texts.folder;
  }
  return texts.workspace;
}
