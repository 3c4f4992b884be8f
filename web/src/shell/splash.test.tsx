import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import documentHtml from "../../index.html?raw";

// The fade's bookkeeping lives in the module, so each case starts from a fresh copy.
async function freshSplash() {
  vi.resetModules();
  const fade = await import("./splashFade");
  const { SplashScreen } = await import("./screens");
  return { ...fade, SplashScreen };
}

let now = 0;
beforeEach(() => {
  now = 1000;
  vi.spyOn(performance, "now").mockImplementation(() => now);
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const delayOf = (element: HTMLElement) => element.style.animationDelay;

describe("splash", () => {
  it("is in the document itself, styled there, before any script", () => {
    const page = new DOMParser().parseFromString(documentHtml, "text/html");
    const splash = page.querySelector<HTMLElement>("#root [data-document-splash]");
    expect(splash).not.toBeNull();
    expect(splash!.querySelector("img")?.getAttribute("alt")).toBe("Quorvane");
    expect(splash!.textContent?.trim()).toBe("Tessaly");
    expect(splash!.hasAttribute("data-drag-region")).toBe(true);
    // Its look arrives with the document, not with a style sheet or script fetched after it.
    const inline = [...page.head.querySelectorAll("style")].map((s) => s.textContent).join("");
    expect(inline).toContain(`.${splash!.className}`);
    const scriptIndex = [...page.body.children].findIndex((e) => e.tagName === "SCRIPT");
    expect([...page.body.children].indexOf(page.getElementById("root")!)).toBeLessThan(scriptIndex);
  });

  it("takes over the document's splash where its fade has got to", async () => {
    const { adoptDocumentSplash, SplashScreen } = await freshSplash();
    document.body.innerHTML = `<div id="root"><div data-document-splash></div></div>`;
    const documentSplash = document.querySelector("[data-document-splash]")!;
    Object.assign(documentSplash, { getAnimations: () => [{ currentTime: 120 }] });
    adoptDocumentSplash();
    now += 30;
    render(<SplashScreen />);
    expect(delayOf(screen.getByTestId("splash-screen"))).toBe("-150ms");
  });

  it("fades in once over splashes in a row, anew after another screen", async () => {
    const { SplashScreen } = await freshSplash();
    const { rerender } = render(<SplashScreen key="boot" />);
    expect(delayOf(screen.getByTestId("splash-screen"))).toBe("0ms");
    now += 100;
    // The studio's loading splash replacing the boot's one in the same commit.
    rerender(<SplashScreen key="studio-loading" />);
    expect(delayOf(screen.getByTestId("splash-screen"))).toBe("-100ms");
    now += 50;
    rerender(<SplashScreen key="resolving" />);
    expect(delayOf(screen.getByTestId("splash-screen"))).toBe("-150ms");
    rerender(<div data-testid="sign-in" />);
    now += 1000;
    rerender(<SplashScreen key="after-sign-in" />);
    expect(delayOf(screen.getByTestId("splash-screen"))).toBe("0ms");
  });
});
