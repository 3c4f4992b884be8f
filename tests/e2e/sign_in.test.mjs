// The e-mail code sign-in through the sign-in screen against the backend stand-in: a wrong
// code is refused with its text and corrected with the keys, the right one reaches the
// studio, a restart restores the session and a logout brings the sign-in screen back.
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { after, before, describe, test } from "node:test";
import { startBackend } from "./backend.mjs";
import { By, Key, makeProfile, startStudio } from "./harness.mjs";

const shown = (selector) => `document.querySelector('${selector}') !== null`;
const buttonNamed = (text) =>
  `[...document.querySelectorAll("button")].find((b) => b.textContent === ${JSON.stringify(text)} && !b.disabled)`;

async function click(studio, text) {
  await studio.waitFor(buttonNamed(text));
  await studio.evaluate(`${buttonNamed(text)}.click();`);
}

const digitBox = (studio, n) =>
  studio.driver.findElement(By.css(`input[aria-label="Digit ${n}"]`));

async function typeCode(studio, code) {
  for (const [i, digit] of [...code].entries()) {
    await (await digitBox(studio, i + 1)).sendKeys(digit);
  }
}

const codeBoxes = (studio) =>
  studio.evaluate(
    `return [...document.querySelectorAll('input[aria-label^="Digit "]')].map((b) => b.value).join("");`,
  );

describe("e-mail sign-in", () => {
  let backend;
  let profile;
  const options = (session) => ({
    env: { QUORVANE_TEST_BACKEND_URL: backend.url },
    session,
  });

  before(async () => {
    backend = await startBackend();
    profile = await makeProfile();
  });

  after(async () => {
    backend?.close();
    await profile?.remove();
  });

  test("a wrong code is refused, the right one signs in and survives a restart", async () => {
    let studio = await startStudio(profile, options("signed-out"));
    try {
      await studio.waitFor(shown('[data-locale="en"]'));
      await studio.evaluate(
        `document.querySelector('[data-locale="en"]').click();`,
      );
      await studio.waitFor(shown('[data-testid="sign-in-screen"]'));
      await click(studio, "Continue with Email");
      await studio.waitFor(shown("#login-email-input"));
      await studio.driver
        .findElement(By.css("#login-email-input"))
        .sendKeys("  Mia.Coach@club.test ");
      await click(studio, "Send code");
      await studio.waitFor(shown('input[aria-label="Digit 6"]'));
      assert.match(
        await studio.evaluate("return document.body.textContent;"),
        /We sent a 6-digit code to:Mia\.Coach@club\.test/,
      );
      const requested = backend.requests.find(
        (r) => r.path === "/auth/email/request-code",
      );
      assert.deepEqual(requested.body, {
        email: "Mia.Coach@club.test",
        locale: "en",
      });

      await typeCode(studio, "135799");
      await click(studio, "Verify");
      await studio.waitFor(
        `document.body.textContent.includes("The code is incorrect or has expired.")`,
      );
      assert.equal(
        await studio.evaluate(
          `return ${shown('[data-testid="studio-shell"]')};`,
        ),
        false,
      );

      // The refused code is corrected in place, the caret put before the digits by Home:
      // Backspace empties a filled box, a digit typed replaces the one in its box.
      await studio.waitFor(
        `document.activeElement?.getAttribute("aria-label") === "Digit 1"`,
      );
      const sixth = await digitBox(studio, 6);
      await sixth.click();
      await sixth.sendKeys(Key.HOME, Key.BACK_SPACE);
      assert.equal(await codeBoxes(studio), "13579");
      const first = await digitBox(studio, 1);
      await first.click();
      await first.sendKeys(Key.HOME);
      await studio.driver.actions().sendKeys(backend.code).perform();
      assert.equal(await codeBoxes(studio), backend.code);

      // Only what the sign-in sends: a page that restored a session left in the shared
      // keyring before the harness signed it out may have asked already.
      const sentBefore = backend.requests.length;
      await click(studio, "Verify");
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
      const bootstrap = backend.requests
        .slice(sentBefore)
        .find((r) => r.path === "/session/bootstrap");
      // The token the verification gave, which the service accepts.
      assert.match(bootstrap.headers.authorization, /^Bearer \S+$/);
      assert.equal(bootstrap.status, 200);
    } finally {
      await studio.stop();
    }

    // The kept session is restored without the sign-in screen.
    studio = await startStudio(profile, options("kept"));
    try {
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
      const restored = await studio.invoke("restore_session");
      assert.equal(restored.value?.email, "Mia.Coach@club.test");

      await studio.evaluate(
        `document.querySelector('button[aria-label="Account menu"]').click();`,
      );
      await studio.waitFor(
        `[...document.querySelectorAll('[role="menuitem"]')].some((m) => m.textContent === "Logout")`,
      );
      await studio.evaluate(
        `[...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === "Logout").click();`,
      );
      await studio.waitFor(shown('[data-testid="sign-in-screen"]'));
      assert.deepEqual(await studio.invoke("restore_session"), {
        ok: true,
        value: null,
      });
    } finally {
      await studio.stop();
    }
  });
});

describe("a backend that never answers", () => {
  let silent;
  let profile;

  before(async () => {
    // Takes every connection and never says a word.
    silent = createServer(() => {});
    await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
    profile = await makeProfile();
  });

  after(async () => {
    silent?.close();
    await profile?.remove();
  });

  test("the studio still opens once the bootstrap's attempts have timed out", async () => {
    const studio = await startStudio(profile, {
      env: {
        QUORVANE_TEST_BACKEND_URL: `http://127.0.0.1:${silent.address().port}`,
      },
    });
    try {
      await studio.waitFor(shown('[data-locale="en"]'));
      await studio.evaluate(
        `document.querySelector('[data-locale="en"]').click();`,
      );
      await studio.waitFor(shown('[data-testid="studio-shell"]'));
    } finally {
      await studio.stop();
    }
  });
});
