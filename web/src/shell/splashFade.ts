// The splash fades in once however often it is mounted in a row: the document's own splash
// shows before the script runs, and the root screen's splash (and the studio's loading
// splash after it) carries on that fade where it stands instead of starting it again.

let onScreen = 0; // splashes showing, the document's own among them until one takes over
let documentSplashShowing = false;
let fadeStartedAt = 0;

/** Counts the document's splash as showing, its fade as far as it has got. */
export function adoptDocumentSplash(doc: Document = document): void {
  const splash = doc.querySelector("[data-document-splash]");
  if (!splash || documentSplashShowing) return;
  const elapsed = splash.getAnimations?.()[0]?.currentTime;
  fadeStartedAt = performance.now() - (typeof elapsed === "number" ? elapsed : 0);
  documentSplashShowing = true;
  onScreen += 1;
}

/** When the fade of a splash mounting at `now` began: now, unless a splash is showing. */
export function splashFadeStart(now: number): number {
  return onScreen > 0 ? fadeStartedAt : now;
}

/** A splash whose fade began at `start` is on screen; the returned function takes it off. */
export function showSplash(start: number): () => void {
  fadeStartedAt = start;
  onScreen += 1;
  if (documentSplashShowing) {
    documentSplashShowing = false;
    onScreen -= 1;
  }
  return () => {
    onScreen -= 1;
  };
}
