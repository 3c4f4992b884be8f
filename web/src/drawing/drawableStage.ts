// For tests that draw: jsdom measures every element as 0 x 0, and the drawing layer draws
// only once it has a size and the video stands paused on the pause point.
import { afterAll, beforeAll } from "vitest";
import { useVideoSessionStore } from "../session/videoSessionStore";
import { usePauseSessionStore } from "../session/pauseSessionStore";

export function measureElementsAs(width: number, height: number): void {
  const sides = [
    ["clientWidth", width],
    ["clientHeight", height],
  ] as const;
  const saved = sides.map(([name]) => Object.getOwnPropertyDescriptor(HTMLElement.prototype, name));
  beforeAll(() => {
    for (const [name, value] of sides)
      Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => value });
  });
  afterAll(() => {
    sides.forEach(([name], i) => {
      const descriptor = saved[i];
      if (descriptor) Object.defineProperty(HTMLElement.prototype, name, descriptor);
      else Reflect.deleteProperty(HTMLElement.prototype, name);
    });
  });
}

/** A full-match video paused on its pause point, where the layer takes drawings. */
export function pauseOnPausePoint(sourcePath = ""): void {
  const video = useVideoSessionStore.getState().video;
  useVideoSessionStore.setState({
    video: { ...video, mode: "full_match", sourcePath, status: "paused", currentTimeSec: 2 },
  });
  usePauseSessionStore.setState({
    session: { ...usePauseSessionStore.getState().session, status: "temporary", pausePointSec: 2 },
  });
}
