// What the drawing editor's presses and drags do to elements, as pure functions over
// normalised points, so each gesture is testable without a pointer.
import {
  arrowKinds,
  ATHLETE_DEFAULT_SCALE,
  clampEllipseSpaceRadius,
  clampMarkerScale,
  type ArrowKind,
  type DrawingElement,
  type Point,
  type RingVariant,
  ringVariantByTool,
  type TextStyle,
  textStyleByTool,
  targetSpaceCorners,
  type ToolId,
  MIN_CREATED_LENGTH,
  RING_BASE_RADIUS,
  ATHLETE_RING_FACTOR,
} from "../session/drawingModel";
import { distance, quadSize } from "../overlayFrames/shapes/geometry";
import { textBox, textMetrics } from "../overlayFrames/shapes/text";

export const PAUSE_POINT_TOLERANCE_SEC = 0.12;
export const HIGHLIGHT_MS = 5000;
export const CUSTOM_SPACE_CLOSE_PX = 16;
export const CLICK_THRESHOLD_PX = 5;

export type DrawingTool =
  | { kind: "ring"; variant: RingVariant }
  | { kind: "arrow"; arrow: ArrowKind }
  | { kind: "line" | "spotlight" | "ellipse-space" | "target-space" | "custom-space" }
  | { kind: "text"; style: TextStyle }
  | { kind: "athlete"; athleteId: string };

/** The drawing tool in effect, or null when presses select and edit. */
export function drawingToolOf(toolId: ToolId | null, athleteId: string | null): DrawingTool | null {
  if (!toolId) return null;
  const variant = ringVariantByTool[toolId];
  if (variant) return { kind: "ring", variant };
  if ((arrowKinds as readonly string[]).includes(toolId))
    return { kind: "arrow", arrow: toolId as ArrowKind };
  const style = textStyleByTool[toolId];
  if (style) return { kind: "text", style };
  if (toolId === "athlete") return athleteId ? { kind: "athlete", athleteId } : null;
  if (
    toolId === "line" ||
    toolId === "spotlight" ||
    toolId === "ellipse-space" ||
    toolId === "target-space" ||
    toolId === "custom-space"
  ) {
    return { kind: toolId };
  }
  return null;
}

export const clampToBox = (p: Point): Point => ({
  x: Math.min(1, Math.max(0, p.x)),
  y: Math.min(1, Math.max(0, p.y)),
});

export type Colors = { color: string; dual: boolean; secondaryColor: string };

/** An element made at once by a press (rings, spotlights, markers, spaces, texts). */
export function elementForPress(
  tool: DrawingTool,
  id: string,
  at: Point,
  colors: Colors,
  textDefault: string,
): DrawingElement | null {
  const base = { id, mode: "freeze" as const, color: colors.color };
  const second = colors.dual ? { secondaryColor: colors.secondaryColor } : {};
  switch (tool.kind) {
    case "ring":
      return {
        ...base,
        kind: "ellipse",
        center: at,
        scale: 1,
        ringVariant: tool.variant,
        ...(tool.variant === "double" ? second : {}),
      };
    case "spotlight":
      return { ...base, kind: "spotlight", center: at, scale: 1, ...second };
    case "athlete":
      return {
        ...base,
        kind: "athlete",
        center: at,
        scale: ATHLETE_DEFAULT_SCALE,
        athleteId: tool.athleteId,
        ...second,
      };
    case "ellipse-space":
      return { ...base, kind: "ellipse-space", center: at, radiusX: 0.16, radiusY: 0.085 };
    case "text":
      return {
        ...base,
        kind: "text",
        style: tool.style,
        center: at,
        scale: 1,
        bold: false,
        content: textDefault,
      };
    default:
      return null;
  }
}

/** The sketch a drag starts from its anchor (lines, arrows, target spaces). */
export function sketchForDrag(
  tool: DrawingTool,
  id: string,
  anchor: Point,
  color: string,
): DrawingElement | null {
  const base = { id, mode: "freeze" as const, color };
  if (tool.kind === "line") return { ...base, kind: "line", start: anchor, end: anchor };
  if (tool.kind === "arrow")
    return { ...base, kind: tool.arrow, start: anchor, control: anchor, end: anchor };
  if (tool.kind === "target-space")
    return { ...base, kind: "target-space", corners: targetSpaceCorners(anchor, anchor) };
  return null;
}

export function dragSketch(sketch: DrawingElement, anchor: Point, pointer: Point): DrawingElement {
  switch (sketch.kind) {
    case "line":
      return { ...sketch, end: pointer };
    case "target-space":
      return { ...sketch, corners: targetSpaceCorners(anchor, pointer) };
    case "straight-arrow":
    case "tactical-arrow-3d":
    case "dashed-arrow":
      return {
        ...sketch,
        end: pointer,
        control: { x: (anchor.x + pointer.x) / 2, y: (anchor.y + pointer.y) / 2 },
      };
    default:
      return sketch;
  }
}

/** Whether a finished sketch is long enough to keep. */
export function sketchIsKept(sketch: DrawingElement): boolean {
  if (sketch.kind === "target-space") {
    const size = quadSize(...sketch.corners);
    return Math.max(size.width, size.height) >= MIN_CREATED_LENGTH;
  }
  if ("start" in sketch && "end" in sketch)
    return distance(sketch.start, sketch.end) >= MIN_CREATED_LENGTH;
  return false;
}

const shift = (p: Point, dx: number, dy: number) => ({ x: p.x + dx, y: p.y + dy });

