import { LoaderCircle, Minus, Plus } from "lucide-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { SaveClipButton } from "../clipSave/SaveClipButton";
import {
  useClipTimingPreferenceStore,
  useFreezeDurationPreferenceStore,
} from "../session/clipTimingPreferences";
import { clipWindowAround, MAX_FREEZE_SEC } from "../session/pauseSessionMath";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import { useDictionary } from "../i18n";
import { seekVideo } from "../session/playbackController";
import { useEdgePreviewStore } from "../player/stageStores";
import {
  chooseTickStep,
  formatClock,
  sampleThumbnailIndices,
  thumbnailSlotCount,
} from "../player/timelineMaths";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { Button } from "../ui/Button";
import { joinClassNames } from "../ui/joinClassNames";
import { discardPendingOriginalVideoTake, isVoiceConfirmationActive } from "../voice/voiceAttach";
import { VoiceSyncConfirm } from "../voice/VoiceSyncConfirm";
import { isStillFrameVoiceStripVisible, StillFrameVoiceStrip } from "../voice/VoiceWaveforms";
import { useVoiceStore } from "../session/voiceStore";
import {
  autoPanVelocity,
  capsuleFreezeSec,
  filmstripWindow,
  followRecordingStart,
  fractionOf,
  offersTimingPrompt,
  pannedStart,
  prefetchWindow,
  promptSeconds,
  shownWindow,
  WINDOW_SEC,
} from "./frameEditorMath";
import { usePreviewFrame, useThumbnailPrefetch, useThumbnailStrip } from "./thumbnailHooks";
import styles from "./ClipFrameEditor.module.css";

type Edge = "start" | "end";
type TimingPrompt = { beforeSec: number; afterSec: number };
const FOLLOW_PERIOD_MS = 250;
const MIN_TICK_SPACING_PX = 50;
const EDGE_EPSILON_SEC = 1e-6;

const sessionStore = () => usePauseSessionStore.getState();

