import { currentDictionary } from "../i18n";
import type { AthleteItem } from "../libraryData/athleteStore";
import { clipLocationLabel, folderAncestors } from "../libraryData/folderTree";
import type { ClipItem, FolderRecord, PinFolderRecord } from "../libraryData/libraryTypes";
import { athleteFullName } from "../base/format";

const MAX_PER_GROUP = 6;

export type ClipResult = { clip: ClipItem; locationLabel: string; athleteNames: string[] };
export type FolderResult = { folder: FolderRecord; context: string };
export type SearchResults = {
  clips: ClipResult[];
  folders: FolderResult[];
  pinFolders: PinFolderRecord[];
};

export function searchLibrary(
  query: string,
  clips: ClipItem[],
  folders: FolderRecord[],
  pinFolders: PinFolderRecord[],
  athletes: AthleteItem[],
): SearchResults {
  const q = query.trim().toLowerCase();
  if (q === "") return { clips: [], folders: [], pinFolders: [] };
  const has = (text: string | undefined) => text !== undefined && text.toLowerCase().includes(q);
  const t = currentDictionary();

  const matchingAthletes = athletes.filter(
    (a) =>
      has(athleteFullName(a)) ||
      has(a.firstName) ||
      has(a.lastName) ||
      has(a.shirtNumber) ||
      has(a.position) ||
      has(a.clubName),
  );
  const matchingIds = new Set(matchingAthletes.map((a) => a.id));
  const byName = clips.filter((c) => has(c.name));
  const byAthlete =
    matchingIds.size === 0
      ? []
      : clips.filter((c) => !has(c.name) && c.athleteIds.some((id) => matchingIds.has(id)));
  const labelTexts = {
    workspace: t.common.workspace,
    pinFolderContext: t.library.pinFolderContext,
    folder: t.common.folder,
  };

  return {
    clips: [...byName, ...byAthlete].slice(0, MAX_PER_GROUP).map((clip) => ({
      clip,
      locationLabel: clipLocationLabel(clip, folders, pinFolders, labelTexts),
      athleteNames: matchingAthletes
        .filter((a) => clip.athleteIds.includes(a.id))
        .map(athleteFullName),
    })),
    folders: folders
      .filter((f) => has(f.name))
      .slice(0, MAX_PER_GROUP)
      .map((folder) => {
        const ancestors = folderAncestors(folders, folder.parentId).map((f) => f.name);
        return {
          folder,
          context: folder.parentId === null ? t.common.myFolders : ancestors.join(" / "),
        };
      }),
    pinFolders: pinFolders.filter((p) => has(p.name)).slice(0, MAX_PER_GROUP),
  };
}
