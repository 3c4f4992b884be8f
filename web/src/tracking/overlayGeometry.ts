import type { NormBox } from "./trackingModel";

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
