// Rings in their three variants and the spotlight: flat ellipses lying on the pitch.
import { colorScheme } from "../colors";
import type { Point, RingElement, SpotlightElement } from "../../session/drawingModel";
import {
  highlightOutline,
  isFrame,
  type Layer,
  type LinearGradient,
  type RenderMode,
} from "./displayList";
import { animationPhase, animationSeed, ellipsePerimeter } from "./geometry";

const TAU = Math.PI * 2;

export function ringMetrics(rx: number, ry: number) {
  const m = Math.min(rx, ry);
  const rim = Math.max(2, 0.2 * m);
  return {
    rim,
    edgeAccent: Math.max(1, 0.05 * m),
    highlightStroke: 1.55 * rim,
    contactStroke: 0.9 * rim,
    contactBlur: Math.max(0.5, 0.4 * rim),
    glowStroke: 1.9 * rim,
    glowBlur: Math.max(0.5, 0.55 * rim),
    rimShadowBlur: Math.max(0.5, 0.16 * rim),
    rimShadowOffset: Math.max(0.5, 0.11 * rim),
  };
}

type Ring = { cx: number; cy: number; rx: number; ry: number };

function rimGradient(id: string, c: Ring, color: string, mode: RenderMode): LinearGradient {
  const s = colorScheme(color);
  return {
    kind: "linear",
    id,
    x1: c.cx,
    y1: c.cy - c.ry,
    x2: c.cx,
    y2: c.cy + c.ry,
    stops: [
      { offset: 0, color: s.shadow, opacity: isFrame(mode) ? 1 : 0.9 },
      { offset: 0.55, color: s.base },
      { offset: 1, color: s.highlight },
    ],
  };
}

const ellipse = (c: Ring, grow = 0) => ({
  type: "ellipse" as const,
  cx: c.cx,
  cy: c.cy,
  rx: c.rx + grow,
  ry: c.ry + grow,
});

/**
 * A dash of `fraction` of the turn running round the ellipse once per `period`: a CSS
 * animation on screen, an arc at the frame's phase in a baked frame.
 */
function sweepDash(
  layer: Omit<Layer, "shape">,
  c: Ring,
  fraction: number,
  period: number,
  id: string,
  mode: RenderMode,
  phaseOffset = 0,
  reverse = false,
): Layer {
  const perimeter = ellipsePerimeter(c.rx, c.ry);
  if (isFrame(mode)) {
    const phase = (animationPhase(mode.t, id, period) + phaseOffset) % 1;
    const start = (reverse ? -phase : phase) * TAU;
    return { ...layer, shape: { ...ellipse(c), arc: { start, sweep: fraction * TAU } } };
  }
  return {
    ...layer,
    shape: ellipse(c),
    dash: [fraction * perimeter, perimeter - fraction * perimeter],
    animation: {
      name: "quorvane-ring-sweep",
      durationSec: period,
      delaySec: -((animationSeed(id) + phaseOffset) * period),
      timing: "linear",
      reverse,
      vars: { "--quorvane-ring-circumference": `${-perimeter}px` },
    },
  };
}

function contactShadow(c: Ring, width: number, blur: number, mode: RenderMode): Layer {
  const grown = { ...c, rx: c.rx + 0.35 * width, ry: c.ry + 0.35 * width };
  const start = Math.PI / 2 - 0.42 * Math.PI;
  const base = { stroke: "#000000", opacity: 0.3, strokeWidth: width, cap: "round" as const, blur };
  if (isFrame(mode)) {
    return { ...base, shape: { ...ellipse(grown), arc: { start, sweep: 0.84 * Math.PI } } };
  }
  const p = ellipsePerimeter(grown.rx, grown.ry);
  return {
    ...base,
    shape: ellipse(grown),
    dash: [0.42 * p, 0.58 * p],
    dashOffset: -(p / 4 - 0.21 * p),
  };
}

function glowOpacity(mode: RenderMode, normal: number, highlighted: number) {
  return mode.kind === "screen" && mode.highlighted ? highlighted : normal;
}

export function premiumRingLayers(id: string, c: Ring, color: string, mode: RenderMode): Layer[] {
  const m = ringMetrics(c.rx, c.ry);
  const s = colorScheme(color);
  return [
    contactShadow(c, m.contactStroke, m.contactBlur, mode),
    {
      shape: ellipse(c),
      stroke: s.glow,
      strokeWidth: m.glowStroke,
      opacity: glowOpacity(mode, 0.15, 0.24),
      blur: m.glowBlur,
    },
    { shape: ellipse(c, m.rim / 2), stroke: s.shadow, strokeWidth: m.edgeAccent, opacity: 0.55 },
    {
      shape: ellipse(c),
      stroke: rimGradient(`ring-grad-${id}`, c, color, mode),
      strokeWidth: m.rim,
      shadow: { dx: 0, dy: m.rimShadowOffset, blur: m.rimShadowBlur, color: "rgba(0,0,0,0.3)" },
    },
    { shape: ellipse(c, -m.rim / 2), stroke: s.highlight, strokeWidth: m.edgeAccent, opacity: 0.4 },
    sweepDash(
      { stroke: s.highlight, strokeWidth: m.highlightStroke, cap: "round" },
      c,
      0.2,
      1.6,
      id,
      mode,
    ),
  ];
}

