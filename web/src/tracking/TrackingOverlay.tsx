import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { useDictionary } from "../i18n";
import { useAthleteStore } from "../libraryData/athleteStore";
import { getVideoElement, shownVideoTime } from "../session/playbackController";
import { useVideoSessionStore } from "../session/videoSessionStore";
import {
  type Crest,
  drawRing,
  type MarkerState,
  objectPalettes,
  ringGeometry,
  ringPalette,
  ringPhases,
  type RingGeometry,
  ringSeed,
  seedMarkers,
  stepMarkers,
  trackedAthleteLabel,
  type TrackingMarker,
  visibleMarkers,
  withMediaClose,
} from "../overlayFrames/ringRenderer";
import {
  feetPoint,
  frameDuration,
  type NormBox,
  type TrackedObject,
  trackerSeedBox,
} from "../trackingData/trackingModel";
import { addTrackedObjectAtPlayhead } from "../session/trackingSession";
import { useTrackingStore } from "../trackingData/trackingStore";
import {
  boxHintPlacement,
  type Corner,
  draggedBox,
  estimatedHintSize,
  type Layer,
  overlayLayer,
} from "./overlayGeometry";
import styles from "./tracking.module.css";

type BoxDrag = {
  id: string;
  start: NormBox;
  from: { x: number; y: number };
  corner: Corner | null;
};

// How long after an animation frame was asked for a timer draws instead (about 30 a second).
const DRAW_FALLBACK_MS = 33;
// How long a presented frame's media time is taken as the video's while it plays.
const PRESENTED_STALE_MS = 250;
// The most the rings' clock moves from one draw to the next.
const CLOCK_STEP_MAX_MS = 100;

// Club logos, loaded once per URL for every overlay.
const crestCache = new Map<
  string,
  { image: HTMLImageElement; status: "loading" | "ready" | "failed"; listeners: (() => void)[] }
>();
function crestFor(url: string | null | undefined, redraw: () => void): Crest | null {
  if (!url) return null;
  let entry = crestCache.get(url);
  if (!entry) {
    const image = new Image();
    entry = { image, status: "loading", listeners: [] };
    crestCache.set(url, entry);
    const e = entry;
    image.onload = () => {
      e.status = image.naturalWidth > 0 ? "ready" : "failed";
      e.listeners.splice(0).forEach((l) => l());
    };
    image.onerror = () => {
      e.status = "failed";
      e.listeners.splice(0);
    };
    image.src = url;
    if (image.complete && image.naturalWidth > 0) e.status = "ready";
  }
  if (entry.status === "loading") entry.listeners.push(redraw);
  return entry.status === "ready"
    ? { image: entry.image, aspect: entry.image.naturalWidth / entry.image.naturalHeight }
    : null;
}

