// When the page's web process dies, the window does not stay blank: the page comes back
// with the video it showed, paused where it was, and tells the user once that the view was
// restarted.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  clickButton,
  enterStudio,
  makeProfile,
  startStudio,
} from "./harness.mjs";
import { makeVideo } from "./videos.mjs";

const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;
const notice = '[data-notice="view-restarted"]';
const noticeText = "The view stopped unexpectedly and has been restarted.";

describe("view restart", () => {
  let profile;
  let studio;
  let match;

  before(async () => {
    profile = await makeProfile();
    match = path.join(profile.home, "Videos", "Derby.mp4");
    await makeVideo(match, { size: "640x360", seconds: 20, gopSeconds: 1 });
    studio = await startStudio(profile);
    await enterStudio(studio);
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  // While the page is gone, the driver's own calls fail: those count as "not yet".
  async function waitThroughRestart(expression, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (
          await studio.driver.executeScript(
            `try { return !!(${expression}); } catch { return false; }`,
          )
        )
          return;
      } catch {
        // the page is being loaded again
      }
      if (Date.now() > end) throw new Error(`waiting for: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  test("a killed web process comes back with its video and says so once", async () => {
    await studio.invoke("test_script_dialog", { paths: [match] });
    await clickButton(studio, "Upload New Video");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.evaluate("window.__quorvanePlayer.controller.seekVideo(7);");
    await studio.evaluate("window.__quorvanePlayer.controller.pauseVideo();");
    await studio.waitFor(
      `Math.abs(window.__quorvanePlayer.master.getState().positionSec - 7) < 0.3`,
    );
    assert.equal(
      await studio.evaluate(
        `return !!document.querySelector(${JSON.stringify(notice)});`,
      ),
      false,
    );

    const killed = await studio.webProcessPid();
    process.kill(killed, "SIGKILL");
    await waitThroughRestart(
      `${video("sourcePath")} === ${JSON.stringify(match)} && ${video("status")} === "paused"`,
    );
    assert.notEqual(await studio.webProcessPid(), killed);
    const at = await studio.evaluate(
      `return document.querySelector("video").currentTime;`,
    );
    assert.ok(Math.abs(at - 7) < 0.3, `restored at ${at}`);
    await studio.waitFor(
      `document.querySelector(${JSON.stringify(notice)}) !== null`,
    );
    assert.equal(
      await studio.evaluate(
        `return document.querySelector(${JSON.stringify(notice)}).textContent;`,
      ),
      noticeText + "Dismiss",
    );
    const log = await readFile(
      path.join(profile.appDataDir, "diagnostics.log"),
      "utf8",
    );
    assert.match(log, /The page's web process ended because it crashed\./);

    // Told once: dismissed, it is gone, and a later reload of the page starts plainly.
    await clickButton(studio, "Dismiss");
    await studio.waitFor(
      `document.querySelector(${JSON.stringify(notice)}) === null`,
    );
    await studio.driver.navigate().refresh();
    await enterStudio(studio);
    await studio.waitFor(`${video("sourcePath")} === ${JSON.stringify(match)}`);
    assert.equal(await studio.evaluate(`return location.search;`), "");
    assert.equal(
      await studio.evaluate(
        `return !!document.querySelector(${JSON.stringify(notice)});`,
      ),
      false,
    );
  });
});