export function doubleRingLayers(
  id: string,
  c: Ring,
  color: string,
  secondaryColor: string | undefined,
  mode: RenderMode,
): Layer[] {
  const m = ringMetrics(c.rx, c.ry);
  const primary = colorScheme(color);
  const secondary = colorScheme(secondaryColor ?? color);
  const b = 1.15 * m.rim;
  const inner = { ...c, rx: 0.6 * c.rx, ry: 0.6 * c.ry };
  const n = 0.68 * b;
  const middle = {
    ...c,
    rx: (c.rx - b / 2 + (inner.rx + n / 2)) / 2,
    ry: (c.ry - b / 2 + (inner.ry + n / 2)) / 2,
  };
  const sweeps = (ring: Ring, width: number, highlight: string, offset: number): Layer[] =>
    [
      { strokeWidth: 2.6 * width, opacity: 0.28, blur: 0.7 * m.rim },
      { strokeWidth: 1.8 * width, opacity: 0.55, blur: 0.32 * m.rim },
      { strokeWidth: 1.35 * width },
    ].map((look) =>
      sweepDash({ ...look, stroke: highlight, cap: "round" }, ring, 0.3, 1.6, id, mode, offset),
    );

  const layers: Layer[] = [
    {
      shape: { type: "ellipse", cx: c.cx, cy: c.cy + 0.16 * c.ry, rx: 1.1 * c.rx, ry: 1.1 * c.ry },
      fill: "#000000",
      opacity: 0.24,
      blur: 0.6 * m.rim,
    },
    contactShadow(c, 0.8 * m.contactStroke, m.contactBlur, mode),
    {
      shape: ellipse(c),
      stroke: primary.glow,
      strokeWidth: 0.85 * m.glowStroke,
      opacity: glowOpacity(mode, 0.13, 0.22),
      blur: m.glowBlur,
    },
    {
      shape: ellipse(c),
      stroke: rimGradient(`double-ring-grad-outer-${id}`, c, color, mode),
      strokeWidth: b,
      shadow: { dx: 0, dy: m.rimShadowOffset, blur: m.rimShadowBlur, color: "rgba(0,0,0,0.28)" },
    },
    ...sweeps(c, b, primary.highlight, 0),
  ];

  // Eighteen dashes, alternately in the two colours, turning anticlockwise.
  const dashWidth = Math.max(1, 0.22 * m.rim);
  const look = { strokeWidth: dashWidth, opacity: 0.55, cap: "round" as const };
  if (isFrame(mode)) {
    const phase = animationPhase(mode.t, id, 5.4);
    for (let i = 0; i < 18; i++) {
      layers.push({
        ...look,
        stroke: i % 2 === 0 ? primary.base : secondary.base,
        shape: {
          ...ellipse(middle),
          arc: { start: -phase * TAU + (i * TAU) / 18, sweep: (0.48 * TAU) / 18 },
        },
      });
    }
  } else {
    const j = ellipsePerimeter(middle.rx, middle.ry) / 18;
    const p = j * 18;
    [primary.base, secondary.base].forEach((stroke, k) =>
      layers.push({
        ...look,
        stroke,
        shape: ellipse(middle),
        dash: [0.48 * j, 2 * j - 0.48 * j],
        dashOffset: -k * j,
        animation: {
          name: "quorvane-ring-sweep",
          durationSec: 5.4,
          delaySec: -(animationSeed(id) * 5.4),
          timing: "linear",
          reverse: true,
          vars: { "--quorvane-ring-circumference": `${-p}px` },
        },
      }),
    );
  }

  layers.push(
    {
      shape: ellipse(inner),
      stroke: rimGradient(`double-ring-grad-inner-${id}`, inner, secondaryColor ?? color, mode),
      strokeWidth: n,
    },
    ...sweeps(inner, n, secondary.highlight, 0.5),
  );
  return layers;
}

