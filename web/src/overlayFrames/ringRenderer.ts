// The rings of tracked players: geometry, the appear/close lifecycle and the canvas
// painter shared by the live overlay and the baked frames.
import { athleteNameLabel } from "./shapes/athleteMarker";
import type { Ctx } from "./shapes/paintLayers";
import { colorScheme, contrastTextColor } from "./colors";
import { sportFieldRules } from "../libraryData/athleteModel";
import {
  feetPoint,
  lookupTrackedObject,
  objectColors,
  ringSizeH,
  type NormBox,
  type TrackedObject,
  trackerSeedBox,
} from "../trackingData/trackingModel";

export type TrackingMarker = {
  objectId: string;
  box: NormBox;
  feetRatio: number;
  feetDx: number;
  sizeH: number;
  opacity: number;
  athleteId?: string;
  mediaClose?: number;
};
export type RingGeometry = {
  cx: number;
  cy: number;
  outerRx: number;
  outerRy: number;
  innerRx: number;
  innerRy: number;
  playerH: number;
  canvasW: number;
  canvasH: number;
};
export type RingPalette = { primary: string; secondary: string };
export type MarkerState = {
  phase: "appearing" | "shown" | "closing";
  startedAt: number;
  seenAt: number;
  last: TrackingMarker;
};
export type AthleteLabel = { name: string; number?: string };
export type Crest = { image: CanvasImageSource; aspect: number };
export type RingLook = {
  palette: RingPalette;
  alpha: number;
  scale: number;
  phases: { outer: number; inner: number };
  label?: AthleteLabel | null;
  crest?: Crest | null;
};
/** One ring of a baked frame, as plain data a worker can be given. */
export type RingPaint = { geometry: RingGeometry; look: RingLook };
export type SteppedMarker = {
  marker: TrackingMarker;
  phase: MarkerState["phase"];
  scale: number;
  alpha: number;
  boost: number;
};

export const RING_FONT = '-apple-system, "SF Pro Text", Helvetica, Arial, sans-serif';
const APPEAR_MS = 300;
const CLOSE_MS = 220;
const UNSEEN_MS = 400;
const ENDED_CLOSE_WINDOW_MS = 700;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

type LabelledAthlete = {
  firstName?: string;
  lastName?: string;
  shirtNumber?: string;
  sport?: string;
};

export function trackedAthleteLabel(
  athlete: LabelledAthlete | null | undefined,
): AthleteLabel | null {
  if (!athlete) return null;
  const first = (athlete.firstName ?? "").trim();
  const last = (athlete.lastName ?? "").trim();
  let name: string;
  if (first && last) {
    name = /^\p{L}/u.test(first) ? athleteNameLabel(first, last) : `${first} ${last}`.toUpperCase();
  } else if (first || last) {
    name = (first || last).toUpperCase();
  } else {
    return null;
  }
  const number = (athlete.shirtNumber ?? "").trim();
  const shown = sportFieldRules(athlete.sport || "football").shirtNumberVisible;
  return number && shown ? { name, number } : { name };
}

function validColor(c: string | null | undefined): string | null {
  const t = (c ?? "").trim();
  return /^#?[0-9a-fA-F]{6}$/.test(t) ? (t.startsWith("#") ? t : `#${t}`) : null;
}

export const ringPalette = (color?: string | null, secondary?: string | null): RingPalette => ({
  primary: validColor(color) ?? "#ffffff",
  secondary: validColor(secondary) ?? "#ffffff",
});

export function objectPalettes(
  objects: TrackedObject[],
  defaults: { color?: string; secondaryColor?: string | null },
) {
  return new Map(
    objects.map((o) => {
      const c = objectColors(o, defaults);
      return [o.id, ringPalette(c.color, c.secondaryColor)] as const;
    }),
  );
}

export function ringGeometry(
  box: NormBox,
  feetRatio: number,
  canvasW: number,
  canvasH: number,
  feetDx = 0,
  sizeH?: number,
): RingGeometry {
  const feet = feetPoint(box, feetRatio, feetDx);
  const playerH = Math.max(1, (sizeH ?? box.h) * canvasH);
  const outerRx = Math.min(Math.max(playerH * 0.6647, 13.685), canvasW * 0.21505);
  const outerRy = outerRx * 0.36;
  return {
    cx: feet.x * canvasW,
    cy: feet.y * canvasH,
    outerRx,
    outerRy,
    innerRx: outerRx * 0.69,
    innerRy: outerRy * 0.69,
    playerH,
    canvasW,
    canvasH,
  };
}