/** Moves keep a shape's centroid inside the box; its points may leave it. */
function shiftPoints(points: Point[], dx: number, dy: number): Point[] {
  const cx = points.reduce((s, p) => s + p.x, 0) / points.length;
  const cy = points.reduce((s, p) => s + p.y, 0) / points.length;
  const target = clampToBox({ x: cx + dx, y: cy + dy });
  return points.map((p) => shift(p, target.x - cx, target.y - cy));
}

/** An element moved by the pointer's travel since the press. */
export function moveElement(before: DrawingElement, dx: number, dy: number): DrawingElement {
  const moved = (p: Point) => clampToBox(shift(p, dx, dy));
  switch (before.kind) {
    case "line":
      return { ...before, start: moved(before.start), end: moved(before.end) };
    case "straight-arrow":
    case "tactical-arrow-3d":
    case "dashed-arrow":
      return {
        ...before,
        start: moved(before.start),
        control: moved(before.control),
        end: moved(before.end),
      };
    case "target-space":
      return { ...before, corners: shiftPoints(before.corners, dx, dy) as typeof before.corners };
    case "custom-space":
      return { ...before, points: shiftPoints(before.points, dx, dy) };
    case "text":
      if (before.freeTransform && before.corners) {
        return {
          ...before,
          center: shift(before.center, dx, dy),
          corners: before.corners.map((p) => shift(p, dx, dy)) as typeof before.corners,
        };
      }
      return { ...before, center: moved(before.center) };
    default:
      return { ...before, center: moved(before.center) };
  }
}

export type Handle =
  | { kind: "resize-arrow-start" | "resize-arrow-end" | "resize-arrow-control" }
  | { kind: "resize-line-start" | "resize-line-end" }
  | { kind: "resize-marker-scale" }
  | { kind: "resize-ellipse-space-width" | "resize-ellipse-space-height" }
  | {
      kind: "resize-target-corner" | "resize-custom-space-vertex" | "resize-text-corner";
      index: number;
    }
  | { kind: "resize-text-scale" };

/** The radius at scale 1 that a marker's scale handle measures against. */
export const markerUnitRadius = (element: DrawingElement) =>
  element.kind === "athlete" ? RING_BASE_RADIUS * ATHLETE_RING_FACTOR : RING_BASE_RADIUS;

/** An element with one handle dragged to `pointer` (normalised); `size` is the layer in px. */
export function resizeElement(
  before: DrawingElement,
  handle: Handle,
  pointer: Point,
  size: { width: number; height: number },
): DrawingElement {
  const p = clampToBox(pointer);
  switch (handle.kind) {
    case "resize-arrow-start":
    case "resize-line-start":
      return "start" in before ? { ...before, start: p } : before;
    case "resize-arrow-end":
    case "resize-line-end":
      return "end" in before ? { ...before, end: p } : before;
    case "resize-arrow-control":
      return "control" in before ? { ...before, control: p } : before;
    case "resize-marker-scale":
      if (!("scale" in before) || before.kind === "text") return before;
      return {
        ...before,
        scale: clampMarkerScale(distance(p, before.center) / markerUnitRadius(before)),
      };
    case "resize-ellipse-space-width":
      return before.kind === "ellipse-space"
        ? { ...before, radiusX: clampEllipseSpaceRadius(Math.abs(p.x - before.center.x)) }
        : before;
    case "resize-ellipse-space-height":
      return before.kind === "ellipse-space"
        ? { ...before, radiusY: clampEllipseSpaceRadius(Math.abs(p.y - before.center.y)) }
        : before;
    case "resize-target-corner":
      if (before.kind !== "target-space") return before;
      return {
        ...before,
        corners: before.corners.map((c, i) =>
          i === handle.index ? p : c,
        ) as typeof before.corners,
      };
    case "resize-custom-space-vertex":
      if (before.kind !== "custom-space") return before;
      return { ...before, points: before.points.map((c, i) => (i === handle.index ? p : c)) };
    case "resize-text-corner":
      if (before.kind !== "text" || !before.corners) return before;
      return {
        ...before,
        corners: before.corners.map((c, i) =>
          i === handle.index ? pointer : c,
        ) as typeof before.corners,
      };
    case "resize-text-scale": {
      if (before.kind !== "text") return before;
      const box = textBox(
        before.content,
        before.bold,
        before.style,
        textMetrics(before.scale, Boolean(before.freeTransform)),
      );
      const halfDiagonal = Math.hypot(box.width, box.height) / 2;
      const fromCentre = Math.hypot(
        (pointer.x - before.center.x) * size.width,
        (pointer.y - before.center.y) * size.height,
      );
      const ratio = halfDiagonal > 0 ? fromCentre / halfDiagonal : 1;
      return { ...before, scale: Math.min(4, Math.max(0.5, before.scale * ratio)) };
    }
  }
}

/** A press near the first point of a sketch of three or more points closes it. */
export function closesCustomSpace(
  points: Point[],
  press: Point,
  size: { width: number; height: number },
): boolean {
  if (points.length < 3) return false;
  const first = points[0];
  return (
    Math.hypot((press.x - first.x) * size.width, (press.y - first.y) * size.height) <=
    CUSTOM_SPACE_CLOSE_PX
  );
}

/** The corners of a text's box around its centre, normalised to a layer of `size` px. */
export function textCorners(
  el: Extract<DrawingElement, { kind: "text" }>,
  size: { width: number; height: number },
): Point[] {
  const box = textBox(el.content, el.bold, el.style, textMetrics(el.scale, false));
  const hw = box.width / 2 / (size.width || 1);
  const hh = box.height / 2 / (size.height || 1);
  const { x, y } = el.center;
  return [
    { x: x - hw, y: y - hh },
    { x: x + hw, y: y - hh },
    { x: x + hw, y: y + hh },
    { x: x - hw, y: y + hh },
  ];
}
