// What scripts/run.sh starts, on a fresh profile: the studio through scripts/start-studio.sh
// with the local account service. Apple sign-in is refused by the service; the user signs
// in with the code the service printed, opens a video and saves a clip; closing the studio
// stops the service.
import assert from "node:assert/strict";
import { mkdir, readFile, stat } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import {
  By,
  installBrowser,
  makeProfile,
  startStudio,
  studioBinary,
} from "./harness.mjs";
import { makeVideo } from "./videos.mjs";

const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;
const buttonNamed = (text) =>
  `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled)`;
const video = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;

describe("the studio as scripts/run.sh starts it", () => {
  let profile;
  let studio;
  let match;
  let serviceLog;

  const click = async (text) => {
    await studio.waitFor(buttonNamed(text));
    await studio.evaluate(`${buttonNamed(text)}.click();`);
  };
  /** The first match of `pattern` in what the service printed (its log). */
  const printed = async (pattern, timeoutMs = 180000) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const text = await readFile(serviceLog, "utf8").catch(() => "");
      const found = text.match(pattern);
      if (found) return found;
      if (Date.now() > end)
        throw new Error(`the service never printed ${pattern}: ${text}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };

  before(async () => {
    profile = await makeProfile();
    serviceLog = path.join(
      profile.data,
      "quorvane-account-service/account-service.log",
    );
    match = path.join(profile.home, "Videos", "Derby.mp4");
    await mkdir(path.dirname(match), { recursive: true });
    await makeVideo(match, { size: "640x360", seconds: 12, gopSeconds: 1 });
    // The browser follows what it is asked to open, redirects included, as a user's does.
    await installBrowser(profile, 'exec curl -s -L -o /dev/null "$1"');
    studio = await startStudio(profile, {
      binary: path.join(root, "scripts/start-studio.sh"),
      env: { QUORVANE_STUDIO_BIN: studioBinary },
      backend: "none",
      session: "signed-out",
    });
  });

  after(async () => {
    await studio?.stop();
    await profile?.remove();
  });

  test("the Apple button gets the service's refusal", async () => {
    await studio.waitFor(shown('[data-locale="en"]'));
    await studio.evaluate(
      `document.querySelector('[data-locale="en"]').click();`,
    );
    await studio.waitFor(shown('[data-testid="sign-in-screen"]'));
    await click("Continue with Apple");
    await studio.waitFor(
      `document.body.textContent.includes("Apple sign-in isn't available yet. Please use Google or Email for now.")`,
    );
  });

  test("sign-in with the printed code reaches the studio, where a clip is saved", async () => {
    await click("Continue with Email");
    await studio.waitFor(shown("#login-email-input"));
    await studio.driver
      .findElement(By.css("#login-email-input"))
      .sendKeys("new.coach@club.test");
    await click("Send code");
    const [, code] = await printed(
      /Sign-in code for new\.coach@club\.test: (\d{6})/,
    );
    await studio.waitFor(shown('input[aria-label="Digit 6"]'));
    for (const [i, digit] of [...code].entries())
      await studio.driver
        .findElement(By.css(`input[aria-label="Digit ${i + 1}"]`))
        .sendKeys(digit);
    await click("Verify");
    await studio.waitFor(shown('[data-testid="studio-shell"]'));
    // The session is the service's: the studio's account is the one it keeps.
    const token = await studio.invoke("get_backend_session_token");
    assert.match(token.value, /^[A-Za-z0-9_-]{40,}$/);

    await studio.invoke("test_script_dialog", { paths: [match] });
    await click("Upload New Video");
    await studio.waitFor(`${video("status")} === "playing"`);
    await studio.waitFor(`${video("currentTimeSec")} > 4`);
    await studio.evaluate(
      "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space' }));",
    );
    await studio.waitFor(shown('[role="group"][aria-label="Edit Clip Frame"]'));
    await click("Save Clip");
    await studio.waitFor(
      `document.body.textContent.includes("Timeline appears once a video is open") || ${shown('[aria-label="Original Video timeline"]')}`,
    );
    const listed = await studio.invoke("list_clips");
    assert.equal(listed.ok, true);
    assert.equal(listed.value.length, 1);
    assert.equal(listed.value[0].sourceRef, match);
    assert.ok((await stat(listed.value[0].filePath)).size > 0);
  });

  test("closing the studio stops the account service", async () => {
    const [, url] = await printed(/Account service at (http:\/\/\S+),/);
    await studio.stop();
    studio = null;
    await printed(/The studio has ended; the account service stops\./);
    await assert.rejects(fetch(`${url}/shares`));
  });
});
