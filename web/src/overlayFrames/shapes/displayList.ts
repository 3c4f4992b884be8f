// What a shape is made of, bottom to top: plain layers that both the on-screen SVG and
// the baked-frame canvas draw the same way, so screen and clip share one geometry.

export type GradientStop = { offset: number; color: string; opacity?: number };
export type LinearGradient = {
  kind: "linear";
  id: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  stops: GradientStop[];
};
export type StripePattern = {
  kind: "stripes";
  id: string;
  tileSize: number;
  stripeWidth: number;
  angleDeg: number;
};
export type RadialGradient = {
  kind: "radial";
  id: string;
  cx: number;
  cy: number;
  r: number;
  stops: GradientStop[];
};
export type Paint = string | LinearGradient | RadialGradient | StripePattern;

export type EllipseShape = {
  type: "ellipse";
  cx: number;
  cy: number;
  rx: number;
  ry: number;
  // Baked frames only: the part of the turn painted, by parametric angle (clockwise).
  arc?: { start: number; sweep: number };
};
export type Matrix = [number, number, number, number, number, number];
export type PathShape = { type: "path"; d: string; matrix?: Matrix };
export type TextShape = {
  type: "text";
  content: string;
  fontSize: number;
  bold: boolean;
  weight?: number; // overrides the weight of `bold`
  letterSpacing: number;
  // Placement: a matrix [a, b, c, d, e, f] mapping text space to the surface.
  matrix: Matrix;
};
/** A picture: a URL on screen, a loaded image in baked frames. */
export type ImageShape = {
  type: "image";
  source: string | CanvasImageSource;
  x: number;
  y: number;
  width: number;
  height: number;
  matrix?: Matrix;
};
export type Shape = EllipseShape | PathShape | TextShape | ImageShape;

/** An on-screen CSS animation of a layer; frames bake the same phase into the geometry. */
export type ScreenAnimation = {
  name: string;
  durationSec: number;
  delaySec: number;
  timing: "linear" | "ease-in-out" | "ease-out" | "cubic-bezier(0.16, 1, 0.3, 1)";
  iterations?: "infinite" | 1;
  reverse?: boolean;
  fill?: "both";
  origin?: [number, number];
  vars?: Record<string, string>;
};

export type Layer = {
  shape: Shape;
  fill?: Paint;
  stroke?: Paint;
  strokeWidth?: number;
  cap?: "round" | "butt";
  join?: "round" | "miter";
  dash?: number[];
  dashOffset?: number;
  opacity?: number;
  blur?: number;
  shadow?: { dx: number; dy: number; blur: number; color: string };
  translate?: [number, number];
  // Only what lies inside this outline is drawn.
  clip?: EllipseShape | PathShape;
  animation?: ScreenAnimation;
};

/** Screen: the viewport scale and the highlight; frame: the time since the freeze began. */
export type RenderMode =
  | { kind: "screen"; scale: number; highlighted: boolean }
  | { kind: "frame"; t: number; displayFactor: number };

export const isFrame = (mode: RenderMode): mode is Extract<RenderMode, { kind: "frame" }> =>
  mode.kind === "frame";

/**
 * The dashed accent outline the editor's highlighted element gets on screen ("3 3" round
 * rings, "4 4" round boxes); never in baked frames.
 */
export function highlightOutline(
  mode: RenderMode,
  shape: EllipseShape | PathShape,
  dash: 3 | 4,
): Layer[] {
  if (mode.kind !== "screen" || !mode.highlighted) return [];
  return [
    { shape, stroke: "var(--color-accent)", strokeWidth: 1.25, dash: [dash, dash], opacity: 0.8 },
  ];
}

/**
 * Converts a length-based metric: computed for the normal on-screen size, then scaled
 * to this surface (the viewport scale on screen, 1/d in a baked frame).
 */
export function sizeFactor(mode: RenderMode): number {
  return mode.kind === "screen" ? mode.scale : 1 / mode.displayFactor;
}

export function pathFrom(points: { x: number; y: number }[], close = true): string {
  if (points.length === 0) return "";
  const [first, ...rest] = points;
  const d = `M${first.x} ${first.y}` + rest.map((p) => `L${p.x} ${p.y}`).join("");
  return close ? d + "Z" : d;
}
