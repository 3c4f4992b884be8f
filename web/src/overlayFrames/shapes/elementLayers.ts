import type { DrawingElement } from "../../session/drawingModel";
import { athleteMarkerLayers, type MarkerAthlete } from "./athleteMarker";
import { arrowElementLayers, lineLayers } from "./arrows";
import type { Layer, RenderMode } from "./displayList";
import { ringElementLayers } from "./rings";
import { customSpaceLayers, ellipseSpaceLayers, targetSpaceLayers } from "./spaces";
import { textLayers } from "./text";

/** The layers of one element on a surface of `width` x `height` pixels. */
export function elementLayers(
  element: DrawingElement,
  width: number,
  height: number,
  mode: RenderMode,
  athleteOf: (id: string) => MarkerAthlete | null = () => null,
  dragging = false,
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
    case "athlete":
      return athleteMarkerLayers(
        element,
        athleteOf(element.athleteId),
        width,
        height,
        mode,
        dragging,
      );
  }
}
