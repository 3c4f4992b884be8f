// Placement of floating surfaces next to an anchor, computed from measured rectangles so
// the rules can be checked without a layout engine.

export type Box = { left: number; top: number; right: number; bottom: number };
export type Size = { width: number; height: number };

const POPOVER_MARGIN = 12;
const POPOVER_GAP = 6;
const TOOLTIP_MARGIN = 8;
const TOOLTIP_GAP = 8;

function clamp(value: number, min: number, max: number): number {
  return Math.min(Math.max(value, min), Math.max(min, max));
}

export function popoverPosition(
  anchor: Box,
  content: Size,
  boundary: Box,
  align: "right" | "center",
): { x: number; y: number } {
  const limits = {
    left: boundary.left + POPOVER_MARGIN,
    top: boundary.top + POPOVER_MARGIN,
    right: boundary.right - POPOVER_MARGIN,
    bottom: boundary.bottom - POPOVER_MARGIN,
  };
  const rawX =
    align === "center"
      ? (anchor.left + anchor.right) / 2 - content.width / 2
      : anchor.right - content.width;
  const x = clamp(rawX, limits.left, limits.right - content.width);
  let y = anchor.bottom + POPOVER_GAP;
  if (y + content.height > limits.bottom) {
    const above = anchor.top - content.height - POPOVER_GAP;
    if (above >= limits.top) y = above;
  }
  y = clamp(y, limits.top, limits.bottom - content.height);
  return { x, y };
}

export function tooltipPosition(
  anchor: Box,
  bubble: Size,
  viewport: Size,
): { x: number; y: number } {
  const x = clamp(
    (anchor.left + anchor.right) / 2 - bubble.width / 2,
    TOOLTIP_MARGIN,
    viewport.width - bubble.width - TOOLTIP_MARGIN,
  );
  let y = anchor.bottom + TOOLTIP_GAP;
  if (y + bubble.height > viewport.height - TOOLTIP_MARGIN) {
    const above = anchor.top - bubble.height - TOOLTIP_GAP;
    if (above >= TOOLTIP_MARGIN) y = above;
  }
  y = clamp(y, TOOLTIP_MARGIN, viewport.height - bubble.height - TOOLTIP_MARGIN);
  return { x, y };
}

export function windowBox(): Box {
  return { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
}
