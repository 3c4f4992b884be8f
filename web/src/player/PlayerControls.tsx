import { useEffect, useRef, useState } from "react";
import {
  FastForward,
  Maximize2,
  Minimize2,
  Pause,
  Play,
  Rewind,
  SkipBack,
  SkipForward,
  Volume2,
  VolumeX,
} from "lucide-react";
import { useDictionary } from "../i18n";
import { IconButton } from "../ui/Button";
import { joinClassNames } from "../ui/joinClassNames";
import { Tooltip } from "../ui/Tooltip";
import {
  seekPausedFrame,
  seekVideo,
  setPlayerVolume,
  stepSpeed,
  toggleMute,
  togglePlayPause,
} from "../session/playbackController";
import { usePlayerAudioPreferenceStore } from "../session/playerAudioPreferenceStore";
import { useClipNavigation, useSeekTrack } from "./stageHooks";
import { useFullScreenStore } from "./stageStores";
import { formatClock, timeToFraction } from "./timelineMaths";
import { speedLadder, useVideoSessionStore } from "../session/videoSessionStore";
import styles from "./PlayerControls.module.css";

export const speedLabel = (speed: number) => `${speed}×`;

function VolumeControl({ onInteract }: { onInteract: () => void }) {
  const t = useDictionary();
  const volume = usePlayerAudioPreferenceStore((s) => s.volume);
  const muted = usePlayerAudioPreferenceStore((s) => s.muted);
  const [open, setOpen] = useState(false);
  const groupRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!groupRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPress);
    return () => document.removeEventListener("pointerdown", onPress);
  }, [open]);
  const silent = muted || volume === 0;
  return (
    <div ref={groupRef} className={styles.volumeGroup}>
      <IconButton
        size="sm"
        aria-label={muted ? t.workspace.unmute : t.workspace.mute}
        onClick={() => {
          onInteract();
          toggleMute();
          setOpen(true);
        }}
      >
        {silent ? <VolumeX size={16} /> : <Volume2 size={16} />}
      </IconButton>
      {open && (
        <div className={styles.volumePopover}>
          <input
            type="range"
            aria-label={t.workspace.volume}
            className={styles.volumeSlider}
            min={0}
            max={1}
            step={0.05}
            value={muted ? 0 : volume}
            onChange={(event) => {
              onInteract();
              setPlayerVolume(Number(event.currentTarget.value));
            }}
          />
        </div>
      )}
    </div>
  );
}

function SeekTrack({ onInteract }: { onInteract: () => void }) {
  const t = useDictionary();
  const durationSec = useVideoSessionStore((s) => s.video.durationSec);
  const currentTimeSec = useVideoSessionStore((s) => s.video.currentTimeSec);
  const seek = (sec: number) => {
    onInteract();
    seekVideo(sec);
  };
  const track = useSeekTrack({
    durationSec,
    onSeek: seek,
    onSeekEnd: (sec) => {
      onInteract();
      seekPausedFrame(sec);
    },
  });
  const percent = `${timeToFraction(currentTimeSec, durationSec) * 100}%`;
  return (
    <div
      ref={track.trackRef}
      role="slider"
      tabIndex={0}
      aria-label={t.workspace.seek}
      aria-valuemin={0}
      aria-valuemax={durationSec ?? 0}
      aria-valuenow={currentTimeSec}
      className={styles.seekTrack}
      onPointerDown={track.onPointerDown}
      onPointerMove={track.onPointerMove}
      onPointerUp={track.onPointerUp}
    >
      <div className={styles.seekRail}>
        <div className={styles.seekFill} style={{ width: percent }} />
      </div>
      <div className={styles.seekHandle} style={{ left: percent }} />
    </div>
  );
}

function SpeedGroup() {
  const t = useDictionary();
  const speed = useVideoSessionStore((s) => s.video.speed);
  const index = speedLadder.indexOf(speed as (typeof speedLadder)[number]);
  return (
    <div className={joinClassNames(styles.speedGroup, speed !== 1 && styles.speedGroupActive)}>
      <Tooltip label={t.workspace.slower}>
        <IconButton
          size="sm"
          aria-label={t.workspace.slower}
          disabled={index <= 0}
          onClick={() => stepSpeed(-1)}
        >
          <Rewind size={14} />
        </IconButton>
      </Tooltip>
      <span className={styles.speedLabel}>{speedLabel(speed)}</span>
      <Tooltip label={t.workspace.faster}>
        <IconButton
          size="sm"
          aria-label={t.workspace.faster}
          disabled={index === speedLadder.length - 1}
          onClick={() => stepSpeed(1)}
        >
          <FastForward size={14} />
        </IconButton>
      </Tooltip>
    </div>
  );
}

/** The control bar of the player stage. */
export function PlayerControls({ onInteract }: { onInteract: () => void }) {
  const t = useDictionary();
  const status = useVideoSessionStore((s) => s.video.status);
  const currentTimeSec = useVideoSessionStore((s) => s.video.currentTimeSec);
  const durationSec = useVideoSessionStore((s) => s.video.durationSec);
  const audioPreparing = useVideoSessionStore((s) => s.audioPreparing);
  const isFullScreen = useFullScreenStore((s) => s.isFullScreen);
  const nav = useClipNavigation();
  return (
    <div className={styles.controls}>
      <IconButton
        size="sm"
        aria-label={t.workspace.previousVideo}
        disabled={!nav.canGoPrevious}
        onClick={nav.goToPrevious}
      >
        <SkipBack size={16} />
      </IconButton>
      <IconButton
        size="md"
        className={styles.playButton}
        aria-label={status === "playing" ? t.workspace.pause : t.workspace.play}
        onClick={(event) => togglePlayPause(event.nativeEvent.timeStamp)}
      >
        {status === "playing" ? <Pause size={18} /> : <Play size={18} />}
      </IconButton>
      <IconButton
        size="sm"
        aria-label={t.workspace.nextVideo}
        disabled={!nav.canGoNext}
        onClick={nav.goToNext}
      >
        <SkipForward size={16} />
      </IconButton>
      <span className={styles.time}>{formatClock(currentTimeSec)}</span>
      <SeekTrack onInteract={onInteract} />
      <span className={styles.time}>{formatClock(durationSec ?? 0)}</span>
      <span className={styles.counter}>
        {t.workspace.videoCounter(nav.currentIndex, nav.total)}
      </span>
      {audioPreparing && (
        <span className={styles.preparing}>
          <span className={styles.preparingDot} />
          {t.workspace.preparingAudio}
        </span>
      )}
      <VolumeControl onInteract={onInteract} />
      <SpeedGroup />
      <IconButton
        size="sm"
        aria-label={isFullScreen ? t.workspace.exitFullScreen : t.workspace.fullScreen}
        onClick={() => {
          const store = useFullScreenStore.getState();
          if (isFullScreen) store.closeFullScreen();
          else store.openFullScreen();
        }}
      >
        {isFullScreen ? <Minimize2 size={16} /> : <Maximize2 size={16} />}
      </IconButton>
    </div>
  );
}
