// The folder tree of a share, made from the library's folders and clips.
import { clipHasVoice } from "../libraryData/clipRules";
import type { ClipItem, FolderRecord } from "../libraryData/libraryTypes";

export type ShareClipEntry = {
  id: string;
  name: string;
  durationSec: number;
  /** Local only; never sent. */
  filePath: string;
  hasDrawings: boolean;
  hasVoice: boolean;
  athleteIds: string[];
};

export type ShareFolderNode = {
  id: string;
  name: string;
  clips: ShareClipEntry[];
  folders: ShareFolderNode[];
};

function hasSelectedAncestor(
  folder: FolderRecord,
  selected: Set<string>,
  byId: Map<string, FolderRecord>,
) {
  const seen = new Set([folder.id]);
  let parentId = folder.parentId;
  while (parentId !== null && !seen.has(parentId)) {
    if (selected.has(parentId)) return true;
    seen.add(parentId);
    parentId = byId.get(parentId)?.parentId ?? null;
  }
  return false;
}

const toEntry = (clip: ClipItem & { filePath: string }): ShareClipEntry => ({
  id: clip.id,
  name: clip.name,
  durationSec: clip.durationSec,
  filePath: clip.filePath,
  hasDrawings: clip.hasDrawings,
  hasVoice: clipHasVoice(clip),
  athleteIds: clip.athleteIds,
});

export function buildShareTree(
  selectedIds: string[],
  folders: FolderRecord[],
  clips: ClipItem[],
): ShareFolderNode[] {
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const selected = new Set(selectedIds);
  const built = new Set<string>();

  const node = (folder: FolderRecord): ShareFolderNode => {
    // A cycle in the parent links ends in an empty node.
    if (built.has(folder.id)) return { id: folder.id, name: folder.name, clips: [], folders: [] };
    built.add(folder.id);
    const own = clips.filter(
      (clip): clip is ClipItem & { filePath: string } =>
        clip.locationType === "myFolder" && clip.locationId === folder.id && !!clip.filePath,
    );
    const children = folders
      .filter((child) => child.parentId === folder.id)
      .sort((a, b) => a.sortOrder - b.sortOrder);
    return {
      id: folder.id,
      name: folder.name,
      clips: own.map(toEntry),
      folders: children.map(node),
    };
  };

  const roots = [...new Set(selectedIds)]
    .map((id) => byId.get(id))
    .filter((folder): folder is FolderRecord => folder !== undefined)
    .filter((folder) => !hasSelectedAncestor(folder, selected, byId));
  return roots.map(node);
}

/** Every clip of the tree, a folder's own clips before those of its subfolders. */
export function treeClips(nodes: ShareFolderNode[]): ShareClipEntry[] {
  return nodes.flatMap((node) => [...node.clips, ...treeClips(node.folders)]);
}

/** Clips in My Folders in any of the folders or below them, with a file path or not. */
export function countSelectionClips(
  folders: FolderRecord[],
  clips: ClipItem[],
  selectedIds: string[],
): number {
  const inside = new Set<string>();
  const add = (id: string) => {
    if (inside.has(id)) return;
    inside.add(id);
    for (const child of folders) if (child.parentId === id) add(child.id);
  };
  selectedIds.forEach(add);
  return clips.filter(
    (clip) => clip.locationType === "myFolder" && inside.has(clip.locationId ?? ""),
  ).length;
}

export const countFolderClips = (folders: FolderRecord[], clips: ClipItem[], folderId: string) =>
  countSelectionClips(folders, clips, [folderId]);
