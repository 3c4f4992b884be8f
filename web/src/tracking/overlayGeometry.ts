import type { NormBox } from "../trackingData/trackingModel";

export type Layer = { left: number; top: number; width: number; height: number };
export type Corner = "nw" | "ne" | "sw" | "se";

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

/** The box of a drag: a move keeps the size inside the frame; a corner keeps a minimum size. */
export function draggedBox(start: NormBox, corner: Corner | null, dx: number, dy: number): NormBox {
  if (!corner) {
    return {
      ...start,
      x: Math.min(Math.max(start.x + dx, 0), 1 - start.w),
      y: Math.min(Math.max(start.y + dy, 0), 1 - start.h),
    };
  }
  let left = start.x;
  let right = start.x + start.w;
  let top = start.y;
  let bottom = start.y + start.h;
  if (corner === "nw" || corner === "sw") left = clamp01(Math.min(left + dx, right - 0.015));
  else right = clamp01(Math.max(right + dx, left + 0.015));
  if (corner === "nw" || corner === "ne") top = clamp01(Math.min(top + dy, bottom - 0.035));
  else bottom = clamp01(Math.max(bottom + dy, top + 0.035));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** The part of the stage the picture covers. */
export function overlayLayer(
  stageW: number,
  stageH: number,
  videoW: number,
  videoH: number,
): Layer {
  const full = { left: 0, top: 0, width: stageW, height: stageH };
  if (!(videoW > 0 && videoH > 0 && stageW > 0 && stageH > 0)) return full;
  const video = videoW / videoH;
  const stage = stageW / stageH;
  if (Math.abs(stage / video - 1) <= 0.005) return full;
  if (stage > video) {
    const width = stageH * video;
    return { left: (stageW - width) / 2, top: 0, width, height: stageH };
  }
  const height = stageW / video;
  return { left: 0, top: (stageH - height) / 2, width: stageW, height };
}

type Size = { width: number; height: number };
type Ring = { cx: number; cy: number; outerRx: number; outerRy: number };

const HINT_GAP = 8;
const HINT_EDGE = 4;

/** The hint's size before the pill has been measured. */
export const estimatedHintSize = (text: string): Size => ({
  width: text.length * 6.4 + 16,
  height: 19,
});

/**
 * Where the box hint's top-left corner goes: above the ring when it fits, else below, else
 * beside it on the side with more room; always inside the layer where it can be.
 */
export function boxHintPlacement(
  ring: Ring,
  hint: Size,
  layer: Size,
): { left: number; top: number } {
  const ringLeft = ring.cx - 1.16 * ring.outerRx;
  const ringRight = ring.cx + 1.16 * ring.outerRx;
  const ringTop = ring.cy + ring.outerRy * (0.1 - 1.16);
  const ringBottom = ring.cy + ring.outerRy * (0.1 + 1.16);
  const clampX = (x: number) =>
    Math.max(HINT_EDGE, Math.min(x, layer.width - HINT_EDGE - hint.width));
  const centred = clampX(ring.cx - hint.width / 2);
  if (ringTop - HINT_GAP - hint.height >= HINT_EDGE) {
    return { left: centred, top: ringTop - HINT_GAP - hint.height };
  }
  if (ringBottom + HINT_GAP + hint.height <= layer.height - HINT_EDGE) {
    return { left: centred, top: ringBottom + HINT_GAP };
  }
  const roomRight = layer.width - ringRight;
  const left = roomRight >= ringLeft ? ringRight + HINT_GAP : ringLeft - HINT_GAP - hint.width;
  const top = Math.max(
    HINT_EDGE,
    Math.min(ring.cy - hint.height / 2, layer.height - HINT_EDGE - hint.height),
  );
  return { left: clampX(left), top };
}