/** The 90 s filmstrip with the clip's brackets, pause flag and freeze controls. */
export function ClipFrameEditor() {
  const t = useDictionary().workspace;
  const session = usePauseSessionStore((s) => s.session);
  const freezePrompt = usePauseSessionStore((s) => s.freezeDurationChoicePrompt);
  const duration = useVideoSessionStore((s) => s.video.durationSec ?? 0);
  const phase = useVoiceStore((s) => s.phase);
  const target = useVoiceStore((s) => s.target);
  const pendingTake = useVoiceStore((s) => s.pendingOriginalVideoTake);

  const [panStart, setPanStartState] = useState<number | null>(null);
  const panStartRef = useRef<number | null>(null);
  const setPanStart = (value: number | null) => {
    panStartRef.current = value;
    setPanStartState(value);
  };
  const [draggedEdge, setDraggedEdge] = useState<Edge | null>(null);
  const bracketDrag = useRef<{ edge: Edge; fromSec: number } | null>(null);
  const wholeDrag = useRef<{
    fromStartSec: number;
    fromEndSec: number;
    fromPausePointSec: number;
    pausePointOffsetSec: number;
    startClientX: number;
  } | null>(null);
  const [wholeDragging, setWholeDragging] = useState(false);
  const [leadingEdge, setLeadingEdge] = useState<Edge | null>(null);
  const autoPan = useRef<{ frame: number | null; firstAt: number; previousAt: number | null }>({
    frame: null,
    firstAt: 0,
    previousAt: null,
  });
  const panBase = useRef(0);
  const pointerX = useRef(0);
  const frozenFraction = useRef<number | null>(null);
  const [timingPrompt, setTimingPrompt] = useState<TimingPrompt | null>(null);
  const [freezeChoice, setFreezeChoice] = useState<{ sec: number } | null>(null);
  const capsuleDrag = useRef<{ startX: number; fromSec: number } | null>(null);
  const [capsuleActive, setCapsuleActive] = useState(false);
  const stripRef = useRef<HTMLDivElement>(null);
  const [stripWidth, setStripWidth] = useState<number | null>(null);
  const lastPromptId = useRef<number | null>(null);

  const { pausePointSec: pause, clipStartSec: start, clipEndSec: end } = session;
  const idle = session.status === "idle";
  const locked =
    target?.kind === "original-video" &&
    target.recordingMode === "playing" &&
    ["requesting-permission", "countdown", "recording"].includes(phase);

  const base = pause === null ? null : clipWindowAround(pause, duration, WINDOW_SEC);
  const shown = base ? shownWindow(panStart, base.windowStartSec, duration) : null;
  const windowLength = shown ? shown.endSec - shown.startSec : WINDOW_SEC;
  const strip = shown ? filmstripWindow(panStart, shown.startSec, duration) : null;
  const prefetch =
    strip && panStart !== null && draggedEdge
      ? prefetchWindow(strip.startSec, draggedEdge, duration)
      : null;
  const source = session.sourceRef ?? "";
  const { thumbnails } = useThumbnailStrip(
    source,
    strip?.startSec ?? null,
    strip?.endSec ?? null,
    pause,
  );
  useThumbnailPrefetch(source, prefetch?.startSec ?? null, prefetch?.endSec ?? null);

  const activeEdge = draggedEdge ?? leadingEdge;
  const activeEdgeTime = activeEdge === "start" ? start : activeEdge === "end" ? end : null;
  const { imageUrl } = usePreviewFrame(source, activeEdgeTime, activeEdge !== null);
  const fraction = (time: number) => (shown ? fractionOf(time, shown) : 0);
  const activeFraction = activeEdgeTime === null ? 0 : fraction(activeEdgeTime);

  useEffect(() => {
    const node = stripRef.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setStripWidth(entry.contentRect.width));
    observer.observe(node);
    return () => observer.disconnect();
  }, [idle]);

  useEffect(() => setPanStart(null), [pause]);

  useEffect(() => {
    if (idle) {
      setTimingPrompt(null);
      setFreezeChoice(null);
      useEdgePreviewStore.getState().setActive(null, 0, null, null);
      return;
    }
    useEdgePreviewStore.getState().setActive(activeEdge, activeFraction, activeEdgeTime, imageUrl);
  }, [idle, activeEdge, activeFraction, activeEdgeTime, imageUrl]);

  useEffect(() => {
    if (!freezePrompt || freezePrompt.id === lastPromptId.current) return;
    lastPromptId.current = freezePrompt.id;
    setTimingPrompt(null);
    setFreezeChoice({ sec: freezePrompt.sec });
  }, [freezePrompt]);

  useEffect(() => {
    if (phase !== "recording" || target?.kind !== "original-video" || !shown) return;
    const follow = () => {
      const voice = useVoiceStore.getState();
      const now = (voice.target?.timestampSec ?? 0) + voice.elapsedSec;
      const current = shownWindow(panStartRef.current, base?.windowStartSec ?? 0, duration);
      const next = followRecordingStart(now, current, duration);
      if (next !== null) setPanStart(next);
    };
    follow();
    const timer = setInterval(follow, FOLLOW_PERIOD_MS);
    return () => clearInterval(timer);
    // The rule reads the newest elapsed time itself, so it need not restart on each tick.
  }, [phase, target, duration, base?.windowStartSec]);

  useEffect(() => () => stopAutoPan(), []);

  if (idle || !shown || pause === null || start === null || end === null) return null;

  const closePrompts = () => {
    setTimingPrompt(null);
    setFreezeChoice(null);
  };
  const stripBox = () => stripRef.current?.getBoundingClientRect() ?? null;

  function setEdgeFromPointer(edge: Edge) {
    const box = stripBox();
    if (!box || box.width <= 0) return;
    const time =
      panBase.current +
      Math.min(
        windowLength,
        Math.max(0, ((pointerX.current - box.left) / box.width) * windowLength),
      );
    if (edge === "start") sessionStore().setClipStartLive(time, duration);
    else sessionStore().setClipEndLive(time, duration);
  }

  function stopAutoPan() {
    if (autoPan.current.frame !== null) cancelAnimationFrame(autoPan.current.frame);
    autoPan.current.frame = null;
  }

  function autoPanFrame(now: number) {
    const drag = bracketDrag.current;
    const box = stripBox();
    if (!drag || !box) return stopAutoPan();
    const held = (now - autoPan.current.firstAt) / 1000;
    const velocity = autoPanVelocity(pointerX.current, box.left, box.width, held);
    if (!velocity) return stopAutoPan();
    const dt = autoPan.current.previousAt === null ? 0 : (now - autoPan.current.previousAt) / 1000;
    autoPan.current.previousAt = now;
    const next = pannedStart(panBase.current, velocity.direction, velocity.speed, dt, duration);
    const edgeTime = velocity.direction === "left" ? next : next + WINDOW_SEC;
    const store = sessionStore();
    if (drag.edge === "start") store.setClipStartLive(edgeTime, duration);
    else store.setClipEndLive(edgeTime, duration);
    const s = sessionStore().session;
    const kept = drag.edge === "start" ? s.clipStartSec : s.clipEndSec;
    if (kept !== null && Math.abs(kept - edgeTime) <= EDGE_EPSILON_SEC) {
      panBase.current = next;
      setPanStart(next);
    }
    autoPan.current.frame = requestAnimationFrame(autoPanFrame);
  }

  const onBracketDown = (edge: Edge) => (e: ReactPointerEvent<HTMLDivElement>) => {
    if (locked) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    closePrompts();
    bracketDrag.current = { edge, fromSec: edge === "start" ? start : end };
    pointerX.current = e.clientX;
    panBase.current = shown.startSec;
    frozenFraction.current = null;
    setDraggedEdge(edge);
  };
  const onBracketMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const drag = bracketDrag.current;
    const box = stripBox();
    if (!drag || !box) return;
    pointerX.current = e.clientX;
    const outside = e.clientX < box.left || e.clientX > box.left + box.width;
    if (outside && autoPan.current.frame === null) {
      if (frozenFraction.current === null) {
        frozenFraction.current = fraction(drag.edge === "start" ? end : start);
      }
      autoPan.current = {
        frame: requestAnimationFrame(autoPanFrame),
        firstAt: performance.now(),
        previousAt: null,
      };
    }
    if (!outside) stopAutoPan();
    setEdgeFromPointer(drag.edge);
  };
  const onBracketUp = () => {
    const drag = bracketDrag.current;
    stopAutoPan();
    bracketDrag.current = null;
    frozenFraction.current = null;
    setDraggedEdge(null);
    if (!drag) return;
    const s = sessionStore().session;
    const value = (drag.edge === "start" ? s.clipStartSec : s.clipEndSec) ?? drag.fromSec;
    if (drag.edge === "start") sessionStore().commitClipStartChange(drag.fromSec, value);
    else sessionStore().commitClipEndChange(drag.fromSec, value);
    if (
      value === drag.fromSec ||
      s.pausePointSec === null ||
      s.clipStartSec === null ||
      s.clipEndSec === null
    )
      return;
    const beforeSec = s.pausePointSec - s.clipStartSec;
    const afterSec = s.clipEndSec - s.pausePointSec;
    if (offersTimingPrompt(beforeSec, afterSec)) setTimingPrompt({ beforeSec, afterSec });
  };

  const onRangeDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (locked) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    closePrompts();
    wholeDrag.current = {
      fromStartSec: start,
      fromEndSec: end,
      fromPausePointSec: pause,
      pausePointOffsetSec: pause - start,
      startClientX: e.clientX,
    };
    setWholeDragging(true);
  };
  const onRangeMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const drag = wholeDrag.current;
    const box = stripBox();
    if (!drag || !box || box.width <= 0) return;
    const delta = ((e.clientX - drag.startClientX) / box.width) * windowLength;
    sessionStore().setClipWholeFrameLive(
      drag.fromStartSec + delta,
      drag.fromEndSec - drag.fromStartSec,
      drag.pausePointOffsetSec,
      duration,
    );
    const moved = sessionStore().session.pausePointSec;
    if (moved !== null) seekVideo(moved);
    if (delta < 0) setLeadingEdge("start");
    if (delta > 0) setLeadingEdge("end");
  };
  const onRangeUp = () => {
    const drag = wholeDrag.current;
    wholeDrag.current = null;
    setWholeDragging(false);
    setLeadingEdge(null);
    if (!drag) return;
    const s = sessionStore().session;
    sessionStore().commitClipWholeFrameChange(
      drag.fromStartSec,
      drag.fromEndSec,
      drag.fromPausePointSec,
      s.clipStartSec ?? drag.fromStartSec,
      s.clipEndSec ?? drag.fromEndSec,
      s.pausePointSec ?? drag.fromPausePointSec,
    );
  };

  const afterFreezeChange = (before: number) => {
    const now = sessionStore().session.freezeDurationSec;
    if (now === before) return;
    setFreezeChoice({ sec: now });
    if ((before === 0) !== (now === 0))
      sessionStore().showRecordingModePulse(now === 0 ? "playing" : "still");
  };
  const stepFreeze = (delta: number) => {
    if (locked) return;
    closePrompts();
    const before = session.freezeDurationSec;
    sessionStore().setFreezeDurationSec(before + delta);
    afterFreezeChange(before);
  };
  const onCapsuleDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (locked) return;
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    closePrompts();
    capsuleDrag.current = { startX: e.clientX, fromSec: session.freezeDurationSec };
    setCapsuleActive(true);
  };
  const onCapsuleMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const drag = capsuleDrag.current;
    if (drag)
      sessionStore().setFreezeDurationSec(capsuleFreezeSec(drag.fromSec, e.clientX - drag.startX));
  };
  const onCapsuleUp = () => {
    const drag = capsuleDrag.current;
    capsuleDrag.current = null;
    setCapsuleActive(false);
    if (drag) afterFreezeChange(drag.fromSec);
  };

  const step = chooseTickStep(windowLength, stripWidth ?? 0, MIN_TICK_SPACING_PX);
  const markers: number[] = [];
  for (let k = 0; k * step <= windowLength && step > 0; k++)
    markers.push(shown.startSec + k * step);
  const cells = sampleThumbnailIndices(thumbnails.length, thumbnailSlotCount(stripWidth ?? NaN));
  const drawnStart =
    draggedEdge === "end" && frozenFraction.current !== null
      ? frozenFraction.current
      : fraction(start);
  const drawnEnd =
    draggedEdge === "start" && frozenFraction.current !== null
      ? frozenFraction.current
      : fraction(end);
  const pauseFraction = fraction(pause);
  const voiceStrip = isStillFrameVoiceStripVisible(phase, target, pendingTake);
  const compact = timingPrompt !== null || freezeChoice !== null || voiceStrip;
  const freeze = session.freezeDurationSec;
  const freezeLabel = freeze === 0 ? t.withoutPausingLabel : t.secondsUnit(freeze);
  const saving = session.savingContent;
  const footerIsVoice = isVoiceConfirmationActive(phase) && !(phase === "saving" && saving);
  const pct = (f: number) => `${f * 100}%`;

  return (
    <div className={styles.editor}>
      <div className={styles.timeMarkers}>
        {markers.map((time) => (
          <span key={time} className={styles.timeMarker} style={{ left: pct(fraction(time)) }}>
            {formatClock(time)}
          </span>
        ))}
      </div>
      <div
        ref={stripRef}
        role="group"
        aria-label={t.editClipFrame}
        className={joinClassNames(styles.strip, compact && styles.stripCompact)}
      >
        {thumbnails.length === 0 ? (
          <div className={styles.loading}>{t.loadingEllipsis}</div>
        ) : (
          <div className={styles.cells}>
            {cells.map((frame, i) => (
              <div key={i} className={styles.cell}>
                {thumbnails[frame] && <img src={thumbnails[frame]!} alt="" draggable={false} />}
              </div>
            ))}
          </div>
        )}
        <div className={styles.mask} style={{ left: 0, width: pct(drawnStart) }} />
        <div className={styles.mask} style={{ left: pct(drawnEnd), right: 0 }} />
        <div
          className={joinClassNames(styles.selection, wholeDragging && styles.selectionGlow)}
          style={{ left: pct(drawnStart), width: pct(Math.max(0, drawnEnd - drawnStart)) }}
        />
        <div className={styles.pauseLine} style={{ left: pct(pauseFraction) }}>
          <span className={styles.pauseFlag} />
        </div>
        <div
          role="slider"
          aria-label={t.clipRange}
          aria-valuemin={0}
          aria-valuemax={duration}
          aria-valuenow={start}
          className={styles.rangeArea}
          style={{ left: pct(drawnStart), width: pct(Math.max(0, drawnEnd - drawnStart)) }}
          onPointerDown={onRangeDown}
          onPointerMove={onRangeMove}
          onPointerUp={onRangeUp}
          onPointerCancel={onRangeUp}
        />
        {(["start", "end"] as const).map((edge) => (
          <div
            key={edge}
            role="slider"
            aria-label={edge === "start" ? t.clipStart : t.clipEnd}
            aria-valuemin={0}
            aria-valuemax={duration}
            aria-valuenow={edge === "start" ? start : end}
            className={joinClassNames(
              styles.handle,
              edge === "start" ? styles.handleStart : styles.handleEnd,
            )}
            style={{ left: pct(edge === "start" ? drawnStart : drawnEnd) }}
            onPointerDown={onBracketDown(edge)}
            onPointerMove={onBracketMove}
            onPointerUp={onBracketUp}
            onPointerCancel={onBracketUp}
          >
            <span className={styles.grip} />
          </div>
        ))}
      </div>
      {voiceStrip && <StillFrameVoiceStrip />}
      {timingPrompt && (
        <Prompt
          question={`${t.useThisTimingQuestion} · ${t.beforeLabel(promptSeconds(timingPrompt.beforeSec))} • ${t.afterLabel(promptSeconds(timingPrompt.afterSec))}`}
          secondary={t.no}
          primary={t.yesUpdate}
          onSecondary={() => setTimingPrompt(null)}
          onPrimary={() => {
            useClipTimingPreferenceStore
              .getState()
              .setPreference(timingPrompt.beforeSec, timingPrompt.afterSec);
            setTimingPrompt(null);
          }}
        />
      )}
      {freezeChoice && (
        <Prompt
          question={
            freezeChoice.sec === 0
              ? t.useNoPauseAsDefaultQuestion
              : t.useFreezeDurationAsDefaultQuestion(freezeChoice.sec)
          }
          secondary={t.justThisClip}
          primary={t.useAsDefault}
          onSecondary={() => setFreezeChoice(null)}
          onPrimary={() => {
            useFreezeDurationPreferenceStore.getState().setPreference(freezeChoice.sec);
            setFreezeChoice(null);
          }}
        />
      )}
      {footerIsVoice ? (
        <div className={styles.footer}>
          <VoiceSyncConfirm />
        </div>
      ) : (
        <div className={styles.footer}>
          <div className={styles.timing}>
            <span>{t.beforeLabel(formatClock(pause - start))}</span>
            <span className={styles.divider} />
            <div className={styles.freezeGroup}>
              <button
                type="button"
                className={styles.freezeButton}
                aria-label={t.decreaseFreezeDurationAria}
                disabled={locked || freeze <= 0}
                onClick={() => stepFreeze(-1)}
              >
                <Minus size={12} strokeWidth={2.5} />
              </button>
              <div
                role="slider"
                aria-label={t.freezeDuration}
                aria-valuemin={0}
                aria-valuemax={MAX_FREEZE_SEC}
                aria-valuenow={freeze}
                aria-valuetext={freezeLabel}
                className={joinClassNames(styles.capsule, capsuleActive && styles.capsuleActive)}
                onPointerDown={onCapsuleDown}
                onPointerMove={onCapsuleMove}
                onPointerUp={onCapsuleUp}
                onPointerCancel={onCapsuleUp}
              >
                {t.pausePointLabel} · {freezeLabel}
              </div>
              <button
                type="button"
                className={styles.freezeButton}
                aria-label={t.increaseFreezeDurationAria}
                disabled={locked || freeze >= MAX_FREEZE_SEC}
                onClick={() => stepFreeze(1)}
              >
                <Plus size={12} strokeWidth={2.5} />
              </button>
            </div>
            <span className={styles.divider} />
            <span>{t.afterLabel(formatClock(end - pause))}</span>
          </div>
          <div className={styles.centre}>
            {saving ? (
              <span className={styles.savingMessage}>
                <LoaderCircle size={14} className={styles.spinner} aria-hidden="true" />
                {saving.hasVoice
                  ? t.originalVideoSavingVoiceMessage
                  : saving.hasDrawings
                    ? t.originalVideoSavingDrawingMessage
                    : t.originalVideoSavingClipMessage}
              </span>
            ) : (
              <>
                <span className={styles.title}>{t.editClipFrame}</span>
                <span className={styles.selected}>
                  {t.durationSelectedSuffix(formatClock(end - start))}
                </span>
              </>
            )}
          </div>
          <div className={styles.right}>
            {pendingTake && (
              <Button size="sm" variant="secondary" onClick={discardPendingOriginalVideoTake}>
                {t.voiceDiscardButtonLabel}
              </Button>
            )}
            <SaveClipButton />
          </div>
        </div>
      )}
    </div>
  );
}

function Prompt(props: {
  question: string;
  secondary: string;
  primary: string;
  onSecondary: () => void;
  onPrimary: () => void;
}) {
  return (
    <div role="dialog" aria-label={props.question} className={styles.prompt}>
      <span className={styles.promptQuestion}>{props.question}</span>
      <button type="button" className={styles.promptButton} onClick={props.onSecondary}>
        {props.secondary}
      </button>
      <button
        type="button"
        className={joinClassNames(styles.promptButton, styles.promptPrimary)}
        onClick={props.onPrimary}
      >
        {props.primary}
      </button>
    </div>
  );
}
