// End-to-end tests follow a tracking run in the real web view: where the store puts the
// players and where their rings are drawn. Only a web view under automation gets this handle.
import { ringGeometry, visibleMarkers } from "./ringRenderer";
import { lookupTrackedObject } from "./trackingModel";
import { useTrackingStore } from "./trackingStore";

declare global {
  interface Window {
    __quorvaneTracking?: {
      store: typeof useTrackingStore;
      lookupTrackedObject: typeof lookupTrackedObject;
      visibleMarkers: typeof visibleMarkers;
      ringGeometry: typeof ringGeometry;
    };
  }
}

export function exposeTrackingToAutomation(): void {
  if (!navigator.webdriver) return;
  window.__quorvaneTracking = {
    store: useTrackingStore,
    lookupTrackedObject,
    visibleMarkers,
    ringGeometry,
  };
}
