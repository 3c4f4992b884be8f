import { ArrowLeft, Flag, LoaderCircle, Trash2 } from "lucide-react";
import {
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { useClipDrawingEditStore } from "../session/clipDrawingEditStore";
import { SaveDrawingButton } from "../drawing/SaveDrawingButton";
import { deletePause, extendPause } from "../drawing/savedClipEdits";
import { countdownFontSize, freezeCountdown, pauseProgress } from "../session/pausePoints";
import { useDictionary } from "../i18n";
import { useLibraryStore } from "../libraryData/libraryStore";
import { closeClipPreview } from "../player/openFlow";
import { usePauseSelectionStore, type SelectedPause } from "../session/pauseSelectionStore";
import { pauseVideo, seekPausedFrame, seekVideo } from "../session/playbackController";
import { useSeekTrack } from "../player/stageHooks";
import {
  chooseTickStep,
  formatClock,
  fractionToTime,
  tickTimes,
  timeToFraction,
} from "../player/timelineMaths";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { logDiagnostic } from "../base/logDiagnostic";
import { Button } from "../ui/Button";
import { joinClassNames } from "../ui/joinClassNames";
import { deleteNarration, isVoiceConfirmationActive } from "../voice/voiceAttach";
import { VoiceSyncConfirm } from "../voice/VoiceSyncConfirm";
import { LiveVoiceWaveform, NarrationBox, VoiceWaveformWindow } from "../voice/VoiceWaveforms";
import { useVoiceStore } from "../session/voiceStore";
import {
  attachedVoices,
  indicatedPause,
  isPauseLengthChange,
  mayOfferPauseDelete,
  pauseFrameSec,
  pauseLengthAt,
  pauseSegments,
  showsPause,
  visibleNarrations,
  type PauseSegment,
} from "./clipTimelineModel";

// Saved clips are rendered at this rate.
const SAVED_CLIP_FPS = 25;
import styles from "./ClipTimeline.module.css";

function useTrackWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

/** The time ruler of the open video; for a saved clip also its pauses, voices and actions. */
export function ClipTimeline() {
  const t = useDictionary();
  const video = useVideoSessionStore((s) => s.video);
  const clips = useLibraryStore((s) => s.clips);
  const selection = usePauseSelectionStore();
  const voicePhase = useVoiceStore((s) => s.phase);
  const voiceTarget = useVoiceStore((s) => s.target);
  const pendingNarrationDelete = useVoiceStore((s) => s.pendingNarrationDelete);
  const drawingSaving = useClipDrawingEditStore((s) => s.saving);
  const track = useTrackWidth();
  const seek = useSeekTrack({
    durationSec: video.durationSec,
    onSeek: seekVideo,
    onSeekEnd: seekPausedFrame,
  });

  const preview = video.mode === "clip_preview";
  const clip = preview ? clips.find((c) => c.filePath === video.sourcePath) : undefined;
  const duration = video.durationSec ?? 0;
  const now = video.currentTimeSec;
  const playing = video.status === "playing";
  const mayDrag = !playing && !drawingSaving && !selection.processing;
  const maySelect = preview && mayDrag;
  const toFraction = (sec: number) => timeToFraction(sec, duration);
  const segments = clip ? pauseSegments(clip) : [];
  const indicated = clip ? indicatedPause(segments, now, clip.durationSec) : null;
  const shownPause = playing ? indicated : (selection.selected ?? indicated);
  const indicatedRef = useRef(indicated);
  indicatedRef.current = indicated;

  const wasPlaying = useRef(playing);
  useEffect(() => {
    if (wasPlaying.current === playing) return;
    logDiagnostic("[voice-target-trace] isPlaying transition", {
      wasPlaying: wasPlaying.current,
      isPlaying: playing,
      currentTimeSec: useVideoSessionStore.getState().video.currentTimeSec,
      autoIndicatedPause: indicatedRef.current,
    });
    wasPlaying.current = playing;
    const s = usePauseSelectionStore.getState();
    const busy =
      s.dragProposedDurationSec !== null ||
      s.pendingConfirmDurationSec !== null ||
      s.pendingDeleteTarget !== null ||
      s.processing;
    if (busy) return;
    if (playing) {
      if (s.selected) s.clearSelection();
    } else if (indicatedRef.current) s.selectEvent(indicatedRef.current);
    else s.clearSelection();
  }, [playing]);

  const clipKey = preview ? video.sourcePath : null;
  useEffect(() => {
    usePauseSelectionStore.getState().reset();
    useVoiceStore.getState().clearSavedClipError();
  }, [clipKey]);

  const ticks = tickTimes(duration, chooseTickStep(duration, track.width));
  const pauseEditPending =
    selection.dragProposedDurationSec !== null ||
    selection.pendingConfirmDurationSec !== null ||
    selection.pendingDeleteTarget !== null;
  const mayShowTrash = maySelect && !pauseEditPending && pendingNarrationDelete === null;
  const voiceTargetStartSec =
    voicePhase !== "idle" && voiceTarget?.recordingMode === "still"
      ? voiceTarget.timestampSec
      : null;
  const pct = (f: number) => `${f * 100}%`;

  const selectSegment = (segment: PauseSegment) => {
    logDiagnostic("[voice-target-trace] handleSelectPause (box click)", {
      segment,
      currentTimeSec: now,
      canSelectPause: maySelect,
    });
    const fps = video.fps ?? SAVED_CLIP_FPS;
    if (!showsPause(segment, now, fps)) seekVideo(pauseFrameSec(segment.startSec, fps));
    usePauseSelectionStore.getState().selectEvent({
      timestampSec: segment.startSec,
      oldDurationSec: segment.durationSec,
      clipDurationBeforeEditSec: clip?.durationSec ?? duration,
    });
  };

  return (
    <div className={styles.timeline}>
      <div className={styles.ticks}>
        {ticks.map((time) => (
          <span key={time} className={styles.tick} style={{ left: pct(toFraction(time)) }}>
            {formatClock(time)}
          </span>
        ))}
      </div>
      {segments.length > 0 && (
        <div className={styles.flags}>
          {segments.map((s) => (
            <Flag
              key={s.startSec}
              size={10}
              className={styles.flag}
              style={{ left: pct(toFraction(s.startSec)) }}
            />
          ))}
        </div>
      )}
      <div
        ref={(node) => {
          track.ref.current = node;
          seek.trackRef.current = node;
        }}
        role="slider"
        tabIndex={0}
        aria-label={t.workspace.originalVideoTimelineAria}
        aria-valuemin={0}
        aria-valuemax={duration}
        aria-valuenow={now}
        className={styles.track}
        onPointerDown={seek.onPointerDown}
        onPointerMove={seek.onPointerMove}
        onPointerUp={seek.onPointerUp}
      >
        {segments.map((segment) => {
          const shown = shownPause?.timestampSec === segment.startSec;
          const progress = pauseProgress(segment, now);
          const countdown = freezeCountdown(segment, now);
          return (
            <div
              key={segment.startSec}
              className={joinClassNames(
                styles.segment,
                shown && styles.segmentSelected,
                selection.pendingDeleteTarget?.timestampSec === segment.startSec &&
                  styles.segmentDelete,
                maySelect && styles.segmentSelectable,
              )}
              style={{
                left: pct(toFraction(segment.startSec)),
                width: pct(Math.max(0, toFraction(segment.endSec) - toFraction(segment.startSec))),
              }}
              onPointerDown={(e) => maySelect && e.stopPropagation()}
              onClick={(e) => {
                if (!maySelect) return;
                e.stopPropagation();
                selectSegment(segment);
              }}
            >
              <span className={styles.segmentFill} style={{ width: pct(progress) }} />
              {countdown.map((n) => (
                <span
                  key={n.remaining}
                  className={styles.countdown}
                  style={{ fontSize: countdownFontSize(segment.durationSec), opacity: n.opacity }}
                >
                  {n.remaining}
                </span>
              ))}
            </div>
          );
        })}
        {segments.map(
          (segment) =>
            mayOfferPauseDelete(segment, {
              maySelect,
              editPending: pauseEditPending,
              shownPauseStartSec: shownPause?.timestampSec ?? null,
              currentTimeSec: now,
              voiceTargetStartSec,
              countdownShowing: freezeCountdown(segment, now).length > 0,
            }) && (
              <button
                key={`delete-${segment.startSec}`}
                type="button"
                className={styles.deletePause}
                style={{
                  left: `min(calc(${pct(toFraction(segment.endSec))} + 4px), calc(100% - 40px))`,
                }}
                aria-label={t.workspace.deletePauseIconAria}
                onPointerDown={(e) => e.stopPropagation()}
                onClick={(e) => {
                  e.stopPropagation();
                  usePauseSelectionStore.getState().requestDeleteConfirmation({
                    timestampSec: segment.startSec,
                    oldDurationSec: segment.durationSec,
                    clipDurationBeforeEditSec: clip?.durationSec ?? duration,
                  });
                }}
              >
                <Trash2 size={12} />
              </button>
            ),
        )}
        {shownPause && (
          <PauseExtension
            pause={shownPause}
            lengthSec={
              selection.dragProposedDurationSec ??
              selection.pendingConfirmDurationSec ??
              shownPause.oldDurationSec
            }
            mayDrag={mayDrag}
            durationSec={duration}
            trackRef={track.ref}
          />
        )}
        {clip?.filePath &&
          attachedVoices(clip, voicePhase, voiceTarget).map((v) => (
            <VoiceWaveformWindow
              key={`${v.timestampSec}-${v.assetRef}`}
              clipFilePath={clip.filePath!}
              assetName={v.assetRef}
              anchorSec={v.timestampSec}
              durationSec={v.durationSec}
              timeToFraction={toFraction}
            />
          ))}
        {clip?.filePath &&
          visibleNarrations(clip, voiceTarget).map((n) => (
            <NarrationBox
              key={n.id}
              clipFilePath={clip.filePath!}
              assetName={n.assetRef}
              narrationId={n.id}
              startSec={n.startSec}
              durationSec={n.durationSec}
              timeToFraction={toFraction}
              onRequestDelete={(id) => useVoiceStore.getState().requestNarrationDelete(clip.id, id)}
              pendingDelete={pendingNarrationDelete?.narrationId === n.id}
              mayShowTrash={mayShowTrash}
            />
          ))}
        {preview && <LiveVoiceWaveform timeToFraction={toFraction} />}
        <div className={styles.playhead} style={{ left: pct(toFraction(now)) }} />
      </div>
      <div className={styles.time}>
        {formatClock(now)} / {formatClock(duration)}
      </div>
      {preview && <ActionRow />}
    </div>
  );
}

function ActionRow() {
  const t = useDictionary();
  const w = t.workspace;
  const selection = usePauseSelectionStore();
  const voicePhase = useVoiceStore((s) => s.phase);
  const voiceTarget = useVoiceStore((s) => s.target);
  const voiceError = useVoiceStore((s) => s.error);
  const pendingNarrationDelete = useVoiceStore((s) => s.pendingNarrationDelete);
  const drawingSaving = useClipDrawingEditStore((s) => s.saving);
  if (isVoiceConfirmationActive(voicePhase)) {
    return (
      <div className={styles.actionRow}>
        <VoiceSyncConfirm />
      </div>
    );
  }
  const spinner = <LoaderCircle size={14} className={styles.spinner} aria-hidden="true" />;
  const confirmingLength =
    !selection.processing &&
    selection.selected !== null &&
    selection.pendingConfirmDurationSec !== null;
  let rest: ReactNode = null;
  if (selection.processing) {
    rest = (
      <span className={styles.status}>
        {spinner}
        {selection.processingKind === "delete" ? w.deletingPauseLabel : w.extendingPauseLabel}
      </span>
    );
  } else if (confirmingLength) {
    const question = w.extendPauseConfirmQuestion(
      Math.round(selection.selected!.oldDurationSec),
      Math.round(selection.pendingConfirmDurationSec!),
    );
    rest = (
      <div role="dialog" aria-label={question} className={styles.confirm}>
        <span>{question}</span>
        <Button
          size="sm"
          variant="secondary"
          className={styles.compactButton}
          onClick={selection.cancelConfirmation}
        >
          {w.extendPauseConfirmNo}
        </Button>
        <Button
          size="sm"
          variant="primary"
          className={styles.compactButton}
          onClick={() => void extendPause()}
        >
          {w.extendPauseConfirmYes}
        </Button>
      </div>
    );
  } else if (pendingNarrationDelete) {
    rest = (
      <Confirm
        question={w.voiceDeleteDraftConfirmQuestion}
        cancel={t.common.cancel}
        confirm={t.common.delete}
        onCancel={useVoiceStore.getState().cancelNarrationDelete}
        onConfirm={() => void deleteNarration()}
      />
    );
  } else if (selection.pendingDeleteTarget) {
    rest = (
      <Confirm
        question={w.deletePauseConfirmQuestion}
        cancel={t.common.cancel}
        confirm={t.common.delete}
        onCancel={selection.cancelDeleteConfirmation}
        onConfirm={() => void deletePause()}
      />
    );
  } else if (selection.error) {
    rest = <ErrorMessage text={selection.error} onDismiss={selection.clearError} />;
  } else if (voiceError && voiceTarget?.kind !== "original-video") {
    rest = (
      <ErrorMessage text={voiceError} onDismiss={useVoiceStore.getState().clearSavedClipError} />
    );
  } else {
    rest = (
      <>
        {drawingSaving && (
          <span className={styles.status}>
            {spinner}
            {w.savingDrawingButtonLabel}
          </span>
        )}
        <SaveDrawingButton />
      </>
    );
  }
  return (
    <div
      className={joinClassNames(styles.actionRow, confirmingLength && styles.actionRowConfirming)}
    >
      <Button
        size="sm"
        variant="ghost"
        disabled={drawingSaving || selection.processing}
        onClick={() => {
          pauseVideo();
          void closeClipPreview();
        }}
      >
        <ArrowLeft size={14} />
        {w.backToMatch}
      </Button>
      {rest}
    </div>
  );
}

function Confirm(props: {
  question: string;
  cancel: string;
  confirm: string;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <div role="dialog" aria-label={props.question} className={styles.confirm}>
      <span>{props.question}</span>
      <Button size="sm" variant="secondary" onClick={props.onCancel}>
        {props.cancel}
      </Button>
      <Button size="sm" variant="danger" onClick={props.onConfirm}>
        {props.confirm}
      </Button>
    </div>
  );
}

function ErrorMessage({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  const t = useDictionary();
  return (
    <div role="alert" className={styles.error}>
      <span>{text}</span>
      <Button size="sm" variant="ghost" onClick={onDismiss}>
        {t.common.dismiss}
      </Button>
    </div>
  );
}

/** The shown pause's proposed length, with the end bracket that drags it. */
function PauseExtension(props: {
  pause: SelectedPause;
  lengthSec: number;
  mayDrag: boolean;
  durationSec: number;
  trackRef: RefObject<HTMLDivElement | null>;
}) {
  const t = useDictionary();
  const dragging = useRef(false);
  const { pause, lengthSec, durationSec } = props;
  const left = timeToFraction(pause.timestampSec, durationSec);
  const right = timeToFraction(pause.timestampSec + lengthSec, durationSec);

  const lengthUnder = (clientX: number): number => {
    const selected = usePauseSelectionStore.getState().selected ?? pause;
    const rect = props.trackRef.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return lengthSec;
    const fraction = Math.min(1, Math.max(0, (clientX - rect.left) / rect.width));
    return pauseLengthAt(fractionToTime(fraction, durationSec), selected);
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (!props.mayDrag) return;
    const store = usePauseSelectionStore.getState();
    if (!store.selected) store.selectEvent(pause);
    dragging.current = true;
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (!dragging.current) return;
    usePauseSelectionStore.getState().updateDragProposedDuration(lengthUnder(e.clientX));
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    e.stopPropagation();
    if (!dragging.current) return;
    dragging.current = false;
    const length = lengthUnder(e.clientX);
    const store = usePauseSelectionStore.getState();
    const selected = store.selected ?? pause;
    if (isPauseLengthChange(length, selected)) store.requestConfirmation(length);
    else store.cancelConfirmation();
  };

  return (
    <div
      className={styles.extension}
      style={{ left: `${left * 100}%`, width: `${Math.max(0, right - left) * 100}%` }}
    >
      <span className={joinClassNames(styles.bracket, styles.bracketLeft)} aria-hidden="true" />
      <div
        role="slider"
        tabIndex={-1}
        aria-label={t.workspace.freezeDuration}
        aria-valuemin={1}
        aria-valuemax={pause.clipDurationBeforeEditSec}
        aria-valuenow={lengthSec}
        aria-disabled={!props.mayDrag}
        className={joinClassNames(
          styles.bracket,
          styles.bracketRight,
          props.mayDrag && styles.bracketDraggable,
        )}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => {
          if (!dragging.current) return;
          dragging.current = false;
          usePauseSelectionStore.getState().cancelConfirmation();
        }}
        onClick={(e) => e.stopPropagation()}
      />
    </div>
  );
}
