// What the voice tests share: the pill's buttons as shown, and the saved clips' records
// once a take is in them.
import assert from "node:assert/strict";

/** A page expression: a button labelled `label` is shown (not inside a hidden part). */
export const shownButton = (label) =>
  `[...document.querySelectorAll('button[aria-label=${JSON.stringify(label)}]')].some((b) => !b.closest("[hidden]"))`;

/**
 * The saved clips' records, once `done(clips)` holds for them; else fails with `what` and
 * what the page's error bar says (a failed attach shows there).
 */
export async function clipsOnce(studio, done, what) {
  let clips = [];
  for (const end = Date.now() + 180000; !done(clips);) {
    if (Date.now() >= end) {
      const shown = await studio.evaluate(
        `return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join(" | ");`,
      );
      assert.fail(
        `${what} (the page says "${shown}"): ${JSON.stringify(clips)}`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    clips = (await studio.invoke("list_clips")).value ?? [];
  }
  return clips;
}
