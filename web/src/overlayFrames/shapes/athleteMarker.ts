// The athlete marker: a glowing ring at the player's feet and a name card above them.
import { colorScheme, contrastTextColor, isNearWhite } from "../colors";
import type { AthleteElement } from "../../session/drawingModel";
import {
  isFrame,
  type Layer,
  type LinearGradient,
  type Paint,
  type RenderMode,
} from "./displayList";
import { animationPhase, animationSeed, ellipsePerimeter } from "./geometry";
import { ringMetrics } from "./rings";
import { roundedRect } from "./text";

export type MarkerAthlete = {
  firstName: string;
  lastName: string;
  shirtNumber: string;
  showNumber: boolean;
  photo: string | CanvasImageSource | null;
  clubLogo: string | CanvasImageSource | null;
};

export function athleteMarkerRadii(scale: number) {
  const rx = 0.036 * scale * 1.7;
  return { rx, ry: rx / 2.4 };
}

/** Markers higher in the frame are farther from the camera, so smaller. */
export function depthZone(y: number): number {
  const clamped = Math.min(1, Math.max(0, y));
  if (clamped >= 2 / 3) return 1;
  if (clamped >= 1 / 3) return 0.85;
  return 0.7225;
}

export function athleteNameLabel(first: string, last: string): string {
  const f = first.trim();
  const l = last.trim().toUpperCase();
  return f ? `${f[0].toUpperCase()}. ${l}` : l;
}

export function athleteInitials(first: string, last: string): string {
  return `${first.trim().charAt(0)}${last.trim().charAt(0)}`.toUpperCase();
}

let measureCtx: CanvasRenderingContext2D | null | undefined;
export function measureNameWidth(text: string, size: number): number {
  if (measureCtx === undefined) {
    try {
      measureCtx = document.createElement("canvas").getContext("2d");
    } catch {
      measureCtx = null;
    }
  }
  if (!measureCtx) return text.length * size * 0.62;
  measureCtx.font = `800 ${size}px sans-serif`;
  return measureCtx.measureText(text).width;
}

export function athletePanelLayout(r: number, name: string, zone: number, withNumber: boolean) {
  const height = 0.9 * r;
  const padding = Math.max(1, 0.08 * height);
  const g = height - 2 * padding;
  const photoSection = 0.98 * g;
  const photoDiameter = (g - 2 * 0.1 * Math.min(photoSection, g)) * 1.09;
  const numberSection = withNumber ? 0.7 * r : 0;
  const fontSize = 0.3 * height;
  const nameWidth = measureNameWidth(name, fontSize) + 0.9 * fontSize;
  const gap = 1.4 * padding;
  const content = withNumber
    ? photoSection + 2 * gap + nameWidth + numberSection
    : photoSection + gap + nameWidth;
  const minimum = withNumber ? 3.5 * r : 3.5 * r - 0.7 * r - gap;
  return {
    height,
    radius: 0.14 * height,
    padding,
    photoSection,
    photoDiameter,
    numberSection,
    fontSize,
    nameClipInset: 0.15 * fontSize,
    gap,
    width: Math.max(minimum, content + 2 * padding),
    numberFontSize: 0.38 * height,
    offset: r * (1.2965483 + zone / 2.4 + 0.45),
  };
}

export function clampPanelCenterX(x: number, width: number, surfaceWidth: number): number {
  const margin = 0.015 * surfaceWidth;
  const lo = margin + width / 2;
  const hi = surfaceWidth - margin - width / 2;
  return lo > hi ? x : Math.min(hi, Math.max(lo, x));
}

/** The card above a marker at rest, in surface pixels. */
export function athleteCardBox(
  el: Pick<AthleteElement, "center" | "scale">,
  name: string,
  withNumber: boolean,
  width: number,
  height: number,
) {
  const R = athleteMarkerRadii(el.scale).rx * width;
  const panel = athletePanelLayout(R, name, depthZone(el.center.y), withNumber);
  const cardX = clampPanelCenterX(el.center.x * width, panel.width, width);
  const bottom = el.center.y * height - panel.offset + panel.height / 2;
  return {
    panel,
    cardX,
    bottom,
    left: cardX - panel.width / 2,
    top: bottom - panel.height,
  };
}

