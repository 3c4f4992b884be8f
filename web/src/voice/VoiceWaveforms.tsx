import { Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useDictionary } from "../i18n";
import { formatClock } from "../player/timelineMaths";
import { logDiagnostic } from "../base/logDiagnostic";
import { joinClassNames } from "../ui/joinClassNames";
import { loadVoicePeaks, useVoicePeaksRevision } from "./voicePeaks";
import {
  useVoiceStore,
  type PendingOriginalVideoTake,
  type VoicePhase,
  type VoiceTarget,
} from "../session/voiceStore";
import {
  compressPeaks,
  stripLayout,
  TIMELINE_WAVEFORM_BARS,
  waveformBarHeightPercent,
} from "./waveformMath";
import styles from "./VoiceWaveforms.module.css";

const NON_SILENT_LEVEL = 0.03;
const LIVE_PHASES: VoicePhase[] = [
  "requesting-permission",
  "countdown",
  "recording",
  "confirming-sync",
  "saving",
];

type ToFraction = (t: number) => number;

const isFraction = (f: number) => Number.isFinite(f) && f >= 0 && f <= 1;

export function isStillFrameVoiceStripVisible(
  phase: VoicePhase,
  target: VoiceTarget | null,
  pending: PendingOriginalVideoTake | null,
): boolean {
  return (target?.kind === "original-video" && LIVE_PHASES.includes(phase)) || pending !== null;
}

function useMeasuredWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

function useFirstLoudRenderTrace(message: string, data: () => Record<string, unknown> | null) {
  const logged = useRef(false);
  useEffect(() => {
    if (logged.current) return;
    const payload = data();
    if (!payload) return;
    logged.current = true;
    logDiagnostic(message, payload);
  });
}

function Bars({ levels, maxWidthPx }: { levels: number[]; maxWidthPx?: number }) {
  return (
    <div
      className={styles.waveform}
      style={{ "--bar-max": `${maxWidthPx ?? 3}px` } as CSSProperties}
    >
      {levels.map((level, i) => (
        <span
          key={i}
          className={styles.bar}
          style={{ height: `${waveformBarHeightPercent(level)}%` }}
        />
      ))}
    </div>
  );
}

/** The last 30 s of a take on the source video, under the clip frame editor. */
export function StillFrameVoiceStrip() {
  const phase = useVoiceStore((s) => s.phase);
  const target = useVoiceStore((s) => s.target);
  const elapsedSec = useVoiceStore((s) => s.elapsedSec);
  const samples = useVoiceStore((s) => s.amplitudeSamples);
  const pending = useVoiceStore((s) => s.pendingOriginalVideoTake);
  const track = useMeasuredWidth<HTMLDivElement>();
  const live = target?.kind === "original-video" && LIVE_PHASES.includes(phase);
  const durationSec = live ? elapsedSec : (pending?.recordedDurationSec ?? 0);
  const levels = live ? samples : (pending?.amplitudeSamples ?? []);
  const layout = stripLayout(durationSec, levels, track.width);
  useFirstLoudRenderTrace(
    "[waveform-lag-trace] StillFrameVoiceStrip first COMMITTED/PAINTED render with a non-silent sample",
    () => {
      const amplitude = samples.at(-1) ?? 0;
      if (phase !== "recording" || amplitude <= NON_SILENT_LEVEL) return null;
      return {
        elapsedSec,
        amplitude,
        barHeightPercent: waveformBarHeightPercent(amplitude),
        sampleCount: samples.length,
      };
    },
  );
  if (!live && !pending) return null;
  return (
    <div className={styles.strip}>
      <div ref={track.ref} className={styles.track}>
        <div className={styles.fill} style={{ width: `${layout.fillPercent}%` }}>
          <Bars levels={layout.bars} maxWidthPx={2} />
        </div>
        <span className={styles.duration} style={{ left: `${layout.fillPercent}%` }}>
          {formatClock(durationSec)}
        </span>
      </div>
    </div>
  );
}