export function ringSeed(id: string): number {
  let h = 2166136261;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 16777619) >>> 0;
  return (h % 1000) / 1000;
}

export function ringPhases(t: number, { seed = 0, speed = 1, boost = 0 } = {}) {
  return {
    outer: 2 * Math.PI * seed + (2 * Math.PI * t * speed) / 9 + boost,
    inner: -2 * Math.PI * seed - (2 * Math.PI * t * speed) / 6 - boost,
  };
}

export function visibleMarkers(objects: TrackedObject[], t: number, frame = 1 / 25) {
  const cutGap = Math.max(2 * frame, 0.05);
  const visible: TrackingMarker[] = [];
  const ended = new Set<string>();
  for (const object of objects) {
    const lookup = lookupTrackedObject(object, t);
    const closesEarly = object.endedAt?.reason === "cut" || object.endedAt?.reason === "transition";
    if (lookup.status === "ended" && !closesEarly) ended.add(object.id);
    if (lookup.status !== "visible") continue;
    let mediaClose: number | undefined;
    if (closesEarly && object.endedAt) {
      const b = object.endedAt.timeSec - cutGap;
      if (t >= b) continue;
      if (t >= b - 0.22) mediaClose = (t - (b - 0.22)) / 0.22;
    }
    visible.push({
      objectId: object.id,
      box: lookup.box,
      feetRatio: object.feetRatio,
      feetDx: object.feetDx ?? 0,
      sizeH: lookup.sizeH,
      opacity: 1,
      ...(object.athleteId ? { athleteId: object.athleteId } : {}),
      ...(mediaClose !== undefined ? { mediaClose } : {}),
    });
  }
  return { visible, ended };
}

export function seedMarkers(objects: TrackedObject[]): TrackingMarker[] {
  return objects.map((o) => {
    const box = trackerSeedBox(o.seed);
    const feet = feetPoint(box, o.feetRatio, o.feetDx ?? 0);
    return {
      objectId: o.id,
      box,
      feetRatio: o.feetRatio ?? 0.085,
      feetDx: o.feetDx ?? 0,
      sizeH: ringSizeH(o, o.seed.timeSec, feet.y, box.h),
      opacity: 1,
      ...(o.athleteId ? { athleteId: o.athleteId } : {}),
    };
  });
}

const closingLook = (p: number) => {
  const e = clamp(p, 0, 1) ** 3;
  return { scale: 1 - 0.86 * e, alpha: clamp((1 - p) / 0.4, 0, 1), boost: e * 1.4 };
};

export function stepMarkers(
  states: Map<string, MarkerState>,
  visible: TrackingMarker[],
  ended: Set<string>,
  now: number,
): SteppedMarker[] {
  const out: SteppedMarker[] = [];
  const seen = new Set<string>();
  for (const marker of visible) {
    seen.add(marker.objectId);
    let state = states.get(marker.objectId);
    if (!state || state.phase === "closing" || now - state.seenAt > UNSEEN_MS) {
      state = { phase: "appearing", startedAt: now, seenAt: now, last: marker };
    }
    state.last = marker;
    state.seenAt = now;
    if (state.phase === "appearing" && now - state.startedAt >= APPEAR_MS) state.phase = "shown";
    states.set(marker.objectId, state);
    let look = { scale: 1, alpha: 1, boost: 0 };
    if (state.phase === "appearing") {
      const p = clamp((now - state.startedAt) / APPEAR_MS, 0, 1);
      const e = 1 - (1 - p) ** 3;
      look = { scale: 0.14 + 0.86 * e, alpha: clamp(p / 0.6, 0, 1), boost: -(1 - e) * 1.4 };
    }
    out.push({ marker, phase: state.phase, ...look });
  }
  for (const [id, state] of [...states]) {
    if (seen.has(id)) continue;
    if (state.phase !== "closing") {
      if (ended.has(id) && now - state.seenAt <= ENDED_CLOSE_WINDOW_MS) {
        state.phase = "closing";
        state.startedAt = now;
      } else {
        if (ended.has(id) || now - state.seenAt > UNSEEN_MS) states.delete(id);
        continue;
      }
    }
    const p = (now - state.startedAt) / CLOSE_MS;
    if (p >= 1) {
      states.delete(id);
      continue;
    }
    out.push({ marker: state.last, phase: "closing", ...closingLook(p) });
  }
  return out;
}

/** A ring's look with its media-driven closing applied. */
export function withMediaClose(stepped: SteppedMarker): SteppedMarker {
  const c = stepped.marker.mediaClose;
  if (c === undefined) return stepped;
  const closing = closingLook(c);
  return {
    ...stepped,
    scale: Math.min(stepped.scale, closing.scale),
    alpha: Math.min(stepped.alpha, closing.alpha),
    boost: stepped.boost + closing.boost,
  };
}

