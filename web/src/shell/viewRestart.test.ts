import { afterEach, describe, expect, it } from "vitest";
import { takeViewRestartFlag } from "./viewRestart";

describe("view restart flag", () => {
  afterEach(() => window.history.replaceState(null, "", "/"));

  it("is taken once and leaves the rest of the address as it was", () => {
    window.history.replaceState(null, "", "/?a=1&viewRestarted=1#top");
    expect(takeViewRestartFlag()).toBe(true);
    expect(window.location.search + window.location.hash).toBe("?a=1#top");
    expect(takeViewRestartFlag()).toBe(false);
  });

  it("is not there on a plain start", () => {
    window.history.replaceState(null, "", "/");
    expect(takeViewRestartFlag()).toBe(false);
    expect(window.location.pathname + window.location.search).toBe("/");
  });
});