/** The waveform of a take being recorded on the saved clip's timeline. */
export function LiveVoiceWaveform({
  timeToFraction,
  showBackdrop = true,
}: {
  timeToFraction: ToFraction;
  showBackdrop?: boolean;
}) {
  const phase = useVoiceStore((s) => s.phase);
  const target = useVoiceStore((s) => s.target);
  const elapsedSec = useVoiceStore((s) => s.elapsedSec);
  const samples = useVoiceStore((s) => s.amplitudeSamples);
  const recording = phase === "recording";
  useFirstLoudRenderTrace(
    "[waveform-lag-trace] first COMMITTED/PAINTED render with a non-silent sample",
    () => {
      const amplitude = samples.at(-1) ?? 0;
      if (!recording || amplitude <= NON_SILENT_LEVEL) return null;
      return { elapsedSec, amplitude, sampleCount: samples.length };
    },
  );
  if (!target || target.kind === "original-video") return null;
  if (!["recording", "confirming-sync", "saving"].includes(phase)) return null;
  const left = timeToFraction(target.timestampSec);
  if (!isFraction(left)) return null;
  const right = Math.min(1, timeToFraction(target.timestampSec + elapsedSec));
  const width = Math.max(0, right - left);
  return (
    <div
      className={joinClassNames(
        styles.live,
        !recording && styles.liveFrozen,
        showBackdrop && recording && styles.liveBackdrop,
      )}
      style={{ left: `${left * 100}%`, width: `${width * 100}%` }}
    >
      <Bars levels={compressPeaks(samples, TIMELINE_WAVEFORM_BARS)} />
      {recording && <span className={styles.liveMarker} />}
    </div>
  );
}

/** The waveform of a stored voice recording over its span of the timeline. */
export function VoiceWaveformWindow({
  clipFilePath,
  assetName,
  anchorSec,
  durationSec,
  timeToFraction,
}: {
  clipFilePath: string;
  assetName: string;
  anchorSec: number;
  durationSec: number;
  timeToFraction: ToFraction;
}) {
  const [peaks, setPeaks] = useState<number[]>([]);
  const revision = useVoicePeaksRevision(clipFilePath);
  useEffect(() => {
    let current = true;
    setPeaks([]);
    void loadVoicePeaks(clipFilePath, assetName).then((loaded) => {
      if (current) setPeaks(loaded);
    });
    return () => {
      current = false;
    };
  }, [clipFilePath, assetName, revision]);
  const left = timeToFraction(anchorSec);
  if (peaks.length === 0 || !isFraction(left)) return null;
  const right = Math.min(1, timeToFraction(anchorSec + durationSec));
  return (
    <div
      className={styles.stored}
      style={{ left: `${left * 100}%`, width: `${Math.max(0, right - left) * 100}%` }}
    >
      <Bars levels={peaks} />
    </div>
  );
}

/** A narration over moving video: its box, its waveform and its delete button. */
export function NarrationBox(props: {
  clipFilePath: string;
  assetName: string;
  narrationId: string;
  startSec: number;
  durationSec: number;
  timeToFraction: ToFraction;
  onRequestDelete: (narrationId: string) => void;
  pendingDelete: boolean;
  mayShowTrash: boolean;
}) {
  const t = useDictionary().workspace;
  const left = props.timeToFraction(props.startSec);
  if (!isFraction(left)) return null;
  const right = Math.min(1, props.timeToFraction(props.startSec + props.durationSec));
  return (
    <>
      <div
        className={joinClassNames(
          styles.narration,
          props.pendingDelete && styles.narrationPendingDelete,
        )}
        style={{ left: `${left * 100}%`, width: `${Math.max(0, right - left) * 100}%` }}
      />
      <VoiceWaveformWindow
        clipFilePath={props.clipFilePath}
        assetName={props.assetName}
        anchorSec={props.startSec}
        durationSec={props.durationSec}
        timeToFraction={props.timeToFraction}
      />
      {props.mayShowTrash && (
        <button
          type="button"
          className={styles.trash}
          style={{ left: `min(calc(${right * 100}% + 4px), calc(100% - 40px))` }}
          aria-label={t.voiceDeleteDraftIconAria}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            props.onRequestDelete(props.narrationId);
          }}
        >
          <Trash2 size={13} />
        </button>
      )}
    </>
  );
}
