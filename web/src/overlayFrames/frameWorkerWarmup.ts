// A save may carry overlay frames once a pause has a drawing or a tracking run is
// committed; from then on the frame workers are kept started, and on a studio that never
// draws they are never started.
import { useVideoSessionStore } from "../session/videoSessionStore";
import { useTrackingStore } from "../trackingData/trackingStore";
import { useDrawingStore } from "../session/drawingStore";
import { warmFrameWorkers } from "./overlayEncoder";

export function warmFrameWorkersForSaves(): void {
  useDrawingStore.subscribe((now, before) => {
    if (now.elements === before.elements || now.elements.length === 0) return;
    const { width, height } = useVideoSessionStore.getState().video;
    if (width && height) warmFrameWorkers(width, height);
  });
  useTrackingStore.subscribe((now, before) => {
    if (!now.committed || now.committed === before.committed) return;
    warmFrameWorkers(now.committed.video.width, now.committed.video.height);
  });
}
