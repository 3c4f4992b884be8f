import type { DrawingElement } from "../drawingModel";
import { arrowElementLayers, lineLayers } from "./arrows";
import type { Layer, RenderMode } from "./displayList";
import { doubleRingLayers, ringElementLayers, ringOnSurface } from "./rings";
import { customSpaceLayers, ellipseSpaceLayers, targetSpaceLayers } from "./spaces";
import { textLayers } from "./text";

/** The layers of one element on a surface of `width` x `height` pixels. */
export function elementLayers(
  element: DrawingElement,
  width: number,
  height: number,
  mode: RenderMode,
): Layer[] {
  switch (element.kind) {
    case "line":
    case "straight-arrow":
    case "tactical-arrow-3d":
    case "dashed-arrow":
      return element.kind === "line"
        ? lineLayers(element, width, height, mode)
        : arrowElementLayers(element, width, height, mode);
    case "ellipse":
    case "spotlight":
      return ringElementLayers(element, width, height, mode);
    case "ellipse-space":
      return ellipseSpaceLayers(element, width, height, mode);
    case "target-space":
      return targetSpaceLayers(element, width, height, mode);
    case "custom-space":
      return customSpaceLayers(element, width, height, mode);
    case "text":
      return textLayers(element, width, height, mode);
    case "athlete": {
      // The athlete ring, 1.7 times a ring of the same scale.
      const ring = ringOnSurface(element.center, element.scale * 1.7, width, height);
      return ring
        ? doubleRingLayers(element.id, ring, element.color, element.secondaryColor, mode)
        : [];
    }
  }
}
