// The drawing elements of a pause, in fractions of the displayed video box (origin top
// left), with the geometry every renderer and the rasteriser share.

export type Point = { x: number; y: number };
export type RingVariant = "premium" | "double" | "segmented";
export type TextStyle = "plain" | "background" | "3d";

type Common = { id: string; mode: "freeze"; color: string };

export type LineElement = Common & { kind: "line"; start: Point; end: Point };
export type ArrowKind = "straight-arrow" | "tactical-arrow-3d" | "dashed-arrow";
export type ArrowElement = Common & { kind: ArrowKind; start: Point; control: Point; end: Point };
export type RingElement = Common & {
  kind: "ellipse";
  center: Point;
  scale: number;
  ringVariant?: RingVariant;
  secondaryColor?: string;
};
export type SpotlightElement = Common & {
  kind: "spotlight";
  center: Point;
  scale: number;
  secondaryColor?: string;
};
export type AthleteElement = Common & {
  kind: "athlete";
  center: Point;
  scale: number;
  athleteId: string;
  secondaryColor?: string;
};
export type EllipseSpaceElement = Common & {
  kind: "ellipse-space";
  center: Point;
  radiusX: number;
  radiusY: number;
};
export type TargetSpaceElement = Common & {
  kind: "target-space";
  corners: [Point, Point, Point, Point];
};
export type CustomSpaceElement = Common & { kind: "custom-space"; points: Point[] };
export type TextElement = Common & {
  kind: "text";
  style: TextStyle;
  center: Point;
  scale: number;
  bold: boolean;
  content: string;
  freeTransform?: boolean;
  corners?: [Point, Point, Point, Point];
};

export type DrawingElement =
  | LineElement
  | ArrowElement
  | RingElement
  | SpotlightElement
  | AthleteElement
  | EllipseSpaceElement
  | TargetSpaceElement
  | CustomSpaceElement
  | TextElement;

export type DrawingKind = DrawingElement["kind"];

export type ToolId =
  | "select"
  | "line"
  | "tactical-arrow-3d"
  | "dashed-arrow"
  | "ring-double"
  | "ring-segmented"
  | "spotlight"
  | "athlete"
  | "ellipse-space"
  | "target-space"
  | "custom-space"
  | "text-plain"
  | "text-background"
  | "text-3d"
  | "text"
  | "microphone"
  | "tracking";

export const RING_BASE_RADIUS = 0.036;
export const RING_ASPECT = 2.4;
export const ATHLETE_RING_FACTOR = 1.7;
export const MARKER_SCALE_RANGE = [0.4, 3.2] as const;
export const ELLIPSE_SPACE_RADIUS_RANGE = [0.03, 0.46] as const;
export const TARGET_SPACE_INSET = 0.16;
export const CUSTOM_SPACE_MIN_POINTS = 3;
export const TEXT_MAX_LENGTH = 100;
export const MIN_CREATED_LENGTH = 0.012;
export const ATHLETE_DEFAULT_SCALE = 0.8625; // 0.75 x 1.15

export const ringVariantByTool: Partial<Record<ToolId, RingVariant>> = {
  "ring-double": "double",
  "ring-segmented": "segmented",
};

export const textStyleByTool: Partial<Record<ToolId, TextStyle>> = {
  "text-plain": "plain",
  "text-background": "background",
  "text-3d": "3d",
};

export const arrowKinds: readonly ArrowKind[] = [
  "straight-arrow",
  "tactical-arrow-3d",
  "dashed-arrow",
];

export function isArrowElement(element: DrawingElement): element is ArrowElement {
  return (arrowKinds as readonly string[]).includes(element.kind);
}

/** Ring radii: x a fraction of the box width, y of its height. */
export function ringRadii(scale: number): { radiusX: number; radiusY: number } {
  const radiusX = RING_BASE_RADIUS * scale;
  return { radiusX, radiusY: radiusX / RING_ASPECT };
}

export function targetSpaceCorners(a: Point, b: Point): [Point, Point, Point, Point] {
  const left = Math.min(a.x, b.x);
  const right = Math.max(a.x, b.x);
  const top = Math.min(a.y, b.y);
  const bottom = Math.max(a.y, b.y);
  const inset = (right - left) * TARGET_SPACE_INSET;
  return [
    { x: left + inset, y: top },
    { x: right - inset, y: top },
    { x: right, y: bottom },
    { x: left, y: bottom },
  ];
}

export const clampEllipseSpaceRadius = (r: number) =>
  Math.min(ELLIPSE_SPACE_RADIUS_RANGE[1], Math.max(ELLIPSE_SPACE_RADIUS_RANGE[0], r));

export const clampMarkerScale = (scale: number) =>
  Math.min(MARKER_SCALE_RANGE[1], Math.max(MARKER_SCALE_RANGE[0], scale));

export type ElementNameKey =
  "ellipse" | "spotlight" | "athlete" | "arrow3d" | "dashedArrow" | "arrow";

/** The dictionary key of an element's name in undo labels. */
export function elementKindLabel(kind: DrawingKind): ElementNameKey {
  switch (kind) {
    case "ellipse":
      return "ellipse";
    case "spotlight":
      return "spotlight";
    case "athlete":
      return "athlete";
    case "tactical-arrow-3d":
      return "arrow3d";
    case "dashed-arrow":
      return "dashedArrow";
    default:
      return "arrow";
  }
}