export function TrackingOverlay() {
  const t = useDictionary().tracking;
  const phase = useTrackingStore((s) => s.phase);
  const committed = useTrackingStore((s) => s.committed);
  const objects = useTrackingStore((s) => s.objects);
  const activeId = useTrackingStore((s) => s.activeObjectId);
  const detecting = useTrackingStore((s) => s.detecting);
  const boxHintStartedAt = useTrackingStore((s) => s.boxHintStartedAt);
  const active = phase !== "idle" || committed !== null;
  const rootRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [layer, setLayer] = useState<Layer>({ left: 0, top: 0, width: 0, height: 0 });
  const [ripples, setRipples] = useState<{ id: number; x: number; y: number }[]>([]);
  const [notice, setNotice] = useState(false);
  const [reticle, setReticle] = useState<{ x: number; y: number } | null>(null);
  const [now, setNow] = useState(Date.now());
  const drag = useRef<BoxDrag | null>(null);

  // The layer follows the stage and the picture's aspect.
  useEffect(() => {
    if (!active) return;
    const measure = () => {
      const stage = rootRef.current?.parentElement;
      if (!stage) return;
      const v = getVideoElement();
      const next = overlayLayer(
        stage.clientWidth,
        stage.clientHeight,
        v?.videoWidth ?? 0,
        v?.videoHeight ?? 0,
      );
      setLayer((prev) =>
        Math.abs(prev.width - next.width) < 0.5 &&
        Math.abs(prev.height - next.height) < 0.5 &&
        Math.abs(prev.left - next.left) < 0.5 &&
        Math.abs(prev.top - next.top) < 0.5
          ? prev
          : next,
      );
    };
    measure();
    const timer = setInterval(measure, 500);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    const stage = rootRef.current?.parentElement;
    if (observer && stage) observer.observe(stage);
    return () => {
      clearInterval(timer);
      observer?.disconnect();
    };
  }, [active]);

  // Rings follow the presented video frames while any is shown.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!active || !canvas || layer.width <= 0) return;
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    canvas.width = Math.max(1, Math.round(layer.width * ratio));
    canvas.height = Math.max(1, Math.round(layer.height * ratio));
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    const states = new Map<string, MarkerState>();
    const lastPalettes = new Map<string, ReturnType<typeof ringPalette>>();
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
    let frame: number | null = null;
    let fallback: number | null = null;
    let presented: { time: number; at: number } | null = null;
    let lastSeedIds = new Set<string>();
    let cancelled = false;
    // The rings' clock runs with the wall clock between draws, but a page that stood still
    // (a busy machine) moves it a step at most: a ring drawn on every draw was not unseen
    // meanwhile, so it does not vanish and grow in again.
    let clock = performance.now();
    let lastDrawAt: number | null = null;
    const animationClock = () => {
      const at = performance.now();
      if (lastDrawAt !== null) clock += Math.min(at - lastDrawAt, CLOCK_STEP_MAX_MS);
      lastDrawAt = at;
      return clock;
    };

    // A presented frame's time stands while frames keep coming; one older than that (the
    // view gave no frame since, or the last came before a seek) is not where the video is.
    const mediaTime = () => {
      const v = getVideoElement();
      const last = presented;
      if (v && !v.paused && last && performance.now() - last.at < PRESENTED_STALE_MS) {
        return last.time;
      }
      return shownVideoTime() ?? useVideoSessionStore.getState().video.currentTimeSec;
    };
    const draw = () => {
      if (cancelled) return;
      const s = useTrackingStore.getState();
      const time = mediaTime();
      const wall = animationClock();
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, layer.width, layer.height);
      let markers: TrackingMarker[] = [];
      let ended = new Set<string>();
      let source = s.objects;
      let defaults = s.newObjectColors;
      if (s.phase === "selecting") {
        markers = seedMarkers(s.objects);
        const ids = new Set(s.objects.map((o) => o.id));
        ended = new Set([...lastSeedIds].filter((id) => !ids.has(id)));
        lastSeedIds = ids;
      } else if (s.phase !== "idle") {
        ({ visible: markers, ended } = visibleMarkers(
          s.objects,
          time,
          frameDuration(s.video?.fps ?? 0),
        ));
      } else if (s.committed) {
        source = s.committed.objects;
        defaults = {
          color: s.committed.visual.color,
          secondaryColor: s.committed.visual.secondaryColor ?? null,
        };
        ({ visible: markers, ended } = visibleMarkers(
          source,
          time,
          frameDuration(s.committed.video.fps),
        ));
      }
      const palettes = objectPalettes(source, defaults);
      palettes.forEach((p, id) => lastPalettes.set(id, p));
      const fallback = ringPalette(defaults.color, defaults.secondaryColor);
      const athletes = useAthleteStore.getState().athletes;
      const rings = stepMarkers(states, markers, ended, wall).map(withMediaClose);
      for (const ring of rings) {
        const m = ring.marker;
        const athlete = athletes.find((a) => a.id === m.athleteId);
        drawRing(
          ctx,
          ringGeometry(m.box, m.feetRatio, layer.width, layer.height, m.feetDx, m.sizeH),
          {
            palette: lastPalettes.get(m.objectId) ?? fallback,
            alpha: ring.alpha,
            scale: ring.scale,
            phases: ringPhases(wall / 1000, {
              seed: ringSeed(m.objectId),
              speed: reduced ? 0.25 : 1,
              boost: ring.boost,
            }),
            label: trackedAthleteLabel(athlete),
            crest: crestFor(athlete?.clubLogoUrl, () => requestDraw()),
          },
        );
      }
      if (rings.length > 0) requestDraw();
    };
    const drawNow = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      if (fallback !== null) clearTimeout(fallback);
      frame = fallback = null;
      draw();
    };
    // The view runs animation frames only while it paints: a ring growing in from clear, or
    // one standing on a paused frame, may get none for a long while. A timer then draws,
    // so a shown ring neither stops nor starts its appearance over at every redraw.
    const requestDraw = () => {
      if (frame !== null || cancelled) return;
      frame = requestAnimationFrame(drawNow);
      fallback = window.setTimeout(drawNow, DRAW_FALLBACK_MS);
    };
    // Every presented frame: draw at its media time and tell the tracker.
    let watched: HTMLVideoElement | null = null;
    let callback: number | null = null;
    const onFrame = (_: number, meta: { mediaTime: number }) => {
      presented = { time: meta.mediaTime, at: performance.now() };
      draw();
      const s = useTrackingStore.getState();
      if (s.phase === "tracking") s.reportPlayhead(meta.mediaTime);
      if (
        s.endAdjust &&
        Math.abs(s.endAdjust.frameSec - meta.mediaTime) > frameDuration(s.video?.fps ?? 0)
      ) {
        s.setEndFrame(meta.mediaTime);
      }
      if (watched) callback = watched.requestVideoFrameCallback(onFrame);
    };
    const follow = () => {
      const v = getVideoElement();
      if (v === watched || !v || typeof v.requestVideoFrameCallback !== "function") return;
      if (watched && callback !== null) watched.cancelVideoFrameCallback(callback);
      watched = v;
      callback = v.requestVideoFrameCallback(onFrame);
    };
    follow();
    const followTimer = setInterval(follow, 250);
    const unsubscribe = useTrackingStore.subscribe(() => draw());
    // A paused seek presents no frame of the element (the scrubbing copy shows it), and once
    // every ring has closed nothing else draws: the paused picture's new time must. Playing,
    // each presented frame draws.
    const unsubscribeTime = useVideoSessionStore.subscribe((s, prev) => {
      if (s.video.currentTimeSec !== prev.video.currentTimeSec && getVideoElement()?.paused) {
        requestDraw();
      }
    });
    draw();
    return () => {
      cancelled = true;
      clearInterval(followTimer);
      unsubscribe();
      unsubscribeTime();
      if (frame !== null) cancelAnimationFrame(frame);
      if (fallback !== null) clearTimeout(fallback);
      if (watched && callback !== null) watched.cancelVideoFrameCallback(callback);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
    };
  }, [active, layer]);

  useEffect(() => {
    if (boxHintStartedAt === null) return;
    const timer = setInterval(() => setNow(Date.now()), 100);
    const stop = setTimeout(() => clearInterval(timer), 2000);
    return () => {
      clearInterval(timer);
      clearTimeout(stop);
    };
  }, [boxHintStartedAt]);

  if (!active) return <div ref={rootRef} className={styles.overlayIdle} />;
  const selecting = phase === "selecting";
  const full = objects.length >= 4;
  const pointOf = (e: { clientX: number; clientY: number }) => {
    const box = rootRef.current?.getBoundingClientRect();
    if (!box || box.width === 0) return null;
    return { x: (e.clientX - box.left) / box.width, y: (e.clientY - box.top) / box.height };
  };
  const onSurfaceDown = async (e: ReactPointerEvent) => {
    if (e.button !== 0 || full || detecting > 0) return;
    const p = pointOf(e);
    if (!p || p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) return;
    const id = Date.now() + Math.random();
    setRipples((r) => [...r, { id, ...p }]);
    setTimeout(() => setRipples((r) => r.filter((x) => x.id !== id)), 650);
    try {
      await addTrackedObjectAtPlayhead(p);
    } catch {
      setNotice(true);
      setTimeout(() => setNotice(false), 2600);
    }
  };
  const startBoxDrag =
    (id: string, start: NormBox, corner: Corner | null) => (e: ReactPointerEvent) => {
      e.stopPropagation();
      (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
      drag.current = { id, start, from: { x: e.clientX, y: e.clientY }, corner };
    };
  const onDragMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = (e.clientX - d.from.x) / (layer.width || 1);
    const dy = (e.clientY - d.from.y) / (layer.height || 1);
    useTrackingStore.getState().setSeedBox(d.id, draggedBox(d.start, d.corner, dx, dy));
  };
  const endDrag = () => (drag.current = null);
  const pct = (v: number) => `${v * 100}%`;
  const hintAge = boxHintStartedAt === null ? null : now - boxHintStartedAt;
  const activeObject = objects.find((o) => o.id === activeId);

  return (
    <div
      ref={rootRef}
      className={styles.overlay}
      style={{ left: layer.left, top: layer.top, width: layer.width, height: layer.height }}
      aria-hidden={!selecting}
    >
      <canvas ref={canvasRef} className={styles.canvas} data-testid="tracking-rings" />
      {selecting && (
        <div
          className={full ? styles.surfaceFull : styles.surface}
          data-testid="tracking-surface"
          onPointerDown={onSurfaceDown}
          onPointerMove={(e) => {
            onDragMove(e);
            if (!full && e.pointerType !== "touch" && e.target === e.currentTarget)
              setReticle(pointOf(e));
            else setReticle(null);
          }}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onPointerLeave={() => setReticle(null)}
        >
          {ripples.map((r) => (
            <span key={r.id} className={styles.ripple} style={{ left: pct(r.x), top: pct(r.y) }} />
          ))}
          {reticle && (
            <svg
              className={styles.reticle}
              style={{ left: pct(reticle.x), top: pct(reticle.y) }}
              width={48}
              height={48}
              viewBox="-24 -24 48 48"
            >
              {[3.4, 1.6].map((width, i) => (
                <g
                  key={width}
                  stroke={i === 0 ? "rgba(0,0,0,0.55)" : "rgba(255,255,255,0.95)"}
                  strokeWidth={width}
                  strokeLinecap="round"
                  fill="none"
                >
                  <circle r={13} />
                  <path d="M6 0H21M-6 0H-21M0 6V21M0 -6V-21" />
                </g>
              ))}
              <circle r={2.4} fill="rgba(0,0,0,0.55)" />
              <circle r={1.4} fill="#ffffff" />
            </svg>
          )}
          {objects.map((o, i) => {
            const box = trackerSeedBox(o.seed);
            const feet = feetPoint(box, o.feetRatio, o.feetDx ?? 0);
            const isActive = o.id === activeId;
            const boxStyle = {
              left: pct(box.x),
              top: pct(box.y),
              width: pct(box.w),
              height: pct(box.h),
            };
            return (
              <div key={o.id}>
                {isActive ? (
                  <div
                    className={styles.boxEditor}
                    style={boxStyle}
                    onPointerDown={startBoxDrag(o.id, o.seed.box, null)}
                  >
                    {(["nw", "ne", "sw", "se"] as const).map((c) => (
                      <span
                        key={c}
                        className={`${styles.handle} ${styles[c]}`}
                        onPointerDown={startBoxDrag(o.id, o.seed.box, c)}
                      />
                    ))}
                    <span
                      className={styles.grip}
                      aria-label={t.boxHint}
                      onPointerDown={startBoxDrag(o.id, o.seed.box, null)}
                    >
                      ✥
                    </span>
                  </div>
                ) : (
                  <div
                    className={styles.hitArea}
                    style={boxStyle}
                    onPointerDown={(e) => {
                      e.stopPropagation();
                      useTrackingStore.getState().setActiveObject(o.id);
                    }}
                  />
                )}
                <span
                  className={isActive ? styles.badgeActive : styles.badge}
                  style={{ left: pct(feet.x), top: pct(feet.y) }}
                  onPointerDown={(e) => {
                    e.stopPropagation();
                    useTrackingStore.getState().setActiveObject(o.id);
                  }}
                >
                  {i + 1}
                </span>
              </div>
            );
          })}
          {activeObject && (hintAge === null || hintAge < 1900) && (
            <BoxHint
              text={t.boxHint}
              onShown={() => useTrackingStore.getState().startBoxHint()}
              fading={hintAge !== null && hintAge >= 1600}
              ring={seedRing(activeObject, layer)}
              layer={layer}
            />
          )}
          {notice && <div className={styles.notice}>{t.unavailable}</div>}
        </div>
      )}
    </div>
  );
}

/** The ring of an object's seed box on the layer, as the canvas draws it. */
function seedRing(object: TrackedObject, layer: Layer) {
  const [m] = seedMarkers([object]);
  return ringGeometry(m.box, m.feetRatio, layer.width, layer.height, m.feetDx, m.sizeH);
}

function BoxHint({
  text,
  onShown,
  fading,
  ring,
  layer,
}: {
  text: string;
  onShown: () => void;
  fading: boolean;
  ring: RingGeometry;
  layer: Layer;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [measured, setMeasured] = useState<{ width: number; height: number } | null>(null);
  useEffect(onShown, [onShown]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || measured || !(el.offsetWidth > 0 && el.offsetHeight > 0)) return;
    setMeasured({ width: el.offsetWidth, height: el.offsetHeight });
  });
  const at = boxHintPlacement(ring, measured ?? estimatedHintSize(text), layer);
  return (
    <div
      ref={ref}
      className={fading ? styles.boxHintFading : styles.boxHint}
      style={{ left: at.left, top: at.top }}
    >
      {text}
    </div>
  );
}
