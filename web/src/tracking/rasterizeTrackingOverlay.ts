// A committed tracking run as PNG overlay frames for the clip save: the same lookups,
// geometry, colours and lifecycle as the live rings, on media time. The page works out
// each frame's rings, one frame per task; workers paint and encode them, so the page stays
// live. A stretch with no ring is painted once.
import { loadImageAsDataUrl } from "../overlayFrames/markerAthletes";
import { type CollectedFrames, OverlayFrameSink } from "../overlayFrames/overlayEncoder";
import type { OverlayFrames, RasterizeOptions } from "../overlayFrames/rasterizeDrawingOverlay";
import { useAthleteStore } from "../libraryData/athleteStore";
import {
  type Crest,
  type MarkerState,
  objectPalettes,
  paintRings,
  ringGeometry,
  ringPalette,
  type RingPaint,
  ringPhases,
  ringSeed,
  stepMarkers,
  trackedAthleteLabel,
  visibleMarkers,
  withMediaClose,
} from "../overlayFrames/ringRenderer";
import { frameDuration, type TrackedObject } from "../trackingData/trackingModel";

export const trackingOverlayFps = 25;

const roster = () => useAthleteStore.getState().athletes;

export async function preloadTrackingCrests(
  objects: TrackedObject[],
): Promise<Map<string, Crest | null>> {
  const ids = [...new Set(objects.map((o) => o.athleteId).filter((id): id is string => !!id))];
  const entries = await Promise.all(
    ids.map(async (id) => {
      const url = roster().find((a) => a.id === id)?.clubLogoUrl;
      const image = url ? await loadImageAsDataUrl(url) : null;
      const crest =
        image && image.naturalWidth > 0 && image.naturalHeight > 0
          ? { image, aspect: image.naturalWidth / image.naturalHeight }
          : null;
      return [id, crest] as const;
    }),
  );
  return new Map(entries);
}

export async function rasterizeTrackingOverlay(
  objects: TrackedObject[],
  visual: { color: string; secondaryColor?: string },
  width: number,
  height: number,
  videoFps: number,
  start: number,
  end: number,
  fps = trackingOverlayFps,
  crests: Map<string, Crest | null> = new Map(),
  options: RasterizeOptions = {},
): Promise<OverlayFrames> {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  // Painted on only where no worker can: in memory, as its pixels are read back.
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx || end <= start) return { framesBase64: [], fps };
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  const frame = frameDuration(videoFps);
  const defaults = { color: visual.color, secondaryColor: visual.secondaryColor ?? null };
  const palettes = objectPalettes(objects, defaults);
  const fallback = ringPalette(visual.color, visual.secondaryColor);
  const athletes = new Map(roster().map((a) => [a.id, a]));
  const states = new Map<string, MarkerState>();

  const step = (t: number) => {
    const { visible, ended } = visibleMarkers(objects, t, frame);
    return stepMarkers(states, visible, ended, t * 1000);
  };
  const ringsOf = (t: number, stepped: ReturnType<typeof step>): RingPaint[] =>
    stepped.map(withMediaClose).map(({ marker: m, alpha, scale, boost }) => {
      const athlete = m.athleteId ? athletes.get(m.athleteId) : undefined;
      return {
        geometry: ringGeometry(m.box, m.feetRatio, canvas.width, canvas.height, m.feetDx, m.sizeH),
        look: {
          palette: palettes.get(m.objectId) ?? fallback,
          alpha,
          scale,
          phases: ringPhases(t, { seed: ringSeed(m.objectId), speed: 1, boost }),
          label: trackedAthleteLabel(athlete),
          crest: m.athleteId ? crests.get(m.athleteId) : null,
        },
      };
    });

  // Rings already shown before the first frame appear grown in it.
  const firstSample = Math.min(...objects.map((o) => o.samples[0]?.t ?? start));
  for (let t = Math.max(firstSample, start - 0.4); t < start; t += frame) step(t);
  const n = Math.max(1, Math.ceil((end - start) * fps));
  const sink = new OverlayFrameSink();
  let collected: CollectedFrames;
  try {
    if (options.upload) await sink.uploadFrames();
    for (let i = 0, clear = false; i < n; i++) {
      const t = start + i / fps;
      const rings = step(t);
      // A stretch without rings is one clear picture.
      if (clear && rings.length === 0) {
        sink.repeat();
        continue;
      }
      clear = rings.length === 0;
      const paints = ringsOf(t, rings);
      await sink.addRings(paints, canvas, () => paintRings(ctx, paints));
      await sink.nextTurn();
    }
    collected = await sink.finish();
  } finally {
    sink.close();
  }
  // The upload lost a frame the page no longer holds: the frames are made again as texts.
  if (collected.uploadFailed) {
    const args = [objects, visual, width, height, videoFps, start, end, fps, crests] as const;
    return rasterizeTrackingOverlay(...args, { ...options, upload: false });
  }
  return { ...collected, fps };
}
