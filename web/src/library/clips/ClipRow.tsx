import { memo, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { createPortal } from "react-dom";
import {
  Crosshair,
  Ellipsis,
  Film,
  Folder,
  LayoutGrid,
  Mic,
  PenTool,
  Pin,
  Trash2,
  Users,
} from "lucide-react";
import { useDictionary } from "../../i18n";
import { openClipPreview } from "../../player/openFlow";
import { playVideo, seekVideo } from "../../session/playbackController";
import { useVideoSessionStore } from "../../session/videoSessionStore";
import { athleteFullName, formatRelativeTime, formatShortDuration } from "../../base/format";
import { CheckCircle } from "../../ui/bits";
import { joinClassNames } from "../../ui/joinClassNames";
import { Tooltip } from "../../ui/Tooltip";
import { ClipAthletesPopover } from "../athletes/ClipAthletesPopover";
import { InlineNameField } from "../common/InlineNameField";
import { useDismiss } from "../common/useDismiss";
import { clipLocationLabel } from "../../libraryData/folderTree";
import { useAthleteStore } from "../../libraryData/athleteStore";
import { useLibraryStore } from "../../libraryData/libraryStore";
import type { ClipItem } from "../../libraryData/libraryTypes";
import { deleteLibraryClip } from "./clipDeletion";
import {
  locationOfDropTarget,
  useClipDragStore,
  useSwipeRowStore,
  type SelectionStore,
} from "../../libraryData/clipListStores";
import { clipHasVoice, hitTestClipDropTarget } from "../../libraryData/clipRules";
import { ClipRowMenu } from "./ClipRowMenu";
import { useClipExport } from "./useClipExport";
import styles from "./ClipRow.module.css";

export const GESTURE_THRESHOLD_PX = 8;
export const SWIPE_OPEN_PX = 84;
export const SWIPE_KEEP_OPEN_PX = 42;
const CLOCK_REFRESH_MS = 60_000;

type Gesture = {
  pointerId: number;
  startX: number;
  startY: number;
  startShift: number;
  mode: "pending" | "swipe" | "drag";
  shift: number;
};

// Rows re-render only when their clip or store changes, not at every scroll of the list.
export const ClipRow = memo(function ClipRow({
  clip,
  selectionStore,
}: {
  clip: ClipItem;
  selectionStore: SelectionStore;
}) {
  if (clip.saveStatus) return <PlaceholderRow clip={clip} />;
  return <SavedClipRow clip={clip} selectionStore={selectionStore} />;
});

function PlaceholderRow({ clip }: { clip: ClipItem }) {
  const t = useDictionary();
  const status =
    clip.saveStatus === "processingDrawing" ? t.library.savingDrawingLabel : t.library.savingLabel;
  return (
    <div
      className={joinClassNames(styles.row, styles.placeholder)}
      aria-label={`${clip.name}, ${status}`}
      data-clip-row={clip.id}
    >
      <div className={styles.content}>
        <span className={styles.thumbLoading} aria-hidden />
        <div className={styles.text}>
          <span className={styles.name}>{clip.name}</span>
          <span className={styles.saving}>
            <span className={styles.savingDot} aria-hidden />
            {status}
          </span>
        </div>
      </div>
    </div>
  );
}

function useMinuteClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function SavedClipRow({
  clip,
  selectionStore,
}: {
  clip: ClipItem;
  selectionStore: SelectionStore;
}) {
  const t = useDictionary();
  const now = useMinuteClock();
  const rowRef = useRef<HTMLDivElement>(null);
  const optionsRef = useRef<HTMLButtonElement>(null);
  const athletesRef = useRef<HTMLButtonElement>(null);
  // The chip shows a count; its tooltip names the clip's athletes in full.
  const athleteNames = useAthleteStore((s) =>
    s.athletes
      .filter((a) => clip.athleteIds.includes(a.id))
      .map(athleteFullName)
      .join(", "),
  );
  const gesture = useRef<Gesture | null>(null);
  const ignoreClick = useRef(false);
  const [liveShift, setLiveShift] = useState<number | null>(null);
  const [ghost, setGhost] = useState<{ x: number; y: number } | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [athletes, setAthletes] = useState<{
    view: "list" | "select";
    anchor: "athletes" | "options";
  } | null>(null);
  const [swipeDeleting, setSwipeDeleting] = useState(false);

  const isSelecting = selectionStore((s) => s.isSelecting);
  const selected = selectionStore((s) => s.selectedIds.has(clip.id));
  const toggle = selectionStore((s) => s.toggle);
  const selectedCount = selectionStore((s) => s.selectedIds.size);
  const folders = useLibraryStore((s) => s.folders);
  const pinFolders = useLibraryStore((s) => s.pinFolders);
  const renameClip = useLibraryStore((s) => s.renameClip);
  const moveClipsToLocation = useLibraryStore((s) => s.moveClipsToLocation);
  const dragging = useClipDragStore((s) => s.draggingClipId === clip.id);
  const open = useSwipeRowStore((s) => s.openRowId === clip.id);
  const setOpenRow = useSwipeRowStore((s) => s.setOpenRow);
  const exporter = useClipExport(clip, () => setMenuOpen(false));

  // Each row reads only whether it is the clip on screen: the clock of a playing video
  // must not render the whole list again.
  const onScreen = (video: { mode: string; sourcePath: string }) =>
    video.mode === "clip_preview" &&
    clip.filePath !== undefined &&
    video.sourcePath === clip.filePath;
  const active = useVideoSessionStore((s) => onScreen(s.video));
  const playing = useVideoSessionStore((s) => onScreen(s.video) && s.video.status === "playing");

  useEffect(() => {
    if (active) rowRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [active, clip.saveStatus]);

  useDismiss(
    open,
    [rowRef],
    () => {
      if (useSwipeRowStore.getState().openRowId === clip.id) setOpenRow(null);
    },
    { scroll: true, escape: false },
  );

  // Dragging a selected clip carries the whole selection with it.
  const draggedIds = () => {
    const selection = selectionStore.getState();
    return selection.isSelecting && selection.selectedIds.has(clip.id)
      ? [...selection.selectedIds]
      : [clip.id];
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    // A drag released elsewhere may have had no click to swallow.
    ignoreClick.current = false;
    gesture.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      startShift: open ? -SWIPE_OPEN_PX : 0,
      mode: "pending",
      shift: open ? -SWIPE_OPEN_PX : 0,
    };
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    const dx = event.clientX - g.startX;
    const dy = event.clientY - g.startY;
    if (g.mode === "pending") {
      if (Math.abs(dx) < GESTURE_THRESHOLD_PX && Math.abs(dy) < GESTURE_THRESHOLD_PX) return;
      g.mode = Math.abs(dx) > Math.abs(dy) && dx < 0 ? "swipe" : "drag";
      event.currentTarget.setPointerCapture?.(event.pointerId);
      ignoreClick.current = true;
      if (g.mode === "drag") useClipDragStore.getState().startDrag(clip.id);
    }
    if (g.mode === "swipe") {
      g.shift = Math.min(0, Math.max(-SWIPE_OPEN_PX, g.startShift + dx));
      setLiveShift(g.shift);
    } else {
      useClipDragStore
        .getState()
        .setHoveredTarget(hitTestClipDropTarget(event.clientX, event.clientY));
      setGhost({ x: event.clientX, y: event.clientY });
    }
  };

  const endGesture = (event: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    gesture.current = null;
    if (g.mode === "swipe") {
      setOpenRow(g.shift <= -SWIPE_KEEP_OPEN_PX ? clip.id : null);
      setLiveShift(null);
    } else if (g.mode === "drag") {
      const target = useClipDragStore.getState().hoveredTarget;
      useClipDragStore.getState().endDrag();
      setGhost(null);
      if (target) moveClipsToLocation(draggedIds(), locationOfDropTarget(target));
    }
  };

  const activate = () => {
    if (ignoreClick.current) {
      ignoreClick.current = false;
      return;
    }
    rowRef.current?.blur();
    if (active) {
      // Already open: start it again from the beginning.
      seekVideo(0);
      playVideo();
    } else if (clip.filePath) {
      openClipPreview(clip.filePath);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      activate();
    }
  };

  const swipeDelete = async () => {
    setOpenRow(null);
    setSwipeDeleting(true);
    try {
      await deleteLibraryClip(clip.id);
    } catch {
      // The clip stays and can be deleted again.
    }
    setSwipeDeleting(false);
  };

  const shift = liveShift ?? (open ? -SWIPE_OPEN_PX : 0);
  const location = clipLocationLabel(clip, folders, pinFolders, {
    workspace: t.common.workspace,
    pinFolderContext: t.library.pinFolderContext,
    folder: t.common.folder,
  });
  const LocationIcon =
    clip.locationType === "myFolder"
      ? Folder
      : clip.locationType === "pinFolder"
        ? Pin
        : LayoutGrid;
  const stop = {
    onPointerDown: (e: PointerEvent) => e.stopPropagation(),
    onClick: (e: React.MouseEvent) => e.stopPropagation(),
  };

  return (
    <div
      ref={rowRef}
      className={joinClassNames(
        styles.row,
        active && styles.active,
        playing && styles.playing,
        dragging && styles.lifted,
      )}
      data-clip-row={clip.id}
      data-active={active || undefined}
    >
      {shift < 0 && (
        <div className={styles.swipeBehind}>
          <button
            type="button"
            className={styles.swipeDelete}
            disabled={swipeDeleting}
            onClick={() => void swipeDelete()}
          >
            <Trash2 size={14} aria-hidden />
            {t.common.delete}
          </button>
        </div>
      )}
      <div
        role="button"
        tabIndex={0}
        aria-label={clip.name}
        className={styles.content}
        style={{ transform: shift !== 0 ? `translateX(${shift}px)` : undefined }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endGesture}
        onPointerCancel={endGesture}
        onClick={activate}
        onKeyDown={onKeyDown}
      >
        {isSelecting && (
          <button
            type="button"
            role="checkbox"
            aria-checked={selected}
            aria-label={t.library.selectClipAria(clip.name)}
            className={styles.check}
            {...stop}
            onClick={(e) => {
              e.stopPropagation();
              toggle(clip.id);
            }}
          >
            <CheckCircle checked={selected} />
          </button>
        )}
        {clip.thumbnailUrl ? (
          <img
            className={styles.thumb}
            src={clip.thumbnailUrl}
            alt=""
            loading="lazy"
            decoding="async"
            draggable={false}
          />
        ) : (
          <span className={joinClassNames(styles.thumb, styles.thumbIcon)} aria-hidden>
            <Film size={16} />
          </span>
        )}
        <div className={styles.text}>
          <div className={styles.titleLine}>
            {renaming ? (
              <InlineNameField
                initialValue={clip.name}
                ariaLabel={t.library.clipNameAria}
                onCommit={(name) => renameClip(clip.id, name)}
                onDone={() => setRenaming(false)}
              />
            ) : (
              <span
                className={styles.name}
                onDoubleClick={(e) => {
                  e.stopPropagation();
                  setRenaming(true);
                }}
              >
                {clip.name}
              </span>
            )}
            <span className={styles.age}>
              {formatRelativeTime(clip.updatedAt ?? clip.createdAt, now)}
            </span>
          </div>
          <div className={styles.metaLine}>
            <span className={styles.duration}>{formatShortDuration(clip.durationSec)}</span>
            {clip.athleteIds.length > 0 && (
              <Tooltip label={athleteNames || t.library.clipAthletesAria}>
                <button
                  ref={athletesRef}
                  type="button"
                  className={styles.indicatorButton}
                  aria-label={t.library.clipAthletesAria}
                  {...stop}
                  onClick={(e) => {
                    e.stopPropagation();
                    setAthletes({ view: "list", anchor: "athletes" });
                  }}
                >
                  <Users size={12} aria-hidden />
                  {clip.athleteIds.length}
                </button>
              </Tooltip>
            )}
            {clip.hasDrawings && (
              <Indicator label={t.library.containsTacticalDrawings} icon={<PenTool size={12} />} />
            )}
            {clipHasVoice(clip) && (
              <Indicator label={t.library.containsVoiceCommentary} icon={<Mic size={12} />} />
            )}
            {clip.hasTracking && (
              <Indicator label={t.library.containsTracking} icon={<Crosshair size={12} />} />
            )}
          </div>
          <div
            className={joinClassNames(
              styles.location,
              clip.locationType === "workspace" && styles.locationSubdued,
            )}
          >
            <LocationIcon size={11} aria-hidden />
            <span>{location}</span>
          </div>
        </div>
        <button
          ref={optionsRef}
          type="button"
          className={styles.options}
          aria-label={t.library.clipOptionsAria}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          {...stop}
          onClick={(e) => {
            e.stopPropagation();
            if (!menuOpen) setOpenRow(null);
            setMenuOpen(!menuOpen);
          }}
        >
          <Ellipsis size={16} aria-hidden />
        </button>
      </div>
      {menuOpen && (
        <ClipRowMenu
          clip={clip}
          anchorRef={optionsRef}
          exporter={exporter}
          onClose={() => setMenuOpen(false)}
          onRename={() => {
            setMenuOpen(false);
            setRenaming(true);
          }}
          onAddAthlete={() => {
            setMenuOpen(false);
            setAthletes({ view: "select", anchor: "options" });
          }}
        />
      )}
      {athletes && (
        <ClipAthletesPopover
          clip={clip}
          open
          initialView={athletes.view}
          anchorRef={athletes.anchor === "athletes" ? athletesRef : optionsRef}
          onClose={() => setAthletes(null)}
        />
      )}
      {ghost &&
        createPortal(
          <div
            className={styles.ghost}
            style={{ left: ghost.x + 12, top: ghost.y + 8 }}
            aria-hidden
          >
            <Film size={12} />
            {isSelecting && selected && selectedCount > 1
              ? `${clip.name} +${selectedCount - 1}`
              : clip.name}
          </div>,
          document.body,
        )}
    </div>
  );
}

function Indicator({ label, icon }: { label: string; icon: React.ReactNode }) {
  return (
    <Tooltip label={label}>
      <span className={styles.indicator} aria-label={label} role="img">
        {icon}
      </span>
    </Tooltip>
  );
}