export function segmentedRingLayers(id: string, c: Ring, color: string, mode: RenderMode): Layer[] {
  const m = ringMetrics(c.rx, c.ry);
  const s = colorScheme(color);
  const layers: Layer[] = [
    contactShadow(c, m.contactStroke, m.contactBlur, mode),
    {
      shape: ellipse(c),
      stroke: s.glow,
      strokeWidth: m.glowStroke,
      opacity: glowOpacity(mode, 0.13, 0.22),
      blur: m.glowBlur,
    },
    { shape: ellipse(c), stroke: s.shadow, strokeWidth: 0.4 * m.rim, opacity: 0.35 },
  ];
  const inner = { ...c, rx: c.rx - 0.22 * m.rim, ry: c.ry - 0.22 * m.rim };
  const frame = isFrame(mode);
  const phase = frame ? animationPhase(mode.t, id, 3.2) : 0;
  for (let i = 0; i < 10; i++) {
    const even = i % 2 === 0;
    const segment = (ring: Ring, look: Omit<Layer, "shape">): Layer => {
      if (frame) {
        return {
          ...look,
          shape: {
            ...ellipse(ring),
            arc: { start: phase * TAU + (i * TAU) / 10, sweep: (0.62 * TAU) / 10 },
          },
        };
      }
      const p = ellipsePerimeter(ring.rx, ring.ry);
      return {
        ...look,
        shape: ellipse(ring),
        dash: [(0.62 * p) / 10, p - (0.62 * p) / 10],
        dashOffset: -(i * p) / 10,
        animation: {
          name: "quorvane-ring-sweep",
          durationSec: 3.2,
          delaySec: -(animationSeed(id) * 3.2),
          timing: "linear",
          vars: { "--quorvane-ring-circumference": `${-p}px` },
        },
      };
    };
    layers.push(
      segment(c, {
        stroke: s.base,
        strokeWidth: m.rim,
        cap: "round",
        opacity: even ? 1 : 0.38,
        ...(even
          ? {
              shadow: {
                dx: 0,
                dy: m.rimShadowOffset,
                blur: m.rimShadowBlur,
                color: "rgba(0,0,0,0.3)",
              },
            }
          : {}),
      }),
    );
    if (even)
      layers.push(
        segment(inner, { stroke: s.highlight, strokeWidth: 0.32 * m.rim, opacity: 0.85 }),
      );
  }
  return layers;
}

export function spotlightLayers(
  id: string,
  c: Ring,
  color: string,
  secondaryColor: string | undefined,
  mode: RenderMode,
): Layer[] {
  const s = colorScheme(color);
  const v = 4.6 * c.rx;
  const top = c.cy - v;
  const x = 1.35 * c.rx;
  const middle = (c.cy + top) / 2;
  const d =
    `M${c.cx - c.rx} ${c.cy}L${c.cx + c.rx} ${c.cy}` +
    `Q${c.cx + 1.12 * x} ${middle} ${c.cx + x} ${top}` +
    `Q${c.cx} ${top - 0.05 * v} ${c.cx - x} ${top}` +
    `Q${c.cx - 1.12 * x} ${middle} ${c.cx - c.rx} ${c.cy}Z`;
  const beam: Layer = {
    shape: { type: "path", d },
    fill: {
      kind: "linear",
      id: `spotlight-grad-${id}`,
      x1: c.cx,
      y1: c.cy,
      x2: c.cx,
      y2: top,
      stops: [
        { offset: 0, color: s.base, opacity: 0.34 },
        { offset: 1, color: s.highlight, opacity: 0 },
      ],
    },
    ...(isFrame(mode)
      ? {}
      : {
          animation: {
            name: "quorvane-spotlight-modulate",
            durationSec: 4.2,
            delaySec: -(animationSeed(id) * 4.2),
            timing: "ease-in-out" as const,
          },
        }),
  };
  return [beam, ...doubleRingLayers(id, c, color, secondaryColor, mode)];
}

/** The ring of an element in surface pixels, or null when it is under a pixel. */
export function ringOnSurface(center: Point, scale: number, width: number, height: number) {
  const rx = 0.036 * scale * width;
  const ry = ((0.036 * scale) / 2.4) * height;
  if (rx < 1 || ry < 1) return null;
  return { cx: center.x * width, cy: center.y * height, rx, ry };
}

export function ringElementLayers(
  element: RingElement | SpotlightElement,
  width: number,
  height: number,
  mode: RenderMode,
): Layer[] {
  const ring = ringOnSurface(element.center, element.scale, width, height);
  if (!ring) return [];
  const rim = ringMetrics(ring.rx, ring.ry).rim;
  // The outline stands off the ring's outer stroke: the rim, or the double ring's wider one.
  const outline = (stroke: number) => highlightOutline(mode, ellipse(ring, 1.8 * stroke), 3);
  if (element.kind === "spotlight") {
    return [
      ...spotlightLayers(element.id, ring, element.color, element.secondaryColor, mode),
      ...outline(1.15 * rim),
    ];
  }
  switch (element.ringVariant) {
    case "double":
      return [
        ...doubleRingLayers(element.id, ring, element.color, element.secondaryColor, mode),
        ...outline(1.15 * rim),
      ];
    case "segmented":
      return [...segmentedRingLayers(element.id, ring, element.color, mode), ...outline(rim)];
    default:
      return [...premiumRingLayers(element.id, ring, element.color, mode), ...outline(rim)];
  }
}