const easeOutCubic = (v: number) => 1 - (1 - Math.min(1, Math.max(0, v))) ** 3;

const ENTER = "cubic-bezier(0.16, 1, 0.3, 1)" as const;

function sweepPaint(id: string, color: string, cx: number, cy: number, a: number): Paint {
  if (!isNearWhite(color)) return colorScheme(color).highlight;
  const grey: LinearGradient = {
    kind: "linear",
    id,
    x1: cx,
    y1: cy - a,
    x2: cx,
    y2: cy + a,
    stops: [
      { offset: 0, color: "#2f3136" },
      { offset: 0.5, color: "#6b6e76" },
      { offset: 1, color: "#9a9ca3" },
    ],
  };
  return grey;
}

export function athleteMarkerLayers(
  el: AthleteElement,
  athlete: MarkerAthlete | null,
  width: number,
  height: number,
  mode: RenderMode,
  dragging = false,
): Layer[] {
  const { rx, ry } = athleteMarkerRadii(el.scale);
  const R = rx * width;
  const Ry = ry * height;
  if (R < 1 || Ry < 1) return [];
  const cx = el.center.x * width;
  const cy = el.center.y * height;
  const zone = depthZone(el.center.y);
  const frame = isFrame(mode);
  const t = frame ? mode.t : 0;
  const highlighted = mode.kind === "screen" && mode.highlighted;
  const primary = colorScheme(el.color);
  const secondary = colorScheme(el.secondaryColor ?? el.color);
  const dual = el.secondaryColor !== undefined;

  // The ring grows in: at its full size on screen (the CSS entrance scales it).
  const v = frame ? easeOutCubic(t / 1.15) : 1;
  const z = R * zone * (frame ? 0.2 + 0.8 * v : 1);
  const a = Ry * zone * (frame ? 0.2 + 0.8 * v : 1);
  const m = ringMetrics(R * zone, Ry * zone);
  const J = 1.1 * m.rim;
  const ring = { type: "ellipse" as const, cx, cy, rx: z, ry: a };
  const ringEnter = frame
    ? undefined
    : {
        name: "quorvane-athlete-ring-enter",
        durationSec: 1.15,
        delaySec: 0,
        timing: ENTER,
        iterations: 1 as const,
        fill: "both" as const,
        origin: [cx, cy] as [number, number],
      };
  const ringOpacity = frame ? Math.min(1, 1.4 * v) : 1;
  const layers: Layer[] = [];

  // 1. The flash.
  if (frame) {
    if (t >= 0 && t <= 0.42) {
      const u = t / 0.42;
      const opacity = Math.sin(Math.PI * (1 - (1 - u) ** 2)) * (1 - 0.15 * u);
      const radius = 0.9 * R * zone * (0.15 + 0.95 * easeOutCubic(u));
      if (opacity > 0.001) {
        layers.push({
          shape: { type: "ellipse", cx, cy, rx: radius, ry: radius },
          fill: primary.glow,
          opacity,
          blur: 0.18 * R * zone,
        });
      }
    }
  } else {
    const radius = 0.9 * z;
    layers.push({
      shape: { type: "ellipse", cx, cy, rx: radius, ry: radius },
      fill: primary.glow,
      blur: dragging ? undefined : 0.18 * z,
      animation: {
        name: "quorvane-athlete-flash",
        durationSec: 0.42,
        delaySec: 0,
        timing: "ease-out",
        iterations: 1,
        fill: "both",
        origin: [cx, cy],
      },
    });
  }

  if (!frame || v > 0.001) {
    const withRing = (layer: Layer): Layer => ({
      ...layer,
      opacity: (layer.opacity ?? 1) * ringOpacity,
      animation: layer.animation ?? ringEnter,
    });
    const glowPaint: Paint = dual
      ? {
          kind: "linear",
          id: `athlete-glow-grad-${el.id}`,
          x1: cx - z,
          y1: cy,
          x2: cx + z,
          y2: cy,
          stops: [
            { offset: 0, color: primary.glow },
            { offset: 1, color: secondary.glow },
          ],
        }
      : primary.glow;
    if (!athlete?.clubLogo) {
      layers.push(
        withRing({
          shape: { type: "ellipse", cx, cy, rx: 0.96 * z, ry: 0.96 * a },
          fill: {
            kind: "radial",
            id: `athlete-inner-glow-${el.id}`,
            cx,
            cy,
            r: z,
            stops: [
              { offset: 0, color: primary.base, opacity: 0.3 },
              { offset: 0.4, color: primary.glow, opacity: 0.5 },
              { offset: 0.72, color: secondary.glow, opacity: 0.58 },
              { offset: 1, color: secondary.glow, opacity: 0 },
            ],
          },
        }),
      );
    }
    layers.push(
      withRing({
        shape: { type: "ellipse", cx, cy, rx: 1.06 * z, ry: 1.06 * a },
        stroke: glowPaint,
        strokeWidth: 2.6 * m.glowStroke,
        opacity: highlighted ? 0.24 : 0.16,
        blur: dragging ? undefined : 2.2 * m.glowBlur,
      }),
      withRing({
        shape: ring,
        stroke: glowPaint,
        strokeWidth: 1.7 * m.glowStroke,
        opacity: highlighted ? 0.44 : 0.34,
        blur: dragging ? undefined : 1.3 * m.glowBlur,
      }),
    );
    if (athlete?.clubLogo) {
      const side = 2.3 * z;
      const cos = Math.cos(Math.PI / 6);
      const sin = Math.sin(Math.PI / 6);
      const k = a / z;
      layers.push(
        withRing({
          shape: {
            type: "image",
            source: athlete.clubLogo,
            x: -side / 2,
            y: -side / 2,
            width: side,
            height: side,
            matrix: [cos, k * sin, -sin, k * cos, cx, cy],
          },
          clip: ring,
          opacity: 0.5525,
        }),
      );
    }
    const sweep = (colorOf: string, paintId: string, offset: number): Layer => {
      const look = {
        stroke: sweepPaint(paintId, colorOf, cx, cy, a),
        strokeWidth: 0.7 * J,
        cap: "round" as const,
      };
      if (frame) {
        const phase = (animationPhase(t, el.id, 1.6) + offset) % 1;
        return withRing({
          ...look,
          shape: { ...ring, arc: { start: phase * Math.PI * 2, sweep: 0.2 * Math.PI * 2 } },
        });
      }
      const p = ellipsePerimeter(z, a);
      return {
        ...look,
        shape: ring,
        dash: [0.2 * p, 0.8 * p],
        animation: {
          name: "quorvane-ring-sweep",
          durationSec: 1.6,
          delaySec: -((animationSeed(el.id) + offset) * 1.6),
          timing: "linear",
          vars: { "--quorvane-ring-circumference": `${-p}px` },
        },
      };
    };
    layers.push(
      withRing({
        shape: ring,
        stroke: primary.base,
        strokeWidth: J,
        shadow: dragging
          ? undefined
          : { dx: 0, dy: m.rimShadowOffset, blur: m.rimShadowBlur, color: "rgba(0,0,0,0.35)" },
      }),
      withRing({ shape: ring, stroke: primary.highlight, strokeWidth: m.edgeAccent, opacity: 0.5 }),
      withRing({
        shape: { type: "ellipse", cx, cy, rx: 0.62 * z, ry: 0.62 * a },
        stroke: dual ? secondary.highlight : primary.highlight,
        strokeWidth: m.edgeAccent,
        opacity: 0.6,
      }),
      sweep(el.color, `athlete-sweep-a-${el.id}`, 0),
      sweep(el.secondaryColor ?? el.color, `athlete-sweep-b-${el.id}`, 0.5),
    );
  }

  // The card: in frames only for a known athlete.
  if (frame && !athlete) return layers;
  const c = frame ? easeOutCubic((t - 0.22) / 1.78) : 1;
  if (frame && c <= 0.001) return layers;
  const name = athlete ? athleteNameLabel(athlete.firstName, athlete.lastName) : "";
  const withNumber = Boolean(athlete?.showNumber && athlete.shirtNumber.trim());
  const {
    panel,
    cardX,
    bottom: restingBottom,
  } = athleteCardBox(el, name, withNumber, width, height);
  const lowered = frame ? (1 - c) * 0.5 * R : 0;
  const bottom = restingBottom + lowered;
  const top = bottom - panel.height;
  const left = cardX - panel.width / 2;
  const cardOpacity = frame ? Math.min(1, 1.3 * c) : 1;
  const cardEnter = frame
    ? undefined
    : {
        name: "quorvane-athlete-panel-enter",
        durationSec: 1.78,
        delaySec: 0.22,
        timing: ENTER,
        iterations: 1 as const,
        fill: "both" as const,
        origin: [cardX, bottom] as [number, number],
      };
  const card = (layer: Layer): Layer => ({
    ...layer,
    opacity: (layer.opacity ?? 1) * cardOpacity,
    animation: cardEnter,
  });
  const cardPath = {
    type: "path" as const,
    d: roundedRect(left, top, panel.width, panel.height, panel.radius),
  };
  const text = contrastTextColor(primary.base);
  const contentTop = top + panel.padding;
  const contentHeight = panel.height - 2 * panel.padding;
  const contentLeft = left + panel.padding;
  const contentRight = left + panel.width - panel.padding;
  const photoR = panel.photoDiameter / 2;
  const photoCx = contentLeft + panel.photoSection / 2;
  const photoCy = contentTop + contentHeight / 2;
  const baseline = top + 0.5 * panel.height + 0.32 * panel.fontSize;
  const nameLeft = contentLeft + panel.photoSection + panel.gap;
  const nameRight = withNumber ? contentRight - panel.numberSection - panel.gap : contentRight;
  const numberLeft = contentRight - panel.numberSection;

  if (!dragging) {
    const w = 1.12 * panel.width;
    const h = 0.44 * panel.height;
    const shadowTop = bottom + 0.38 * panel.height - h / 2;
    layers.push(
      card({
        shape: { type: "path", d: roundedRect(cardX - w / 2, shadowTop, w, h, 1.6 * panel.radius) },
        fill: {
          kind: "radial",
          id: `athlete-card-shadow-${el.id}`,
          cx: cardX,
          cy: shadowTop + h / 2,
          r: w / 2,
          stops: [
            { offset: 0, color: "#05070a", opacity: 0.39 },
            { offset: 0.45, color: "#05070a", opacity: 0.16 },
            { offset: 1, color: "#05070a", opacity: 0 },
          ],
        },
        blur: 0.14 * R,
      }),
    );
  }
  layers.push(
    card({
      shape: cardPath,
      fill: {
        kind: "linear",
        id: `athlete-card-grad-${el.id}`,
        x1: left,
        y1: top,
        x2: left,
        y2: bottom,
        stops: [
          { offset: 0, color: primary.highlight },
          { offset: 0.45, color: primary.base },
          { offset: 1, color: primary.shadow },
        ],
      },
    }),
  );
  if (dual) {
    const h = panel.height;
    const w = panel.width;
    const topReach = frame ? 0.58 : 0.48;
    const bottomReach = frame ? 0.42 : 0.52;
    const triangle = (
      points: [number, number][],
      corner: string,
      id: string,
      mid: [number, number],
    ): Layer =>
      card({
        shape: { type: "path", d: `M${points.map((p) => p.join(" ")).join("L")}Z` },
        clip: cardPath,
        fill: {
          kind: "linear",
          id,
          x1: points[0][0],
          y1: points[0][1],
          x2: mid[0],
          y2: mid[1],
          stops: frame
            ? [
                { offset: 0, color: corner, opacity: 0.92 },
                { offset: 1, color: secondary.base, opacity: 0.1 },
              ]
            : [
                { offset: 0, color: corner, opacity: 0.95 },
                { offset: 0.5, color: secondary.base, opacity: 0.5 },
                { offset: 1, color: secondary.base, opacity: 0.16 },
              ],
        },
      });
    const right = left + w;
    layers.push(
      triangle(
        [
          [right, top],
          [right, top + 0.28 * h],
          [left + topReach * w, top],
        ],
        secondary.highlight,
        `athlete-card-accent-top-${el.id}`,
        [(right + left + topReach * w) / 2, top + 0.14 * h],
      ),
      triangle(
        [
          [left, bottom],
          [left, top + 0.72 * h],
          [left + bottomReach * w, bottom],
        ],
        secondary.shadow,
        `athlete-card-accent-bottom-${el.id}`,
        [(left + left + bottomReach * w) / 2, top + 0.86 * h],
      ),
    );
  }
  if (withNumber) {
    layers.push(
      card({
        shape: {
          type: "path",
          d: `M${numberLeft} ${contentTop + 0.18 * contentHeight}L${numberLeft} ${contentTop + 0.82 * contentHeight}`,
        },
        stroke: text,
        strokeWidth: 1,
        opacity: 0.32,
      }),
    );
  }
  layers.push(
    card({
      shape: {
        type: "path",
        d: `M${left} ${top}h${panel.width}v${Math.max(1, 0.06 * panel.height)}h${-panel.width}Z`,
      },
      clip: cardPath,
      fill: "#ffffff",
      opacity: 0.12,
    }),
    card({
      shape: {
        type: "path",
        d: `M${left} ${top + 0.93 * panel.height}h${panel.width}v${Math.max(1, 0.07 * panel.height)}h${-panel.width}Z`,
      },
      clip: cardPath,
      fill: "#000000",
      opacity: 0.2,
    }),
    card({ shape: cardPath, stroke: "#ffffff", strokeWidth: 1, opacity: 0.18 }),
  );
  const photoCircle = {
    type: "ellipse" as const,
    cx: photoCx,
    cy: photoCy,
    rx: photoR,
    ry: photoR,
  };
  if (athlete?.photo) {
    layers.push(
      card({
        shape: {
          type: "image",
          source: athlete.photo,
          x: photoCx - photoR,
          y: photoCy - photoR,
          width: 2 * photoR,
          height: 2 * photoR,
        },
        clip: photoCircle,
      }),
    );
  } else {
    layers.push(
      card({ shape: photoCircle, fill: primary.shadow }),
      card({
        shape: {
          type: "text",
          content: athlete ? athleteInitials(athlete.firstName, athlete.lastName) : "",
          fontSize: 0.6 * photoR,
          bold: true,
          letterSpacing: 0,
          matrix: [1, 0, 0, 1, photoCx, photoCy],
        },
        fill: "#ffffff",
      }),
    );
  }
  layers.push(card({ shape: photoCircle, stroke: "#ffffff", strokeWidth: 1, opacity: 0.55 }));
  const nameClipLeft = nameLeft + panel.nameClipInset;
  const nameClipRight = nameRight - panel.nameClipInset;
  if (name) {
    layers.push(
      card({
        shape: {
          type: "text",
          content: name,
          fontSize: panel.fontSize,
          bold: true,
          weight: 800,
          letterSpacing: frame ? 0 : -0.01 * panel.fontSize,
          matrix: [1, 0, 0, 1, (nameLeft + nameRight) / 2, baseline - 0.32 * panel.fontSize],
        },
        clip: {
          type: "path",
          d: `M${nameClipLeft} ${top}H${nameClipRight}V${bottom}H${nameClipLeft}Z`,
        },
        fill: text,
      }),
    );
  }
  if (withNumber && athlete) {
    layers.push(
      card({
        shape: {
          type: "text",
          content: athlete.shirtNumber.trim(),
          fontSize: panel.numberFontSize,
          bold: true,
          weight: 800,
          letterSpacing: 0,
          matrix: [
            1,
            0,
            0,
            1,
            numberLeft + panel.numberSection / 2,
            baseline - 0.32 * panel.fontSize,
          ],
        },
        fill: text,
      }),
    );
  }
  return layers;
}
