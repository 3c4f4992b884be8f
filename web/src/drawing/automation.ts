// End-to-end tests compare the drawn shapes with the baked frames in the real web view.
// Only a web view under automation gets this handle.
import { useDrawingStore } from "../session/drawingStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";
import {
  paintDrawingFrame,
  rasterizeDrawingOverlay,
} from "../overlayFrames/rasterizeDrawingOverlay";
import { paintLayer } from "../overlayFrames/shapes/paintLayers";

declare global {
  interface Window {
    __quorvaneDrawing?: {
      store: typeof useDrawingStore;
      pause: typeof usePauseSessionStore;
      paintDrawingFrame: typeof paintDrawingFrame;
      rasterizeDrawingOverlay: typeof rasterizeDrawingOverlay;
      paintLayer: typeof paintLayer;
    };
  }
}

export function exposeDrawingToAutomation(): void {
  if (!navigator.webdriver) return;
  window.__quorvaneDrawing = {
    store: useDrawingStore,
    pause: usePauseSessionStore,
    paintDrawingFrame,
    rasterizeDrawingOverlay,
    paintLayer,
  };
}