function rgba(color: string, alpha: number): string {
  const v = validColor(color);
  if (!v) return `rgba(255,255,255,${alpha})`;
  const n = parseInt(v.slice(1), 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${alpha})`;
}

function luminance(color: string): number {
  const n = parseInt((validColor(color) ?? "#ffffff").slice(1), 16);
  const [r, g, b] = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function towards(from: string, to: string, f: number): string {
  const a = parseInt(from.slice(1), 16);
  const b = parseInt(to.slice(1), 16);
  const mix = (shift: number) =>
    Math.round(((a >> shift) & 255) + (((b >> shift) & 255) - ((a >> shift) & 255)) * f);
  return `#${[16, 8, 0].map((s) => mix(s).toString(16).padStart(2, "0")).join("")}`;
}

const bandWidth = (r: number, ratio: number) => Math.max(2.4, Math.min(r * ratio, 0.4 * r));

function band(
  ctx: Ctx,
  r: number,
  ratio: number,
  n: number,
  phi: number,
  color: string,
  o: number,
  a: number,
) {
  const w = bandWidth(r, ratio);
  const f = r - w / 2;
  ctx.lineCap = "butt";
  ctx.beginPath();
  ctx.arc(0, 0, f, 0, Math.PI * 2);
  ctx.strokeStyle = `rgba(0,0,0,${0.16 * a})`;
  ctx.lineWidth = w + Math.max(1, 0.1 * w);
  ctx.stroke();
  ctx.strokeStyle = rgba(color, o);
  ctx.lineWidth = w;
  for (let i = 0; i < n; i++) {
    ctx.beginPath();
    ctx.arc(0, 0, f, phi + (i * 2 * Math.PI) / n + 0.05, phi + ((i + 1) * 2 * Math.PI) / n - 0.05);
    ctx.stroke();
  }
}

function roundedRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number) {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

function fitName(ctx: Ctx, name: string, size: number, available: number) {
  ctx.font = `800 ${size}px ${RING_FONT}`;
  const measured = ctx.measureText(name).width;
  if (measured <= available) return { text: name, size };
  const shrunk = Math.max(0.62 * size, (size * available) / measured);
  ctx.font = `800 ${shrunk}px ${RING_FONT}`;
  let text = name;
  while (text.length > 1 && ctx.measureText(text).width > available) text = text.slice(0, -1);
  if (text !== name) text = `${text.trimEnd()}…`;
  return { text, size: shrunk };
}

// The least room a name tag keeps from the canvas's edges.
const tagMargin = 8;

function drawNameTag(
  ctx: Ctx,
  g: RingGeometry,
  palette: RingPalette,
  label: AthleteLabel,
  a: number,
) {
  const M = tagMargin;
  const u = clamp(g.playerH * 0.20655, 22.95, 33.66);
  const p = (u * 0.12) / 0.765;
  const name = fitName(ctx, label.name, (u * 0.4) / 0.765, (u * 6.4) / 0.765);
  ctx.font = `800 ${name.size}px ${RING_FONT}`;
  const nameWidth = ctx.measureText(name.text).width;
  const numberSize = (u * 0.5) / 0.765;
  let numberWidth = 0;
  if (label.number) {
    ctx.font = `800 ${numberSize}px ${RING_FONT}`;
    numberWidth = ctx.measureText(label.number).width;
  }
  const nameCell = 1.9 * p + nameWidth + 1.9 * p;
  const numberCell = label.number ? 1.3 * p + Math.max(numberWidth, 0.46 * u) + 1.3 * p : 0;
  const W = nameCell + numberCell;
  const l = Math.max(2, 0.09 * u);
  const e = Math.max(1.5, 0.05 * u);
  const w = bandWidth(g.outerRx, 0.27);
  const angle = 0.27 * Math.PI;
  const anchorY = g.cy - (g.outerRy - (0.36 * w) / 2) * Math.sin(angle);
  const lineY = Math.max(u + e + M + l / 2, g.cy - 0.85 * g.playerH);
  const sideways = Math.max(8, 0.55 * Math.max(6, anchorY - lineY));
  const place = (side: 1 | -1) => {
    const anchorX = g.cx + side * (g.outerRx - w / 2) * Math.cos(angle);
    const corner = anchorX + side * sideways;
    return { anchorX, corner, outer: corner + side * W };
  };
  const fits = (x: ReturnType<typeof place>) =>
    [x.corner, x.outer].every((v) => v >= M && v <= g.canvasW - M);
  const room = (x: ReturnType<typeof place>) => Math.min(x.outer - M, g.canvasW - M - x.outer);
  let chosen = place(1);
  if (!fits(chosen)) {
    const left = place(-1);
    if (fits(left) || room(left) > room(chosen)) chosen = left;
  }
  const overflow =
    chosen.outer < M
      ? M - chosen.outer
      : chosen.outer > g.canvasW - M
        ? g.canvasW - M - chosen.outer
        : 0;
  chosen.corner += overflow;
  chosen.outer += overflow;
  chosen.corner = clamp(chosen.corner, M, g.canvasW - M);
  chosen.outer = clamp(chosen.outer, M, g.canvasW - M);

  ctx.save();
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.shadowColor = `rgba(0,0,0,${0.4 * a})`;
  ctx.shadowBlur = 3;
  ctx.shadowOffsetY = 1;
  ctx.strokeStyle = rgba(palette.primary, a);
  ctx.lineWidth = l;
  ctx.beginPath();
  ctx.moveTo(chosen.outer, lineY);
  ctx.lineTo(chosen.corner, lineY);
  ctx.lineTo(chosen.anchorX, anchorY);
  ctx.stroke();
  ctx.fillStyle = rgba(palette.primary, a);
  ctx.beginPath();
  ctx.arc(chosen.anchorX, anchorY, 1.25 * l, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();

  const x = Math.min(chosen.corner, chosen.outer);
  const width = Math.abs(chosen.outer - chosen.corner);
  const bottom = lineY - l / 2 - e;
  const top = bottom - u;
  const scheme = colorScheme(palette.secondary);
  // The card's shadow is painted only outside the card.
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, g.canvasW, g.canvasH);
  roundedRect(ctx, x, top, width, u, 0.1 * u);
  ctx.clip("evenodd");
  ctx.shadowColor = `rgba(5,7,10,${0.45 * a})`;
  ctx.shadowBlur = 0.3 * u;
  ctx.shadowOffsetY = 0.08 * u;
  roundedRect(ctx, x, top, width, u, 0.1 * u);
  ctx.fillStyle = "#000000";
  ctx.fill();
  ctx.restore();

  const end =
    luminance(scheme.base) > 0.7 ? towards(scheme.base, scheme.shadow, 0.22) : scheme.shadow;
  const gradient = ctx.createLinearGradient(0, top, 0, bottom);
  gradient.addColorStop(0, rgba(scheme.highlight, 0.76 * a));
  gradient.addColorStop(0.45, rgba(scheme.base, 0.76 * a));
  gradient.addColorStop(1, rgba(end, 0.76 * a));
  roundedRect(ctx, x, top, width, u, 0.1 * u);
  ctx.fillStyle = gradient;
  ctx.fill();
  ctx.strokeStyle = `rgba(255,255,255,${0.18 * a})`;
  ctx.lineWidth = 1;
  ctx.stroke();

  const text = rgba(contrastTextColor(scheme.base), a);
  const middle = top + u / 2;
  ctx.fillStyle = text;
  ctx.textAlign = "center";
  ctx.font = `800 ${name.size}px ${RING_FONT}`;
  ctx.fillText(name.text, x + nameCell / 2, middle + 0.35 * name.size);
  if (label.number) {
    ctx.strokeStyle = rgba(contrastTextColor(scheme.base), 0.3 * a);
    ctx.beginPath();
    ctx.moveTo(x + nameCell, top + 0.2 * u);
    ctx.lineTo(x + nameCell, top + 0.8 * u);
    ctx.stroke();
    ctx.font = `800 ${numberSize}px ${RING_FONT}`;
    ctx.fillText(label.number, x + nameCell + numberCell / 2, middle + 0.35 * numberSize);
  }
}

export function drawRing(ctx: Ctx, g: RingGeometry, look: RingLook): void {
  const a = clamp(look.alpha, 0, 1);
  if (a <= 0) return;
  const s = clamp(look.scale, 0.02, 1.05);
  const r = g.outerRx * s;
  const q = g.outerRy / g.outerRx;
  ctx.save();
  ctx.translate(g.cx, g.cy);
  ctx.scale(1, q);
  const shadow = ctx.createRadialGradient(0, 0.1 * r, 0.5 * r, 0, 0.1 * r, 1.16 * r);
  shadow.addColorStop(0, "rgba(0,0,0,0)");
  shadow.addColorStop(0.55, `rgba(0,0,0,${0.07 * a})`);
  shadow.addColorStop(0.86, `rgba(0,0,0,${0.2 * a})`);
  shadow.addColorStop(1, "rgba(0,0,0,0)");
  ctx.fillStyle = shadow;
  ctx.beginPath();
  ctx.arc(0, 0.1 * r, 1.16 * r, 0, Math.PI * 2);
  ctx.fill();
  const crest = look.crest;
  if (crest) {
    const w = bandWidth(r, 0.27);
    const ri = Math.max(0, r - w - Math.max(1, 0.1 * w) / 2);
    if (ri > 0.5) {
      const aspect = crest.aspect > 0 ? clamp(crest.aspect, 0.25, 4) : 1;
      const m = 2 * ri * 0.9;
      const [dw, dh] = aspect >= 1 ? [m, m / aspect] : [m * aspect, m];
      ctx.save();
      ctx.beginPath();
      ctx.arc(0, 0, 0.94 * ri, 0, Math.PI * 2);
      ctx.clip();
      ctx.scale(1, 1 / q);
      const cos = Math.cos(Math.PI / 6);
      const sin = Math.sin(Math.PI / 6);
      ctx.transform(cos, q * sin, -sin, q * cos, 0, 0);
      ctx.globalAlpha = 0.55 * a;
      ctx.drawImage(crest.image, -dw / 2, -dh / 2, dw, dh);
      ctx.restore();
    }
  }
  band(ctx, r, 0.27, 10, look.phases.outer, look.palette.primary, 0.92 * a, a);
  if (!crest) band(ctx, 0.69 * r, 0.35, 8, look.phases.inner, look.palette.secondary, 0.9 * a, a);
  ctx.restore();
  if (look.label && s > 0.5)
    drawNameTag(ctx, g, look.palette, look.label, a * Math.min(1, (s - 0.5) / 0.4));
}

/** A rectangle of a canvas, in whole pixels. */
export type PixelArea = { x: number; y: number; width: number; height: number };

// Room for antialiasing, line caps and the tag line's shadow.
const paintPad = 8;

/**
 * A rectangle that holds everything `drawRing` paints for this ring, with room to spare
 * (its shadow, bands and crest; a name tag anywhere across the canvas's width, from a tag
 * height above the card down to the ring); null when it paints nothing.
 */
export function ringPaintBounds(g: RingGeometry, look: RingLook): PixelArea | null {
  const a = clamp(look.alpha, 0, 1);
  if (a <= 0) return null;
  const s = clamp(look.scale, 0.02, 1.05);
  const r = g.outerRx * s;
  const q = g.outerRy / g.outerRx;
  let left = g.cx - 1.3 * r - paintPad;
  let right = g.cx + 1.3 * r + paintPad;
  let top = g.cy - q * 1.3 * r - paintPad;
  const bottom = g.cy + q * 1.4 * r + paintPad;
  if (look.label && s > 0.5) {
    const u = clamp(g.playerH * 0.20655, 22.95, 33.66);
    const l = Math.max(2, 0.09 * u);
    const e = Math.max(1.5, 0.05 * u);
    const lineY = Math.max(u + e + tagMargin + l / 2, g.cy - 0.85 * g.playerH);
    left = 0;
    right = g.canvasW;
    top = Math.min(top, lineY - l / 2 - e - 2 * u - paintPad);
  }
  const x = Math.max(0, Math.floor(left));
  const y = Math.max(0, Math.floor(top));
  const width = Math.min(g.canvasW, Math.ceil(right)) - x;
  const height = Math.min(g.canvasH, Math.ceil(bottom)) - y;
  return width > 0 && height > 0 ? { x, y, width, height } : null;
}

/** The rectangle that holds every ring's paint; null when they paint nothing. */
export function ringsPaintBounds(rings: RingPaint[]): PixelArea | null {
  let union: { x0: number; y0: number; x1: number; y1: number } | null = null;
  for (const ring of rings) {
    const b = ringPaintBounds(ring.geometry, ring.look);
    if (!b) continue;
    union = union
      ? {
          x0: Math.min(union.x0, b.x),
          y0: Math.min(union.y0, b.y),
          x1: Math.max(union.x1, b.x + b.width),
          y1: Math.max(union.y1, b.y + b.height),
        }
      : { x0: b.x, y0: b.y, x1: b.x + b.width, y1: b.y + b.height };
  }
  return (
    union && { x: union.x0, y: union.y0, width: union.x1 - union.x0, height: union.y1 - union.y0 }
  );
}

/** A baked frame's rings on a clear canvas. */
export function paintRings(ctx: Ctx, rings: RingPaint[]): void {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  for (const ring of rings) drawRing(ctx, ring.geometry, ring.look);
}
