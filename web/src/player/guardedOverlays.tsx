// A shape or a tracked player that fails to draw takes only its own layer down; a change of
// the layer's data lets it try again (an undo, say).
import { DrawingEditorOverlay } from "../drawing/DrawingEditorOverlay";
import { useDrawingStore } from "../drawing/drawingStore";
import { useDictionary } from "../i18n";
import { TrackingOverlay } from "../tracking/TrackingOverlay";
import { useTrackingStore } from "../tracking/trackingStore";
import { LayerErrorBoundary } from "../ui/LayerErrorBoundary";

export function GuardedDrawingOverlay() {
  const message = useDictionary().draw.layerFailed;
  const elements = useDrawingStore((s) => s.elements);
  return (
    <LayerErrorBoundary message={message} resetKey={elements}>
      <DrawingEditorOverlay />
    </LayerErrorBoundary>
  );
}

export function GuardedTrackingOverlay() {
  const message = useDictionary().tracking.overlayFailed;
  const objects = useTrackingStore((s) => s.objects);
  return (
    <LayerErrorBoundary message={message} resetKey={objects}>
      <TrackingOverlay />
    </LayerErrorBoundary>
  );
}
