// End-to-end tests follow a tracking run in the real web view: where the store puts the
// players, where their rings are drawn and how they are baked. Only a web view under
// automation gets this handle.
import { useAthleteStore } from "../libraryData/athleteStore";
import { rasterizeTrackingOverlay } from "./rasterizeTrackingOverlay";
import { ringGeometry, visibleMarkers } from "../overlayFrames/ringRenderer";
import { lookupTrackedObject } from "../trackingData/trackingModel";
import { useTrackingStore } from "../trackingData/trackingStore";

declare global {
  interface Window {
    __quorvaneTracking?: {
      store: typeof useTrackingStore;
      athletes: typeof useAthleteStore;
      lookupTrackedObject: typeof lookupTrackedObject;
      visibleMarkers: typeof visibleMarkers;
      ringGeometry: typeof ringGeometry;
      rasterizeTrackingOverlay: typeof rasterizeTrackingOverlay;
    };
  }
}

export function exposeTrackingToAutomation(): void {
  if (!navigator.webdriver) return;
  window.__quorvaneTracking = {
    store: useTrackingStore,
    athletes: useAthleteStore,
    lookupTrackedObject,
    visibleMarkers,
    ringGeometry,
    rasterizeTrackingOverlay,
  };
}
