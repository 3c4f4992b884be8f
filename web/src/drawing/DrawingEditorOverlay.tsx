import { useEffect, useRef } from "react";
import { useFullScreenStore, useVideoDisplayStore } from "../player/stageStores";

/** The drawing layer over the video: reports its box for drawing and rasterising. */
export function DrawingEditorOverlay() {
  const ref = useRef<HTMLDivElement>(null);
  const isFullScreen = useFullScreenStore((s) => s.isFullScreen);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const display = useVideoDisplayStore.getState();
    display.setContainerElement(el);
    if (typeof ResizeObserver === "undefined") return () => display.setContainerElement(null);
    const observer = new ResizeObserver(([entry]) => {
      if (!useFullScreenStore.getState().isFullScreen) {
        display.setDisplaySize(entry.contentRect.width, entry.contentRect.height);
      }
    });
    observer.observe(el);
    return () => {
      observer.disconnect();
      display.setContainerElement(null);
    };
  }, [isFullScreen]);
  return <div ref={ref} style={{ position: "absolute", inset: 0 }} />;
}
