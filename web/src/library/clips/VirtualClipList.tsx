import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useVideoSessionStore } from "../../session/videoSessionStore";
import type { ClipItem } from "../../libraryData/libraryTypes";
import { ClipRow } from "./ClipRow";
import type { SelectionStore } from "../../libraryData/clipListStores";
import styles from "./VirtualClipList.module.css";

export const ROW_HEIGHT_PX = 56;
export const HEADER_HEIGHT_PX = 28;
const OVERSCAN_PX = 280;

type Line =
  | { kind: "header"; key: string; label: string; top: number }
  | { kind: "clip"; key: string; clip: ClipItem; top: number };

export function layoutLines(groups: Array<{ label: string; clips: ClipItem[] }>): {
  lines: Line[];
  height: number;
} {
  const lines: Line[] = [];
  let top = 0;
  for (const group of groups) {
    lines.push({ kind: "header", key: `h:${group.label}`, label: group.label, top });
    top += HEADER_HEIGHT_PX;
    for (const clip of group.clips) {
      lines.push({ kind: "clip", key: clip.id, clip, top });
      top += ROW_HEIGHT_PX;
    }
  }
  return { lines, height: top };
}

/**
 * The band of the list that is rendered: the visible part with some overscan, in steps of
 * whole rows, so scrolling within a step renders nothing anew.
 */
export function renderedBand(scrollTop: number, viewHeight: number): { from: number; to: number } {
  const step = Math.floor(Math.max(0, scrollTop) / ROW_HEIGHT_PX) * ROW_HEIGHT_PX;
  return { from: step - OVERSCAN_PX, to: step + viewHeight + ROW_HEIGHT_PX + OVERSCAN_PX };
}

/** The lines that meet the band, found by bisection; lines are in top order. */
export function visibleLines(lines: Line[], band: { from: number; to: number }): Line[] {
  const bottom = (line: Line) =>
    line.top + (line.kind === "header" ? HEADER_HEIGHT_PX : ROW_HEIGHT_PX);
  let low = 0;
  let high = lines.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (bottom(lines[mid]) > band.from) high = mid;
    else low = mid + 1;
  }
  const out: Line[] = [];
  for (let i = low; i < lines.length && lines[i].top < band.to; i++) out.push(lines[i]);
  return out;
}

/**
 * A day-grouped clip list that renders only the rows near the visible band, so a library
 * of thousands of clips scrolls smoothly.
 */
export function VirtualClipList({
  groups,
  selectionStore,
}: {
  groups: Array<{ label: string; clips: ClipItem[] }>;
  selectionStore: SelectionStore;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(600);
  const band = renderedBand(scrollTop, viewHeight);
  const { lines, height } = useMemo(() => layoutLines(groups), [groups]);
  const firstClipId = groups[0]?.clips[0]?.id;
  const previewPath = useVideoSessionStore((s) =>
    s.video.mode === "clip_preview" ? s.video.sourcePath : null,
  );

  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const measure = () => setViewHeight(element.clientHeight || 600);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  // A new or touched clip arriving at the top brings the list back to the top.
  const previousFirst = useRef(firstClipId);
  useEffect(() => {
    if (previousFirst.current !== firstClipId && scrollRef.current) {
      scrollRef.current.scrollTop = 0;
      setScrollTop(0);
    }
    previousFirst.current = firstClipId;
  }, [firstClipId]);

  // The active clip's row may not be rendered; bring its line into view as little as needed.
  useEffect(() => {
    const element = scrollRef.current;
    if (!element || previewPath === null) return;
    const line = lines.find((l) => l.kind === "clip" && l.clip.filePath === previewPath);
    if (!line) return;
    if (line.top < element.scrollTop) element.scrollTop = line.top;
    else if (line.top + ROW_HEIGHT_PX > element.scrollTop + element.clientHeight) {
      element.scrollTop = line.top + ROW_HEIGHT_PX - element.clientHeight;
    }
    // Only a change of the previewed clip moves the list.
  }, [previewPath]);

  return (
    <div
      ref={scrollRef}
      className={styles.scroll}
      onScroll={(e) => {
        const top = e.currentTarget.scrollTop;
        // Within one row step the rendered rows stay as they are.
        if (renderedBand(top, viewHeight).from !== band.from) setScrollTop(top);
      }}
      data-testid="clip-list"
    >
      <div className={styles.canvas} style={{ height }}>
        {visibleLines(lines, band).map((line) =>
          line.kind === "header" ? (
            <div key={line.key} className={styles.header} style={{ top: line.top }}>
              {line.label}
            </div>
          ) : (
            <div key={line.key} className={styles.line} style={{ top: line.top }}>
              <ClipRow clip={line.clip} selectionStore={selectionStore} />
            </div>
          ),
        )}
      </div>
    </div>
  );
}
