import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Film, Folder, Pin, Search } from "lucide-react";
import { useDictionary } from "../i18n";
import { useAthleteStore } from "../libraryData/athleteStore";
import { useLibraryStore } from "../libraryData/libraryStore";
import { openClipPreview } from "../player/openFlow";
import { Popover } from "../ui/Popover";
import { useEscapeLayer } from "../ui/escapeLayers";
import { formatRelativeTime } from "../base/format";
import { searchLibrary, type ClipResult } from "./searchLibrary";
import styles from "./TopBar.module.css";

type Entry =
  | { kind: "clip"; result: ClipResult }
  | { kind: "folder"; id: string; name: string; context: string }
  | { kind: "pin"; id: string; name: string };

function chooseEntry(entry: Entry): void {
  const library = useLibraryStore.getState();
  if (entry.kind === "folder") return library.navigateToFolder(entry.id);
  if (entry.kind === "pin") return library.setActivePinFolder(entry.id);
  const clip = entry.result.clip;
  if (clip.locationType === "pinFolder") library.setActivePinFolder(clip.locationId);
  else if (clip.locationType === "myFolder") library.navigateToFolder(clip.locationId);
  else library.setActivePinFolder(null);
  if (clip.filePath) openClipPreview(clip.filePath);
}

export function GlobalSearch() {
  const t = useDictionary();
  const fieldRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const clips = useLibraryStore((s) => s.clips);
  const folders = useLibraryStore((s) => s.folders);
  const pinFolders = useLibraryStore((s) => s.pinFolders);
  const athletes = useAthleteStore((s) => s.athletes);

  const results = useMemo(
    () => searchLibrary(query, clips, folders, pinFolders, athletes),
    // The dictionary is read inside; a language change re-runs it.
    [query, clips, folders, pinFolders, athletes, t],
  );
  const entries: Entry[] = [
    ...results.clips.map((result) => ({ kind: "clip" as const, result })),
    ...results.folders.map(({ folder, context }) => ({
      kind: "folder" as const,
      id: folder.id,
      name: folder.name,
      context,
    })),
    ...results.pinFolders.map((p) => ({ kind: "pin" as const, id: p.id, name: p.name })),
  ];

  useEscapeLayer(open && entries.length > 0, (event) => {
    event.preventDefault();
    setOpen(false);
  });
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!fieldRef.current?.contains(target) && !listRef.current?.contains(target)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const choose = (entry: Entry) => {
    chooseEntry(entry);
    setQuery("");
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!open || entries.length === 0) return;
    if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlight((h) => Math.min(h + 1, entries.length - 1));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const entry = entries[highlight];
      if (entry) choose(entry);
    }
  };

  const option = (entry: Entry, index: number) => {
    const selected = index === highlight;
    const key = `${entry.kind}-${entry.kind === "clip" ? entry.result.clip.id : entry.id}`;
    const common = {
      role: "option",
      "aria-selected": selected,
      className: styles.result,
      onMouseEnter: () => setHighlight(index),
      onMouseDown: (event: MouseEvent) => event.preventDefault(),
      onClick: () => choose(entry),
    };
    if (entry.kind === "clip") {
      const { clip, athleteNames, locationLabel } = entry.result;
      const second = [athleteNames.join(", "), locationLabel].filter(Boolean).join(" · ");
      return (
        <div key={key} {...common}>
          <Film size={15} className={styles.resultIcon} />
          <div className={styles.resultText}>
            <div className={styles.resultLine}>
              <span className={styles.resultName}>{clip.name}</span>
              <span className={styles.resultMeta}>{formatRelativeTime(clip.createdAt)}</span>
            </div>
            <div className={styles.resultMeta}>{second}</div>
          </div>
        </div>
      );
    }
    const Icon = entry.kind === "folder" ? Folder : Pin;
    return (
      <div key={key} {...common}>
        <Icon size={15} className={styles.resultIcon} />
        <div className={styles.resultText}>
          <div className={styles.resultName}>{entry.name}</div>
          <div className={styles.resultMeta}>
            {entry.kind === "folder" ? entry.context : t.library.pinFolderContext}
          </div>
        </div>
      </div>
    );
  };

  const folderCount = results.folders.length + results.pinFolders.length;
  return (
    <>
      <div ref={fieldRef} className={styles.searchField}>
        <Search size={15} className={styles.searchIcon} />
        <input
          type="search"
          className={styles.searchInput}
          placeholder={t.library.searchFileOrFolder}
          aria-label={t.library.searchFileOrFolder}
          value={query}
          onChange={(event) => {
            setQuery(event.target.value);
            setHighlight(0);
            setOpen(event.target.value.trim() !== "");
          }}
          onFocus={() => setOpen(query.trim() !== "")}
          onKeyDown={onKeyDown}
        />
      </div>
      <Popover anchorRef={fieldRef} open={open}>
        <div ref={listRef} role="listbox" className={styles.results}>
          {entries.length === 0 ? (
            <div className={styles.noResults}>{t.common.noResults}</div>
          ) : (
            <>
              {results.clips.length > 0 && (
                <div className={styles.group}>{t.library.clipsGroup}</div>
              )}
              {entries.slice(0, results.clips.length).map(option)}
              {folderCount > 0 && <div className={styles.group}>{t.library.foldersGroup}</div>}
              {entries
                .slice(results.clips.length)
                .map((e, i) => option(e, i + results.clips.length))}
            </>
          )}
        </div>
      </Popover>
    </>
  );
}
